// Notifications through a notification daemon on a private session bus: a recording daemon on loopback
// D-Bus answers the notifier; without a daemon the notifier refuses.
#include "services/notifications/linux/dbus_toast_notifier.h"
#include "support/await_task.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QVariantMap>
#include <gtest/gtest.h>

namespace {

class RecordingDaemon : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Note
    {
        QString app;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
    };
    QStringList capabilities;
    std::vector<Note> notes;

public slots:
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString& app, uint, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap&, int)
    {
        notes.push_back({app, icon, summary, body, actions});
        return static_cast<uint>(notes.size());
    }
};

class PrivateBus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        daemonProcess.start(QStringLiteral("dbus-daemon"),
                            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                             QStringLiteral("--print-address=1")});
        ASSERT_TRUE(daemonProcess.waitForStarted(5000));
        while (!daemonProcess.canReadLine())
            ASSERT_TRUE(daemonProcess.waitForReadyRead(5000));
        address = QString::fromUtf8(daemonProcess.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());
    }
    void TearDown() override
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("daemon"));
        daemonProcess.kill();
        daemonProcess.waitForFinished(5000);
    }
    QDBusConnection connect(const QString& name) { return QDBusConnection::connectToBus(address, name); }

    QProcess daemonProcess;
    QString address;
};

WindowsNotificationSettings settings()
{
    return WindowsNotificationSettings{QStringLiteral("Quorvane"), {}, {}, QStringLiteral("/opt/quorvane/branding.png")};
}

ToastRequest toast()
{
    return ToastRequest{12, QStringLiteral("noah · Général"), QStringLiteral("<b>Tom & Jerry</b>"),
                        QStringLiteral("message:12"), {}};
}

TEST_F(PrivateBus, RefusesWithoutADaemonAndShowsThroughOne)
{
    DbusToastNotifier notifier(connect(QStringLiteral("client")));
    EXPECT_FALSE(awaitTask(notifier.initialize(settings())));

    RecordingDaemon daemon;
    daemon.capabilities = {QStringLiteral("body"), QStringLiteral("body-markup")};
    auto daemonBus = connect(QStringLiteral("daemon"));
    ASSERT_TRUE(daemonBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &daemon,
                                         QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(daemonBus.registerService(QStringLiteral("org.freedesktop.Notifications")));

    ASSERT_TRUE(awaitTask(notifier.initialize(settings())));
    awaitTask(notifier.show(toast()));
    ASSERT_EQ(daemon.notes.size(), 1u);
    EXPECT_EQ(daemon.notes[0].app, QStringLiteral("Quorvane"));
    EXPECT_EQ(daemon.notes[0].icon, QStringLiteral("/opt/quorvane/branding.png"));
    EXPECT_EQ(daemon.notes[0].summary, QStringLiteral("noah · Général"));
    EXPECT_EQ(daemon.notes[0].body, QStringLiteral("&lt;b&gt;Tom &amp; Jerry&lt;/b&gt;"));
    EXPECT_TRUE(daemon.notes[0].actions.isEmpty());

    // A daemon that shows bodies as plain text gets them unchanged.
    daemon.capabilities = {QStringLiteral("body")};
    ASSERT_TRUE(awaitTask(notifier.initialize(settings())));
    awaitTask(notifier.show(toast()));
    ASSERT_EQ(daemon.notes.size(), 2u);
    EXPECT_EQ(daemon.notes[1].body, QStringLiteral("<b>Tom & Jerry</b>"));
}

} // namespace

#include "dbus_toast_notifier_test.moc"
