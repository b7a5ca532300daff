// Draws the server workspace in its main states to PNG files:
//   quorvane_server_screens_preview [--palette midnight] [--out-dir DIR] [--prefix i35-]
// One file per state, <prefix><state>.png; the paths are printed.
#include "ui/servers/server_screens.h"

#include "ui/foundation/preview/preview_page.h"

#include <QCommandLineParser>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>

namespace {

using qv::Json;

// The navigation ends at x 334 and the sidebar runs from 346 to 646, which fits the 660 pixel
// width grab() uses when the sidebar is shown. `showSidebar` is a context property, so it has to
// be set on the engine before this page loads.
const char kPage[] = R"(
import QtQuick
import Quorvane.Foundation
import Quorvane.Servers
Rectangle {
    color: QvTheme.palette.background
    ServerWorkspaceNavigation { x: 0; y: 0; width: 334; height: parent.height; windowWidth: 1100 }
    ServerSidebarPanel { x: 346; y: 0; width: 300; height: parent.height; visible: showSidebar }
}
)";

// The blocks the server settings workspace hosts: the channels section and the channel-list colours with
// the colour editor open.
const char kSettingsBlocksPage[] = R"(
import QtQuick
import Quorvane.Foundation
import Quorvane.Servers
Rectangle {
    color: QvTheme.palette.background
    ServerChannelsWorkspace { x: 16; y: 16; width: 520; height: parent.height - 32; server: previewServer }
    ServerChannelThemeSettings { objectName: "theme-block"; x: 560; y: 16; width: 380; server: previewServer }
    ServerDialogHost {}
}
)";

// Two servers seen from opposite sides: the owner with the management permissions, and a plain
// member who may only view. main() refers to these entries by id (servers 1 and 2, category 2,
// channel 13), so changing an id here means changing it there too.
std::vector<Json> demoServers()
{
    // The channels cover the cases a list has to draw: text, announcement with unread messages,
    // forum, voice, and channel 15, which has no category. Channel 13 is whitelisted for member 2
    // and has a slow mode of 30 seconds.
    return {Json::parse(R"({"id": 1, "name": "Atelier Quorvane", "role": "owner", "is_official": true, "member_count": 2,
        "description": "Le serveur des démos : annonces, entraide et vocaux.",
        "permissions": {"can_view": true, "can_invite": true, "can_manage_channels": true, "can_manage_server": true,
                        "can_manage_members": true, "can_manage_roles": true},
        "categories": [{"id": 1, "name": "Accueil"}, {"id": 2, "name": "Échanges"}],
        "text_channels": [{"id": 11, "name": "bienvenue", "category_id": 1, "channel_kind": "text", "can_manage": true},
                          {"id": 12, "name": "annonces", "category_id": 1, "channel_kind": "announcement", "unread_count": 3},
                          {"id": 13, "name": "général", "category_id": 2, "channel_kind": "text", "icon": "💡",
                           "access_mode": "whitelist", "allowed_member_ids": [2], "slowmode_seconds": 30},
                          {"id": 14, "name": "discussions", "category_id": 2, "channel_kind": "forum"},
                          {"id": 15, "name": "hors-sujet", "channel_kind": "text"}],
        "voice_channels": [{"id": 21, "name": "Salon vocal", "category_id": 2, "channel_kind": "voice"}]})"),
            Json::parse(R"({"id": 2, "name": "Club de lecture", "role": "member", "member_count": 2,
        "description": "Un livre par mois, on en parle le vendredi.",
        "permissions": {"can_view": true},
        "channel_theme": {"version": 1, "colors": {"background": "#1d1420", "surface": "#2b1f30", "text": "#f7eef9",
                                                   "muted": "#c7a6cf", "accent": "#ff9ad5"}},
        "categories": [{"id": 3, "name": "Entre amis"}],
        "text_channels": [{"id": 31, "name": "général", "category_id": 3}], "voice_channels": []})")};
}

