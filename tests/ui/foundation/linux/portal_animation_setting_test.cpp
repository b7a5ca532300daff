// The desktop's reduce-animations switch through the settings portal: a fake portal on a private session bus
// (a dbus-daemon this test starts) answers the reader's first reading and announces later changes.
#include "ui/foundation/linux/portal_animation_setting.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QProcess>
#include <QVariantMap>
#include <gtest/gtest.h>

#include <functional>

using SettingGroups = QMap<QString, QVariantMap>;

namespace {

class FakePortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    SettingGroups groups;
    QStringList asked;

public slots:
    SettingGroups ReadAll(const QStringList& groupNames)
    {
        asked = groupNames;
        SettingGroups answer;
        for (const QString& name : groupNames)
            if (groups.contains(name))
                answer.insert(name, groups.value(name));
        return answer;
    }

signals:
    void SettingChanged(const QString& group, const QString& key, const QDBusVariant& value);
};

bool waitFor(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

class PortalBus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qDBusRegisterMetaType<SettingGroups>();
        daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                     QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(daemon.waitForStarted(5000));
        while (!daemon.canReadLine())
            ASSERT_TRUE(daemon.waitForReadyRead(5000));
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());
    }
    void TearDown() override
    {
        for (const QString& name : connections)
            QDBusConnection::disconnectFromBus(name);
        daemon.kill();
        daemon.waitForFinished(5000);
    }
    QDBusConnection connect(const QString& name)
    {
        connections << name;
        return QDBusConnection::connectToBus(address, name);
    }
    void publish(FakePortal& portal)
    {
        auto bus = connect(QStringLiteral("portal"));
        ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }

    QProcess daemon;
    QString address;
    QStringList connections;
};

TEST_F(PortalBus, FirstReadingFollowsEachDesktopsSwitch)
{
    struct Case
    {
        const char* group;
        const char* key;
        QVariant value;
        bool reduce;
    };
    const Case cases[] = {
        {"org.freedesktop.appearance", "reduced-motion", QVariant::fromValue(uint(1)), true},
        {"org.freedesktop.appearance", "reduced-motion", QVariant::fromValue(uint(0)), false},
        {"org.freedesktop.appearance", "reduced-motion", QVariant::fromValue(uint(7)), false},
        {"org.gnome.desktop.interface", "enable-animations", QVariant(false), true},
        {"org.gnome.desktop.interface", "enable-animations", QVariant(true), false},
        {"org.kde.kdeglobals.KDE", "AnimationDurationFactor", QVariant(0.0), true},
        {"org.kde.kdeglobals.KDE", "AnimationDurationFactor", QVariant(QStringLiteral("0")), true},
        {"org.kde.kdeglobals.KDE", "AnimationDurationFactor", QVariant(0.5), false},
        // A key of another meaning in a group read here changes nothing.
        {"org.gnome.desktop.interface", "gtk-theme", QVariant(QStringLiteral("Adwaita")), false},
    };
    int index = 0;
    for (const Case& c : cases) {
        FakePortal portal;
        portal.groups[QString::fromUtf8(c.group)].insert(QString::fromUtf8(c.key), c.value);
        publish(portal);
        int changes = 0;
        PortalAnimationSetting setting(connect(QStringLiteral("reader-%1").arg(index++)));
        setting.watch([&changes] { ++changes; });
        ASSERT_TRUE(waitFor([&] { return changes > 0; })) << c.group << " " << c.key;
        EXPECT_EQ(setting.flags().disableAnimations, c.reduce) << c.group << " " << c.key;
        EXPECT_EQ(portal.asked.size(), 3);
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        connections.removeAll(QStringLiteral("portal"));
    }
}

// Also run alone (ctest starts each test in its own process): the reader must follow changes even when it is
// the process's first use of the bus, before any variant has been read.
TEST_F(PortalBus, ChangesAreFollowedAndNoPortalMeansNoReduction)
{
    {
        // Nobody answers: the desktop asks nothing.
        PortalAnimationSetting alone(connect(QStringLiteral("alone")));
        QCoreApplication::processEvents();
        EXPECT_FALSE(alone.flags().disableAnimations);
    }

    FakePortal portal;
    portal.groups[QStringLiteral("org.gnome.desktop.interface")].insert(QStringLiteral("enable-animations"), true);
    publish(portal);
    int changes = 0;
    PortalAnimationSetting setting(connect(QStringLiteral("reader")));
    setting.watch([&changes] { ++changes; });
    ASSERT_TRUE(waitFor([&] { return changes == 1; }));
    EXPECT_FALSE(setting.flags().disableAnimations);

    // The member switches animations off on the desktop, then the portal's own key says the same and is
    // withdrawn: any source still asking keeps motion reduced.
    emit portal.SettingChanged(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"),
                               QDBusVariant(false));
    ASSERT_TRUE(waitFor([&] { return changes == 2; }));
    EXPECT_TRUE(setting.flags().disableAnimations);
    emit portal.SettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("reduced-motion"),
                               QDBusVariant(uint(1)));
    emit portal.SettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("reduced-motion"),
                               QDBusVariant(uint(0)));
    ASSERT_TRUE(waitFor([&] { return changes == 4; }));
    EXPECT_TRUE(setting.flags().disableAnimations);
    emit portal.SettingChanged(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"),
                               QDBusVariant(true));
    ASSERT_TRUE(waitFor([&] { return changes == 5; }));
    EXPECT_FALSE(setting.flags().disableAnimations);

    // Other settings are not motion changes: signals arrive in order, so the one after it counts as the sixth.
    emit portal.SettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                               QDBusVariant(uint(1)));
    emit portal.SettingChanged(QStringLiteral("org.kde.kdeglobals.KDE"), QStringLiteral("AnimationDurationFactor"),
                               QDBusVariant(0.0));
    ASSERT_TRUE(waitFor([&] { return changes >= 6; }));
    EXPECT_EQ(changes, 6);
    EXPECT_TRUE(setting.flags().disableAnimations);
}

// The program's own reader is made before its first frame and starts after it: until then it asks the bus
// nothing, and its first reading follows the desktop as a reader started at once does.
TEST_F(PortalBus, AReaderStartedLaterAsksNothingBefore)
{
    FakePortal portal;
    portal.groups[QStringLiteral("org.gnome.desktop.interface")].insert(QStringLiteral("enable-animations"), false);
    publish(portal);
    int changes = 0;
    PortalAnimationSetting setting;
    setting.watch([&changes] { ++changes; });
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(portal.asked.isEmpty());
    EXPECT_FALSE(setting.flags().disableAnimations);

    setting.start(connect(QStringLiteral("reader")));
    ASSERT_TRUE(waitFor([&] { return changes == 1; }));
    EXPECT_TRUE(setting.flags().disableAnimations);
    emit portal.SettingChanged(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"),
                               QDBusVariant(true));
    ASSERT_TRUE(waitFor([&] { return changes == 2; }));
    EXPECT_FALSE(setting.flags().disableAnimations);
}

} // namespace

#include "portal_animation_setting_test.moc"
