#include "services/notifications/linux/dbus_toast_notifier.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingReply>
#include <QVariantMap>
#include <qcoro/qcorodbuspendingcall.h>

#include <stdexcept>

namespace {

// The raw picture of the notification protocol: width, height, row stride, alpha, bits per sample,
// channels and the RGBA bytes (signature (iiibiiay)).
struct NotificationImage
{
    QImage image;
};

} // namespace

Q_DECLARE_METATYPE(NotificationImage)

namespace {

QDBusArgument& operator<<(QDBusArgument& argument, const NotificationImage& picture)
{
    const QImage image = picture.image.convertToFormat(QImage::Format_RGBA8888);
    argument.beginStructure();
    argument << qint32(image.width()) << qint32(image.height()) << qint32(image.bytesPerLine()) << true << qint32(8)
             << qint32(4)
             << QByteArray(reinterpret_cast<const char*>(image.constBits()), int(image.sizeInBytes()));
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, NotificationImage&)
{
    // Only sent, never read back.
    return argument;
}

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

QDBusMessage callOf(const QString& method)
{
    return QDBusMessage::createMethodCall(kService, kPath, kService, method);
}

} // namespace

const QString DbusToastNotifier::desktopEntry = QStringLiteral("quorvane");

DbusToastNotifier::DbusToastNotifier(QDBusConnection bus, std::function<QImage()> picture)
    : _bus(std::move(bus)), _readPicture(std::move(picture))
{
    qDBusRegisterMetaType<NotificationImage>();
}

DbusToastNotifier::DbusToastNotifier(BusSource bus, std::function<QImage()> picture)
    : _source(std::move(bus)), _readPicture(std::move(picture))
{
    qDBusRegisterMetaType<NotificationImage>();
}

QImage DbusToastNotifier::picture() const
{
    if (!_picture)
        _picture = _readPicture ? _readPicture() : QImage();
    return *_picture;
}

QVariantMap DbusToastNotifier::hints(ToastKind kind) const
{
    const bool call = kind == ToastKind::call;
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), desktopEntry);
    hints.insert(QStringLiteral("category"), call ? QStringLiteral("call.incoming") : QStringLiteral("im.received"));
    // The protocol's urgency is a byte: 1 normal, 2 critical.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(call ? 2 : 1));
    if (const QImage shown = picture(); !shown.isNull())
        hints.insert(QStringLiteral("image-data"), QVariant::fromValue(NotificationImage{shown}));
    return hints;
}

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
    if (!_bus) {
        if (!_source)
            co_return false;
        // Asked once: an initialisation that comes while the bus is awaited waits for the same one.
        if (!_connecting)
            _connecting = qv::SharedFuture<QDBusConnection>(_source());
        const qv::SharedFuture<QDBusConnection> connecting = *_connecting;
        QDBusConnection bus = co_await connecting;
        if (!_bus)
            _bus = std::move(bus);
    }
    if (!_bus->isConnected())
        co_return false;
    // The daemon's capabilities tell whether bodies are read as markup; no answer means no daemon.
    const QDBusPendingReply<QStringList> reply = co_await _bus->asyncCall(callOf(QStringLiteral("GetCapabilities")), 5000);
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
         << hints(toast.kind) << qint32(-1);
    if (!_bus)
        throw std::runtime_error("the notifications were shown before the bus was known");
    const QDBusPendingReply<quint32> reply = co_await _bus->asyncCall(call, 5000);
    if (reply.isError())
        throw std::runtime_error("the notification daemon refused the notification");
}
