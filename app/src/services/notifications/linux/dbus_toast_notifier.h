#pragma once
// Desktop notifications through the session bus's notification daemon (org.freedesktop.Notifications):
// the application's name, its picture and the hints the desktop sorts by (its entry, the category, the
// urgency), no actions. Refused when no daemon answers on the bus.
#include "core/shared_future.h"
#include "services/notifications/toast_notifier.h"

#include <QDBusConnection>
#include <QImage>
#include <QString>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class DbusToastNotifier final : public ToastNotifier
{
public:
    // The name of the program's desktop entry ("quorvane.desktop"), which desktops use to group its
    // notifications and find its icon.
    static const QString desktopEntry;

    // Gives the bus at the first initialisation, when it is wanted (it may wait: the program's own connects
    // after its first frame).
    using BusSource = std::function<QCoro::Task<QDBusConnection>()>;

    // The picture `picture` gives travels with every notification (as raw image data, so no file is needed);
    // it is read at the first notification, not when the program starts, which has none to show yet.
    explicit DbusToastNotifier(QDBusConnection bus, std::function<QImage()> picture = {});
    explicit DbusToastNotifier(BusSource bus, std::function<QImage()> picture = {});

    QCoro::Task<bool> initialize(WindowsNotificationSettings settings) override;
    QCoro::Task<void> show(ToastRequest toast) override;

    // The text as the daemon shows it: its markup characters escaped when it reads bodies as markup.
    static QString bodyText(const QString& body, bool markup);
    // The hints of one notification: the desktop entry, the category ("im.received" or "call.incoming"),
    // the urgency (normal for a message, critical for a call, which must not wait unseen) and the picture.
    QVariantMap hints(ToastKind kind) const;

private:
    QImage picture() const;

    BusSource _source;
    std::optional<qv::SharedFuture<QDBusConnection>> _connecting;
    std::optional<QDBusConnection> _bus;
    std::function<QImage()> _readPicture;
    mutable std::optional<QImage> _picture;
    QString _appName;
    QString _icon;
    bool _markup = false;
};
