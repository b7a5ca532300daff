#pragma once
// Desktop notifications through the session bus's notification daemon (org.freedesktop.Notifications):
// the application's name and branding picture, no actions. Refused when no daemon answers on the bus.
#include "services/notifications/toast_notifier.h"

#include <QDBusConnection>
#include <QString>

class DbusToastNotifier final : public ToastNotifier
{
public:
    explicit DbusToastNotifier(QDBusConnection bus = QDBusConnection::sessionBus());

    QCoro::Task<bool> initialize(WindowsNotificationSettings settings) override;
    QCoro::Task<void> show(ToastRequest toast) override;

    // The text as the daemon shows it: its markup characters escaped when it reads bodies as markup.
    static QString bodyText(const QString& body, bool markup);

private:
    QDBusConnection _bus;
    QString _appName;
    QString _icon;
    bool _markup = false;
};
