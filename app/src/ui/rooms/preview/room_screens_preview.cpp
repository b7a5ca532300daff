// Draws the room views in their main states to PNG files:
//   quorvane_room_screens_preview [--palette midnight] [--out-dir DIR]
// One file per state, i25-<state>.png; the paths are printed.
#include "ui/rooms/fake_rooms_backend.h"

#include "ui/foundation/qv_palette.h"
#include "ui/rooms/room_screens.h"

#include "ui/foundation/preview/preview_page.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <functional>

namespace {

using qv::Json;
using qv::test::member;
using qv::test::privateRoom;
using qv::test::publicRoom;

// Searches depth first and includes the starting item; with duplicate names the first match wins.
// Callers must handle null, and `from` itself must not be null.
QQuickItem* findItem(QQuickItem* from, const QString& name)
{
    if (from->objectName() == name)
        return from;
    for (QQuickItem* child : from->childItems()) {
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

QObject* modelOf(QQuickItem* root, const char* viewName)
{
    QQuickItem* view = findItem(root, QString::fromLatin1(viewName));
    // A missing view, or one without a `model` object, gives null. The `invoke` helper in main()
    // skips null targets, so such a picture is still drawn, but without its state.
    return view ? view->property("model").value<QObject*>() : nullptr;
}

// Handling one event can post another, so several passes are made before the items are searched.
void settle()
{
    for (int i = 0; i < 8; ++i)
        QCoreApplication::processEvents();
}

// Loads `page` in a window of `size`, lets `prepare` set the state, and writes the window to `file`.
int grab(const QByteArray& page, const QString& file, QSize size, const QString& palette,
         const std::function<void(QQuickItem*)>& prepare = {})
{
    // A new engine for each picture means that opened sections, ticks and dialogs do not carry
    // over. What does carry over is the backend, the clock and the RoomScreens instance.
    QQmlEngine engine;
    qv::ui::PreviewPage preview{page, QStringLiteral("room-screens-preview"), size, palette};
    // Eight rounds of 40 ms give about 320 ms, longer than the theme change; with fewer, colours
    // could be caught halfway.
    preview.settleRounds = 8;
    preview.roundPauseMs = 40; // the window's theme moves to the palette over 220 ms
    preview.prepare = prepare;
    return qv::ui::grabPreviewPage(engine, preview, file);
}

// The list is fixed at 300 wide, so a wider window leaves free space beside it for a tooltip or a
// confirmation.
const char kRoomList[] = R"(
import QtQuick
import Quorvane.Foundation
import Quorvane.Rooms
Rectangle {
    color: QvTheme.palette.background
    WebRoomList { width: 300; anchors { top: parent.top; bottom: parent.bottom } }
}
)";

// The page fills the window, so the window's width alone makes the difference between the normal
// and the narrow picture.
const char kPrivatePage[] = R"(
import QtQuick
import Quorvane.Foundation
import Quorvane.Rooms
Rectangle {
    color: QvTheme.palette.background
    DirectMessagesPage { anchors.fill: parent }
}
)";

const char kNavigation[] = R"(
import QtQuick
import Quorvane.Foundation
import Quorvane.Rooms
Rectangle {
    color: QvTheme.palette.background
    PrivateConversationNavigation { width: 300; anchors { top: parent.top; bottom: parent.bottom } }
}
)";

// Puts the dialog type into the QML source. The object name "dialog" is what modelOf() looks for
// later, and the notice bar is needed because the dialogs report refusals there.
QByteArray dialogPage(const char* type)
{
    return QByteArray(R"(
import QtQuick
import Quorvane.Foundation
import Quorvane.Rooms
Rectangle {
    color: QvTheme.palette.background
    )") + type + R"( { objectName: "dialog"; x: 30; y: 30 }
    RoomsNoticeBar {}
}
)";
}

void fillRooms(qv::test::FakeRoomsBackend& backend)
{
    // The id 1 matches `created_by` in rooms 5 and 8, which makes them this user's own.
    backend.me = QvUser::fromJson({{"id", 1}, {"username", "camille"}, {"role", "admin"}});
    // The rooms differ in one or two traits each, such as unread count, access mode, channel kind
    // or icon, so that one picture shows many row variants.
    backend.publicList = {
        publicRoom(1, {{"name", "Général"}, {"is_default", true}, {"unread_count", 3}}),
        publicRoom(2, {{"name", "Annonces"}, {"is_default", true}, {"channel_kind", "announcement"}}),
        publicRoom(3, {{"name", "Équipe"}, {"is_default", true}, {"access_mode", "whitelist"}}),
        publicRoom(4, {{"name", "Jeux vidéo"}, {"icon", "🎮"}, {"unread_count", 250}}),
        publicRoom(5, {{"name", "Cinéma"}, {"created_by", 1}}),
        publicRoom(6, {{"name", "Forum des idées"}, {"channel_kind", "forum"}, {"server_id", 3}, {"can_manage", true}}),
        publicRoom(7, {{"name", "Soirées"}, {"is_nsfw", true}}),
        publicRoom(8, {{"name", "Projet secret"}, {"access_mode", "whitelist"}, {"created_by", 1}}),
    };
    backend.open = publicRoom(5);
    // In room 22 the participant count must agree with the two entries listed; the second has no
    // profile colour, which shows the fallback.
    backend.voices = {
        {{"id", 20}, {"name", "Vocal 1"}, {"slug", "vocal-1"}, {"is_official", true}},
        {{"id", 21}, {"name", "Inactif"}, {"slug", "inactive"}, {"is_official", true}},
        {{"id", 22}, {"name", "Détente"}, {"slug", "detente"}, {"participant_count", 2}, {"member_limit", 10},
         {"participants", qv::Json::array({{{"username", "noah"}, {"profile_color", "#81c995"}, {"is_muted", true}},
                                           {{"username", "lea"}, {"is_camera_enabled", true}}})}},
        {{"id", 23}, {"name", "Réunion privée"}, {"slug", "reunion"}, {"access_mode", "whitelist"}},
    };
}

