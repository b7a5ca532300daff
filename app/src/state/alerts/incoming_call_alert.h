#pragma once
// The desktop notification of a call that starts ringing, for as long as the session lasts: the call engine
// names the call once when it starts ringing, and the notification service shows it under its own rules
// (switched on, not muted by streamer mode).
#include <QPointer>

class CallManager;
class NotificationService;

namespace qv {

class IncomingCallAlert
{
public:
    IncomingCallAlert(CallManager& calls, NotificationService& notifications);
    ~IncomingCallAlert();
    IncomingCallAlert(const IncomingCallAlert&) = delete;
    IncomingCallAlert& operator=(const IncomingCallAlert&) = delete;

private:
    QPointer<CallManager> _calls;
};

} // namespace qv
