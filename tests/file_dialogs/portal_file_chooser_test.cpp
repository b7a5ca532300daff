// The file picker over the desktop portal on a private session bus: a recording portal answers the open and
// save calls; without a portal (or with one that has no chooser) Qt's own dialog is shown at once, titled as
// the picker says.
#include "file_picker.h"
#include "portal_file_chooser.h"
#include "support/await_task.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QUrl>
#include <QProcess>
#include <QTimer>
#include <QVariantMap>
#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace qv::files;

// The portal's chooser: records each call and answers on the request's path after the call's reply.
class RecordingPortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
    Q_PROPERTY(uint version READ version)
public:
    explicit RecordingPortal(QDBusConnection bus) : _bus(std::move(bus)) {}
    // Exported as a D-Bus property along with the slots, so a client can read it to find out
    // whether a chooser answers at this object.
    uint version() const { return 3; }

    // One recorded request. The patterns of all filter rows go into a single list, so the limits
    // between rows are lost; that is enough for the tests here, which check one row at a time.
    struct Call
    {
        QString method;
        QString title;
        QVariantMap options;
        QStringList filterNames;
        QStringList patterns;
    };
    std::vector<Call> calls;
    // The code sent with the next answers: 0 means the user accepted and 1 that they cancelled.
    uint response = 0;
    QStringList uris;

public slots:
    // Qt exports slots under their own names and parameter types, so renaming this one or changing
    // its signature would change the D-Bus method that clients call.
    QDBusObjectPath OpenFile(const QString&, const QString& title, const QVariantMap& options)
    {
        return answer(QStringLiteral("OpenFile"), title, options);
    }
    QDBusObjectPath SaveFile(const QString&, const QString& title, const QVariantMap& options)
    {
        return answer(QStringLiteral("SaveFile"), title, options);
    }

private:
    QDBusObjectPath answer(const QString& method, const QString& title, const QVariantMap& options)
    {
        Call call{method, title, options, {}, {}};
        if (options.contains(QStringLiteral("filters"))) {
            // The filters arrive as an array of rows, each a name with an array of kind and
            // pattern pairs. They must be read in that order, with every begin matched by its end.
            // The const matters: it selects the overloads of QDBusArgument that read instead of
            // write.
            const QDBusArgument filters = options.value(QStringLiteral("filters")).value<QDBusArgument>();
            filters.beginArray();
            while (!filters.atEnd()) {
                QString name;
                filters.beginStructure();
                filters >> name;
                call.filterNames << name;
                filters.beginArray();
                while (!filters.atEnd()) {
                    uint kind = 0;
                    QString pattern;
                    filters.beginStructure();
                    // The kind is read to move past it and is then dropped; the pattern alone is
                    // recorded.
                    filters >> kind >> pattern;
                    filters.endStructure();
                    call.patterns << pattern;
                }
                filters.endArray();
                filters.endStructure();
            }
            filters.endArray();
        }
        calls.push_back(call);
        // Builds the request path that the portal convention lets the caller work out in advance:
        // a sender :1.42 loses its colon and becomes 1_42, and the caller's own handle_token
        // follows. The client can therefore listen on that path before the reply arrives.
        const QString sender = message().service().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + QLatin1Char('/')
                             + options.value(QStringLiteral("handle_token")).toString();
        // The zero timer fires after this slot has returned, so the reply goes out before the
        // signal. The path is captured by value because message() is valid only during the call,
        // whereas response and uris are read when the timer fires.
        QTimer::singleShot(0, this, [this, path] {
            QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                             QStringLiteral("Response"));
            signal << response << QVariantMap{{QStringLiteral("uris"), uris}};
            _bus.send(signal);
        });
        return QDBusObjectPath(path);
    }
    QDBusConnection _bus;
};

