// Notifications through a notification daemon on a private session bus: a recording daemon on loopback
// D-Bus answers the notifier; without a daemon the notifier refuses.
#include "core/fake_clock.h"
#include "core/shared_future.h"
#include "services/notifications/linux/dbus_toast_notifier.h"
#include "services/notifications/notification_service.h"
#include "services/preferences/preference_file.h"
#include "support/await_task.h"
#include "support/temp_app_folder.h"

#include <QColor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QImage>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QVariantMap>
#include <gtest/gtest.h>

namespace {

// Records what DbusToastNotifier sends over D-Bus by playing the notification daemon on a bus
// started for each test. PrivateBus launches the bus process, reads its address and opens named
// connections to it: "daemon" for this object, "client" for the notifier. A test sets the
// capabilities, puts the daemon on the bus with serve(), initialises the notifier and then
// inspects the recorded notes. The later tests go through NotificationService, so that its texts
// and its waiting for a late bus are covered down to the same notes.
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
        QVariantMap hints;
    };
    QStringList capabilities;
    std::vector<Note> notes;

public slots:
    // The slots are exported under their C++ names and signatures, so these must stay as the
    // notification protocol defines them or the notifier's calls find no method.
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString& app, uint, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int)
    {
        notes.push_back({app, icon, summary, body, actions, hints});
        // The size after the push serves as the id: the first note gets 1. The protocol does not
        // allow 0 as an id.
        return static_cast<uint>(notes.size());
    }
};

class PrivateBus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The bus prints its address on standard output (descriptor 1), where QProcess can read
        // it. Without forking it stays the direct child, so the kill in TearDown reaches it.
        daemonProcess.start(QStringLiteral("dbus-daemon"),
                            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                             QStringLiteral("--print-address=1")});
        ASSERT_TRUE(daemonProcess.waitForStarted(5000));
        // Output may arrive in pieces, so this waits until a whole line is there; a partial
        // address could not be connected to.
        while (!daemonProcess.canReadLine())
            ASSERT_TRUE(daemonProcess.waitForReadyRead(5000));
        address = QString::fromUtf8(daemonProcess.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());
    }
    void TearDown() override
    {
        // Qt keeps connections by name for the whole process. Without this, the next test would be
        // handed "client" and "daemon" connections to a bus that is gone.
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("daemon"));
        daemonProcess.kill();
        daemonProcess.waitForFinished(5000);
    }
    QDBusConnection connect(const QString& name) { return QDBusConnection::connectToBus(address, name); }
    // Puts the recording daemon on the bus under the notification service's name.
    bool serve(QObject& daemon)
    {
        // The object is registered before the name: once the name is owned, a client may call, and
        // the object has to be there to answer.
        auto daemonBus = connect(QStringLiteral("daemon"));
        return daemonBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &daemon,
                                        QDBusConnection::ExportAllSlots)
               && daemonBus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }

    QProcess daemonProcess;
    QString address;
};

WindowsNotificationSettings settings()
{
    return WindowsNotificationSettings{QStringLiteral("Quorvane"), {}, {}, QStringLiteral("/opt/quorvane/branding.png")};
}

// The body holds both a tag and an ampersand, so escaped and plain delivery give different text.
ToastRequest toast()
{
    return ToastRequest{12, QStringLiteral("noah · Général"), QStringLiteral("<b>Tom & Jerry</b>"),
                        QStringLiteral("message:12"), {}};
}

TEST_F(PrivateBus, RefusesWithoutADaemonAndShowsThroughOne)
{
    DbusToastNotifier notifier(connect(QStringLiteral("client")));
    // The name has no owner on this bus yet. The same notifier is initialised again below, so a
    // refusal must not be final.
    EXPECT_FALSE(awaitTask(notifier.initialize(settings())));

    RecordingDaemon daemon;
    daemon.capabilities = {QStringLiteral("body"), QStringLiteral("body-markup")};
    ASSERT_TRUE(serve(daemon));

    ASSERT_TRUE(awaitTask(notifier.initialize(settings())));
    awaitTask(notifier.show(toast()));
    ASSERT_EQ(daemon.notes.size(), 1u);
    EXPECT_EQ(daemon.notes[0].app, QStringLiteral("Quorvane"));
    EXPECT_EQ(daemon.notes[0].icon, QStringLiteral("/opt/quorvane/branding.png"));
    EXPECT_EQ(daemon.notes[0].summary, QStringLiteral("noah · Général"));
    // Each special character is escaped once: the ampersand becomes "&amp;" while those of "&lt;"
    // are not escaped again.
    EXPECT_EQ(daemon.notes[0].body, QStringLiteral("&lt;b&gt;Tom &amp; Jerry&lt;/b&gt;"));
    EXPECT_TRUE(daemon.notes[0].actions.isEmpty());

    // A daemon that shows bodies as plain text gets them unchanged.
    daemon.capabilities = {QStringLiteral("body")};
    // Initialised again so that the notifier works from the changed capabilities.
    ASSERT_TRUE(awaitTask(notifier.initialize(settings())));
    awaitTask(notifier.show(toast()));
    ASSERT_EQ(daemon.notes.size(), 2u);
    EXPECT_EQ(daemon.notes[1].body, QStringLiteral("<b>Tom & Jerry</b>"));
}