void fillPrivate(qv::test::FakeRoomsBackend& backend)
{
    backend.me = QvUser::fromJson({{"id", 1}, {"username", "camille"}, {"role", "member"}});
    // The relationships vary so that the sections and the candidate lists have something to show
    // and to leave out.
    backend.members = {member(2, "incoming", "lea"), member(3, "outgoing", "sami"), member(4, "friends", "noah"),
                       member(5, "blocked", "yanis"), member(6, "friends", "ines"), member(7, "none", "hugo")};
    // Colours are set by position: index 0 is member 2 and index 2 is member 4. Reordering the
    // list above would colour others.
    backend.members[0]["profile_color"] = "#f28b82";
    backend.members[2]["profile_color"] = "#81c995";
    GroupCallPresence call;
    // Two empty objects are enough for a call with two participants; the key 31 ties it to the
    // group conversation below.
    call.participants = {Json::object(), Json::object()};
    backend.calls = {{31, call}};
    // Conversation 31 has a last message of spaces only, to show how a blank preview is drawn.
    backend.privateList = {
        privateRoom(30, {{"name", "noah"}, {"last_message", "On se retrouve à 20 h ?"}, {"unread_count", 2},
                         {"profile_color", "#81c995"}, {"custom_status", "En cours de jeu"}}),
        privateRoom(31, {{"name", "Soirée jeux"}, {"is_group", true}, {"last_message", "   "}}),
        privateRoom(32, {{"name", "ines"}, {"profile_color", "#fdd663"}}),
    };
    backend.open = privateRoom(30);
}

} // namespace

