// Draws the room tools and the welcome page to PNG files:
//   quorvane_room_tools_screens [--out-dir DIR] [--prefix NAME]
// over a stand-in server started in this process with the demo data, signed in as its first member, with a
// group call of the second member going on in their group. One file per state, <prefix>-<state>.png; the
// paths are printed.
#include "conversation_preview_kit.h"
#include "services/api/server_client.h"
#include "standin_server/demo_seed.h"
#include "standin_server/standin_database.h"
#include "standin_server/standin_server.h"
#include "state/app_controller.h"
#include "ui/conversations/room/room_tools_context.h"
#include "ui/foundation/preview/preview_page.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using qv::conversations::preview::runStep;
using qv::conversations::preview::settle;

// Puts a state's QML inside a root Rectangle painted with the theme background and adds the
// imports, so a body can be a single component declaration.
QByteArray roomToolsPage(const QByteArray& body)
{
    return "import QtQuick\nimport Quorvane.Foundation\nimport Quorvane.Conversations\nimport Quorvane.Shell\n"
           "Rectangle {\n color: QvTheme.palette.background\n" + body + "\n}\n";
}

// The first item under `root` with this object name (pages sit in the window root's page host, so items
// are found through the item tree, not the object tree).
QQuickItem* roomToolsItem(QQuickItem* root, const QString& name)
{
    // The search is depth first: a child is tested, then its whole subtree, before the next
    // sibling, so the earliest match in that order wins. The root itself is not compared and must
    // not be null.
    for (QQuickItem* child : root->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem* found = roomToolsItem(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QGuiApplication is constructed, so this has to come
    // first. A platform chosen by the caller is kept; otherwise the pages are drawn without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{"out-dir", "folder for the PNG files", "dir", QStringLiteral("build/screenshots")},
                       {"prefix", "file name prefix", "name", QStringLiteral("room-tools")}});
    parser.process(app);

    qv::conversations::preview::PreviewSetup setup;
    setup.serverWorkspaces = true;
    // A room of camille's open to chosen members only, for its settings.
    setup.beforeSignIn = [](qv::standin::StandinServer& server) {
        server.service().database().exec(QStringLiteral("UPDATE rooms SET access_mode = 'whitelist' WHERE name = 'Entraide'"));
    };
    qv::conversations::preview::PreviewSession session(setup);
    AppController& controller = session.controller();
    const auto& accounts = session.accounts();
    // The second member's client gets its own cookie folder, which keeps that sign-in apart from
    // the controller's session. The folder is removed when main ends.
    QTemporaryDir noahCookies;

    // noah calls the group "Les démos": the welcome page lists the call while its presence is fresh.
    auto noah = ServerClient::createWith(session.server()->baseUrl().toString(), noahCookies.path());
    runStep(noah->session.login(accounts[1].email, accounts[1].password, false));
    // An id stays 0 when its room is not among the loaded ones; without the group, no call is
    // started.
    qint64 groupId = 0;
    qint64 workshopId = 0;
    qint64 entraideId = 0;
    for (const QvRoom& room : controller.privateRooms()) {
        if (room.name() == u"Les démos")
            groupId = room.id();
        if (room.name() == u"Atelier photo")
            workshopId = room.id();
    }
    for (const QvRoom& room : controller.publicRooms())
        if (room.name() == u"Entraide")
            entraideId = room.id();
    if (groupId > 0) {
        const QString audio = QStringLiteral("audio");
        runStep(noah->calls.startCall(groupId, audio));
    }
    // The call was started by another client, so the controller asks for the group calls again
    // before the welcome page is drawn.
    runStep(controller.refreshGroupCalls());
    // This gives the controller a current room, which the pinned list looks at when it opens.
    for (const QvRoom& room : controller.privateRooms())
        if (room.id() == workshopId)
            runStep(controller.selectRoom(room));
    settle(300);

    // RoomMenuModel connects to this controller in its constructor, and the list and search models
    // read it when they act, so it must be set before a page is created.
    qv::conversations::roomTools().controller = &controller;

    QDir out(parser.value("out-dir"));
    out.mkpath(QStringLiteral("."));
    const QString prefix = parser.value("prefix");
    int failures = 0;
    // Each picture gets its own QML engine, so QML objects made for one state do not carry over
    // into the next, while the signed-in controller is shared by all of them.
    const auto draw = [&](const char* state, QByteArray body, QSize size, std::function<void(QQuickItem*)> prepare = {}) {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        qv::ui::PreviewPage page;
        page.qml = roomToolsPage(body);
        page.name = QString::fromLatin1(state);
        page.size = size;
        page.settleRounds = 12;
        page.roundPauseMs = 40;
        page.prepare = std::move(prepare);
        // The state names the file: "pinned" with the default prefix gives room-tools-pinned.png.
        // The result is added to failures, which must end at 0 for a successful exit code.
        failures += qv::ui::grabPreviewPage(engine, page, out.filePath(QStringLiteral("%1-%2.png").arg(prefix, QLatin1String(state))));
    };

    // The page expects a home object, so it gets one whose functions do nothing, enough to draw it
    // without the shell around it.
    const QByteArray welcome = "WelcomePage { anchors.fill: parent; home: QtObject { property bool studyEnabled: false; "
                               "function selectSection(s) {} function openConversation() {} } }";
    draw("welcome-wide", welcome, QSize(1280, 1000));
    draw("welcome-narrow", welcome, QSize(720, 1400));

    // One body serves two pictures, the open menu and the confirmation, which differ in the
    // preparation step given to draw.
    const QByteArray groupMenu = "RoomManagementMenu { objectName: \"menu\"; x: 40; y: 40; width: 40; height: 36; "
                                 "roomType: \"private\"; roomId: " + QByteArray::number(groupId) + " }";
    // Returns a step for draw to run later, because the menu item does not exist until the page
    // has been loaded. The captured pointer is to a string literal, which lives as long as the
    // program.
    const auto choose = [](const char* value) {
        return [value](QQuickItem* root) {
            QObject* menu = roomToolsItem(root, QStringLiteral("menu"));
            // A missing menu and a menu without a state object both end in the one null check
            // below.
            QObject* state = menu ? menu->property("menuState").value<QObject*>() : nullptr;
            if (!state) {
                std::fprintf(stderr, "no menu\n");
                return;
            }
            // "menu" opens the popup itself; another value goes straight to the state as if its
            // entry had been picked, so the confirmation is drawn without opening the popup first.
            if (QLatin1String(value) == QLatin1String("menu"))
                QMetaObject::invokeMethod(menu, "popupMenu");
            else
                QMetaObject::invokeMethod(state, "choose", Q_ARG(QString, QString::fromLatin1(value)));
        };
    };
    draw("room-menu", groupMenu, QSize(520, 760), choose("menu"));
    // Choosing an entry that needs a confirmation stores the question; RoomMenuModel starts the
    // removal in confirm, which is not called here, so the group remains for the pictures that
    // follow.
    draw("confirmation", groupMenu, QSize(640, 420), choose("delete"));
    draw("settings-group",
         "RoomSettingsDialog { anchors.centerIn: parent; roomType: \"private\"; roomId: " + QByteArray::number(groupId) + " }",
         QSize(700, 820));
    draw("settings-whitelist",
         "RoomSettingsDialog { anchors.centerIn: parent; roomType: \"public\"; roomId: " + QByteArray::number(entraideId) + " }",
         QSize(700, 820));
    draw("pinned", "MessageListDialog { anchors.centerIn: parent; kind: \"pinned\" }", QSize(760, 640));
    draw("saved", "MessageListDialog { anchors.centerIn: parent; kind: \"saved\" }", QSize(760, 640));
    draw("search", "GlobalSearchDialog { anchors.centerIn: parent }", QSize(800, 820), [](QQuickItem* root) {
        // The dialog has no results until a search is made, so one is started here. roomToolsItem
        // walks visual items, while findChild reaches the state through the dialog's object tree.
        QQuickItem* dialog = roomToolsItem(root, QStringLiteral("_GlobalSearchDialog"));
        if (QObject* state = dialog ? dialog->findChild<QObject*>(QStringLiteral("global-search-state")) : nullptr)
            QMetaObject::invokeMethod(state, "search", Q_ARG(QString, QStringLiteral("plan")));
        else
            std::fprintf(stderr, "no search\n");
    });
    return failures == 0 ? 0 : 1;
}
