// Draws the message media of the conversation view to PNG files:
//   quorvane_media_screens [--out-dir DIR] [--prefix NAME]
// over a stand-in server started in this process with the demo data, signed in as its first member with the
// room "Médias" open: the grids, a masked and a revealed image, the PDF card, the link preview and the viewer
// at 2×. One file per state, <prefix>-<state>.png; the paths are printed.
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
#include "services/media/media_image_provider.h"
#include "ui/conversations/conversation_view_model.h"
#include "ui/conversations/media/message_media_access.h"
#include "ui/foundation/qv_palette.h"

#include <QCommandLineParser>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <functional>

Q_IMPORT_QML_PLUGIN(Quorvane_FoundationPlugin)
Q_IMPORT_QML_PLUGIN(Quorvane_L10nPlugin)
Q_IMPORT_QML_PLUGIN(Quorvane_ConversationsPlugin)

namespace {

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

void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

template<class T>
void run(QCoro::Task<T> task)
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

struct Shots
{
    QDir out;
    QString prefix;
    int failures = 0;

    void take(QQuickWindow& window, const char* state)
    {
        settle(250);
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

// The visible items under `root` whose object name starts with `prefix`, top to bottom (the list's delegates
// are child items, not child objects).
std::vector<QQuickItem*> itemsNamed(QQuickItem* root, const QString& prefix)
{
    std::vector<QQuickItem*> found;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        for (QQuickItem* child : item->childItems()) {
            if (child->objectName().startsWith(prefix) && child->isVisible())
                found.push_back(child);
            walk(child);
        }
    };
    walk(root);
    std::sort(found.begin(), found.end(), [](QQuickItem* a, QQuickItem* b) {
        return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
    });
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{"out-dir", "folder for the PNG files", "dir", QStringLiteral("build/screenshots")},
                       {"prefix", "file name prefix", "name", QStringLiteral("media")}});
    parser.process(app);

    // The stand-in with the demo data, on loopback.
    QTemporaryDir data;
    qv::standin::StandinOptions options;
    options.dataDir = data.path();
    options.passwordIterations = 1000;
    qv::standin::StandinServer server(options);
    server.listenLoopback(0);
    const auto accounts = qv::standin::seedDemo(server.service(), {QStringLiteral("aperçu camille"), QStringLiteral("aperçu noah")});

    QTemporaryDir cookies;
    QTemporaryDir folder;
    qv::prefs::FixedFolder support(folder.path());
    ResourceSavingService resourceSaving(support, qv::Clock::system());
    StreamerModeService streamerMode(support, qv::Clock::system());
    SoundService sound(folder.path(), [] { return true; });
    NotificationService notifications([](NotificationService::MessageToast) -> QCoro::Task<void> { co_return; });
    NativePushService push;
    AppControllerEnvironment environment{qv::Clock::system(), resourceSaving, streamerMode, sound, notifications, push, support};
    AppController controller(ServerClient::createWith(server.baseUrl().toString(), cookies.path()), environment);
    run(controller.login(accounts[0].email, accounts[0].password, false));
    for (const QvRoom& room : controller.publicRooms())
        if (room.name() == u"Médias")
            run(controller.selectRoom(room));
    settle(300);
    qv::conversations::ConversationViewModel::setDefaultController(&controller);
    qv::conversations::media::MessageMediaAccess::setDefault(qv::conversations::media::MessageMediaAccess::over(&controller));
    QTemporaryDir languageFolder;
    AppLanguage language([&]() -> QCoro::Task<QString> { co_return languageFolder.path(); }, qv::Clock::system());
    AppLanguage::setQmlInstance(&language);

    QDir out(parser.value("out-dir"));
    out.mkpath(QStringLiteral("."));
    Shots shots{out, parser.value("prefix")};