int main(int argc, char** argv)
{
    // Has to happen before the application object is created, which reads the variable at that
    // moment. A platform set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"palette", "Built-in palette key.", "key", "midnight"});
    parser.addOption({"out-dir", "Folder of the PNG files.", "dir", "."});
    parser.process(app);
    const QString palette = parser.value("palette");
    const QDir out(parser.value("out-dir"));
    // Creates missing parent folders too and accepts an existing folder.
    QDir().mkpath(out.path());
    const auto path = [&](const char* state) { return out.filePath(QStringLiteral("i25-%1.png").arg(QString::fromLatin1(state))); };

    // The clock never moves: held requests stay under way and notices stay on screen.
    qv::FakeClock clock;
    // Declared after the clock, so it is destroyed before the clock it was given.
    qv::test::FakeRoomsBackend backend(clock);
    qv::rooms::RoomScreens::instance().configure(&backend, clock);
    // Methods are called by name, so the preview needs no model headers; a misspelt name shows up
    // at run time as a warning, not as a build error.
    const auto invoke = [](QObject* target, const char* method, auto... args) {
        if (target)
            QMetaObject::invokeMethod(target, method, args...);
    };
    // Each grab adds its result, so one failed picture does not stop the later ones.
    int failures = 0;
    const QSize list(300, 760);

    fillRooms(backend);
    failures += grab(kRoomList, path("room-list-closed"), list, palette);
    failures += grab(kRoomList, path("room-list-open"), list, palette, [&](QQuickItem* root) {
        QObject* model = modelOf(root, "_WebRoomList");
        for (int section : {2, 3, 4})
            invoke(model, "toggle", Q_ARG(int, section));
    });
    failures += grab(kRoomList, path("room-list-menu"), list, palette, [&](QQuickItem* root) {
        QObject* model = modelOf(root, "_WebRoomList");
        invoke(model, "toggle", Q_ARG(int, 2));
        // This goes to the view, not its model: a QML function with untyped parameters takes
        // QVariant arguments, while the C++ methods need their exact types.
        invoke(findItem(root, "_WebRoomList"), "showMenu", Q_ARG(QVariant, 6), Q_ARG(QVariant, 120.0), Q_ARG(QVariant, 330.0));
    });
    failures += grab(kRoomList, path("room-list-delete-confirmation"), QSize(560, 520), palette, [&](QQuickItem* root) {
        invoke(modelOf(root, "_WebRoomList"), "menuAction", Q_ARG(qint64, 6), Q_ARG(QString, QStringLiteral("delete")));
    });
    // Three created rooms reach the limit named in the tooltip below. Writing a field signals
    // nothing by itself, hence the touch() after it.
    backend.created = 3;
    backend.touch();
    failures += grab(kRoomList, path("room-list-limit"), QSize(420, 760), palette, [&](QQuickItem* root) {
        QObject* model = modelOf(root, "_WebRoomList");
        invoke(model, "toggle", Q_ARG(int, 2));
        invoke(model, "create", Q_ARG(int, 2));
        // The opened section must have built its items before its button can be found.
        settle();
        QQuickItem* section = findItem(root, QStringLiteral("room-section-2"));
        QQuickItem* button = section ? findItem(section, QStringLiteral("section-create")) : nullptr;
        if (button) {
            // The tooltip as a hover would show it.
            for (QObject* child : button->children()) {
                // Found by its visible text, so if that wording changes the picture silently loses
                // its tooltip.
                if (child->property("text").toString() == u"Limite de 3 salons créés atteinte")
                    QMetaObject::invokeMethod(child, "show");
            }
        }
    });
    // The limit is lifted first, so that this picture shows the error alone, with the rooms still
    // listed.
    backend.created = 0;
    backend.error = QStringLiteral("Le serveur ne répond pas. Réessayez dans un instant.");
    backend.touch();
    failures += grab(kRoomList, path("room-list-error"), list, palette);
    backend.publicList.clear();
    backend.voices.clear();
    // The error must go as well, or it would appear in the empty picture. The loading picture then
    // reuses the empty lists.
    backend.error.clear();
    backend.touch();
    failures += grab(kRoomList, path("room-list-empty"), list, palette);
    backend.busy = true;
    backend.touch();
    failures += grab(kRoomList, path("room-list-loading"), list, palette);
    backend.busy = false;

    // The clock is moved by hand between pictures, by exactly one notice's duration, so that a
    // notice raised earlier has run out.
    clock.advance(qv::rooms::TimedNotice::durationMs);
    fillPrivate(backend);
    backend.touch();
    failures += grab(kPrivatePage, path("private-page"), QSize(900, 760), palette);
    failures += grab(kPrivatePage, path("private-page-narrow"), QSize(560, 760), palette);
    failures += grab(kNavigation, path("navigation"), list, palette);
    {
        // Copies to restore afterwards, because the later pictures need the full lists. The one
        // member left has just an outgoing request, so there is no friend to show.
        auto saved = backend.privateList;
        auto members = backend.members;
        backend.privateList.clear();
        backend.members = {member(3, "outgoing", "sami")};
        backend.touch();
        failures += grab(kPrivatePage, path("private-page-empty"), QSize(900, 560), palette);
        backend.privateList = saved;
        backend.members = members;
        backend.touch();
    }

    failures += grab(dialogPage("AddFriendDialog"), path("add-friend"), QSize(480, 260), palette);
    // With the clock standing still, a request held for a minute never ends, which keeps the
    // dialog in its sending state.
    backend.holdMs = 60'000;
    failures += grab(dialogPage("AddFriendDialog"), path("add-friend-sending"), QSize(480, 260), palette, [&](QQuickItem* root) {
        invoke(modelOf(root, "dialog"), "send", Q_ARG(QString, QStringLiteral("lea")));
    });
    // Released before the next request, which has to come back refused.
    backend.holdMs = 0;
    // Queued for the next request. The empty username is sent all the same, since the dialog
    // leaves the judgement to the server.
    backend.failures.push_back(QStringLiteral("Aucun membre ne porte ce pseudo."));
    failures += grab(dialogPage("AddFriendDialog"), path("add-friend-error"), QSize(480, 320), palette, [&](QQuickItem* root) {
        invoke(modelOf(root, "dialog"), "send", Q_ARG(QString, QString()));
    });
    // Lets the refusal above run out, so it does not show in the next dialogs.
    clock.advance(qv::rooms::TimedNotice::durationMs);
    failures += grab(dialogPage("StartDirectMessageDialog"), path("start-conversation"), QSize(540, 560), palette);
    {
        auto members = backend.members;
        // An incoming request is not a friendship, so the list of friends is empty.
        backend.members = {member(2, "incoming", "lea")};
        failures += grab(dialogPage("StartDirectMessageDialog"), path("start-conversation-empty"), QSize(540, 560), palette);
        backend.members = members;
    }
    failures += grab(dialogPage("GroupDialog"), path("group"), QSize(620, 720), palette, [&](QQuickItem* root) {
        QObject* model = modelOf(root, "dialog");
        invoke(model, "setTicked", Q_ARG(qint64, 4), Q_ARG(bool, true));
        invoke(model, "setTicked", Q_ARG(qint64, 2), Q_ARG(bool, true));
    });
    // A new dialog, so the two ticks of the previous picture are gone.
    failures += grab(dialogPage("GroupDialog"), path("group-refused"), QSize(620, 720), palette, [&](QQuickItem* root) {
        invoke(modelOf(root, "dialog"), "create", Q_ARG(QString, QStringLiteral("A")));
    });
    // A non-zero exit status tells a calling script that at least one picture failed.
    return failures == 0 ? 0 : 1;
}
