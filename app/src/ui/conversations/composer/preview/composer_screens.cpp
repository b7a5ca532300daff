// Draws the composer in its main states to PNG files:
//   quorvane_composer_screens [--out-dir DIR] [--prefix NAME]
// over a stand-in server started in this process with the demo data, signed in as its first member with the
// room "Atelier" open (its last message is the seeded voice note). The pickers answer prepared files and the
// microphone is a scripted one; at the end the stand-in stops, so that a send fails into the outbox.
#include "core/clock.h"
#include "l10n/app_language.h"
#include "services/api/server_client.h"
#include "services/notifications/notification_service.h"
#include "services/preferences/preference_file.h"
#include "services/preferences/resource_saving_service.h"
#include "services/preferences/streamer_mode_service.h"
#include "services/push/native_push_service.h"
#include "services/sounds/sound_service.h"
#include "standin_server/demo_seed.h"
#include "standin_server/standin_server.h"
#include "state/app_controller.h"
#include "ui/conversations/composer/composer_model.h"
#include "ui/conversations/conversation_view_model.h"
#include "ui/foundation/qv_palette.h"

#include <QCommandLineParser>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(Quorvane_FoundationPlugin)
Q_IMPORT_QML_PLUGIN(Quorvane_L10nPlugin)
Q_IMPORT_QML_PLUGIN(Quorvane_ConversationsPlugin)

namespace {

const char kComposerPage[] = R"(
import QtQuick
import Quorvane.Foundation
import Quorvane.Conversations
Rectangle {
    color: QvTheme.palette.background
    ConversationView {
        objectName: "view"
        anchors.fill: parent
        composer: Component { Composer {} }
    }
}
)";

void settleFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

template<class T>
void runStep(QCoro::Task<T> task)
{
    auto quietly = [](QCoro::Task<T> inner) -> QCoro::Task<void> {
        try {
            co_await std::move(inner);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "step failed: %s\n", error.what());
        }
    };
    QCoro::waitFor(quietly(std::move(task)));
}

// A microphone that records a second of a tone when stopped.
class PreviewRecorder : public qv::media::AudioRecorder {
public:
    QCoro::Task<bool> hasPermission() override { co_return true; }
    QCoro::Task<void> start(QString path) override
    {
        _path = path;
        co_return;
    }
    QCoro::Task<std::optional<QString>> stop() override
    {
        QFile file(_path);
        if (file.open(QIODevice::WriteOnly)) {
            QByteArray pcm(48'000 * 2, '\0');
            for (int i = 0; i < 48'000; ++i) {
                const auto v = qint16(8000 * std::sin(2 * M_PI * 523.0 * i / 48'000.0));
                pcm[2 * i] = char(v & 0xff);
                pcm[2 * i + 1] = char((v >> 8) & 0xff);
            }
            QByteArray header("RIFF");
            const auto u32 = [&header](quint32 v) { for (int b = 0; b < 4; ++b) header.append(char((v >> (8 * b)) & 0xff)); };
            const auto u16 = [&header](quint16 v) { header.append(char(v & 0xff)); header.append(char(v >> 8)); };
            u32(quint32(36 + pcm.size()));
            header.append("WAVEfmt ");
            u32(16); u16(1); u16(1); u32(48'000); u32(96'000); u16(2); u16(16);
            header.append("data");
            u32(quint32(pcm.size()));
            file.write(header + pcm);
        }
        co_return _path;
    }
    QCoro::Task<void> cancel() override { co_return; }
    QCoro::Task<void> dispose() override { co_return; }

private:
    QString _path;
};

struct ComposerShots
{
    QDir out;
    QString prefix;
    int failures = 0;

    void take(QQuickWindow& window, const char* state)
    {
        settleFor(300);
        const QString path = out.filePath(QStringLiteral("%1-%2.png").arg(prefix, QLatin1String(state)));
        if (!window.grabWindow().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ++failures;
            return;
        }
        std::printf("%s\n", qPrintable(path));
        std::fflush(stdout);
    }
};

QQuickItem* findNamed(QQuickItem* from, const QString& name)
{
    if (!from)
        return nullptr;
    if (from->objectName() == name)
        return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* found = findNamed(child, name))
            return found;
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{"out-dir", "folder for the PNG files", "dir", QStringLiteral("build/screenshots")},
                       {"prefix", "file name prefix", "name", QStringLiteral("composer")}});
    parser.process(app);

