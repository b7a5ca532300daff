#include "conversation_preview_kit.h"

#include "core/clock.h"
#include "l10n/app_language.h"
#include "services/api/server_client.h"
#include "services/media/media_image_provider.h"
#include "services/notifications/notification_service.h"
#include "services/preferences/preference_file.h"
#include "services/preferences/resource_saving_service.h"
#include "services/preferences/streamer_mode_service.h"
#include "services/push/native_push_service.h"
#include "services/sounds/sound_service.h"
#include "standin_server/demo_seed.h"
#include "standin_server/standin_server.h"
#include "state/app_controller.h"
#include "ui/conversations/conversation_view_model.h"
#include "ui/conversations/media/message_media_access.h"
#include "ui/foundation/qv_palette.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <algorithm>

namespace qv::conversations::preview {

namespace {

// The page drawn when the caller passes no QML of its own. draw() finds the conversation view by
// the object name "view", so the two must change together. The composer is a painted box with a
// fixed text and takes no input.
const char kPage[] = R"(
import QtQuick
import Quorvane.Foundation
import Quorvane.Conversations
Rectangle {
    color: QvTheme.palette.background
    ConversationView {
        objectName: "view"
        anchors.fill: parent
        composer: Component {
            Rectangle {
                height: 64
                color: QvTheme.palette.panel
                border.color: QvTheme.palette.line
                radius: 10
                Text { anchors.verticalCenter: parent.verticalCenter; x: 16; text: "Écrire un message…"; color: QvTheme.palette.muted }
            }
        }
    }
}
)";


} // namespace

void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    // processEvents() returns once nothing is pending, so it is called again until the time is up;
    // 20 limits one pass, in milliseconds. settle(250) ends at the first check at 250 ms or later,
    // so a slow handler stretches the wait.
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void Shots::take(QQuickWindow& window, const char* state)
{
    // Gives pending loads, layout and animations time to reach the window before it is grabbed.
    settle(250);
    // Both places are filled in one pass: prefix "conversation" and state "poll" give
    // conversation-poll.png.
    const QString path = out.filePath(QStringLiteral("%1-%2.png").arg(prefix, QLatin1String(state)));
    if (!window.grabWindow().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        // A failed save is counted, not thrown, so the remaining pictures are still taken; stdout
        // lists only paths that were written.
        ++failures;
        return;
    }
    std::printf("%s\n", qPrintable(path));
    std::fflush(stdout);
}

std::vector<QQuickItem*> itemsNamed(QQuickItem* root, const QString& prefix)
{
    std::vector<QQuickItem*> found;
    // Depth first through the visual children; `root` itself is never tested. A match is searched
    // too, so a matching item inside another is also found. The std::function gives the lambda a
    // name by which it can call itself.
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        for (QQuickItem* child : item->childItems()) {
            if (child->objectName().startsWith(prefix) && child->isVisible())
                found.push_back(child);
            walk(child);
        }
    };
    walk(root);
    // The walk yields child order, which need not be screen order, so items are sorted by the
    // scene position of their top edge. Items at the same height come in no fixed order.
    std::sort(found.begin(), found.end(), [](QQuickItem* a, QQuickItem* b) {
        return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
    });
    return found;
}

namespace {

// A function, because the options must be complete inside the initializer list of Parts, where the
// server is built.
qv::standin::StandinOptions previewStandinOptions(const QString& dataDir, bool serverWorkspaces)
{
    qv::standin::StandinOptions options;
    options.dataDir = dataDir;
    options.passwordIterations = 1000;
    options.serverWorkspaces = serverWorkspaces;
    return options;
}

} // namespace

// Everything a session owns. Members are built in the order of declaration and destroyed in
// reverse, so the order matters: each folder stands before what takes its path, the services
// before the environment made from them, and the controller after both, so that it goes before the
// services and the server.
struct PreviewSession::Parts
{
    explicit Parts(bool serverWorkspaces)
        : server(std::make_unique<qv::standin::StandinServer>(previewStandinOptions(data.path(), serverWorkspaces))),
          support(folder.path()),
          resourceSaving(support, qv::Clock::system()), streamerMode(support, qv::Clock::system()),
          sound(folder.path(), [] { return true; }),
          notifications([](NotificationService::MessageToast) -> QCoro::Task<void> { co_return; }),
          environment{qv::Clock::system(), resourceSaving, streamerMode, sound, notifications, push, support},
          language([this]() -> QCoro::Task<QString> { co_return languageFolder.path(); }, qv::Clock::system())
    {
    }

    QTemporaryDir data;
    std::unique_ptr<qv::standin::StandinServer> server;
    std::vector<qv::standin::DemoAccount> accounts;
    QTemporaryDir cookies;
    QTemporaryDir folder;
    qv::prefs::FixedFolder support;
    ResourceSavingService resourceSaving;
    StreamerModeService streamerMode;
    SoundService sound;
    NotificationService notifications;
    NativePushService push;
    AppControllerEnvironment environment;
    std::unique_ptr<AppController> controller;
    QTemporaryDir languageFolder;
    AppLanguage language;
};

PreviewSession::PreviewSession(const QString& roomName) : PreviewSession(PreviewSetup{roomName, false, {}}) {}

