#pragma once
// What the operation units share: one server action's error reaches the visible error only while the session
// that asked is still the current one, and a local change waits for the full refresh already running.
#include "core/json.h"
#include "core/stale_guard.h"
#include "services/api/qv_api_exception.h"
#include "state/app_controller.h"

#include <qcoro/qcorotask.h>

namespace qv {

// Runs one server call; a QvApiException is handed to the controller's error handling while the asking
// session is current (a 401 of an ended session must not sign out the next one), then thrown again unchanged.
template<class T>
QCoro::Task<T> reported(AppController& app, QCoro::Task<T> call)
{
    const StaleGuard current = app.currentGuard();
    try {
        co_return co_await std::move(call);
    } catch (const QvApiException& error) {
        if (current.stillCurrent())
            app._handleError(error);
        throw;
    }
}
QCoro::Task<void> reportedVoid(AppController& app, QCoro::Task<void> call);

// Makes a room-list reply already under way stale and waits for the running full refresh, so that neither
// can overwrite the local change made next.
QCoro::Task<void> holdOffRunningRefresh(AppController& app);

// A map's integer field, read leniently; 0 when the value is not a map or lacks it.
qint64 idOf(const Json& map, const char* key);

} // namespace qv