    const auto draw = [&](const QString& palette, QSize size, const std::function<void(QQuickWindow&, QQuickItem&)>& states) {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.addImageProvider(QvMediaImageProvider::providerId, new QvMediaImageProvider(&controller.server().transport()));
        QQmlComponent page(&engine);
        page.setData(kPage, QUrl(QStringLiteral("qrc:/media-screens/Page.qml")));
        QQmlComponent root(&engine);
        root.setData("import QtQuick\nimport Quorvane.Foundation\nQvWindowRoot {}", QUrl(QStringLiteral("qrc:/media-screens/Root.qml")));
        QQuickWindow window;
        window.resize(size);
        const QVariantMap initial{{QStringLiteral("targetPalette"), QVariant::fromValue(QvPalette::fromName(palette))},
                                  {QStringLiteral("initialPage"), QVariant::fromValue(&page)},
                                  {QStringLiteral("width"), size.width()},
                                  {QStringLiteral("height"), size.height()}};
        std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem*>(root.createWithInitialProperties(initial, engine.rootContext())));
        if (!item) {
            std::fprintf(stderr, "%s\n", qPrintable(root.errorString() + page.errorString()));
            ++shots.failures;
            return;
        }
        item->setParentItem(window.contentItem());
        window.show();
        settle(800);
        auto* view = item->findChild<QQuickItem*>(QStringLiteral("view"));
        if (!view) {
            std::fprintf(stderr, "no conversation view\n");
            ++shots.failures;
            return;
        }
        states(window, *view);
    };

    // The room's messages by their first words, to bring each one into view.
    const auto rowOf = [&](const QString& start) {
        const auto& messages = controller.messages();
        for (std::size_t i = 0; i < messages.size(); ++i)
            if (messages[i].body().startsWith(start) || (start.isEmpty() && messages[i].gifPath()))
                return static_cast<int>(i);
        return -1;
    };
    const auto show = [&](QQuickItem& view, const QString& start) {
        auto* list = view.findChild<QQuickItem*>(QStringLiteral("message-list"));
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, rowOf(start)), Q_ARG(int, 0));
        settle(1500);   // the images load from the stand-in
    };
    const auto tapItem = [](QQuickWindow& window, QQuickItem* item) {
        if (!item)
            return;
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
        settle(400);
    };
    const auto first = [](QQuickItem& root, const char* prefix) {
        const auto found = itemsNamed(&root, QLatin1String(prefix));
        return found.empty() ? nullptr : found.front();
    };

    draw(QStringLiteral("midnight"), QSize(1000, 820), [&](QQuickWindow& window, QQuickItem& view) {
        show(view, QStringLiteral("Le coucher"));
        shots.take(window, "one-and-three-images");
        show(view, QStringLiteral("Tout l’album"));
        shots.take(window, "six-images");
        show(view, QStringLiteral("Attention"));
        shots.take(window, "masked-image");
        tapItem(window, first(view, "spoiler-reveal"));
        settle(1500);
        shots.take(window, "revealed-image");
        show(view, QStringLiteral("Le programme"));
        shots.take(window, "gif-file-and-link-preview");
        // The viewer, opened from the fourth tile of the album and zoomed to 2×.
        show(view, QStringLiteral("Tout l’album"));
        tapItem(window, first(view, "image-tile-3"));
        settle(1500);
        QQuickItem* pager = first(*window.contentItem(), "media-pager");
        QObject* viewer = pager;
        while (viewer && viewer->metaObject()->indexOfMethod("zoomTo(QVariant)") < 0)
            viewer = viewer->parent();
        if (viewer)
            QMetaObject::invokeMethod(viewer, "zoomTo", Q_ARG(QVariant, 2.0));
        else
            ++shots.failures;
        shots.take(window, "viewer-2x");
    });
    draw(QStringLiteral("ivory"), QSize(1000, 820), [&](QQuickWindow& window, QQuickItem& view) {
        show(view, QStringLiteral("Trois photos"));
        shots.take(window, "ivory");
    });
    return shots.failures == 0 ? 0 : 1;
}