PreviewSession::PreviewSession(const PreviewSetup& setup) : _parts(std::make_unique<Parts>(setup.serverWorkspaces))
{
    Parts& parts = *_parts;
    // The server listens before the controller is made, because the client is created with the
    // address that baseUrl() then reports.
    parts.server->listenLoopback(0);
    const auto accounts = qv::standin::seedDemo(parts.server->service(),
                                                {QStringLiteral("aperçu camille"), QStringLiteral("aperçu noah")});
    parts.accounts.assign(accounts.begin(), accounts.end());
    // Runs after seeding and before sign-in, so the member's first requests already see the
    // changed data.
    if (setup.beforeSignIn)
        setup.beforeSignIn(*parts.server);
    parts.controller = std::make_unique<AppController>(
        ServerClient::createWith(parts.server->baseUrl().toString(), parts.cookies.path()), parts.environment);
    AppController& controller = *parts.controller;
    // runStep() prints a failed sign-in and returns, so construction goes on after it. The login
    // uses the first seeded account.
    runStep(controller.login(accounts[0].email, accounts[0].password, false));
    // A name that matches no room leaves none opened and reports nothing; if several rooms share
    // the name, each is selected in turn.
    for (const QvRoom& room : controller.publicRooms())
        if (!setup.roomName.isEmpty() && room.name() == setup.roomName)
            runStep(controller.selectRoom(room));
    settle(300);
    // Views made by draw() pick up their controller and media access from these defaults, so they
    // are set before any page exists.
    ConversationViewModel::setDefaultController(&controller);
    media::MessageMediaAccess::setDefault(media::MessageMediaAccess::over(&controller));
    AppLanguage::setQmlInstance(&parts.language);
}

PreviewSession::~PreviewSession()
{
    // The defaults refer to the controller, which is destroyed with _parts after this body, so
    // they are cleared first.
    media::MessageMediaAccess::setDefault({});
    ConversationViewModel::setDefaultController(nullptr);
}

AppController& PreviewSession::controller()
{
    return *_parts->controller;
}

qv::standin::StandinServer* PreviewSession::server()
{
    return _parts->server.get();
}

const std::vector<qv::standin::DemoAccount>& PreviewSession::accounts() const
{
    return _parts->accounts;
}

void PreviewSession::stopServer()
{
    // Pointers handed out by server() dangle from here on, and server() returns null. The
    // controller and its services stay, so pages can still be drawn.
    _parts->server.reset();
}

void PreviewSession::draw(Shots& shots, const QString& palette, QSize size,
                          const std::function<void(QQuickWindow&, QQuickItem&)>& states, const char* pageQml)
{
    // The engine is declared first so that it outlives the components, the window and the item,
    // which are destroyed in reverse order on every return.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The engine takes ownership of the provider. It is registered before the page is created, so
    // the first image requests already find it.
    engine.addImageProvider(QvMediaImageProvider::providerId, new QvMediaImageProvider(&controller().server().transport()));
    QQmlComponent page(&engine);
    // The address only names the inline text, for error messages and relative imports; the QML
    // itself comes from the string.
    page.setData(pageQml ? pageQml : kPage, QUrl(QStringLiteral("qrc:/conversation-screens/Page.qml")));
    QQmlComponent root(&engine);
    root.setData("import QtQuick\nimport Quorvane.Foundation\nQvWindowRoot {}", QUrl(QStringLiteral("qrc:/conversation-screens/Root.qml")));
    QQuickWindow window;
    window.resize(size);
    // Initial properties are set before creation completes, so the first frame already has the
    // asked palette and size.
    const QVariantMap initial{{QStringLiteral("targetPalette"), QVariant::fromValue(QvPalette::fromName(palette))},
                              {QStringLiteral("initialPage"), QVariant::fromValue(&page)},
                              {QStringLiteral("width"), size.width()},
                              {QStringLiteral("height"), size.height()}};
    // The item has no QObject parent, so the unique_ptr owns it; setParentItem() below only places
    // it in the window's scene.
    std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem*>(root.createWithInitialProperties(initial, engine.rootContext())));
    if (!item) {
        std::fprintf(stderr, "%s\n", qPrintable(root.errorString() + page.errorString()));
        ++shots.failures;
        return;
    }
    item->setParentItem(window.contentItem());
    window.show();
    settle(800);
    // Looked up only after the wait, which gives the window root time to show its page.
    auto* view = item->findChild<QQuickItem*>(QStringLiteral("view"));
    if (!view) {
        std::fprintf(stderr, "no item named view\n");
        ++shots.failures;
        return;
    }
    // The window and the view live only until this call returns, so `states` must not keep them.
    states(window, *view);
}

int runPreviewTool(int argc, char** argv, const QString& defaultPrefix, const QString& roomName,
                   const std::function<void(PreviewSession&, Shots&)>& pictures)
{
    return runPreviewTool(argc, argv, defaultPrefix, PreviewSetup{roomName, false, {}}, pictures);
}

int runPreviewTool(int argc, char** argv, const QString& defaultPrefix, const PreviewSetup& setup,
                   const std::function<void(PreviewSession&, Shots&)>& pictures)
{
    // Qt reads this variable when the application object is created, so it is set before that. A
    // platform chosen by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{"out-dir", "folder for the PNG files", "dir", QStringLiteral("build/screenshots")},
                       {"prefix", "file name prefix", "name", defaultPrefix}});
    // Ends the process on a bad option or a help request, before any server is started.
    parser.process(app);
    // Declared after the application object, so the session is torn down while that still exists.
    PreviewSession session(setup);
    QDir out(parser.value("out-dir"));
    // Creates the folder itself with any missing parents; an existing one is fine.
    out.mkpath(QStringLiteral("."));
    Shots shots{out, parser.value("prefix")};
    pictures(session, shots);
    // The exit code says whether something failed, not how often: three failures also give 1.
    return shots.failures == 0 ? 0 : 1;
}

} // namespace qv::conversations::preview
