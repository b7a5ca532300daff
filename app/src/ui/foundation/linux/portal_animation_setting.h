#pragma once
// The desktop's own "reduce animations" switch, read through the settings portal on the session bus
// (org.freedesktop.portal.Settings), and an assistive technology that connects, as accessible navigation.
#include "ui/foundation/system_animation_setting.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

class PortalAnimationSetting final : public QObject,
                                     public SystemAnimationSetting,
                                     private QAccessible::ActivationObserver
{
    Q_OBJECT
public:
    // Starts reading at once; until the portal answers (or when there is none), animations are not reduced
    // by the desktop.
    explicit PortalAnimationSetting(QDBusConnection bus, QObject* parent = nullptr);
    // Reads nothing until start(): the process's own reader starts after the first frame it shows.
    explicit PortalAnimationSetting(QObject* parent = nullptr);
    ~PortalAnimationSetting() override;

    // Reads the settings and follows their changes from now on; once only.
    void start(QDBusConnection bus);

    SystemMotionFlags flags() const override;
    void watch(std::function<void()> changed) override;

    // What one portal setting says: true asks for reduced motion, false for animations, none when the
    // setting is not one of the three read here or its value cannot be read. The portal's own key
    // (org.freedesktop.appearance reduced-motion: 1), GNOME's (org.gnome.desktop.interface
    // enable-animations: false) and KDE's (org.kde.kdeglobals.KDE AnimationDurationFactor: 0).
    static std::optional<bool> reducesMotion(const QString& group, const QString& key, const QVariant& value);

private slots:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void accessibilityActiveChanged(bool) override;
    void apply(const QString& group, const QString& key, const QVariant& value);
    void notify();

    std::optional<QDBusConnection> _bus;
    // The three desktops' answers; any one asking for reduced motion is followed.
    std::optional<bool> _portal;
    std::optional<bool> _gnome;
    std::optional<bool> _kde;
    std::function<void()> _changed;
    bool _observing = false;
};