    QTemporaryDir data;
    qv::standin::StandinOptions options;
    options.dataDir = data.path();
    options.passwordIterations = 1000;
    auto server = std::make_unique<qv::standin::StandinServer>(options);
    server->listenLoopback(0);
    const auto accounts = qv::standin::seedDemo(server->service(), {QStringLiteral("aperçu camille"), QStringLiteral("aperçu noah")});

    // Files the pickers answer.
    QTemporaryDir files;
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(QColor("#5b6ee1"));
    const QString beach = files.filePath(QStringLiteral("plage-du-sud.png"));
    picture.save(beach);
    picture.fill(QColor("#e1a35b"));
    const QString sunset = files.filePath(QStringLiteral("coucher-de-soleil.png"));
    picture.save(sunset);
    const QString report = files.filePath(QStringLiteral("compte-rendu-reunion.pdf"));
    { QFile f(report); f.open(QIODevice::WriteOnly); f.write("%PDF-1.4\n"); }
    const QString song = files.filePath(QStringLiteral("maquette.MP3"));
    { QFile f(song); f.open(QIODevice::WriteOnly); f.write(QByteArray("ID3") + QByteArray(200, 'a')); }
    qv::conversations::ComposerPlatform platform;
    platform.pickFiles = [&](bool images) -> QCoro::Task<QStringList> {
        co_return images ? QStringList{beach, sunset} : QStringList{report, song};
    };
    platform.recorders = [] { return std::make_unique<PreviewRecorder>(); };
    platform.scheduledEditor = [](QvRoom, QString) -> QCoro::Task<bool> { co_return false; };
    qv::conversations::ComposerModel::setDefaultPlatform(platform);

    QTemporaryDir cookies;
    QTemporaryDir folder;
    qv::prefs::FixedFolder support(folder.path());
    ResourceSavingService resourceSaving(support, qv::Clock::system());
    StreamerModeService streamerMode(support, qv::Clock::system());
    SoundService sound(folder.path(), [] { return true; });
    NotificationService notifications([](NotificationService::MessageToast) -> QCoro::Task<void> { co_return; });
    NativePushService push;
    AppControllerEnvironment environment{qv::Clock::system(), resourceSaving, streamerMode, sound, notifications, push, support};
    AppController controller(ServerClient::createWith(server->baseUrl().toString(), cookies.path()), environment);
    runStep(controller.login(accounts[0].email, accounts[0].password, false));
    for (const QvRoom& room : controller.publicRooms())
        if (room.name() == u"Atelier")
            runStep(controller.selectRoom(room));
    settleFor(300);
    qv::conversations::ConversationViewModel::setDefaultController(&controller);
    QTemporaryDir languageFolder;
    AppLanguage language([&]() -> QCoro::Task<QString> { co_return languageFolder.path(); }, qv::Clock::system());
    AppLanguage::setQmlInstance(&language);