// The picture as the daemon receives it: (width, height, row stride, alpha, bits, channels, bytes).
struct ReceivedImage
{
    // The field types have to match the wire types exactly: 32-bit integers, a boolean and a byte
    // array.
    qint32 width = 0, height = 0, stride = 0, bits = 0, channels = 0;
    bool alpha = false;
    QByteArray bytes;
};

ReceivedImage receivedImage(const QVariant& value)
{
    ReceivedImage image;
    // The structure has no registered Qt type, so it arrives as a raw argument and is read field
    // by field in wire order.
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginStructure();
    argument >> image.width >> image.height >> image.stride >> image.alpha >> image.bits >> image.channels >> image.bytes;
    argument.endStructure();
    return image;
}

TEST_F(PrivateBus, NotificationsCarryTheDesktopEntryCategoryUrgencyAndPicture)
{
    RecordingDaemon daemon;
    daemon.capabilities = {QStringLiteral("body")};
    ASSERT_TRUE(serve(daemon));

    // Width and height differ so that a swap would show. ARGB32 does not keep its bytes in R, G,
    // B, A order on a little-endian machine, so the byte checks below also prove the conversion.
    QImage picture(3, 2, QImage::Format_ARGB32);
    picture.fill(QColor(10, 20, 30, 255));
    // The last pixel of the last row, with its own colour and partial alpha, shows whether the
    // stride and the transparency are handled.
    picture.setPixelColor(2, 1, QColor(200, 100, 50, 128));
    // Read at the first notification, once: the program starts with none to show.
    int reads = 0;
    DbusToastNotifier notifier(connect(QStringLiteral("client")), [&reads, picture] {
        ++reads;
        return picture;
    });
    ASSERT_TRUE(awaitTask(notifier.initialize(settings())));
    EXPECT_EQ(reads, 0);

    ToastRequest call = toast();
    // Only the kind differs from the other toast, so the differing category and urgency come from
    // it alone.
    call.kind = ToastKind::call;
    awaitTask(notifier.show(toast()));
    awaitTask(notifier.show(call));
    ASSERT_EQ(daemon.notes.size(), 2u);
    EXPECT_EQ(reads, 1);

    struct Expected
    {
        const char* category;
        uchar urgency;
    };
    // In the order of the two show() calls: the message with normal urgency (1), the call with
    // critical urgency (2).
    const Expected expected[] = {{"im.received", 1}, {"call.incoming", 2}};
    for (std::size_t i = 0; i < 2; ++i) {
        const QVariantMap& hints = daemon.notes[i].hints;
        EXPECT_EQ(hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("quorvane"));
        EXPECT_EQ(hints.value(QStringLiteral("category")).toString(), QString::fromUtf8(expected[i].category));
        // The protocol reads the urgency only as a byte.
        const QVariant urgency = hints.value(QStringLiteral("urgency"));
        EXPECT_EQ(urgency.metaType(), QMetaType::fromType<uchar>()) << urgency.typeName();
        EXPECT_EQ(urgency.value<uchar>(), expected[i].urgency);

        const ReceivedImage image = receivedImage(hints.value(QStringLiteral("image-data")));
        EXPECT_EQ(image.width, 3);
        EXPECT_EQ(image.height, 2);
        EXPECT_TRUE(image.alpha);
        EXPECT_EQ(image.bits, 8);
        EXPECT_EQ(image.channels, 4);
        // Three pixels of four bytes need 12 bytes; a longer, padded row is accepted too.
        ASSERT_GE(image.stride, 12);
        ASSERT_EQ(image.bytes.size(), image.stride * 2);
        // Bytes in R, G, B, A order, rows of `stride` bytes.
        EXPECT_EQ(image.bytes.mid(0, 4), QByteArray("\x0a\x14\x1e\xff", 4));
        // Second row, third pixel: one stride plus 2 × 4 bytes. 200, 100, 50, 128 are c8, 64, 32,
        // 80 in hexadecimal, so the colours were not multiplied by the alpha.
        EXPECT_EQ(image.bytes.mid(image.stride + 8, 4), QByteArray("\xc8\x64\x32\x80", 4));
    }
}

