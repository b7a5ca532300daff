#pragma once
// What shows the desktop's notifications: initialised once with the application's identity, then asked to
// show one notification at a time. Each platform has its own (linux/, win32/); tests use a recording one.
#include "services/desktop/desktop_services.h"

#include <QString>
#include <qcoro/qcorotask.h>

// What a notification is about: the desktop ranks a call above a message.
enum class ToastKind { message, call };

struct ToastRequest
{
    qint64 id = 0;
    QString title;
    QString body;
    QString payload;
    WindowsToastDetails details;
    ToastKind kind = ToastKind::message;
};

class ToastNotifier
{
public:
    virtual ~ToastNotifier() = default;
    // False when the platform cannot show notifications now; a later call may try again.
    virtual QCoro::Task<bool> initialize(WindowsNotificationSettings settings) = 0;
    // Throws when the platform refuses the notification.
    virtual QCoro::Task<void> show(ToastRequest toast) = 0;
};