// Draws one state to `file` and returns a status that main() adds to its failure count. `before`
// may be empty; otherwise it puts the screens into the wanted state, such as an open dialog.
int grab(ServerScreens& screens, const QString& file, bool sidebar, const std::function<void()>& before)
{
    // A new engine for each image keeps QML state from carrying over; the state held in `screens`
    // does carry over.
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("showSidebar"), sidebar);
    qv::ui::PreviewPage page{kPage, QStringLiteral("server-screens-preview"), QSize(sidebar ? 660 : 900, 760)};
    page.settleRounds = 8;
    // main() changes plain variables between images, and those emit no signal, hence the explicit
    // refresh. It comes before `before`, so that dialogs are opened on the current servers and
    // selection.
    page.prepare = [&](QQuickItem*) {
        screens.refresh();
        if (before)
            before();
    };
    return qv::ui::grabPreviewPage(engine, page, file);
}

// Same procedure as grab() for the settings page, with the server passed as a context property
// instead of being taken from the selection.
int grabSettingsBlocks(ServerScreens& screens, const Json& server, const QString& file)
{
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("previewServer"), qv::jsonToVariant(server));
    // The right-hand block ends at 560 + 380 = 940, which leaves a margin of 20 in this width.
    qv::ui::PreviewPage page{kSettingsBlocksPage, QStringLiteral("server-settings-blocks-preview"), QSize(960, 760)};
    page.settleRounds = 8;
    page.prepare = [&screens](QQuickItem* root) {
        screens.refresh();
        // Depth-first search through the visual children. It is a std::function captured by
        // reference because a lambda cannot name itself in order to recurse.
        std::function<QQuickItem*(QQuickItem*)> find = [&find](QQuickItem* item) -> QQuickItem* {
            if (item->objectName() == u"theme-block")
                return item;
            for (QQuickItem* child : item->childItems())
                if (QQuickItem* found = find(child))
                    return found;
            return nullptr;
        };
        // The model is reached through its property and `edit` is invoked by name, so no model
        // header is needed. If the block or its model is not found, the image is still drawn,
        // without the editor being opened, and this lookup reports no failure.
        if (QQuickItem* block = find(root))
            if (QObject* model = block->property("model").value<QObject*>())
                QMetaObject::invokeMethod(model, "edit");
    };
    return qv::ui::grabPreviewPage(engine, page, file);
}

} // namespace

