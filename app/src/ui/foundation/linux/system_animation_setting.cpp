#include "ui/foundation/linux/portal_animation_setting.h"

#include "core/log.h"
#include "ui/foundation/first_shown_frame.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString gnomeGroup = QStringLiteral("org.gnome.desktop.interface");
const QString kdeGroup = QStringLiteral("org.kde.kdeglobals.KDE");

// A value the portal may wrap once more in a variant.
QVariant unwrapped(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

PortalAnimationSetting::PortalAnimationSetting(QDBusConnection bus, QObject* parent) : QObject(parent)
{
    start(std::move(bus));
}

PortalAnimationSetting::PortalAnimationSetting(QObject* parent) : QObject(parent) {}

void PortalAnimationSetting::start(QDBusConnection connection)
{
    if (_bus)
        return;
    _bus = std::move(connection);
    if (!_bus->isConnected())
        return;
    // The bus finds the slot's argument types by their names, and QDBusVariant's name is known only once the
    // type is registered: without this, a connection made before any variant went through the process (at
    // start-up) is refused and no change would ever be followed.
    qRegisterMetaType<QDBusVariant>();
    if (!_bus->connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                      SLOT(settingChanged(QString, QString, QDBusVariant))))
        qCWarning(lcDesktop) << "The desktop's setting changes cannot be followed:" << _bus->lastError().message();
    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("ReadAll"));
    call << QStringList{appearanceGroup, gnomeGroup, kdeGroup};
    auto* watcher = new QDBusPendingCallWatcher(_bus->asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusMessage reply = finished->reply();
        // No portal, or one without these settings: the desktop asks nothing.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return;
        const QDBusArgument groups = reply.arguments().constFirst().value<QDBusArgument>();
        if (groups.currentType() != QDBusArgument::MapType)
            return;
        groups.beginMap();
        while (!groups.atEnd()) {
            QString group;
            QVariantMap values;
            groups.beginMapEntry();
            groups >> group >> values;
            groups.endMapEntry();
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                apply(group, it.key(), it.value());
        }
        groups.endMap();
        notify();
    });
}

PortalAnimationSetting::~PortalAnimationSetting()
{
    if (_observing)
        QAccessible::removeActivationObserver(this);
}

SystemMotionFlags PortalAnimationSetting::flags() const
{
    SystemMotionFlags flags;
    flags.disableAnimations = _portal.value_or(false) || _gnome.value_or(false) || _kde.value_or(false);
    flags.accessibleNavigation = QAccessible::isActive();
    return flags;
}

void PortalAnimationSetting::watch(std::function<void()> changed)
{
    _changed = std::move(changed);
    if (_changed && !_observing) {
        QAccessible::installActivationObserver(this);
        _observing = true;
    }
}

std::optional<bool> PortalAnimationSetting::reducesMotion(const QString& group, const QString& key, const QVariant& value)
{
    const QVariant v = unwrapped(value);
    bool ok = false;
    if (group == appearanceGroup && key == QStringLiteral("reduced-motion")) {
        // 0 no preference, 1 reduced; other values count as no preference.
        const uint choice = v.toUInt(&ok);
        return ok ? std::optional<bool>(choice == 1) : std::nullopt;
    }
    if (group == gnomeGroup && key == QStringLiteral("enable-animations")) {
        if (v.metaType() != QMetaType::fromType<bool>())
            return std::nullopt;
        return !v.toBool();
    }
    if (group == kdeGroup && key == QStringLiteral("AnimationDurationFactor")) {
        // A number, or its text as the configuration file holds it; 0 switches animations off.
        const double factor = v.toDouble(&ok);
        return ok ? std::optional<bool>(factor <= 0.0) : std::nullopt;
    }
    return std::nullopt;
}

void PortalAnimationSetting::apply(const QString& group, const QString& key, const QVariant& value)
{
    const std::optional<bool> reduce = reducesMotion(group, key, value);
    if (!reduce)
        return;
    if (group == appearanceGroup)
        _portal = reduce;
    else if (group == gnomeGroup)
        _gnome = reduce;
    else
        _kde = reduce;
}

void PortalAnimationSetting::settingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    if (!reducesMotion(group, key, value.variant()))
        return;
    apply(group, key, value.variant());
    notify();
}

void PortalAnimationSetting::accessibilityActiveChanged(bool)
{
    notify();
}

void PortalAnimationSetting::notify()
{
    if (_changed)
        _changed();
}

SystemAnimationSetting& SystemAnimationSetting::platform()
{
    // Never destroyed: Qt's list of accessibility observers and the bus may be gone before static objects are.
    static auto* setting = [] {
        // The first frame shows no motion that the desktop's switch would change (its answer came after that
        // frame as often as not): the session bus's connection, the signal's match and the reading wait for it.
        auto* portal = new PortalAnimationSetting;
        qv::FirstShownFrame::instance().whenPassed(portal, [portal] { portal->start(QDBusConnection::sessionBus()); });
        return portal;
    }();
    return *setting;
}