// Gives each test a bus daemon of its own, so service names from one test cannot be seen by the
// next and the desktop's real session bus is left alone.
class PortalBus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Staying in the foreground keeps the daemon a direct child that TearDown can kill, and
        // its address is printed on standard output, where SetUp reads it.
        daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                     QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(daemon.waitForStarted(5000));
        // Output may arrive in pieces, so this waits for a whole line; a partial one would give a
        // broken address.
        while (!daemon.canReadLine())
            ASSERT_TRUE(daemon.waitForReadyRead(5000));
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());
    }
    void TearDown() override
    {
        // Qt keeps connections by name for the whole process. Without this, the next test asking
        // for "client" would get the old connection back instead of one to its own daemon.
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        daemon.kill();
        daemon.waitForFinished(5000);
    }
    QDBusConnection connect(const QString& name) { return QDBusConnection::connectToBus(address, name); }

    QProcess daemon;
    QString address;
};

} // namespace

// A running portal with a chooser shows the desktop's dialogs: the title and filter rows go to it, its
// answer's files come back; a cancel gives nothing; a name saved without extension gets the proposed one.
TEST_F(PortalBus, ThePortalsChooserOpensAndSavesWhenOneRuns)
{
    // The portal and the client use separate named connections, each with its own unique bus name,
    // so their calls cross the bus although both live in this process.
    QDBusConnection portalBus = connect(QStringLiteral("portal"));
    RecordingPortal portal(portalBus);
    // The object is registered before the service name is claimed, so whoever sees the name finds
    // a chooser already there.
    ASSERT_TRUE(portalBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                         QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    // As the program makes it at start-up: the bus is asked for at the first use, once.
    int connections = 0;
    auto chooser = std::make_unique<PortalFileChooser>(std::function<QDBusConnection()>([this, &connections] {
        ++connections;
        return connect(QStringLiteral("client"));
    }));
    // Building the chooser must not touch the bus; the question on the next line is what makes the
    // first connection.
    EXPECT_EQ(connections, 0);
    EXPECT_TRUE(chooser->available());
    FilePickerQt picker(std::move(chooser));

    portal.uris = {QStringLiteral("file:///tmp/a%20b.png"), QStringLiteral("file:///tmp/c.png")};
    const QList<PlatformFile> files = awaitTask(picker.pickFiles(PickOptions{FileType::image, {}, {}}));
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].path(), QStringLiteral("/tmp/a b.png"));
    EXPECT_EQ(files[1].name(), QStringLiteral("c.png"));
    ASSERT_EQ(portal.calls.size(), 1u);
    EXPECT_EQ(portal.calls[0].method, "OpenFile");
    EXPECT_EQ(portal.calls[0].title, "Select File");
    EXPECT_TRUE(portal.calls[0].options.value(QStringLiteral("multiple")).toBool());
    EXPECT_EQ(portal.calls[0].filterNames, QStringList{"Images (*.bmp,*.gif,*.jpeg,*.jpg,*.png,*.webp)"});
    // The picker's single row string has to reach the portal split into separate patterns, not as
    // one text with semicolons.
    EXPECT_EQ(portal.calls[0].patterns, (QStringList{"*.bmp", "*.gif", "*.jpeg", "*.jpg", "*.png", "*.webp"}));

    // The two URIs from the previous answer are still set, so an empty result shows that the
    // response code decides and not the list of files.
    portal.response = 1;   // cancelled
    const std::optional<PlatformFile> none = awaitTask(
        picker.pickFile(PickOptions{FileType::custom, std::vector<std::string>{"pdf"}, QStringLiteral("Choisir")}));
    EXPECT_FALSE(none);
    EXPECT_EQ(portal.calls.back().title, "Choisir");
    EXPECT_FALSE(portal.calls.back().options.value(QStringLiteral("multiple")).toBool());
    EXPECT_EQ(portal.calls.back().filterNames, QStringList{"Files (*.pdf)"});

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    portal.response = 0;
    // The portal answers with "rapport" although "rapport.pdf" was proposed. The picker has to add
    // the extension, both in the URI it returns and in the name of the file it writes.
    portal.uris = {QUrl::fromLocalFile(folder.filePath(QStringLiteral("rapport"))).toString()};
    const std::optional<QString> saved = awaitTask(
        picker.saveFile(QByteArray("octets"), std::nullopt, QStringLiteral("rapport.pdf")));
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, QUrl::fromLocalFile(folder.filePath(QStringLiteral("rapport.pdf"))).toString());
    QFile written(folder.filePath(QStringLiteral("rapport.pdf")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "octets");
    EXPECT_EQ(portal.calls.back().method, "SaveFile");
    EXPECT_EQ(portal.calls.back().title, "Save File");
    EXPECT_EQ(portal.calls.back().options.value(QStringLiteral("current_name")).toString(), "rapport.pdf");
    // The availability check and the three dialogs together asked for one connection, so it is
    // kept and reused.
    EXPECT_EQ(connections, 1);
}

