#pragma once
// Calls and voice channels: the call engine does the work, then the lists it changed are brought up to date.
#include "core/json.h"
#include "models/qv_room.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class AppController;

namespace qv {

class CallOperations
{
public:
    explicit CallOperations(AppController& app) : _app(app) {}

    // Then the group calls (not awaited) and the open room's messages; a call failure reaches the caller.
    QCoro::Task<void> startCall(QvRoom room, QString mediaType, std::optional<qint64> expectedCallId);
    // Opens the accepted call's conversation once the lists are refreshed; errors are the caller's alone.
    QCoro::Task<void> acceptIncomingCall();
    QCoro::Task<void> joinVoiceChannel(Json channel);

private:
    AppController& _app;
};

} // namespace qv