    QDir out(parser.value("out-dir"));
    out.mkpath(QStringLiteral("."));
    ComposerShots shots{out, parser.value("prefix")};

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent page(&engine);
    page.setData(kComposerPage, QUrl(QStringLiteral("qrc:/composer-screens/Page.qml")));
    QQmlComponent root(&engine);
    root.setData("import QtQuick\nimport Quorvane.Foundation\nQvWindowRoot {}", QUrl(QStringLiteral("qrc:/composer-screens/Root.qml")));
    QQuickWindow window;
    window.resize(1000, 760);
    const QVariantMap initial{{QStringLiteral("targetPalette"), QVariant::fromValue(QvPalette::fromName(QStringLiteral("midnight")))},
                              {QStringLiteral("initialPage"), QVariant::fromValue(&page)},
                              {QStringLiteral("width"), 1000},
                              {QStringLiteral("height"), 760}};
    std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem*>(root.createWithInitialProperties(initial, engine.rootContext())));
    if (!item) {
        std::fprintf(stderr, "%s\n", qPrintable(root.errorString() + page.errorString()));
        return 1;
    }
    item->setParentItem(window.contentItem());
    window.show();
    settleFor(1000);
    auto* view = item->findChild<QQuickItem*>(QStringLiteral("view"));
    QQuickItem* row = findNamed(view, QStringLiteral("composer-row"));
    QQuickItem* field = findNamed(view, QStringLiteral("message-composer"));
    QObject* state = row ? row->property("composerState").value<QObject*>() : nullptr;
    if (!view || !row || !field || !state) {
        std::fprintf(stderr, "no composer row\n");
        return 1;
    }
    const auto resize = [&](int width, int height) {
        window.resize(width, height);
        item->setSize(QSizeF(width, height));
        settleFor(400);
    };

    // The wide row with a text, and the voice-note card at the end of the room.
    field->setProperty("text", QStringLiteral("On se retrouve à 18 h devant l’atelier ?"));
    shots.take(window, "wide");

    // Mentions: the members whose name starts with what follows "@".
    field->setProperty("text", QStringLiteral("Merci @no"));
    settleFor(600);
    shots.take(window, "mentions");
    field->setProperty("text", QString());

    // Chips: two images (one marked as a spoiler) and two documents.
    QMetaObject::invokeMethod(state, "pickImages");
    settleFor(800);
    QMetaObject::invokeMethod(state, "pickAttachments");
    settleFor(800);
    const QVariantList images = state->property("draftImages").toList();
    if (!images.isEmpty())
        QMetaObject::invokeMethod(state, "toggleDraftImageSpoiler", Q_ARG(QString, images[0].toMap().value(QStringLiteral("file")).toString()));
    settleFor(800);
    shots.take(window, "chips");

    // Narrow: the menu "Joindre ou insérer" open.
    resize(620, 700);
    if (QQuickItem* menuButton = findNamed(view, QStringLiteral("composer-attach-menu")))
        QMetaObject::invokeMethod(menuButton, "clicked");
    settleFor(400);
    shots.take(window, "narrow");
    resize(1000, 760);
    if (QObject* menu = view->findChild<QObject*>(QStringLiteral("composer-attach-entries")))
        QMetaObject::invokeMethod(menu, "close");
    settleFor(200);

    // The draft goes out, then a voice note is recorded for two seconds and sent.
    field->setProperty("text", QStringLiteral("Les photos de la sortie"));
    QMetaObject::invokeMethod(state, "send");
    settleFor(1500);
    QMetaObject::invokeMethod(state, "toggleVoiceNote");
    settleFor(2300);
    shots.take(window, "recording");
    QMetaObject::invokeMethod(state, "toggleVoiceNote");
    settleFor(2000);
    shots.take(window, "voice-note-card");

    // The seeded note's transcription.
    std::vector<QQuickItem*> buttons;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
        for (QQuickItem* child : at->childItems()) {
            if (child->objectName() == u"voice-note-transcription" && child->isVisible())
                buttons.push_back(child);
            walk(child);
        }
    };
    walk(view);
    if (!buttons.empty()) {
        QMetaObject::invokeMethod(buttons.front(), "clicked");
        settleFor(800);
        shots.take(window, "transcription");
        // The dialog's own item sits in the window's overlay; its owner is the dialog.
        std::function<void(QQuickItem*)> closeDialogs = [&](QQuickItem* at) {
            for (QQuickItem* child : at->childItems()) {
                if (child->parent() && child->parent()->objectName() == u"voice-note-transcription-dialog")
                    QMetaObject::invokeMethod(child->parent(), "close");
                closeDialogs(child);
            }
        };
        closeDialogs(window.contentItem());
        settleFor(300);
    }

    // The stand-in stops: the next send fails and waits in the outbox panel.
    server.reset();
    field->setProperty("text", QStringLiteral("Ce message attendra le retour du serveur"));
    QMetaObject::invokeMethod(state, "send");
    settleFor(6000);
    shots.take(window, "outbox");
    return shots.failures == 0 ? 0 : 1;
}