// A call that starts ringing, from the notification service down to the daemon: the call's texts in the
// interface language, the call's category and urgency; nothing while notifications are off or muted.
TEST_F(PrivateBus, AnIncomingCallReachesTheDaemonAsACall)
{
    RecordingDaemon daemon;
    daemon.capabilities = {QStringLiteral("body")};
    ASSERT_TRUE(serve(daemon));

    qv::test::TempAppFolder temp;
    qv::prefs::FixedFolder folder{temp.path()};
    qv::FakeClock clock;
    // Captured by reference below, so flipping it changes the answer of a service that is already
    // running.
    bool muted = false;
    NotificationService::Setup setup;
    setup.folder = &folder;
    setup.clock = &clock;
    setup.notifier = std::make_shared<DbusToastNotifier>(connect(QStringLiteral("client")));
    setup.notificationsMuted = [&muted] { return muted; };
    NotificationService service(setup);
    using qv::Json;
    const Json video{{"id", 5}, {"status", "ringing"}, {"media_type", "video"}, {"creator_username", "noah"}};
    awaitTask(service.showIncomingCall(video));
    EXPECT_TRUE(daemon.notes.empty());  // not initialised yet

    awaitTask(service.initialize());
    awaitTask(service.showIncomingCall(video));
    // With neither media type nor caller name, the texts fall back to an audio call from "Un
    // membre".
    awaitTask(service.showIncomingCall(Json{{"id", 6}, {"status", "ringing"}}));
    ASSERT_EQ(daemon.notes.size(), 2u);
    EXPECT_EQ(daemon.notes[0].summary, QStringLiteral("Appel vidéo entrant"));
    EXPECT_EQ(daemon.notes[0].body, QStringLiteral("noah vous appelle."));
    EXPECT_EQ(daemon.notes[1].summary, QStringLiteral("Appel audio entrant"));
    EXPECT_EQ(daemon.notes[1].body, QStringLiteral("Un membre vous appelle."));
    for (const RecordingDaemon::Note& note : daemon.notes) {
        EXPECT_EQ(note.hints.value(QStringLiteral("category")).toString(), QStringLiteral("call.incoming"));
        EXPECT_EQ(note.hints.value(QStringLiteral("urgency")).value<uchar>(), 2);
    }

    muted = true;
    awaitTask(service.showIncomingCall(video));
    // Unmuted again before switching off, so that the second silence can only come from
    // setEnabled(false).
    muted = false;
    awaitTask(service.setEnabled(false));
    awaitTask(service.showIncomingCall(video));
    EXPECT_EQ(daemon.notes.size(), 2u);
}

// The future and the address are taken by value because the coroutine outlives the lambda call
// that starts it. The count goes up before the wait, so it counts requests for a bus and not
// connections made.
QCoro::Task<QDBusConnection> busOnceUp(qv::SharedFuture<void> up, QString address, int* asked)
{
    ++*asked;
    co_await up;
    co_return QDBusConnection::connectToBus(address, QStringLiteral("client"));
}

// The program's notifier has no bus until its first frame is shown: a message and a call asked while the
// start-up's initialisation waits for it reach the daemon once it is up, and a second initialisation
// (notifications switched on meanwhile) waits for the same bus instead of being refused.
TEST_F(PrivateBus, NotificationsAskedBeforeTheBusIsUpAreShownOnceItIs)
{
    RecordingDaemon daemon;
    daemon.capabilities = {QStringLiteral("body")};
    ASSERT_TRUE(serve(daemon));

    qv::test::TempAppFolder temp;
    qv::prefs::FixedFolder folder{temp.path()};
    qv::FakeClock clock;
    qv::SharedFuture<void> busUp;
    int asked = 0;
    // The copy of `busUp` in the lambda shares its state with the local one, so setting the value
    // below releases the waiting coroutine.
    auto notifier = std::make_shared<DbusToastNotifier>(
        DbusToastNotifier::BusSource([busUp, address = address, &asked] { return busOnceUp(busUp, address, &asked); }));
    NotificationService::Setup setup;
    setup.folder = &folder;
    setup.clock = &clock;
    setup.notifier = notifier;
    setup.notificationsMuted = [] { return false; };
    NotificationService service(setup);

    // The four tasks are started and kept without being awaited, so all of them are under way
    // while the bus is still missing.
    QCoro::Task<void> starting = service.initialize();
    QCoro::Task<void> message =
        service.showMessage(QStringLiteral("noah"), QStringLiteral("Salut"), 12, QStringLiteral("Général"));
    QCoro::Task<void> call = service.showIncomingCall(qv::Json{{"id", 5}, {"media_type", "audio"}});
    QCoro::Task<bool> again = notifier->initialize(settings());
    // A few rounds of the event loop give a notification sent too early the chance to arrive;
    // otherwise the empty list would prove little.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(daemon.notes.empty());
    EXPECT_FALSE(service.initialized());

    busUp.setValue();
    awaitTask(std::move(starting));
    EXPECT_TRUE(service.initialized());
    awaitTask(std::move(message));
    awaitTask(std::move(call));
    EXPECT_TRUE(awaitTask(std::move(again)));
    // Two initialisations, one request: the second joined the wait of the first.
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(daemon.notes.size(), 2u);
    // Sorted because the order in which the waiting message and call reach the daemon is not part
    // of what is tested.
    QStringList summaries{daemon.notes[0].summary, daemon.notes[1].summary};
    summaries.sort();
    EXPECT_EQ(summaries, (QStringList{QStringLiteral("Appel audio entrant"), QStringLiteral("noah · Général")}));
}

} // namespace

#include "dbus_toast_notifier_test.moc"
