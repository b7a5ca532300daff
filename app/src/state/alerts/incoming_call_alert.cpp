#include "state/alerts/incoming_call_alert.h"

#include "core/detached_task.h"
#include "services/calls/call_manager.h"
#include "services/notifications/notification_service.h"

namespace qv {

IncomingCallAlert::IncomingCallAlert(CallManager& calls, NotificationService& notifications) : _calls(&calls)
{
    // The notification service outlives the sessions and the call engine.
    calls.setIncomingCallAlert([&notifications](const Json& call) { startDetached(notifications.showIncomingCall(call)); });
}

IncomingCallAlert::~IncomingCallAlert()
{
    // A call that rings once the member signed out is nobody's.
    if (_calls)
        _calls->setIncomingCallAlert({});
}

} // namespace qv