int main(int argc, char** argv)
{
    // The platform plugin is chosen while QGuiApplication is constructed, so the default must be
    // set before that. A value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"out-dir", "Folder of the PNG files.", "dir", "."});
    parser.addOption({"prefix", "Start of the file names.", "text", "servers-"});
    parser.process(app);
    const QDir out(parser.value("out-dir"));
    QDir().mkpath(out.path());
    // Joins folder, prefix and state: with the defaults, "no-server" gives servers-no-server.png
    // in the current folder.
    const auto path = [&](const char* state) { return out.filePath(parser.value("prefix") + QString::fromLatin1(state) + QStringLiteral(".png")); };

    // The callbacks below capture these two by reference, so assigning to them later changes what
    // the access answers without configuring it again. Empty and unset, they give the first image
    // its state without a server.
    std::vector<Json> servers;
    std::optional<qint64> selected;
    auto access = std::make_shared<ServerWorkspaceAccess>();
    access->servers = [&servers] { return servers; };
    access->selectedServerId = [&selected] { return selected; };
    access->profilesEnabled = [] { return true; };
    access->moderationEnabled = [] { return true; };
    access->templatesEnabled = [] { return true; };
    access->baseUri = [] { return QUrl(QStringLiteral("http://127.0.0.1:8080/")); };
    access->invitesProtected = [] { return false; };
    access->copyText = [](const QString&) {};
    // Lives until main() ends, so the guards made from it stay tied to one object for the whole
    // run.
    QObject session;
    access->currentGuard = [&session] { return qv::StaleGuard(&session); };
    // Answers as if no image had been picked, so no file dialog is involved.
    access->pickImage = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    // The open room: the first server's welcome channel.
    access->openRoom = [] { return std::optional<QvRoom>(QvRoom::fromJson(Json{{"id", 11}, {"name", "bienvenue"}, {"server_id", 1}}, QStringLiteral("public"))); };
    access->selectServer = [&selected](qint64 id) -> QCoro::Task<void> {
        selected = id;
        co_return;
    };
    access->managementEnabled = [] { return true; };
    access->rolePreviewEnabled = [] { return true; };
    // Member 1 is camille, the owner in the member list below, which agrees with the owner role of
    // server 1.
    access->signedInMemberId = [] { return qint64(1); };
    // The same permissions are returned for whatever role is asked for; the other arguments are
    // ignored. The channels mix granted and refused permissions across text, forum and voice, and
    // the last one has no category.
    access->serverRolePreview = [](qint64, qint64 role, qint64, std::function<bool()>) -> QCoro::Task<Json> {
        Json reply = Json::parse(R"({"preview": {"server": {"id": 1}, "role": {},
            "notice": "Le rôle Modération s’ajoute au rôle par défaut.",
            "base_permissions": {"can_view": true, "can_send": true, "can_invite": false, "can_manage_messages": true},
            "categories": [{"id": 1, "name": "Accueil"}, {"id": 2, "name": "Échanges"}],
            "channels": [{"name": "bienvenue", "type": "text", "category_id": 1, "permissions": {"can_view": true, "can_send": false}},
                         {"name": "discussions", "type": "text", "channel_type": "forum", "category_id": 2,
                          "permissions": {"can_view": true, "can_send": true, "can_create_threads": true}},
                         {"name": "Salon vocal", "type": "voice", "category_id": 2,
                          "permissions": {"can_view": true, "can_connect": true, "can_speak": true, "can_share_screen": false}},
                         {"name": "hors-sujet", "type": "text", "permissions": {"can_view": true, "can_send": true}}]}})");
        // The id asked for is written back into the reply: previewing role 5 gives a role with id
        // 5.
        reply["preview"]["role"]["id"] = role;
        co_return reply;
    };
    // The generic parameter list lets one lambda serve both callbacks, whatever arguments they
    // take. It completes at once and changes nothing.
    const auto noReply = [](auto...) -> QCoro::Task<void> { co_return; };
    access->createServerChannel = noReply;
    access->updateServerChannel = noReply;
    // One member per role. Member 2 is the one channel 13 allows.
    access->serverMembers = [](qint64) -> QCoro::Task<std::vector<Json>> {
        co_return std::vector<Json>{Json::parse(R"({"id": 1, "username": "camille", "role": "owner"})"),
                                    Json::parse(R"({"id": 2, "username": "noah", "role": "moderator"})"),
                                    Json::parse(R"({"id": 3, "username": "léa", "role": "member"})")};
    };
    // Role 6 is the one target with a stored override, sending refused and viewing granted; role 5
    // and member 2 have none. main() selects role 6 for the override image.
    access->scopePermissions = [](Json) -> QCoro::Task<Json> {
        co_return Json::parse(R"({"roles": [{"id": 5, "name": "Modération"}, {"id": 6, "name": "Lecteurs"}],
            "members": [{"id": 2, "username": "noah"}],
            "overrides": [{"target_type": "role", "target_id": 6, "permissions": {"can_send": false, "can_view": true}}]})");
    };
    // Includes one role that cannot be edited and the default role. Role 5 is the one main()
    // previews.
    access->serverRoles = [](qint64) -> QCoro::Task<Json> {
        co_return Json::parse(R"({"roles": [
            {"id": 5, "name": "Modération", "color": "#ff8a65", "can_edit": true,
             "permissions": {"can_manage_messages": true, "can_mute_members": true}},
            {"id": 7, "name": "Direction", "color": "#4dd0e1", "can_edit": false},
            {"id": 6, "name": "Lecteurs", "color": "#ba68c8", "can_edit": true, "permissions": {"can_view": true}},
            {"id": 1, "name": "@everyone", "is_default": true, "can_edit": true}]})");
    };
    ServerScreens& screens = ServerScreens::instance();
    // Needed before the first image, since the screens get their data through this access.
    screens.configure(access);

    // Failures are summed rather than returned at once, so one bad image does not stop the others.
    int failures = 0;
    failures += grab(screens, path("no-server"), false, {});
    servers = demoServers();
    selected = 1;
    failures += grab(screens, path("selected-server"), true, {});
    failures += grab(screens, path("options-menu"), false, [&screens] { screens.options()->toggle(); });
    // Server 2 gives the same menu for someone without management permissions.
    selected = 2;
    failures += grab(screens, path("options-menu-member"), false, [&screens] { screens.options()->toggle(); });
    // Still server 2, the one demo server that carries a channel_theme.
    failures += grab(screens, path("themed-channels"), false, {});
    // The dialog has to be opened before createDialog() is used to fill it.
    failures += grab(screens, path("creation-dialog"), false, [&screens] {
        screens.openCreateDialog();
        screens.createDialog()->setName(QStringLiteral("Classe de 3e B"));
        screens.createDialog()->chooseTemplate(QStringLiteral("classroom"));
    });
    // The ServerScreens instance is shared by the images, so each dialog is closed before the next
    // state is drawn.
    screens.closeCreateDialog();
    // The dialogs below are opened for server 1, so the selection behind them returns to it.
    selected = 1;
    failures += grab(screens, path("text-channel-dialog"), false, [&screens] {
        // Only the id is handed over; the name, icon and access mode are in the demo entry of
        // channel 13.
        QVariantMap channel{{QStringLiteral("id"), 13}};
        screens.openChannelDialog(1, QStringLiteral("text"), channel);
        screens.channelDialog()->setPrivate(true);
    });
    screens.closeChannelDialog();
    // No channel is passed, so this is the creation form, given a name to show.
    failures += grab(screens, path("voice-channel-dialog"), false, [&screens] {
        screens.openChannelDialog(1, QStringLiteral("voice"));
        screens.channelDialog()->setName(QStringLiteral("Salle de répétition"));
    });
    screens.closeChannelDialog();
    failures += grab(screens, path("category-dialog"), false, [&screens] {
        screens.openCategoryDialog(1, QVariantMap{{QStringLiteral("id"), 2}, {QStringLiteral("name"), QStringLiteral("Échanges")}});
    });
    screens.closeCategoryDialog();
    failures += grab(screens, path("override-editor"), false, [&screens] {
        screens.openPermissionsDialog(1, 0, 13, QStringLiteral("text"));
        // The key joins target type and target id, matching the stored override of role 6. The
        // line after it adds a refusal on top of those stored values.
        screens.permissionsDialog()->select(QStringLiteral("role:6"));
        screens.permissionsDialog()->choose(QStringLiteral("can_mention_everyone"), QStringLiteral("deny"));
    });
    screens.closePermissionsDialog();
    failures += grab(screens, path("role-workspace"), false, [&screens] { screens.openRoleWorkspace(1); });
    screens.closeRoleWorkspace();
    failures += grab(screens, path("role-preview"), false, [&screens] {
        screens.openRoleWorkspace(1);
        // load() is a coroutine, so its end is awaited here: role 5 can be chosen once the roles
        // have arrived.
        QCoro::waitFor(screens.roleWorkspace()->load());
        screens.roleWorkspace()->choose(5);
        screens.roleWorkspace()->previewRole();
    });
    screens.closeRoleWorkspace();
    // The front entry is server 1, whose permissions include managing channels; `servers` must be
    // filled by now.
    failures += grabSettingsBlocks(screens, servers.front(), path("channels-settings"));
    return failures == 0 ? 0 : 1;
}
