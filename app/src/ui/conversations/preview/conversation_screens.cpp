// Draws the conversation view in its main states to PNG files:
//   quorvane_conversation_screens [--out-dir DIR] [--prefix NAME]
// over a stand-in server started in this process with the demo data, signed in as its first member with the
// long room "Atelier" open. One file per state, <prefix>-<state>.png; the paths are printed.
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
#include "ui/conversations/conversation_view_model.h"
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
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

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
                       {"prefix", "file name prefix", "name", QStringLiteral("conversation")}});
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
        if (room.name() == u"Atelier")
            run(controller.selectRoom(room));
    settle(300);
    qv::conversations::ConversationViewModel::setDefaultController(&controller);
    QTemporaryDir languageFolder;
    AppLanguage language([&]() -> QCoro::Task<QString> { co_return languageFolder.path(); }, qv::Clock::system());
    AppLanguage::setQmlInstance(&language);

    QDir out(parser.value("out-dir"));
    out.mkpath(QStringLiteral("."));
    Shots shots{out, parser.value("prefix")};

    const auto draw = [&](const QString& palette, QSize size, const std::function<void(QQuickWindow&, QQuickItem&)>& states) {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent page(&engine);
        page.setData(kPage, QUrl(QStringLiteral("qrc:/conversation-screens/Page.qml")));
        QQmlComponent root(&engine);
        root.setData("import QtQuick\nimport Quorvane.Foundation\nQvWindowRoot {}", QUrl(QStringLiteral("qrc:/conversation-screens/Root.qml")));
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

    // The room in two palettes, then its states.
    draw(QStringLiteral("midnight"), QSize(1000, 760), [&](QQuickWindow& window, QQuickItem& view) {
        shots.take(window, "room-midnight");
        auto* list = view.findChild<QQuickItem*>(QStringLiteral("message-list"));
        // The poll: the list brought to the start of the demo room, where the poll sits among the first cards.
        auto* model = controller.messages().empty() ? nullptr : &controller.messages();
        int pollRow = 0;
        for (std::size_t i = 0; model && i < model->size(); ++i)
            if ((*model)[i].poll())
                pollRow = static_cast<int>(i);
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, pollRow), Q_ARG(int, 1));
        settle(300);
        shots.take(window, "poll");

        // The actions menu of the first message on screen.
        QQuickItem* card = nullptr;
        for (QQuickItem* candidate : itemsNamed(&view, QStringLiteral("message-card-")))
            if (!card && candidate->mapToScene(QPointF()).y() > 70)
                card = candidate;
        if (card) {
            QMetaObject::invokeMethod(&view, "handleAction", Q_ARG(QVariant, QStringLiteral("menu")),
                                      Q_ARG(QVariant, card->property("messageId")), Q_ARG(QVariant, QVariant::fromValue(card)));
            shots.take(window, "actions-menu");
        }
    });
    draw(QStringLiteral("ivory"), QSize(1000, 760), [&](QQuickWindow& window, QQuickItem& view) {
        shots.take(window, "room-ivory");
        // Quick delete: Shift held, the mouse over one of the member's own messages.
        QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
        QCoreApplication::sendEvent(&window, &shift);
        for (QQuickItem* child : itemsNamed(&view, QStringLiteral("message-card-"))) {
            if (child->property("own").toBool()) {
                const QPointF inWindow = child->mapToScene(QPointF(child->width() / 2, 20));
                if (inWindow.y() < 80 || inWindow.y() > window.height() - 120)
                    continue;
                QEnterEvent enter(inWindow, inWindow, window.mapToGlobal(inWindow));
                QCoreApplication::sendEvent(&window, &enter);
                QMouseEvent move(QEvent::MouseMove, inWindow, inWindow, window.mapToGlobal(inWindow), Qt::NoButton,
                                 Qt::NoButton, Qt::ShiftModifier);
                QCoreApplication::sendEvent(&window, &move);
                break;
            }
        }
        shots.take(window, "quick-delete");
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &release);
    });
    draw(QStringLiteral("midnight"), QSize(700, 640), [&](QQuickWindow& window, QQuickItem&) { shots.take(window, "compact-header"); });
    return shots.failures == 0 ? 0 : 1;
}
