/*
 * Runs a call action through the call manager, then refreshes the application state that depends
 * on it. A guard taken before the first await is asked again after it, so nothing is refreshed or
 * opened once that guard is no longer current.
 */
#include "state/operations/call_operations.h"

#include "core/detached_task.h"
#include "state/operations/operation_support.h"

namespace qv {

QCoro::Task<void> CallOperations::startCall(QvRoom room, QString mediaType, std::optional<qint64> expectedCallId)
{
    const StaleGuard alive(&_app);
    co_await _app.callManager().start(std::move(room), std::move(mediaType), expectedCallId);
    if (!alive.stillCurrent())
        co_return;
    startDetached(_app.refreshGroupCalls());
    co_await _app.refreshMessages();
}

QCoro::Task<void> CallOperations::acceptIncomingCall()
{
    const StaleGuard alive(&_app);
    const std::optional<qint64> conversation = co_await _app.callManager().acceptIncoming();
    if (!conversation || !alive.stillCurrent())
        co_return;
    co_await _app.refreshAll();
    if (!alive.stillCurrent())
        co_return;
    // Searched only after the refresh, since the conversation may be new to the list. If it is
    // still not there, no room is opened.
    for (const QvRoom& room : _app.privateRooms()) {
        if (room.id() == *conversation) {
            co_await _app.selectRoom(room);
            co_return;
        }
    }
}

QCoro::Task<void> CallOperations::joinVoiceChannel(Json channel)
{
    const StaleGuard alive(&_app);
    co_await _app.callManager().joinVoiceChannel(std::move(channel));
    if (alive.stillCurrent())
        co_await _app.refreshVoiceChannels();
}

} // namespace qv
