#include "services/notifications/linux/dbus_toast_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QVariantMap>
#include <qcoro/qcorodbuspendingcall.h>

#include <stdexcept>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

QDBusMessage callOf(const QString& method)
{
    return QDBusMessage::createMethodCall(kService, kPath, kService, method);
}

} // namespace

DbusToastNotifier::DbusToastNotifier(QDBusConnection bus) : _bus(std::move(bus)) {}

QString DbusToastNotifier::bodyText(const QString& body, bool markup)
{
    if (!markup)
        return body;
    QString escaped = body;
    escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    escaped.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    escaped.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return escaped;
}

QCoro::Task<bool> DbusToastNotifier::initialize(WindowsNotificationSettings settings)
{
    if (!_bus.isConnected())
        co_return false;
    // The daemon's capabilities tell whether bodies are read as markup; no answer means no daemon.
    const QDBusPendingReply<QStringList> reply = co_await _bus.asyncCall(callOf(QStringLiteral("GetCapabilities")), 5000);
    if (reply.isError())
        co_return false;
    _markup = reply.value().contains(QStringLiteral("body-markup"));
    _appName = settings.appName;
    _icon = settings.iconPath.value_or(QString());
    co_return true;
}

QCoro::Task<void> DbusToastNotifier::show(ToastRequest toast)
{
    auto call = callOf(QStringLiteral("Notify"));
    call << _appName << quint32(0) << _icon << toast.title << bodyText(toast.body, _markup) << QStringList()
         << QVariantMap() << qint32(-1);
    const QDBusPendingReply<quint32> reply = co_await _bus.asyncCall(call, 5000);
    if (reply.isError())
        throw std::runtime_error("the notification daemon refused the notification");
}
