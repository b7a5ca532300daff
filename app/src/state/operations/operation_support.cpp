/*
 * Keeps the non-template helpers of the operation units: error reporting, the wait before a local
 * change, and id reading.
 */
#include "state/operations/operation_support.h"

#include "models/qv_readers.h"

namespace qv {

QCoro::Task<void> reportedVoid(AppController& app, QCoro::Task<void> call)
{
    const StaleGuard current = app.currentGuard();
    try {
        co_await std::move(call);
    } catch (const QvApiException& error) {
        if (current.stillCurrent())
            app._handleError(error);
        throw;
    }
}

QCoro::Task<void> holdOffRunningRefresh(AppController& app)
{
    // Raised before the wait, which may suspend while a list reply arrives.
    app.bumpRoomListRevision();
    if (app.refreshing())
        co_await app.waitForRefresh();
}

qint64 idOf(const Json& map, const char* key)
{
    // value() throws on anything but an object.
    return map.is_object() ? qvInt(map.value(key, Json())) : 0;
}

} // namespace qv