// No portal on the bus, or one without a chooser (its name owned, nothing answering for the chooser): the
// check answers at once, and Qt's own dialog is shown and drawn right away with the picker's title.
TEST_F(PortalBus, WithoutAChooserQtsDialogIsDrawnAtOnceWithItsTitle)
{
    // The first round leaves the portal's name without an owner. The second claims the name but
    // registers no object, so a check that looked at the name alone would wrongly find a chooser.
    for (const bool portalWithoutChooser : {false, true}) {
        SCOPED_TRACE(portalWithoutChooser);
        QDBusConnection portalBus = connect(QStringLiteral("portal"));
        if (portalWithoutChooser) {
            ASSERT_TRUE(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
        }
        QElapsedTimer clock;
        clock.start();
        auto chooser = std::make_unique<PortalFileChooser>(connect(QStringLiteral("client")));
        EXPECT_FALSE(chooser->available());
        // The bound follows the chooser's own time limit, so changing that constant does not break
        // the test.
        EXPECT_LT(clock.elapsed(), 2 * PortalFileChooser::kAskMs);
        FilePickerQt picker(std::move(chooser));

        QString title;
        bool qtsOwn = false;
        // Stays at -1 if no paint is seen, which the check after the dialog tells apart from a
        // drawing time of 0 ms.
        qint64 drawnAfter = -1;
        // Remembers that a paint event reached the dialog. Returning false lets the events
        // through, so the dialog still draws itself normally.
        struct PaintWatch : QObject
        {
            bool painted = false;
            bool eventFilter(QObject*, QEvent* event) override
            {
                painted = painted || event->type() == QEvent::Paint;
                return false;
            }
        } watch;
        // The modal dialog holds up the await below until it closes, so the checks run from a
        // timer, which keeps firing in the dialog's own event loop.
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // The empty title marks the first tick that finds the dialog, so the filter is
            // installed once. The update asks for another paint, in case the first one happened
            // before the filter was there.
            if (title.isEmpty()) {
                title = dialog->windowTitle();
                qtsOwn = dialog->testOption(QFileDialog::DontUseNativeDialog);
                dialog->installEventFilter(&watch);
                dialog->update();
            }
            // The dialog is closed only after it has been drawn, usually on a later tick than the
            // one that found it. Rejecting it counts as a cancel, hence the empty result expected
            // below.
            if (watch.painted) {
                drawnAfter = clock.elapsed();
                dialog->reject();
            }
        });
        poll.start();
        // Restarted so that the drawing time runs from the request for a file and leaves out the
        // availability check above.
        clock.restart();
        const std::optional<PlatformFile> none = awaitTask(picker.pickFile(PickOptions{FileType::image, {}, {}}));
        poll.stop();
        EXPECT_FALSE(none);
        EXPECT_EQ(title, "Select File");
        EXPECT_TRUE(qtsOwn);
        ASSERT_GE(drawnAfter, 0);
        // A bound for a loaded machine, far under the seconds a waiting bus call would take.
        EXPECT_LT(drawnAfter, 3000);
        // Both names are used again in the second round, and Qt would hand back the existing
        // connections if they were not dropped here.
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
    }
}

#include "portal_file_chooser_test.moc"
