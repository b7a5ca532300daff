/*
 * Drives the models behind the server screens with no network and no real controller. A test fills
 * a FakeWorkspace with server entries written as JSON, builds a model on its access(), calls the
 * model as the view would, then compares what the model exposes and which operations it asked for.
 * The fake's operations finish before the call returns, so results can be checked on the next line
 * without waiting for an event. Its failure text and its hooks, shared by the operations that go
 * through step(), let a test refuse a request or change the world while one is pending. Models
 * hold pointers into the fake, so it is declared before them in each test.
 */
#include "core/fake_clock.h"
#include "l10n/app_language.h"
#include "services/api/qv_api_exception.h"
#include "support/await_task.h"
#include "ui/servers/create_server_dialog_model.h"
#include "ui/servers/server_channel_dialogs.h"
#include "ui/servers/server_channel_ordering.h"
#include "ui/servers/server_channel_settings.h"
#include "ui/servers/server_role_preview.h"
#include "ui/servers/server_role_workspace.h"
#include "ui/servers/server_scope_permissions.h"
#include "ui/servers/server_actions.h"
#include "ui/servers/server_entry.h"
#include "ui/servers/server_templates.h"
#include "ui/servers/server_workspace_models.h"

#include <QAbstractItemModelTester>
#include <QCoro/QCoroTask>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using qv::Json;
using namespace qv::servers;

namespace {

// Malformed text throws here, so a typo in a fixture stops the test instead of passing a null
// entry to a model.
Json j(const char* text) { return Json::parse(text); }

// The application as the server screens see it: servers, capabilities and operations that answer at once
// and record what they were asked.
struct FakeWorkspace
{
    // The access closure returns a copy of this list at each read, so a test may replace or edit
    // entries between two calls. Models that keep rows show the change only after their refresh().
    std::vector<Json> servers;
    // Empty means that no server is chosen. The id is not checked against `servers`, so a test can
    // also select one that the list does not hold.
    std::optional<qint64> selected;
    bool profiles = false;
    bool moderation = false;
    bool templates = true;
    bool streamer = false;
    // The object the stale guards are built on; it lives as long as the fake.
    QObject session;
    QStringList copied;
    // One line per operation, in the order they arrive and written before a failure is thrown, so
    // a refused operation is listed too. Selecting a server, picking an image and reading roles or
    // members leave no line, which keeps the expected lists down to what the test is about.
    QStringList calls;
    Json inviteReply = j(R"({"code": "abcDEF12", "url": "app.html?invite=abcDEF12"})");
    // Refuses the operations that go through step(), and the role preview, until the test resets
    // it. Other closures do not look at it: selecting still works, and loading roles, members or
    // scope permissions has its own switch or none.
    std::optional<QString> failWith;
    std::optional<QString> pickedFile = QStringLiteral("/tmp/icon.png");
    // Runs while an operation is on its way (the reply arrives after it).
    std::function<void()> meanwhile;
    // The last creation asked for. It is stored before step() runs, so it can be inspected even
    // when the creation was refused.
    Json created;
    bool management = true;
    // Creations and updates both append here; only the line in `calls` tells which of the two was
    // asked.
    std::vector<ServerChannelRequest> channelRequests;
    std::vector<Json> members;
    // Makes the member list alone fail, so a form can open without its members while its save
    // still succeeds.
    bool membersFail = false;
    // Null, the default, makes the load throw. A test that wants a loaded permissions dialog has
    // to set this before building the model, because the model loads in its constructor.
    Json scopeReply;
    // Kept as JSON next to the text in `calls`, because the line for a save names the target and
    // its permissions but not the scope.
    Json savedScope;
    Json rolesReply = j(R"({"roles": []})");
    // The last role sent, whether created or updated; the role's id, if it has one, is found only
    // in `calls`.
    Json savedRole;
    // The room on screen. It is separate from the server entries, so the two can disagree about
    // the unread count, as they do just after a channel is read.
    std::optional<QvRoom> openRoom;
    // Moves when another member signs in.
    qint64 generation = 1;
    // The channel themes sent, in order. A null entry is a request to go back to the default
    // colours.
    std::vector<Json> themes;
    bool rolePreview = true;
    // The member who asks for a role preview. Changing it imitates another sign-in for the
    // preview, as `generation` does for the stale guards.
    qint64 memberId = 7;
    // The simulation's answer for a role id; `previewMeanwhile` runs while the request is on its way.
    std::function<Json(qint64)> previewReply;
    // Runs for one request only: it is taken out before it is called, so a hook may itself start
    // another preview.
    std::function<void()> previewMeanwhile;

    // Builds a new table of closures at each call, all of them over this one fake, so several
    // models in a test share the same servers and the same records. The closures capture `this`:
    // the fake must stay where it is and outlive the models.
    std::shared_ptr<const ServerWorkspaceAccess> access()
    {
        auto a = std::make_shared<ServerWorkspaceAccess>();
        a->servers = [this] { return servers; };
        a->selectedServerId = [this] { return selected; };
        a->profilesEnabled = [this] { return profiles; };
        a->moderationEnabled = [this] { return moderation; };
        a->templatesEnabled = [this] { return templates; };
        a->baseUri = [] { return QUrl(QStringLiteral("http://127.0.0.1:8080/")); };
        a->invitesProtected = [this] { return streamer; };
        a->copyText = [this](const QString& text) { copied << text; };
        // The guard's key is a closure over `generation`, not its value at this moment. Raising
        // the number after the guard was made therefore makes it stale, which is how a test
        // imitates another member signing in.
        a->currentGuard = [this] {
            qv::StaleGuard guard(&session);
            guard.key([this] { return generation; });
            return guard;
        };
        // Copies: a returned member would be moved out of the fake.
        a->pickImage = [this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(pickedFile); };
        a->openRoom = [this] { return openRoom; };
        // Changes the selection and nothing else: no line is recorded and no model is told, so the
        // test calls refresh() afterwards.
        a->selectServer = [this](qint64 id) -> QCoro::Task<void> {
            selected = id;
            co_return;
        };
        // A room without a server would be written as "in 0", which keeps a private conversation
        // apart from a channel in the expected text.
        a->selectRoom = [this](QvRoom room) -> QCoro::Task<void> {
            calls << QStringLiteral("open %1 in %2").arg(room.id()).arg(room.serverId().value_or(0));
            co_return;
        };
        // Hands back step()'s task without being a coroutine itself. QCoro tasks start at once, so
        // the line is already recorded when this returns.
        a->leaveServer = [this](qint64 id) -> QCoro::Task<void> { return step(QStringLiteral("leave %1").arg(id)); };
        a->createServer = [this](QString name, QString description, std::optional<QString> icon,
                                 std::optional<QString> banner, QString templateId) -> QCoro::Task<void> {
            // A picture that was not chosen is stored as an empty string, so tests compare with ""
            // and need not tell a missing path from a blank one.
            created = Json{{"name", name.toStdString()}, {"description", description.toStdString()},
                           {"icon_path", icon.value_or(QString()).toStdString()},
                           {"banner_path", banner.value_or(QString()).toStdString()},
                           {"template_id", templateId.toStdString()}};
            return step(QStringLiteral("create"));
        };
        a->uploadServerMedia = [this](QString path, bool banner) -> QCoro::Task<QString> {
            // Awaited, not returned: a refusal throws here, before a path is given back, and the
            // form then has no picture to send.
            co_await step(QStringLiteral("upload %1 %2").arg(path).arg(banner));
            co_return banner ? QStringLiteral("uploads/b.png") : QStringLiteral("uploads/i.png");
        };
        // The reply is read after step() has run its hook, so a hook can still change what the
        // request answers.
        a->createServerInvite = [this](qint64 id) -> QCoro::Task<Json> {
            co_await step(QStringLiteral("invite %1").arg(id));
            co_return Json(inviteReply);
        };
        a->reportServer = [this](qint64 id, QString reason) -> QCoro::Task<void> {
            return step(QStringLiteral("report %1 %2").arg(id).arg(reason));
        };
        a->managementEnabled = [this] { return management; };
        // A blank path gives an empty URL, which the models show as "no picture". Otherwise the
        // path is trimmed before it is added, so " uploads/i.png " ends in "uploads/i.png".
        a->mediaSource = [](const QString& path) {
            return path.trimmed().isEmpty() ? QUrl() : QUrl(QStringLiteral("image://qvmedia/test/") + path.trimmed());
        };
        // The request is kept before step(), so a refused creation still leaves it for inspection.
        a->createServerChannel = [this](ServerChannelRequest request) -> QCoro::Task<void> {
            channelRequests.push_back(request);
            return step(QStringLiteral("create channel"));
        };
        a->updateServerChannel = [this](ServerChannelRequest request) -> QCoro::Task<void> {
            channelRequests.push_back(request);
            return step(QStringLiteral("update channel"));
        };
        a->deleteServerChannel = [this](qint64 server, QString type, qint64 channel) -> QCoro::Task<void> {
            return step(QStringLiteral("delete %1 %2 %3").arg(server).arg(type).arg(channel));
        };
        a->createServerCategory = [this](qint64 server, QString name) -> QCoro::Task<void> {
            return step(QStringLiteral("create category %1 %2").arg(server).arg(name));
        };
        a->updateServerCategory = [this](qint64 server, qint64 category, QString name) -> QCoro::Task<void> {
            return step(QStringLiteral("update category %1 %2 %3").arg(server).arg(category).arg(name));
        };
        a->deleteServerCategory = [this](qint64 server, qint64 category) -> QCoro::Task<void> {
            return step(QStringLiteral("delete category %1 %2").arg(server).arg(category));
        };
        // Ids are written in the order they are sent: 9, 5, 7 for the text channels of server 4
        // becomes "reorder 4 text 9,5,7".
        a->reorderServerChannels = [this](qint64 server, QList<qint64> ids, QString type) -> QCoro::Task<void> {
            QStringList order;
            for (qint64 id : ids)
                order << QString::number(id);
            return step(QStringLiteral("reorder %1 %2 %3").arg(server).arg(type, order.join(u',')));
        };
        a->scopePermissions = [this](Json scope) -> QCoro::Task<Json> {
            // The scope is recorded as text, so a comparison with this line also checks the order
            // of its keys.
            calls << QStringLiteral("load %1").arg(QString::fromStdString(scope.dump()));
            if (scopeReply.is_null())
                throw QvApiException(QStringLiteral("Indisponible."), 503);
            co_return Json(scopeReply);
        };
        a->setScopePermission = [this](Json scope, QString type, qint64 id, Json permissions) -> QCoro::Task<void> {
            savedScope = scope;
            return step(QStringLiteral("set %1:%2 %3").arg(type).arg(id).arg(QString::fromStdString(permissions.dump())));
        };
        a->refreshAll = [this]() -> QCoro::Task<void> { return step(QStringLiteral("refresh")); };
        // The server id is ignored and no line is written: a workspace that loads its roles again
        // after a save adds nothing to the expected calls.
        a->serverRoles = [this](qint64) -> QCoro::Task<Json> { co_return Json(rolesReply); };
        a->saveServerRole = [this](qint64 server, std::optional<qint64> role, QString name, QString color,
                                   Json permissions) -> QCoro::Task<void> {
            savedRole = Json{{"name", name.toStdString()}, {"color", color.toStdString()}, {"permissions", permissions}};
            // An absent role id is a creation. The text shows which one was asked, since
            // `savedRole` looks the same for both.
            return step(role ? QStringLiteral("update role %1 %2").arg(server).arg(*role) : QStringLiteral("create role %1").arg(server));
        };
        a->reorderServerRoles = [this](qint64 server, QList<qint64> ids) -> QCoro::Task<void> {
            QStringList order;
            for (qint64 id : ids)
                order << QString::number(id);
            return step(QStringLiteral("reorder roles %1 %2").arg(server).arg(order.join(u',')));
        };
        a->deleteServerRole = [this](qint64 server, qint64 role) -> QCoro::Task<void> {
            return step(QStringLiteral("delete role %1 %2").arg(server).arg(role));
        };
        // Unlike most operations here this one fails through `membersFail`, not `failWith`, and
        // reading it is not recorded.
        a->serverMembers = [this](qint64) -> QCoro::Task<std::vector<Json>> {
            if (membersFail)
                throw QvApiException(QStringLiteral("Indisponible."), 503);
            co_return std::vector<Json>(members);
        };
        a->rolePreviewEnabled = [this] { return rolePreview; };
        a->signedInMemberId = [this] { return memberId; };
        // The validity callback is left unnamed and is not called. The tests therefore see how the
        // model itself drops a late answer, without help from this side.
        a->serverRolePreview = [this](qint64 server, qint64 role, qint64 member, std::function<bool()>) -> QCoro::Task<Json> {
            calls << QStringLiteral("preview %1 %2 as %3").arg(server).arg(role).arg(member);
            // Emptied before it is called. The hook may choose another role, which comes back into
            // this closure; if it were still set, the second request would run it again, and so on
            // without end.
            if (std::function<void()> meanwhile = std::exchange(previewMeanwhile, nullptr))
                meanwhile();
            if (failWith)
                throw QvApiException(*failWith, 403);
            // A test that opens a preview must set `previewReply` first: calling an empty
            // std::function throws. It is read after the hook, so it may be replaced while the
            // request is pending.
            co_return previewReply(role);
        };
        a->updateChannelTheme = [this](qint64 server, Json theme) -> QCoro::Task<void> {
            themes.push_back(theme);
            return step(QStringLiteral("theme %1").arg(server));
        };
        return a;
    }

    // The common path of the operations: record, run the hook, then refuse or finish. The text is
    // taken by value because the coroutine must own it; a reference to the caller's temporary
    // could dangle if the body ever suspended.
    QCoro::Task<void> step(QString call)
    {
        calls << call;
        // Called before the failure check, so a hook may also decide the outcome. It is not
        // cleared afterwards: a hook that starts another operation through step() would be entered
        // again, so such hooks rely on the model ignoring the second request.
        if (meanwhile)
            meanwhile();
        if (failWith)
            throw QvApiException(*failWith, 422);
        co_return;
    }
};

// Reduces a menu to its entry values, so that a test compares which entries are offered and in
// which order, but not their labels.
QStringList values(const QVariantList& entries)
{
    QStringList list;
    for (const QVariant& entry : entries)
        list << entry.toMap().value(QStringLiteral("value")).toString();
    return list;
}

// Writes each row as "kind:name", for instance "text:libre". The order of the list is the order on
// screen, so one comparison checks the sorting and the filtering together.
QStringList rowTexts(const QVariantList& rows)
{
    QStringList list;
    for (const QVariant& row : rows) {
        const QVariantMap map = row.toMap();
        list << map.value(QStringLiteral("kind")).toString() + u':' + map.value(QStringLiteral("name")).toString();
    }
    return list;
}

} // namespace

TEST(ServerWorkspaceNavigation, HeaderAndRailFollowTheSelection)
{
    FakeWorkspace app;
    ServerWorkspaceNavigationModel nav(app.access());
    nav.refresh();
    EXPECT_EQ(nav.headerTitle(), QStringLiteral("Mes serveurs"));
    EXPECT_TRUE(nav.railButtons().isEmpty());

    app.servers = {j(R"({"id": 3, "name": "Atelier"})"), j(R"({"id": "4"})")};
    // Nine is in neither entry. A selection that the list does not hold must fall back to the
    // general title and highlight no button.
    app.selected = 9;
    nav.refresh();
    EXPECT_EQ(nav.headerTitle(), QStringLiteral("Mes serveurs"));
    for (const QVariant& button : nav.railButtons())
        EXPECT_FALSE(button.toMap().value("selected").toBool());

    // The second entry's id is the string "4". Selecting the number 4 has to find it, and since
    // that entry has no name both the title and the label fall back to "Serveur".
    nav.select(4);
    nav.refresh();
    EXPECT_EQ(nav.headerTitle(), QStringLiteral("Serveur"));
    EXPECT_EQ(nav.railButtons()[1].toMap().value("label").toString(), QStringLiteral("Serveur"));
    EXPECT_TRUE(nav.railButtons()[1].toMap().value("selected").toBool());
    // The two sides of the breakpoint: up to 779 the rail is 58 wide, from 780 it is 60.
    EXPECT_EQ(ServerWorkspaceNavigationModel::railWidth(779), 58);
    EXPECT_EQ(ServerWorkspaceNavigationModel::railWidth(780), 60);
}

TEST(ServerWorkspaceNavigation, InitialsTakeWholeCharacters)
{
    EXPECT_EQ(serverInitials(QStringLiteral("atelier")), QStringLiteral("AT"));
    // The controller emoji takes two UTF-16 units. Cutting at two units would return the emoji
    // alone; counting whole characters gives the emoji and an upper-case J.
    EXPECT_EQ(serverInitials(QStringLiteral("🎮jeux")), QStringLiteral("🎮J"));
    // This emoji is several code points held together by a joiner and counts as one character. The
    // second character is then the space, which is kept as it is.
    EXPECT_EQ(serverInitials(QStringLiteral("👩‍💻 code")), QStringLiteral("👩‍💻 "));
    // An empty name has no first character to take and must give an empty text.
    EXPECT_EQ(serverInitials(QString()), QString());
}

TEST(WorkspaceServerPanel, ChannelsByCategoryWithCollapsedCategoriesRemembered)
{
    FakeWorkspace app;
    // The entries are irregular on purpose: a category that is not an object, a channel whose
    // category 99 does not exist, a category id given as the string "10", and a category id of 0,
    // which means none.
    app.servers = {j(R"({"id": 1, "name": "A", "permissions": {"can_manage_channels": true},
        "categories": [{"id": 10, "name": "Accueil"}, {"id": 11, "name": "Vocaux"}, "bad"],
        "text_channels": [{"id": 5, "name": "règles", "category_id": 10}, {"id": 6, "name": "libre"},
                          {"id": 7, "name": "orphelin", "category_id": 99}, {"id": 8, "name": "news", "category_id": "10"}],
        "voice_channels": [{"id": 20, "name": "Vocal libre", "category_id": 0}, {"id": 21, "name": "Jeu", "category_id": 11}]})"),
                   j(R"({"id": 2, "categories": [{"id": 10, "name": "Vide"}], "text_channels": [], "voice_channels": []})")};
    app.selected = 1;
    WorkspaceServerPanelModel panel(app.access());
    panel.refresh();
    // Channels without a category come first, text before voice, and each category follows with
    // its own channels. "news" is found under Accueil through its string id, while "orphelin"
    // appears nowhere because its category is unknown.
    EXPECT_EQ(rowTexts(panel.rows()), (QStringList{"text:libre", "voice:Vocal libre", "category:Accueil", "text:règles",
                                                    "text:news", "category:Vocaux", "voice:Jeu"}));
    EXPECT_FALSE(panel.noChannels());
    EXPECT_EQ(values(panel.creationMenu()), (QStringList{"category", "text", "voice"}));

    // The key joins the server id and the category id. Server 2 also has a category 10, which must
    // not collapse along with this one.
    panel.toggleCategory(QStringLiteral("1:10"));
    // Only the two channels under Accueil go away; its header stays so that it can be opened
    // again.
    EXPECT_EQ(rowTexts(panel.rows()).mid(2, 2), (QStringList{"category:Accueil", "category:Vocaux"}));
    // Another server and back: the category stays collapsed while the panel lives.
    app.selected = 2;
    panel.refresh();
    EXPECT_EQ(rowTexts(panel.rows()), QStringList{"category:Vide"});
    // A category header is a row but not a channel, so the panel still reports that it has no
    // channels.
    EXPECT_TRUE(panel.noChannels());
    EXPECT_TRUE(panel.creationMenu().isEmpty());
    QSignalSpy dialogs(&panel, &ServerScreenModel::dialogRequested);
    // The menu is empty for this server. Choosing an entry by name must then do nothing, since the
    // view could still send a choice made from an older menu.
    panel.chooseCreation(QStringLiteral("text"));
    EXPECT_EQ(dialogs.count(), 0);
    app.selected = 1;
    panel.refresh();
    EXPECT_TRUE(panel.collapsed(QStringLiteral("1:10")));
    // Seven rows less the two channels of the collapsed category.
    EXPECT_EQ(rowTexts(panel.rows()).size(), 5);

    // A text channel opens as a room of its server; a voice channel or an unknown id opens nothing.
    panel.openChannel(5);
    panel.openChannel(20);
    panel.openChannel(99);
    // Of the three ids only 5 is a text channel of the selected server, so one room is opened.
    EXPECT_EQ(app.calls, QStringList{"open 5 in 1"});

    // With the selection gone the panel must let go of the rows it was showing, not keep the last
    // server's.
    app.selected.reset();
    panel.refresh();
    EXPECT_FALSE(panel.hasServer());
    EXPECT_TRUE(panel.rows().isEmpty());
}

TEST(WorkspaceServerPanel, TextChannelsAreRoomTilesOfTheOpenRoomAndTheirMenu)
{
    FakeWorkspace app;
    app.servers = {j(R"({"id": 1, "text_channels": [
        {"id": 5, "name": "règles", "unread_count": 120, "can_manage": true},
        {"id": 6, "name": "forum", "channel_kind": "forum", "unread_count": 0},
        {"id": 7, "name": "privé", "access_mode": "whitelist", "icon": " 🔒 "}], "voice_channels": []})")};
    app.selected = 1;
    WorkspaceServerPanelModel panel(app.access());
    panel.refresh();
    // Reads the rows again at each call, so the same helper can be used before and after a
    // refresh.
    const auto tile = [&panel](int index) { return panel.rows()[index].toMap(); };
    EXPECT_EQ(tile(0).value("counter").toString(), QStringLiteral("120"));
    // A count of zero is shown as no counter at all, not as "0".
    EXPECT_EQ(tile(1).value("counter").toString(), QString());
    EXPECT_EQ(tile(1).value("leading").toString(), QStringLiteral("forum"));
    // Restricted access does not change the leading mark: a private text channel is still marked
    // "text". Its own icon comes separately, without the spaces around it.
    EXPECT_EQ(tile(2).value("leading").toString(), QStringLiteral("text"));
    EXPECT_EQ(tile(2).value("iconText").toString(), QStringLiteral("🔒"));
    EXPECT_TRUE(tile(0).value("manageButton").toBool());
    // Channel 6 does not say who may manage it, and a missing right counts as refused.
    EXPECT_FALSE(tile(1).value("manageButton").toBool());
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(tile(i).value("selected").toBool());

    // The open room is highlighted as soon as it changes, even when the server list stays the same; a
    // private conversation with the same id is not the channel.
    QSignalSpy changed(&panel, &ServerScreenModel::changed);
    app.openRoom = QvRoom::fromJson(j(R"({"id": 6, "name": "forum", "server_id": 1})"), QStringLiteral("public"));
    panel.refresh();
    // The server entries did not change between the two refreshes; the open room alone is enough
    // for one change signal.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(tile(1).value("selected").toBool());
    // The id is the channel's, but the room is private and has no server. Comparing ids alone
    // would highlight the wrong tile.
    app.openRoom = QvRoom::fromJson(j(R"({"id": 6, "name": "Bea"})"), QStringLiteral("private"));
    panel.refresh();
    EXPECT_FALSE(tile(1).value("selected").toBool());
    panel.refresh();
    // Two signals for three refreshes: the highlight appeared, then went away, and the last
    // refresh found nothing new. A signal for it would make the view rebuild its rows for nothing.
    EXPECT_EQ(changed.count(), 2);
    // The open channel, read, shows no count while the server's entry still has its old one.
    app.openRoom = QvRoom::fromJson(j(R"({"id": 5, "name": "règles", "server_id": 1, "unread_count": 0})"), QStringLiteral("public"));
    panel.refresh();
    EXPECT_EQ(tile(0).value("counter").toString(), QString());
    app.openRoom.reset();
    panel.refresh();
    // Once the room is closed, the entry's own count is the only one left, so the old 120 is shown
    // again.
    EXPECT_EQ(tile(0).value("counter").toString(), QStringLiteral("120"));

    // Only a channel the member manages has a menu; deleting asks first, then sends.
    EXPECT_TRUE(panel.channelMenu(6).isEmpty());
    EXPECT_EQ(values(panel.channelMenu(5)), (QStringList{"edit", "permissions", "delete"}));
    QSignalSpy dialogs(&panel, &ServerScreenModel::dialogRequested);
    // Channel 6 has no menu, so this choice is dropped. The single dialog counted below belongs to
    // channel 5.
    panel.chooseChannelEntry(6, QStringLiteral("delete"));
    panel.chooseChannelEntry(5, QStringLiteral("delete"));
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs[0][0].toString(), QStringLiteral("_DeleteServerChannelConfirmation"));
    EXPECT_TRUE(app.calls.isEmpty());
    // This is the call made after the question was answered. The right to manage is checked here
    // as well, so the deletion of channel 6 sends nothing.
    panel.deleteChannel(5);
    panel.deleteChannel(6);
    EXPECT_EQ(app.calls, QStringList{"delete 1 text 5"});
}

TEST(ServerOptionsMenu, EntriesFollowPermissionsAndCapabilities)
{
    // One server entry with the two capabilities of the application, and the menu they give, in
    // order.
    struct Case
    {
        const char* server;
        bool profiles;
        bool moderation;
        QStringList entries;
    };
    // What the rows settle: the owner has no "leave"; the right to ban opens settings and
    // administration only with the moderation capability; managing a single channel is enough for
    // "settings"; and a right may be written as "1" or 1 as well as true.
    const Case cases[] = {
        {R"({"id": 1, "role": "member"})", false, false, {"events", "members", "report", "leave"}},
        {R"({"id": 1, "role": "member"})", true, false, {"profile", "events", "members", "report", "leave"}},
        {R"({"id": 1, "role": "owner", "permissions": {}})", false, false, {"events", "members", "report"}},
        {R"({"id": 1, "permissions": {"can_ban_members": true}})", false, false, {"events", "members", "report", "leave"}},
        {R"({"id": 1, "permissions": {"can_ban_members": true}})", false, true,
         {"events", "members", "settings", "administration", "report", "leave"}},
        {R"({"id": 1, "text_channels": [{"id": 4, "can_manage": true}]})", false, false,
         {"events", "members", "settings", "report", "leave"}},
        {R"({"id": 1, "permissions": {"can_invite": "1", "can_manage_roles": 1}})", false, false,
         {"events", "invite", "members", "settings", "roles", "administration", "report", "leave"}},
    };
    for (const Case& c : cases) {
        FakeWorkspace app;
        app.profiles = c.profiles;
        app.moderation = c.moderation;
        ServerOptionsModel options(app.access());
        // The server is given directly, with no list and no selection, so the result depends on
        // this entry and the two capabilities alone.
        options.setServer(j(c.server));
        EXPECT_EQ(options.entryValues(), c.entries) << c.server << " moderation " << c.moderation;
    }
}

TEST(ServerOptionsMenu, LeaveAsksFirstAndAnotherServerClosesTheColumn)
{
    FakeWorkspace app;
    app.servers = {j(R"({"id": 1, "name": "Club"})"), j(R"({"id": 2, "name": "Atelier"})")};
    app.selected = 1;
    ServerOptionsModel options(app.access());
    options.refresh();
    options.toggle();
    ASSERT_TRUE(options.expanded());
    QSignalSpy dialogs(&options, &ServerScreenModel::dialogRequested);
    // Choosing the entry only asks the view for a dialog. The request leaves from confirmLeave(),
    // once the answer is known.
    options.choose(QStringLiteral("leave"));
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs[0][0].toString(), QStringLiteral("_LeaveServerConfirmation"));
    EXPECT_EQ(dialogs[0][1].toMap().value("title").toString(), QStringLiteral("Quitter Club ?"));
    EXPECT_TRUE(app.calls.isEmpty());

    // The answer comes back with the id it was asked about, so the model can compare it with the
    // server it now shows.
    options.confirmLeave(1, false);
    EXPECT_TRUE(app.calls.isEmpty());
    options.confirmLeave(1, true);
    EXPECT_EQ(app.calls, QStringList{"leave 1"});

    // The hero now shows another server: the column closes and a late "yes" for the first sends nothing.
    app.selected = 2;
    options.refresh();
    EXPECT_FALSE(options.expanded());
    // Server 1 is still in the list, so the request would have been possible. It is dropped
    // because the question was about a server that is no longer on screen.
    options.confirmLeave(1, true);
    EXPECT_EQ(app.calls, QStringList{"leave 1"});

    // The refusal is shown with the server's own words, so the member reads the real reason.
    app.failWith = QStringLiteral("Le fondateur ne peut pas quitter son serveur.");
    QSignalSpy notices(&options, &ServerScreenModel::notice);
    options.confirmLeave(2, true);
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices[0][0].toString(), *app.failWith);

    // The three values fit the window height less 64, held between 200 and 760: 250 gives 186 and
    // is raised to 200, 500 gives 436, and 900 gives 836 and is cut to 760.
    EXPECT_EQ(ServerOptionsModel::eventsDialogHeight(250), 200);
    EXPECT_EQ(ServerOptionsModel::eventsDialogHeight(500), 436);
    EXPECT_EQ(ServerOptionsModel::eventsDialogHeight(900), 760);
}

TEST(ServerSidebar, CardsAndTheirMenus)
{
    FakeWorkspace app;
    ServerSidebarModel sidebar(app.access());
    sidebar.refresh();
    // With no server at all the title is the generic word, not an empty text.
    EXPECT_EQ(sidebar.title(), QStringLiteral("Serveur"));
    EXPECT_TRUE(sidebar.cards().isEmpty());

    // The first entry has no member count and a channel in a missing category, the second gives
    // its count as a string, and the third has several rights but no channel lists.
    app.servers = {j(R"({"id": 1, "name": "Club", "role": "member",
                         "text_channels": [{"id": 3, "name": "général"}, {"id": 4, "name": "perdu", "category_id": 8}],
                         "voice_channels": [{"id": 5, "name": "Vocal"}]})"),
                   j(R"({"id": 2, "name": "Atelier", "role": "owner", "member_count": "12",
                         "categories": [{"id": 7, "name": "Accueil"}],
                         "text_channels": [{"id": 6, "name": "bienvenue", "category_id": 7}], "voice_channels": []})"),
                   j(R"({"id": 3, "role": "admin", "permissions": {"can_invite": true, "can_manage_channels": true,
                         "can_manage_members": true, "can_manage_roles": true}})")};
    sidebar.refresh();
    // Nothing is selected in this test, and the title is the name of the first entry.
    EXPECT_EQ(sidebar.title(), QStringLiteral("Club"));
    const QVariantMap club = sidebar.cards()[0].toMap();
    EXPECT_EQ(club.value("memberText").toString(), QStringLiteral("0 membre(s)"));
    const QVariantList clubSections = club.value("sections").toList();
    // "perdu" refers to category 8, which this server does not have, so it is left out. The two
    // remaining channels have no category and share one section.
    ASSERT_EQ(clubSections.size(), 1);
    EXPECT_EQ(clubSections[0].toMap().value("label").toString(), QStringLiteral("AUTRES SALONS"));
    EXPECT_EQ(rowTexts(clubSections[0].toMap().value("channels").toList()), (QStringList{"text:général", "voice:Vocal"}));
    const QVariantMap atelier = sidebar.cards()[1].toMap();
    EXPECT_EQ(atelier.value("memberText").toString(), QStringLiteral("12 membre(s)"));
    // All of this server's channels are in its category, so no section for the others is added.
    EXPECT_EQ(atelier.value("sections").toList().size(), 1);

    EXPECT_EQ(values(sidebar.cardMenu(1)), (QStringList{"leave", "report"}));
    // The owner of a server is offered only the report, as in the options menu: an owner cannot
    // leave.
    EXPECT_EQ(values(sidebar.cardMenu(2)), QStringList{"report"});
    EXPECT_EQ(values(sidebar.cardMenu(3)), (QStringList{"invite", "settings", "members", "roles", "administration", "text",
                                                         "voice", "leave", "report"}));
    // An ordinary member has no right to create channels, so the creation menu is empty and the
    // choice made below is ignored.
    EXPECT_TRUE(sidebar.creationMenu(1).isEmpty());
    EXPECT_EQ(values(sidebar.creationMenu(3)), (QStringList{"category", "text", "voice"}));

    // The card leaves at once, without a question; an entry not offered does nothing.
    QSignalSpy dialogs(&sidebar, &ServerScreenModel::dialogRequested);
    // The first two choices are not offered by their cards, so the only call recorded comes from
    // the third.
    sidebar.chooseCardEntry(2, QStringLiteral("leave"));
    sidebar.chooseCreation(1, QStringLiteral("text"));
    sidebar.chooseCardEntry(1, QStringLiteral("leave"));
    EXPECT_EQ(app.calls, QStringList{"leave 1"});
    EXPECT_EQ(dialogs.count(), 0);
    sidebar.chooseCardEntry(3, QStringLiteral("voice"));
    ASSERT_EQ(dialogs.count(), 1);
    // The same dialog serves both kinds of channel; the argument tells it which one was chosen
    // from the card.
    EXPECT_EQ(dialogs[0][0].toString(), QStringLiteral("_CreateServerChannelDialog"));
    EXPECT_EQ(dialogs[0][1].toMap().value("channelType").toString(), QStringLiteral("voice"));
}

TEST(ServerInvitation, CopiesOnlyAValidatedLink)
{
    struct Case
    {
        const char* reply;
        const char* copied; // nullptr: nothing copied
        QString notice;
    };
    // The copied link is tied to the code: with a valid code and a foreign or missing address, the
    // link is built from the application's own base address. Without a valid code nothing is
    // copied, even if the reply carries an address on the right page.
    const Case cases[] = {
        {R"({"code": "abcDEF12", "url": "app.html?invite=abcDEF12"})", "http://127.0.0.1:8080/app.html?invite=abcDEF12", kInviteCopied},
        // A link to another site is never copied: the application page for the code is.
        {R"({"code": "abcDEF12", "url": "http://evil.example/app.html?invite=abcDEF12"})",
         "http://127.0.0.1:8080/app.html?invite=abcDEF12", kInviteCopied},
        {R"({"code": "abcDEF12"})", "http://127.0.0.1:8080/app.html?invite=abcDEF12", kInviteCopied},
        {R"({})", nullptr, kInviteUnusable},
        {R"({"code": "x y", "url": "app.html?invite=x%20y"})", nullptr, kInviteUnusable},
    };
    for (const Case& c : cases) {
        FakeWorkspace app;
        app.inviteReply = j(c.reply);
        // The predicate says whether the caller still wants the result. Here it stays true, so the
        // notice depends on the reply alone.
        const auto notice = QCoro::waitFor(copyServerInvite(*app.access(), 4, [] { return true; }));
        EXPECT_EQ(notice, c.notice) << c.reply;
        // The clipboard is checked along with the notice: an unusable invitation must leave it
        // untouched, not write an empty text to it.
        EXPECT_EQ(app.copied, c.copied ? QStringList{QString::fromLatin1(c.copied)} : QStringList()) << c.reply;
    }
}

TEST(ServerInvitation, StreamerModeAndFailures)
{
    FakeWorkspace app;
    app.streamer = true;
    // The setting is looked at before anything is sent, so no invitation is created that the
    // member could not see.
    EXPECT_EQ(QCoro::waitFor(copyServerInvite(*app.access(), 4, [] { return true; })), kInvitesHidden);
    EXPECT_TRUE(app.calls.isEmpty());

    // Switched on while the request is on its way: the reply is dropped silently.
    app.streamer = false;
    app.meanwhile = [&app] { app.streamer = true; };
    // An empty result means that no notice is shown. The setting is looked at a second time after
    // the reply, which is what keeps the link off the clipboard here.
    EXPECT_EQ(QCoro::waitFor(copyServerInvite(*app.access(), 4, [] { return true; })), std::nullopt);
    EXPECT_EQ(app.calls, QStringList{"invite 4"});
    EXPECT_TRUE(app.copied.isEmpty());

    // The hook has to go before the flag is lowered for good, or the next request would raise it
    // again.
    app.meanwhile = {};
    app.streamer = false;
    app.failWith = QStringLiteral("Vous ne pouvez pas inviter dans ce serveur.");
    // The error text itself becomes the notice.
    EXPECT_EQ(QCoro::waitFor(copyServerInvite(*app.access(), 4, [] { return true; })), app.failWith);
    // The same failure with a caller that is gone: the predicate is false, so even the error stays
    // unsaid.
    EXPECT_EQ(QCoro::waitFor(copyServerInvite(*app.access(), 4, [] { return false; })), std::nullopt);
}

TEST(ServerReport, BlankReasonSendsNothing)
{
    FakeWorkspace app;
    // The reason is trimmed before it is judged, so spaces and a line break count as empty. The
    // result is empty as well: the member gets no notice for a report that was not sent.
    EXPECT_EQ(QCoro::waitFor(reportServer(*app.access(), 2, QStringLiteral("  \n "), [] { return true; })), std::nullopt);
    EXPECT_TRUE(app.calls.isEmpty());
    EXPECT_EQ(QCoro::waitFor(reportServer(*app.access(), 2, QStringLiteral("  spam "), [] { return true; })), kReportSent);
    // The trimmed reason is what travels: "  spam " is sent as "spam".
    EXPECT_EQ(app.calls, QStringList{"report 2 spam"});
    app.failWith = QStringLiteral("Serveur introuvable.");
    EXPECT_EQ(QCoro::waitFor(reportServer(*app.access(), 2, QStringLiteral("spam"), [] { return true; })), app.failWith);
}

TEST(ServerTemplates, PickerRulesAndPreview)
{
    EXPECT_EQ(serverTemplates().size(), 4u);
    EXPECT_EQ(normalizeServerTemplate(QStringLiteral("classroom")), QStringLiteral("classroom"));
    // An id the list does not know becomes "blank", so a creation cannot carry a template that
    // does not exist.
    EXPECT_EQ(normalizeServerTemplate(QStringLiteral("gaming")), QStringLiteral("blank"));
    EXPECT_EQ(serverTemplateCardWidth(439), 439);
    // From 440 on, two cards share a row. The value fits a gap of 10 between them: 440 less 10,
    // halved, is 215. One unit narrower, a card takes the full width.
    EXPECT_EQ(serverTemplateCardWidth(440), 215);

    FakeWorkspace app;
    CreateServerDialogModel dialog(app.access());
    // Collects all the selected ids instead of looking for the first, so two highlighted cards
    // would be noticed.
    const auto highlighted = [&dialog] {
        QStringList ids;
        for (const QVariant& t : dialog.templates())
            if (t.toMap().value("selected").toBool())
                ids << t.toMap().value("id").toString();
        return ids;
    };
    EXPECT_EQ(highlighted(), QStringList{"blank"});
    dialog.chooseTemplate(QStringLiteral("unknown"));
    // An unknown choice must not leave the picker without a highlighted card.
    EXPECT_EQ(highlighted(), QStringList{"blank"});
    dialog.chooseTemplate(QStringLiteral("classroom"));
    const QVariantMap preview = dialog.preview();
    EXPECT_EQ(preview.value("roles").toString(), QStringLiteral("Élève · Enseignant"));
    EXPECT_TRUE(preview.value("note").toString().startsWith(QStringLiteral("Nouveaux membres : rôle Élève")));
    EXPECT_EQ(preview.value("categories").toList().size(), 2);
    dialog.chooseTemplate(QStringLiteral("blank"));
    // The blank template brings no roles, and the preview drops those of the template shown before
    // it.
    EXPECT_EQ(dialog.preview().value("roles").toString(), QString());
}

TEST(CreateServerDialog, SubmitsWithTheTemplateTheServerOffers)
{
    // The same inputs are submitted with and without the capability, so that the template is the
    // only thing that may differ.
    for (const bool templates : {true, false}) {
        FakeWorkspace app;
        app.templates = templates;
        CreateServerDialogModel dialog(app.access());
        EXPECT_EQ(dialog.showTemplates(), templates);
        dialog.setName(QString(81, u'n'));
        // The 81st letter is cut as it is typed, so the form cannot hold a name longer than it may
        // send.
        EXPECT_EQ(dialog.name().size(), 80);
        dialog.setDescription(QString(500, u'd'));
        EXPECT_EQ(dialog.description().size(), 500);
        dialog.chooseTemplate(QStringLiteral("friends"));
        QSignalSpy finished(&dialog, &CreateServerDialogModel::finished);
        QCoro::waitFor(dialog.submit());
        // The choice was made in both runs. Without the capability it is replaced by "blank" when
        // sent, since that server would not offer the template.
        EXPECT_EQ(app.created["template_id"], templates ? "friends" : "blank");
        EXPECT_EQ(finished.count(), 1);
        // The flag has to be lowered after success too, or the form would stay locked if it were
        // shown again.
        EXPECT_FALSE(dialog.creating());
    }
}

// The server forms' limits count characters (code points) and never keep half of one: a name of flags keeps
// twice as many as the units counted, and a pair across the limit stays whole or goes whole.
TEST(ServerForms, LimitsCountCharactersAndNeverSplitOne)
{
    FakeWorkspace app;
    CreateServerDialogModel server(app.access());
    ServerChannelDialogModel channel(app.access(), 4, QStringLiteral("text"));
    ServerCategoryDialogModel category(app.access(), 4);
    // The fake has no roles, so this model opens on a new role. That matters for the test: the
    // name of a protected role cannot be edited, and the setter would do nothing.
    ServerRoleWorkspaceModel roles(app.access(), 4);
    const QString flag = QStringLiteral("🇫🇷");
    const QString smile = QStringLiteral("😀");
    // A setter and a getter for each field, so that six fields on four models go through the same
    // two checks.
    struct Case {
        const char* name;
        int limit;
        std::function<void(const QString&)> set;
        std::function<QString()> get;
    };
    // The limits are all even, which the first check needs: a flag is two code points, so half the
    // limit is a whole number of flags.
    const Case cases[] = {
        {"server name", 80, [&](const QString& t) { server.setName(t); }, [&] { return server.name(); }},
        {"server description", 500, [&](const QString& t) { server.setDescription(t); }, [&] { return server.description(); }},
        {"channel name", 40, [&](const QString& t) { channel.setName(t); }, [&] { return channel.name(); }},
        {"channel icon", 16, [&](const QString& t) { channel.setIcon(t); }, [&] { return channel.icon(); }},
        {"category name", 60, [&](const QString& t) { category.setName(t); }, [&] { return category.name(); }},
        {"role name", 50, [&](const QString& t) { roles.setName(t); }, [&] { return roles.name(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Flags: two code points each.
        c.set(flag.repeated(c.limit / 2 + 1));
        // For the server name, 41 flags are 82 code points and 40 of them remain. Those 40 flags
        // are 160 UTF-16 units, twice the limit, so a count of units would have cut them at half.
        EXPECT_EQ(c.get(), flag.repeated(c.limit / 2));
        // For a limit of 80 this is 79 letters, a smiley and a b. The smiley is the 80th character
        // but takes units 80 and 81: it stays whole, and only the b is dropped.
        c.set(QString(c.limit - 1, u'a') + smile + u'b');
        EXPECT_EQ(c.get(), QString(c.limit - 1, u'a') + smile);
    }
}

TEST(CreateServerDialog, FailuresKeepTheFormAndClosingDoesNotCancel)
{
    FakeWorkspace app;
    CreateServerDialogModel dialog(app.access());
    QSignalSpy notices(&dialog, &CreateServerDialogModel::notice);
    QSignalSpy finished(&dialog, &CreateServerDialogModel::finished);

    // A failed icon upload keeps the label and the create goes on without a picture.
    app.failWith = QStringLiteral("Format d’image non pris en charge.");
    // The argument chooses the picture: false for the icon, true for the banner.
    QCoro::waitFor(dialog.pick(false));
    EXPECT_EQ(dialog.iconLabel(), QStringLiteral("Ajouter une icône"));
    EXPECT_EQ(notices.count(), 1);
    // Only the icon was refused. The banner upload succeeds, so the creation below carries one
    // path and one empty text.
    app.failWith.reset();
    QCoro::waitFor(dialog.pick(true));
    EXPECT_EQ(dialog.bannerLabel(), QStringLiteral("Bannière ajoutée"));

    // An empty name is sent; the refusal is shown and the dialog stays open with its inputs.
    app.failWith = QStringLiteral("Le nom du serveur est obligatoire.");
    QCoro::waitFor(dialog.submit());
    // The form does not check the name itself; it leaves the rule to the server and shows its
    // answer.
    EXPECT_EQ(app.created["name"], "");
    EXPECT_EQ(app.created["icon_path"], "");
    EXPECT_EQ(app.created["banner_path"], "uploads/b.png");
    // One notice for the icon and one for the creation.
    EXPECT_EQ(notices.count(), 2);
    EXPECT_EQ(notices[1][0].toString(), *app.failWith);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_FALSE(dialog.creating());
    // Staying open is what lets the member correct the name without typing the rest again.
    EXPECT_TRUE(dialog.shown());

    // While creating, the cards and the picture buttons do not react.
    app.failWith.reset();
    // Runs inside submit(), after the request left and before its answer, so the form is in its
    // busy state here.
    app.meanwhile = [&] {
        EXPECT_EQ(dialog.submitLabel(), QStringLiteral("Création…"));
        dialog.chooseTemplate(QStringLiteral("community"));
        dialog.pickIcon();
        dialog.dismiss();
    };
    // Drops the lines of the uploads and of the refused creation, so that the next comparison
    // would show an upload started by the hook.
    app.calls.clear();
    QCoro::waitFor(dialog.submit());
    // No upload follows the create line: the picture button was ignored while the form was busy.
    EXPECT_EQ(app.calls, QStringList{"create"});
    EXPECT_EQ(dialog.templateId(), QStringLiteral("blank"));
    // Closed while the request was on its way: the server is created, the closed dialog shows nothing.
    EXPECT_EQ(finished.count(), 0);
    // Still the two notices from before the form was closed.
    EXPECT_EQ(notices.count(), 2);
}

TEST(ServerPictures, ComeOnlyThroughTheMediaProvider)
{
    FakeWorkspace app;
    // The icon path has spaces around it, which must not end up in the address; the second server
    // has no pictures at all.
    app.servers = {j(R"({"id": 4, "name": "Atelier", "icon_path": " uploads/i.png ", "banner_path": "uploads/b.png"})"),
                   j(R"({"id": 5, "name": "Club"})")};
    app.selected = 4;
    WorkspaceServerPanelModel panel(app.access());
    ServerWorkspaceNavigationModel nav(app.access());
    ServerSidebarModel sidebar(app.access());
    panel.refresh();
    nav.refresh();
    sidebar.refresh();
    // The address begins with the image provider's name, so the view asks the provider and does
    // not load the server's path by itself.
    EXPECT_EQ(panel.iconSource(), QUrl(QStringLiteral("image://qvmedia/test/uploads/i.png")));
    EXPECT_EQ(panel.bannerSource(), QUrl(QStringLiteral("image://qvmedia/test/uploads/b.png")));
    // The rail, the panel and the sidebar must agree on the address of a picture, so they are
    // compared with one another instead of with a fixed text.
    EXPECT_EQ(nav.railButtons()[0].toMap().value(QStringLiteral("iconSource")).toUrl(), panel.iconSource());
    EXPECT_EQ(sidebar.cards()[0].toMap().value(QStringLiteral("bannerSource")).toUrl(), panel.bannerSource());
    // A server without pictures shows its initials.
    EXPECT_TRUE(nav.railButtons()[1].toMap().value(QStringLiteral("iconSource")).toUrl().isEmpty());
}

TEST(WorkspaceServerPanel, OnlyAValidChannelThemeRecoloursTheChannels)
{
    FakeWorkspace app;
    app.selected = 4;
    WorkspaceServerPanelModel panel(app.access());
    // Puts the theme into a fresh entry of the selected server and refreshes the same panel.
    // Colours left over from the case before would therefore be seen.
    const auto colorsWith = [&](const char* theme) {
        Json server = j(R"({"id": 4, "name": "Atelier"})");
        server["channel_theme"] = j(theme);
        app.servers = {server};
        panel.refresh();
        return panel.channelColors();
    };
    const QVariantMap colors = colorsWith(R"({"version": 1, "colors": {"background": "#0A0B0C", "surface": "#111111",
        "text": "#eeeeee", "muted": "#999999", "accent": "#AABBCC"}})");
    // The colours are given back in lower case whatever the entry used.
    EXPECT_EQ(colors.value(QStringLiteral("background")).toString(), QStringLiteral("#0a0b0c"));
    EXPECT_EQ(colors.value(QStringLiteral("accent")).toString(), QStringLiteral("#aabbcc"));
    // No theme, another version, and a theme that lacks four colours and has a key too many. Each
    // gives no colours at all instead of a partly coloured list.
    for (const char* foreign : {"null", R"({"version": 2, "colors": {}})",
                                R"({"version": 1, "colors": {"background": "#000000"}, "extra": 1})"})
        EXPECT_TRUE(colorsWith(foreign).isEmpty()) << foreign;
}

// --- channels and categories

namespace {

// Writes an absent list as "none", which keeps "nothing to send" apart from an empty list.
QString joined(const std::optional<QList<qint64>>& ids)
{
    if (!ids)
        return QStringLiteral("none");
    QStringList list;
    for (qint64 id : *ids)
        list << QString::number(id);
    return list.join(u',');
}

// A server the member manages: two categories, text channels 5, 7, 9 and voice channel 30.
Json managedServer()
{
    // Channel 5 carries the settings that rows do not show, with member ids that include a string,
    // a repeat and a zero. The second category has no name. The other channels have few fields, so
    // the default values are exercised too.
    return j(R"({"id": 4, "name": "Atelier", "permissions": {"can_manage_channels": true},
        "categories": [{"id": 1, "name": "Accueil"}, {"id": 2}],
        "text_channels": [
            {"id": 5, "name": "général", "category_id": 1, "icon": "#", "access_mode": "whitelist",
             "allowed_member_ids": [3, "8", 3, 0], "is_nsfw": true, "slowmode_seconds": 30, "channel_kind": "forum"},
            {"id": 7, "name": "annonces", "category_id": 1}, {"id": 9, "name": "hors-sujet"}],
        "voice_channels": [{"id": 30, "name": "Vocal", "category_id": 2}]})");
}

} // namespace

TEST(ServerChannelOrdering, ADroppedItemLandsJustBeforeTheRow)
{
    // The dragged id is taken out first and then put in front of the target. Moving 1 onto 3 in 1,
    // 2, 3, 4 leaves 2, 3, 4 and then gives 2, 1, 3, 4. An absent result means that no request is
    // made.
    const struct { QList<qint64> ids; qint64 dragged, target; const char* sent; } cases[] = {
        {{1, 2, 3, 4}, 1, 3, "2,1,3,4"},
        {{1, 2, 3, 4}, 4, 2, "1,4,2,3"},
        {{5, 7, 9}, 5, 9, "7,5,9"},
        {{5, 7, 9}, 9, 5, "9,5,7"},
        {{5, 7, 9}, 7, 7, "none"},   // on itself
        {{5, 7, 9}, 5, 7, "5,7,9"},  // already just before: the order is sent as it is
        {{5, 7, 9}, 5, 11, "none"},  // a row the list does not hold
    };
    for (const auto& c : cases)
        EXPECT_EQ(joined(reorderedIds(c.ids, c.dragged, c.target)), QString::fromLatin1(c.sent))
            << c.dragged << " on " << c.target;
}

TEST(ServerChannelOrdering, WhatARowAndACategoryHeaderAccept)
{
    // A payload holds the id, the server it was dragged from and the kind. The server is part of
    // it because ids are compared only within one server.
    const ChannelDragPayload text{5, 4, QStringLiteral("text")};
    const ChannelDragPayload voice{30, 4, QStringLiteral("voice")};
    const ChannelDragPayload category{1, 4, QStringLiteral("category")};
    const ChannelDragPayload foreign{6, 8, QStringLiteral("text")};
    const QString t = QStringLiteral("text");
    // The arguments are the row's server, kind and id, then the right to manage channels. All of
    // them have to agree with the payload; each refusal below changes one thing.
    EXPECT_TRUE(reorderTargetAccepts(4, t, 7, true, text));
    EXPECT_FALSE(reorderTargetAccepts(4, t, 5, true, text));   // itself
    EXPECT_FALSE(reorderTargetAccepts(4, t, 7, true, voice));  // another kind
    EXPECT_FALSE(reorderTargetAccepts(4, t, 7, true, category));
    EXPECT_FALSE(reorderTargetAccepts(4, t, 7, true, foreign)); // another server
    EXPECT_FALSE(reorderTargetAccepts(4, t, 7, false, text));  // no right to manage channels
    EXPECT_TRUE(categoryHeaderAccepts(4, true, text));
    // A category takes both kinds of channel, whereas a row takes only its own kind.
    EXPECT_TRUE(categoryHeaderAccepts(4, true, voice));
    EXPECT_FALSE(categoryHeaderAccepts(4, true, category));
    EXPECT_FALSE(categoryHeaderAccepts(4, true, foreign));
    EXPECT_FALSE(categoryHeaderAccepts(4, false, text));
}

TEST(ServerChannelOrdering, MovingIntoACategoryKeepsTheChannelAsTheServerHasIt)
{
    const std::vector<Json> servers{managedServer()};
    // The dragged payload knows only an id and a kind. The rest of the request is read from the
    // server's entry, because an update sends the whole channel and not just its new category.
    const auto moved = categoryMoveRequest(servers, 4, {5, 4, QStringLiteral("text")}, 2);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->channelType, QStringLiteral("text"));
    EXPECT_EQ(moved->name, QStringLiteral("général"));
    EXPECT_EQ(moved->icon, QStringLiteral("#"));
    EXPECT_EQ(moved->categoryId, 2);
    EXPECT_EQ(moved->accessMode, QStringLiteral("whitelist"));
    // The string "8" is read as a number and the zero is dropped, while the repeated 3 goes back
    // as it came.
    EXPECT_EQ(moved->memberIds, (QList<qint64>{3, 8, 3}));
    // None of the settings a row does not show travel with a move.
    EXPECT_FALSE(moved->channelKind || moved->options.isNsfw || moved->options.slowmodeSeconds || moved->options.memberLimit);

    const auto voice = categoryMoveRequest(servers, 4, {30, 4, QStringLiteral("voice")}, 1);
    ASSERT_TRUE(voice);
    EXPECT_EQ(voice->channelType, QStringLiteral("voice"));
    // The voice channel says nothing about its access, which is read as public.
    EXPECT_EQ(voice->accessMode, QStringLiteral("public"));
    // A channel that is gone, then a server that is not in the list: without an entry to copy from
    // there is nothing correct to send.
    EXPECT_FALSE(categoryMoveRequest(servers, 4, {31, 4, QStringLiteral("voice")}, 1));
    EXPECT_FALSE(categoryMoveRequest(servers, 5, {30, 5, QStringLiteral("voice")}, 1));
}

TEST(ServerChannelOrdering, ThePanelSendsTheServersOrderAndShowsARefusal)
{
    FakeWorkspace app;
    app.servers = {managedServer()};
    app.selected = 4;
    WorkspaceServerPanelModel panel(app.access());
    panel.refresh();
    QSignalSpy notices(&panel, &ServerScreenModel::notice);
    const QString text = QStringLiteral("text");

    // The six drops go from accepted to refused. Channel 9 lands before 5; a drop on itself and a
    // voice channel on a text row do nothing; category 2 lands before 1; channel 7 moves into
    // category 2; and a category dropped on a category is ignored.
    panel.dropOnRow(text, 5, panel.dragPayload(text, 9));
    panel.dropOnRow(text, 9, panel.dragPayload(text, 9));
    panel.dropOnRow(text, 5, panel.dragPayload(QStringLiteral("voice"), 30));
    panel.dropOnRow(QStringLiteral("category"), 1, panel.dragPayload(QStringLiteral("category"), 2));
    panel.dropOnCategory(2, panel.dragPayload(text, 7));
    panel.dropOnCategory(2, panel.dragPayload(QStringLiteral("category"), 1));
    // Three requests for six drops. A move into a category is a channel update, not a reorder.
    EXPECT_EQ(app.calls, (QStringList{"reorder 4 text 9,5,7", "reorder 4 category 2,1", "update channel"}));
    ASSERT_EQ(app.channelRequests.size(), 1u);
    EXPECT_EQ(app.channelRequests[0].categoryId, 2);
    // The name was not part of the drop; it comes from the server's entry, so the move does not
    // rename the channel.
    EXPECT_EQ(app.channelRequests[0].name, QStringLiteral("annonces"));

    // A refused move shows the server's message; the rows stay as the server has them.
    app.failWith = QStringLiteral("Action non autorisée.");
    // A copy taken before the refused move. The panel must not show the new order ahead of the
    // server's answer.
    const QVariantList rows = panel.rows();
    panel.dropOnRow(text, 5, panel.dragPayload(text, 7));
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices[0][0].toString(), *app.failWith);
    EXPECT_EQ(panel.rows(), rows);

    // Without the right to manage channels, nothing drags and nothing is sent.
    app.failWith.reset();
    app.calls.clear();
    // The entry in the fake is edited, so the panel learns of the lost right through refresh(), as
    // it would from the application.
    app.servers[0]["permissions"]["can_manage_channels"] = false;
    panel.refresh();
    EXPECT_FALSE(panel.rowAccepts(text, 5, panel.dragPayload(text, 7)));
    panel.dropOnRow(text, 5, panel.dragPayload(text, 7));
    panel.dropOnCategory(2, panel.dragPayload(text, 7));
    // The menu of a category is held to the same right as dragging.
    panel.chooseCategoryEntry(1, QStringLiteral("delete"));
    EXPECT_TRUE(app.calls.isEmpty());
}

TEST(ServerChannelOrdering, ASidebarCardSendsItsOwnServersOrderOnly)
{
    FakeWorkspace app;
    // A second server with the same channel and category ids, but without the right. Were a drop
    // matched by channel id alone, it would reach the wrong server.
    Json other = managedServer();
    other["id"] = 8;
    other["permissions"]["can_manage_channels"] = false;
    app.servers = {managedServer(), other};
    ServerSidebarModel sidebar(app.access());
    sidebar.refresh();
    QSignalSpy notices(&sidebar, &ServerScreenModel::notice);
    const QString text = QStringLiteral("text");
    const QString category = QStringLiteral("category");

    // The card's server is named twice, once as the target and once in the payload, because
    // several cards are on screen at the same time.
    sidebar.dropOnRow(4, text, 5, sidebar.dragPayload(4, text, 9));
    sidebar.dropOnRow(4, category, 1, sidebar.dragPayload(4, category, 2));
    sidebar.dropOnCategory(4, 2, sidebar.dragPayload(4, text, 7));
    // Another card's rows, a card without the right and a server that is gone take nothing.
    EXPECT_FALSE(sidebar.rowAccepts(8, text, 5, sidebar.dragPayload(4, text, 9)));
    sidebar.dropOnRow(8, text, 5, sidebar.dragPayload(4, text, 9));
    sidebar.dropOnRow(8, text, 5, sidebar.dragPayload(8, text, 9));
    sidebar.dropOnCategory(8, 2, sidebar.dragPayload(8, text, 7));
    // No entry has this id, as when a server disappears in the middle of a drag.
    sidebar.dropOnRow(99, text, 5, sidebar.dragPayload(99, text, 9));
    // Only the three drops on the first card were sent; the refused ones left no trace.
    EXPECT_EQ(app.calls, (QStringList{"reorder 4 text 9,5,7", "reorder 4 category 2,1", "update channel"}));

    app.failWith = QStringLiteral("Action non autorisée.");
    sidebar.dropOnRow(4, text, 5, sidebar.dragPayload(4, text, 7));
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices[0][0].toString(), *app.failWith);
}

TEST(ServerChannelDialogs, SlowModeTexts)
{
    // An empty field means no delay, and spaces around a number are ignored. 21600 is the largest
    // delay accepted.
    const struct { const char* text; qint64 seconds; } valid[] = {{"", 0}, {"   ", 0}, {" 45 ", 45}, {"21600", 21600}};
    for (const auto& c : valid)
        EXPECT_EQ(parseServerSlowmode(QString::fromUtf8(c.text)), c.seconds) << c.text;
    // One past the limit, a negative number, a fraction, a word and an exponent. The last two
    // forms of number are refused even though a more generous parser would read them.
    for (const char* text : {"21601", "-1", "1.5", "abc", "1e3"}) {
        try {
            parseServerSlowmode(QString::fromUtf8(text));
            // Reached only when the text was accepted: a wrong text has to throw, since a returned
            // number would be sent.
            ADD_FAILURE() << text;
        } catch (const QvApiException& error) {
            EXPECT_EQ(error.message(), QStringLiteral("Le délai doit être compris entre 0 et 21 600 secondes.")) << text;
        }
    }
}

TEST(ServerChannelDialogs, CreationSendsWhatTheTypeAndCapabilitiesAllow)
{
    FakeWorkspace app;
    app.servers = {managedServer()};
    app.moderation = true;
    {
        ServerChannelDialogModel dialog(app.access(), 4, QStringLiteral("text"));
        QSignalSpy finished(&dialog, &ServerChannelDialogModel::finished);
        EXPECT_EQ(dialog.title(), QStringLiteral("Créer un salon textuel"));
        // The two categories of the server and, before them, the choice of none.
        EXPECT_EQ(dialog.categories().size(), 3);
        // The second category has no name, so the list shows a generic word instead of a blank
        // line.
        EXPECT_EQ(dialog.categories()[2].toMap().value(QStringLiteral("label")).toString(), QStringLiteral("Catégorie"));
        dialog.setName(QStringLiteral(" idées "));
        dialog.setKind(QStringLiteral("forum"));
        dialog.setCategoryId(2);
        dialog.setPrivate(true);
        dialog.setSlowmode(QStringLiteral("120"));
        // Returns after the whole save, because the fake answers at once; the request can be read
        // on the next line.
        dialog.save();
        ASSERT_EQ(app.channelRequests.size(), 1u);
        const ServerChannelRequest& sent = app.channelRequests[0];
        // The name goes out with the spaces as typed. The role editor, in contrast, trims its
        // name.
        EXPECT_EQ(sent.name, QStringLiteral(" idées "));
        EXPECT_EQ(sent.channelKind, QStringLiteral("forum"));
        EXPECT_EQ(sent.categoryId, 2);
        EXPECT_EQ(sent.accessMode, QStringLiteral("whitelist"));
        // Private with nobody ticked is allowed and sends an empty list.
        EXPECT_TRUE(sent.memberIds.isEmpty());
        EXPECT_EQ(sent.options.isNsfw, false);  // sent even when off
        // The field holds text; the request carries the number read from it.
        EXPECT_EQ(sent.options.slowmodeSeconds, 120);
        EXPECT_EQ(finished.count(), 1);
    }
    // The fake is used again below, and the index 0 must be the next request.
    app.channelRequests.clear();
    app.management = false;
    app.moderation = false;
    {
        ServerChannelDialogModel dialog(app.access(), 4, QStringLiteral("voice"));
        EXPECT_FALSE(dialog.showKind());
        EXPECT_FALSE(dialog.showNsfw());
        EXPECT_FALSE(dialog.showSlowmode());
        dialog.save();
        ASSERT_EQ(app.channelRequests.size(), 1u);
        const ServerChannelRequest& sent = app.channelRequests[0];
        EXPECT_EQ(sent.channelType, QStringLiteral("voice"));
        EXPECT_FALSE(sent.categoryId);  // "Aucune catégorie"
        // Left out, not sent as false or zero: with these capabilities missing the form showed no
        // such fields and has nothing to say about them.
        EXPECT_FALSE(sent.channelKind || sent.options.isNsfw || sent.options.slowmodeSeconds || sent.options.memberLimit);
    }
    // A bad slow mode shows the error and sends nothing; the form stays.
    app.channelRequests.clear();
    app.moderation = true;
    ServerChannelDialogModel dialog(app.access(), 4, QStringLiteral("text"));
    QSignalSpy notices(&dialog, &ServerChannelDialogModel::notice);
    dialog.setSlowmode(QStringLiteral("21601"));
    dialog.save();
    // The slow mode is read before the request is made, so a wrong text stops the save early.
    EXPECT_TRUE(app.channelRequests.empty());
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(dialog.slowmode(), QStringLiteral("21601"));
    // The form must be usable again after the error, or the member could not correct the field.
    EXPECT_FALSE(dialog.busy());
}

TEST(ServerChannelDialogs, ManagingStartsFromTheServersRecordOfTheChannel)
{
    FakeWorkspace app;
    app.servers = {managedServer()};
    app.moderation = true;
    app.members = {j(R"({"id": 1, "username": "fondatrice", "role": "owner"})"), j(R"({"id": 3, "username": "ana"})"),
                   j(R"({"id": 8})"), j(R"({"id": 12, "username": "léo"})")};
    // A room row hands only part of the entry.
    ServerChannelDialogModel dialog(app.access(), 4, QStringLiteral("text"),
                                    j(R"({"id": 5, "name": "ancien nom", "access_mode": "public", "category_id": 1})"));
    EXPECT_EQ(dialog.title(), QStringLiteral("Gérer le salon textuel"));
    // The caller gave another name, access mode and no settings. The form shows what the server's
    // list says about channel 5, so old data in a row cannot overwrite newer data.
    EXPECT_EQ(dialog.name(), QStringLiteral("général"));
    EXPECT_EQ(dialog.kind(), QStringLiteral("forum"));
    EXPECT_TRUE(dialog.nsfw());
    EXPECT_EQ(dialog.slowmode(), QStringLiteral("30"));
    EXPECT_TRUE(dialog.isPrivate());
    // The entry lists 3, "8", 3 and 0; the form keeps each member once and drops the zero.
    EXPECT_EQ(dialog.memberIds(), (QList<qint64>{3, 8}));
    ASSERT_TRUE(dialog.membersLoaded());
    const QVariantList members = dialog.members();
    ASSERT_EQ(members.size(), 3);  // the owner is never listed
    // Member 8 has no name and gets a generic one. The tick shows that the string "8" was matched
    // with the number.
    EXPECT_EQ(members[1].toMap().value(QStringLiteral("username")).toString(), QStringLiteral("Membre"));
    EXPECT_TRUE(members[1].toMap().value(QStringLiteral("checked")).toBool());

    dialog.setMemberChecked(12, true);
    dialog.setMemberChecked(3, false);
    dialog.save();
    ASSERT_EQ(app.channelRequests.size(), 1u);
    EXPECT_EQ(app.channelRequests[0].channelId, 5);
    // From 3 and 8, adding 12 and removing 3 leaves 8 and 12.
    EXPECT_EQ(app.channelRequests[0].memberIds, (QList<qint64>{8, 12}));
    // The slow mode was not touched, but its field is part of the form and its value is sent back
    // as it was.
    EXPECT_EQ(app.channelRequests[0].options.slowmodeSeconds, 30);

    // Private switched off sends no member; switched on again, the ticks are back.
    app.channelRequests.clear();
    // The entry holds only an id, which is enough because the rest is found in the server's list.
    ServerChannelDialogModel again(app.access(), 4, QStringLiteral("text"), j(R"({"id": 5})"));
    again.setPrivate(false);
    again.save();
    again.setPrivate(true);
    EXPECT_EQ(again.memberIds(), (QList<qint64>{3, 8}));
    ASSERT_EQ(app.channelRequests.size(), 1u);
    // The form kept its ticks, but the public request must not carry them. The two are separate:
    // what is shown later does not come from what was sent.
    EXPECT_TRUE(app.channelRequests[0].memberIds.isEmpty());
    EXPECT_EQ(app.channelRequests[0].accessMode, QStringLiteral("public"));
}

TEST(ServerChannelDialogs, APartialEntryTheServerNoLongerListsWipesNothing)
{
    FakeWorkspace app;
    app.servers = {managedServer()};
    app.moderation = true;
    app.membersFail = true;
    ServerChannelDialogModel dialog(app.access(), 4, QStringLiteral("text"),
                                    j(R"({"id": 44, "name": "archives", "category_id": 77})"));
    // The field shows 0 only for want of a known value; the request below must not present it as
    // the member's choice.
    EXPECT_EQ(dialog.slowmode(), QStringLiteral("0"));
    EXPECT_FALSE(dialog.nsfw());
    // The list of members could not be loaded, and the rest of the form still works.
    EXPECT_FALSE(dialog.membersLoaded());
    EXPECT_EQ(dialog.categoryIndex(), -1);  // a category the list does not name
    dialog.save();
    ASSERT_EQ(app.channelRequests.size(), 1u);
    const ServerChannelRequest& sent = app.channelRequests[0];
    // The category is sent back although the selector has no line for it: an unknown category is
    // not the same as no category, and dropping it would move the channel.
    EXPECT_EQ(sent.categoryId, 77);
    // What the row did not know stays as the server has it.
    EXPECT_FALSE(sent.options.isNsfw);
    // Absent although the moderation capability is on and the fields are visible. A new channel
    // sends these values even when off; here a false or a zero could erase a setting the form
    // never knew.
    EXPECT_FALSE(sent.options.slowmodeSeconds);
}

TEST(ServerChannelDialogs, DeletionAndRefusals)
{
    FakeWorkspace app;
    app.servers = {managedServer()};
    ServerChannelDialogModel voice(app.access(), 4, QStringLiteral("voice"), j(R"({"id": 30})"));
    // A voice channel has no messages, so the question does not speak of losing any.
    EXPECT_EQ(voice.deleteQuestion(), QStringLiteral("Le salon vocal sera supprimé pour tous les membres."));
    QSignalSpy notices(&voice, &ServerChannelDialogModel::notice);
    QSignalSpy finished(&voice, &ServerChannelDialogModel::finished);
    app.failWith = QStringLiteral("Salon introuvable.");
    voice.remove();
    EXPECT_EQ(app.calls, QStringList{"delete 4 voice 30"});
    ASSERT_EQ(notices.count(), 1);
    // The refusal leaves the dialog open: the finished signal would close it.
    EXPECT_EQ(finished.count(), 0);
    EXPECT_FALSE(voice.busy());

    // While a request is on its way a second save or deletion does nothing; closing drops the result.
    app.failWith.reset();
    app.calls.clear();
    // Runs while the save is pending. The second save and the deletion are ignored by the busy
    // form; if they were not, each would reach step() and enter this hook again.
    app.meanwhile = [&] {
        EXPECT_EQ(voice.saveLabel(), QStringLiteral("Enregistrement…"));
        voice.save();
        voice.remove();
        voice.dismiss();
    };
    voice.save();
    // The save itself was sent. Closing the dialog does not withdraw it, it only hides the result.
    EXPECT_EQ(app.calls, QStringList{"update channel"});
    EXPECT_EQ(finished.count(), 0);
}

TEST(ServerCategoryDialog, EnterTwiceSendsOneRequest)
{
    FakeWorkspace app;
    ServerCategoryDialogModel create(app.access(), 4);
    EXPECT_EQ(create.title(), QStringLiteral("Créer une catégorie"));
    create.setName(QStringLiteral("Jeux"));
    // The second press of Enter arrives while the first request is pending.
    app.meanwhile = [&] { create.save(); };
    create.save();
    EXPECT_EQ(app.calls, QStringList{"create category 4 Jeux"});

    // An entry without a usable id says "Modifier" but creates.
    app.meanwhile = nullptr;
    app.calls.clear();
    // Zero is not an id the server could know, so saving cannot be an update. The title depends on
    // whether an entry was given, the request on whether its id can be used.
    ServerCategoryDialogModel broken(app.access(), 4, j(R"({"id": 0, "name": "Vieux"})"));
    EXPECT_EQ(broken.title(), QStringLiteral("Modifier la catégorie"));
    broken.save();
    // An id written as a string is usable, so this one is an update of category 2.
    ServerCategoryDialogModel rename(app.access(), 4, j(R"({"id": "2", "name": "Vieux"})"));
    rename.setName(QStringLiteral("Neuf"));
    app.failWith = QStringLiteral("Catégorie introuvable.");
    QSignalSpy notices(&rename, &ServerCategoryDialogModel::notice);
    QSignalSpy finished(&rename, &ServerCategoryDialogModel::finished);
    rename.save();
    EXPECT_EQ(app.calls, (QStringList{"create category 4 Vieux", "update category 4 2 Neuf"}));
    EXPECT_EQ(notices.count(), 1);
    EXPECT_EQ(finished.count(), 0);
    // The new name stays in the field after the refusal and can be sent again.
    EXPECT_EQ(rename.name(), QStringLiteral("Neuf"));
}

TEST(ServerScopePermissions, RowsFollowTheTargetAndHiddenKeysGoBackUnchanged)
{
    FakeWorkspace app;
    // The fixture mixes forms: a role that is not an object, a member under "user_id" and one
    // under "id", two exceptions for member 8 with different types of id, and one for role 8,
    // which must not be taken for the member's.
    app.scopeReply = j(R"({"roles": [{"id": 2, "name": "Modération"}, {"id": 3}, "bruit"],
        "members": [{"user_id": 8, "username": "léa"}, {"id": 9}],
        "overrides": [{"target_type": "member", "target_id": "8", "permissions": {"can_send": false, "can_view": true}},
                      {"target_type": "member", "target_id": 8, "permissions": {"can_send": true, "can_manage_roles": true,
                                                                                "can_mute_members": null}},
                      {"target_type": "role", "target_id": 8, "permissions": {"can_view": false}}]})");
    ServerScopePermissionsModel dialog(app.access(), 4, std::nullopt, 30, QStringLiteral("voice"));
    // Building the model is enough to load it. The text also settles the order of the keys.
    EXPECT_EQ(app.calls, QStringList{R"(load {"server_id":4,"channel_id":30,"type":"voice"})"});
    EXPECT_EQ(dialog.title(), QStringLiteral("Permissions du salon"));
    ASSERT_EQ(dialog.state(), QStringLiteral("loaded"));
    QStringList targets;
    for (const QVariant& target : dialog.targets())
        targets << target.toMap().value(QStringLiteral("value")).toString() + u'=' + target.toMap().value(QStringLiteral("text")).toString();
    // The value joins the kind and the id, so role 8 and member 8 could stand in the same list. A
    // target without a name shows its kind alone.
    EXPECT_EQ(targets, (QStringList{"role:2=Rôle · Modération", "role:3=Rôle", "member:8=Membre · léa", "member:9=Membre"}));
    EXPECT_TRUE(dialog.rows().isEmpty());

    // Without moderation: the eight overridable keys; later exceptions overwrite earlier ones key by key.
    dialog.select(QStringLiteral("member:8"));
    QStringList rows;
    for (const QVariant& row : dialog.rows())
        rows << row.toMap().value(QStringLiteral("key")).toString() + u'=' + row.toMap().value(QStringLiteral("choice")).toString();
    // The first exception denies sending and the second allows it, so sending is allowed. Viewing
    // is set only in the first and stays allowed; the denial for role 8 is not applied here.
    EXPECT_EQ(rows, (QStringList{"can_view=allow", "can_send=allow", "can_connect=inherit", "can_speak=inherit",
                                 "can_share_screen=inherit", "can_mention_everyone=inherit", "can_manage_messages=inherit",
                                 "can_manage_channels=inherit"}));
    // To inherit is to have no entry, so this takes the key out of what is sent, while a denial
    // puts false into it.
    dialog.choose(QStringLiteral("can_view"), QStringLiteral("inherit"));
    dialog.choose(QStringLiteral("can_speak"), QStringLiteral("deny"));
    app.calls.clear();
    dialog.save();
    // The server-wide key the rows never show goes back as the server sent it.
    EXPECT_EQ(app.calls, (QStringList{R"(set member:8 {"can_send":true,"can_manage_roles":true,"can_speak":false})", "refresh"}));
    EXPECT_EQ(app.savedScope, j(R"({"server_id": 4, "channel_id": 30, "type": "voice"})"));
}

TEST(ServerScopePermissions, CategoryTargetsWithoutExceptionsAndFailures)
{
    FakeWorkspace app;
    app.moderation = true;
    app.scopeReply = j(R"({"roles": [{"id": 2, "name": "Modération"}], "members": [], "overrides": []})");
    ServerScopePermissionsModel dialog(app.access(), 4, 7, std::nullopt, QString());
    EXPECT_EQ(dialog.title(), QStringLiteral("Permissions de la catégorie"));
    dialog.select(QStringLiteral("role:2"));
    // The eight keys offered without the capability, and three more.
    EXPECT_EQ(dialog.rows().size(), 11);  // with moderation: mute, deafen and disconnect too
    QSignalSpy notices(&dialog, &ServerScopePermissionsModel::notice);
    QSignalSpy finished(&dialog, &ServerScopePermissionsModel::finished);
    app.failWith = QStringLiteral("Action non autorisée.");
    app.calls.clear();
    dialog.save();
    // The role has no exceptions and none were chosen, so an empty object is sent. No refresh
    // follows, because the request was refused.
    EXPECT_EQ(app.calls, QStringList{"set role:2 {}"});
    // A category scope has neither a channel id nor a type; the two kinds of scope do not share a
    // shape.
    EXPECT_EQ(app.savedScope, j(R"({"server_id": 4, "category_id": 7})"));
    EXPECT_EQ(notices.count(), 1);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_FALSE(dialog.saving());

    // With a null reply the fake throws during the load, so the next dialog is built in its failed
    // state.
    app.scopeReply = Json();
    ServerScopePermissionsModel failed(app.access(), 4, 7, std::nullopt, QString());
    EXPECT_EQ(failed.state(), QStringLiteral("failed"));
    // No targets were loaded, so there is nothing to select. The calls stand in for a click that
    // comes too late.
    failed.select(QStringLiteral("role:2"));
    failed.save();
    EXPECT_TRUE(failed.rows().isEmpty());
}

namespace {

// Roles from the highest: 10 and 11 the member may change, 12 above their rank, the default role last.
Json roleList()
{
    // Role 11 carries its right beside the "permissions" object instead of inside it, the older
    // flat form, and role 12 has no permissions at all.
    return j(R"({"roles": [
        {"id": 10, "name": "Modération", "color": "#ff0000", "can_edit": true, "permissions": {"can_manage_messages": true}},
        {"id": 12, "name": "Direction", "color": "#00ff00", "can_edit": false},
        {"id": 11, "name": "Membre", "can_edit": true, "can_manage_server": true},
        {"id": 1, "name": "@everyone", "is_default": true, "can_edit": true}]})");
}

} // namespace

TEST(ServerRoleWorkspace, AnEmptyListOpensANewRoleAndSavesEveryAvailableKey)
{
    FakeWorkspace app;
    // The member holds one right only. It decides which switches of the new role may be turned on.
    app.servers = {j(R"({"id": 4, "permissions": {"can_view": true}})")};
    ServerRoleWorkspaceModel roles(app.access(), 4);
    ASSERT_EQ(roles.state(), QStringLiteral("loaded"));
    EXPECT_EQ(roles.title(), QStringLiteral("Créer un rôle"));
    EXPECT_EQ(roles.editedPermissions().size(), 13u);  // without the moderation capability
    // A new role starts with every key present and off, so what is saved is complete and does not
    // depend on the server's defaults.
    for (const auto& [key, value] : roles.editedPermissions())
        EXPECT_FALSE(value) << qPrintable(key);
    // Only what the member holds can be switched on.
    roles.setPermission(QStringLiteral("can_manage_server"), true);
    roles.setPermission(QStringLiteral("can_view"), true);
    EXPECT_TRUE(roles.dirty());

    roles.save();
    // The name is still empty. This form checks it before sending, unlike the creation of a
    // server.
    EXPECT_EQ(roles.errorText(), QStringLiteral("Vérifiez le nom et la couleur du rôle."));
    EXPECT_TRUE(app.calls.isEmpty());
    roles.setName(QStringLiteral("  Lecteurs "));
    roles.save();
    EXPECT_EQ(app.calls, (QStringList{"create role 4", "refresh"}));
    // Saved without the spaces around it.
    EXPECT_EQ(app.savedRole["name"], "Lecteurs");
    // The colour was not chosen; this is the one a new role begins with.
    EXPECT_EQ(app.savedRole["color"], "#7c8cff");
    EXPECT_EQ(app.savedRole["permissions"].size(), 13u);
    EXPECT_EQ(app.savedRole["permissions"]["can_view"], true);
    // The attempt to switch this key on was ignored, so the role does not receive a right that the
    // member does not hold.
    EXPECT_EQ(app.savedRole["permissions"]["can_manage_server"], false);
    // A save that succeeded becomes the new starting point, so leaving the role asks nothing.
    EXPECT_FALSE(roles.dirty());
}

TEST(ServerRoleWorkspace, ChoosingWithUnsavedEditsAsksAndTheHierarchyGuardsMoves)
{
    FakeWorkspace app;
    app.moderation = true;
    app.servers = {j(R"({"id": 4, "permissions": {"can_manage_roles": true}})")};
    app.rolesReply = roleList();
    ServerRoleWorkspaceModel roles(app.access(), 4);
    // The first role of the list is open after loading.
    EXPECT_EQ(roles.selectedRoleId(), 10);
    // Eight more keys than the thirteen offered without the moderation capability.
    EXPECT_EQ(roles.editedPermissions().size(), 21u);
    EXPECT_EQ(roles.roles().last().toMap().value(QStringLiteral("name")).toString(), QStringLiteral("@everyone"));
    // The display tab's last line tells how roles add up, or, for the default role, what it is.
    EXPECT_EQ(roles.roleNote(),
              QStringLiteral("Les rôles se cumulent. Un membre ne peut gérer que les rôles et les membres de rang inférieur au sien."));
    roles.choose(1);
    EXPECT_EQ(roles.roleNote(), QStringLiteral("@everyone s’applique automatiquement à tous les membres. Ce rôle ne peut pas être "
                                               "supprimé ni attribué."));
    roles.choose(10);

    // A key the member lacks stays off, but one that is on can be switched off (legacy flat keys read too).
    roles.choose(11);
    // The member holds only the right to manage roles. Taking a right away from a lower role is
    // allowed, giving it is not, so the check depends on the direction of the change.
    roles.setPermission(QStringLiteral("can_manage_server"), false);
    EXPECT_TRUE(roles.dirty());
    // The returned false tells the view to ask. The role stays open with its edits until the
    // answer comes.
    EXPECT_FALSE(roles.choose(10));  // unsaved edits: the question comes first
    EXPECT_EQ(roles.selectedRoleId(), 11);
    // Moving roles loads the list again, which would lose the edits, so the order cannot change
    // while there are any.
    roles.reorder(1, 0);
    EXPECT_EQ(roles.errorText(), QStringLiteral("Enregistrez ou annulez vos modifications avant de réorganiser les rôles."));
    // The second argument is the answer to the question: the edits are dropped and the other role
    // opens.
    EXPECT_TRUE(roles.choose(10, true));
    EXPECT_FALSE(roles.dirty());

    // Movable roles: 10, 12, 11. Across the protected 12 the move is refused; back on its place, nothing.
    roles.reorder(0, 3);
    EXPECT_EQ(roles.errorText(), QStringLiteral("Les rôles protégés par la hiérarchie ne peuvent pas être déplacés."));
    // Position 1 is the gap just below the first role and position 0 the gap just above it; both
    // are where it already stands.
    roles.reorder(0, 1);
    roles.reorder(0, 0);
    EXPECT_TRUE(app.calls.isEmpty());
    // A protected role opens read-only and cannot be deleted.
    roles.choose(12);
    EXPECT_FALSE(roles.editable());
    roles.setName(QStringLiteral("Autre"));
    // Neither the new name nor the deletion goes through, although the view would normally have
    // hidden both.
    roles.remove();
    EXPECT_TRUE(app.calls.isEmpty());

    // Among editable roles a move is sent as the whole movable list: 13 dropped on 11 stands before it.
    app.rolesReply = j(R"({"roles": [{"id": 10, "can_edit": true}, {"id": 11, "can_edit": true}, {"id": 13, "can_edit": true},
                                     {"id": 1, "is_default": true}]})");
    roles.reload();
    roles.reorder(2, 1);
    // From 10, 11, 13, the third role is taken out and placed at position 1. The default role is
    // not part of the order that is sent.
    EXPECT_EQ(app.calls, (QStringList{"reorder roles 4 10,13,11", "refresh"}));

    // A refusal shows the server's message and keeps the role.
    app.calls.clear();
    app.failWith = QStringLiteral("Rôle protégé.");
    // Nothing is unsaved at this point, so the role opens without a question.
    roles.choose(11);
    roles.remove();
    EXPECT_EQ(app.calls, QStringList{"delete role 4 11"});
    EXPECT_EQ(roles.errorText(), QStringLiteral("Rôle protégé."));
    // After a refusal the editor must accept another action.
    EXPECT_FALSE(roles.busy());
}

namespace {

// Writes a group on one line: a plus after its name if something can be created in it, then the
// cards, each with its category after an @ and a star if it can be managed. Categories have no @
// part.
QStringList cardTexts(const QVariantList& groups)
{
    QStringList list;
    for (const QVariant& group : groups) {
        const QVariantMap map = group.toMap();
        QString line = map.value("group").toString() + (map.value("canCreate").toBool() ? "+" : "") + u':';
        for (const QVariant& item : map.value("items").toList()) {
            const QVariantMap card = item.toMap();
            line += u' ' + card.value("name").toString() + (card.contains("category") ? u'@' + card.value("category").toString() : QString()) +
                    (card.value("canManage").toBool() ? "*" : "");
        }
        list << line;
    }
    return list;
}

} // namespace

TEST(ServerChannelsSection, CardsAndButtonsFollowTheMembersRights)
{
    FakeWorkspace app;
    const Json manager = j(R"({"id": 1, "permissions": {"can_manage_channels": true},
        "categories": [{"id": 10, "name": "Accueil"}],
        "text_channels": [{"id": 5, "name": "général", "category_id": 10, "can_manage": true},
                          {"id": 6, "category_id": 99, "permissions": {"can_manage_channels": true}}],
        "voice_channels": []})");
    app.servers = {manager};
    ServerChannelsWorkspaceModel section(app.access());
    section.setServer(manager);
    // Channel 6 has no name, a category that does not exist and its right inside its own
    // permissions. It is listed all the same: this section must let a manager reach channels that
    // the panel leaves out.
    EXPECT_EQ(cardTexts(section.groups()), (QStringList{"category+: Accueil*", "text+: général@Accueil* Sans nom@Sans catégorie*", "voice+:"}));

    // A member who manages one channel only: no creation, the others read only.
    app.servers = {j(R"({"id": 1, "categories": [{"id": 10, "name": "Accueil"}],
        "text_channels": [{"id": 5, "name": "général", "category_id": 10, "can_manage": true}, {"id": 7, "name": "règles"}],
        "voice_channels": [{"id": 8, "name": "Vocal"}]})")};
    section.refresh();
    // Without the server-wide right the plus signs go away, and only the channel that grants its
    // own right keeps its star.
    EXPECT_EQ(cardTexts(section.groups()),
              (QStringList{"category: Accueil", "text: général@Accueil* règles@Sans catégorie", "voice: Vocal@Sans catégorie"}));
    QSignalSpy dialogs(&section, &ServerScreenModel::dialogRequested);
    // Three requests from a view that may be out of date. None matches a right of this member, so
    // no dialog is asked for.
    section.create(QStringLiteral("text"));
    section.edit(QStringLiteral("text"), 7);
    section.edit(QStringLiteral("category"), 10);
    EXPECT_EQ(dialogs.count(), 0);
    section.edit(QStringLiteral("text"), 5);
    section.permissions(QStringLiteral("text"), 5);
    ASSERT_EQ(dialogs.count(), 2);
    EXPECT_EQ(dialogs[0][0].toString(), QStringLiteral("_ServerChannelDialog"));
    EXPECT_EQ(dialogs[1][0].toString(), QStringLiteral("_ServerChannelPermissionsDialog"));
}

TEST(ServerChannelsSection, DeletionAsksThenChecksTheItemTheRightAndTheMember)
{
    FakeWorkspace app;
    const Json server = j(R"({"id": 1, "permissions": {"can_manage_channels": true},
        "categories": [{"id": 10, "name": "Accueil"}],
        "text_channels": [{"id": 5, "name": "général", "can_manage": true}],
        "voice_channels": [{"id": 8, "name": "Vocal", "can_manage": true}]})");
    app.servers = {server};
    ServerChannelsWorkspaceModel section(app.access());
    section.setServer(server);

    // The question is a property of the section, not a dialog of its own; it stays until answer()
    // is called.
    section.askDeletion(QStringLiteral("category"), 10);
    EXPECT_EQ(section.question().value("title").toString(), QStringLiteral("Supprimer la catégorie « Accueil » ?"));
    // The text depends on the kind: deleting a category keeps its channels, and the question says
    // so.
    EXPECT_EQ(section.question().value("text").toString(), QStringLiteral("Les salons resteront dans le serveur, sans catégorie."));
    section.answer(false);
    EXPECT_TRUE(section.question().isEmpty());
    section.askDeletion(QStringLiteral("voice"), 8);
    EXPECT_EQ(section.question().value("text").toString(), QStringLiteral("Le salon vocal sera supprimé pour tous les membres."));
    section.answer(true);
    EXPECT_EQ(app.calls, QStringList{"delete 1 voice 8"});

    // A change that happens between the question and the answer.
    struct Case
    {
        const char* what;
        std::function<void()> meanwhile;
    };
    // After a yes the section looks again: the item must still exist, the right must still be
    // there, and the member must be the one who was asked.
    const Case cases[] = {
        {"removed by another member", [&app] { app.servers[0]["text_channels"] = Json::array(); }},
        {"right withdrawn", [&app] { app.servers[0]["text_channels"][0]["can_manage"] = false; }},
        {"another member signed in", [&app] { ++app.generation; }},
    };
    for (const Case& c : cases) {
        // The case before may have removed the channel or its right, so each case begins from the
        // same entry.
        app.servers = {server};
        app.calls.clear();
        section.askDeletion(QStringLiteral("text"), 5);
        EXPECT_EQ(section.question().value("text").toString(),
                  QStringLiteral("Le salon et tous ses messages seront supprimés. Cette action est définitive."));
        c.meanwhile();
        section.answer(true);
        EXPECT_TRUE(app.calls.isEmpty()) << c.what;
    }

    // A refusal shows the server's message; the card stays.
    app.servers = {server};
    // Set after the cases above, where no request was expected to leave.
    app.failWith = QStringLiteral("Salon introuvable.");
    QSignalSpy notices(&section, &ServerScreenModel::notice);
    section.askDeletion(QStringLiteral("text"), 5);
    section.answer(true);
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices[0][0].toString(), QStringLiteral("Salon introuvable."));
    EXPECT_FALSE(section.busy());
}

namespace {

// The colours the editor's field rows show, in their order.
QStringList fieldValues(ServerChannelThemeSettingsModel& block)
{
    qv::ThemeFieldRowsModel* rows = block.fieldRows();
    QStringList values;
    // The role is looked up by name because its number belongs to the model.
    for (int row = 0; row < rows->rowCount(); ++row)
        values << rows->data(rows->index(row), rows->role("fieldValue")).toString();
    return values;
}

} // namespace

TEST(ServerChannelTheme, EditsSavesAndRestoresTheChannelColours)
{
    FakeWorkspace app;
    const Json plain = j(R"({"id": 1})");
    app.servers = {plain};
    ServerChannelThemeSettingsModel block(app.access());
    block.setServer(plain);
    EXPECT_FALSE(block.custom());

    block.edit();
    // The default colours, shown in upper case although they are saved in lower case.
    EXPECT_EQ(fieldValues(block), (QStringList{"#11141C", "#1B202C", "#F4F6FB", "#9099AA", "#AAB7FF"}));
    // A text as dark as the background cannot be applied; cancelling sends nothing.
    block.setField(QStringLiteral("text"), QStringLiteral("#11141C"));
    EXPECT_FALSE(block.editorError().isEmpty());
    // Applying with an error present must not send anything. The editor is then cancelled, and the
    // count below covers both steps.
    block.apply();
    block.cancel();
    EXPECT_TRUE(app.themes.empty());

    // Colours typed in upper case are saved in lower case, then the refresh runs and the block shows the
    // restore button at once.
    block.edit();
    block.setField(QStringLiteral("accent"), QStringLiteral("#FF9AD5"));
    block.apply();
    ASSERT_EQ(app.themes.size(), 1u);
    EXPECT_EQ(app.themes[0]["version"], 1);
    EXPECT_EQ(app.themes[0]["colors"]["accent"], "#ff9ad5");
    // The background was not edited but is part of the theme: all the colours are sent, not only
    // those that changed.
    EXPECT_EQ(app.themes[0]["colors"]["background"], "#11141c");
    EXPECT_EQ(app.calls, (QStringList{"theme 1", "refresh"}));
    // The fake's entry never receives the theme, so the flag can only come from the save that
    // succeeded.
    EXPECT_TRUE(block.custom());

    block.restoreDefaults();
    ASSERT_EQ(app.themes.size(), 2u);
    // Restoring is sent as null and not as a theme holding the default colours, so the server has
    // no theme again.
    EXPECT_TRUE(app.themes[1].is_null());
    EXPECT_FALSE(block.custom());

    // A theme of another version counts as none; a refusal keeps the flag as it was.
    block.setServer(j(R"({"id": 1, "channel_theme": {"version": 2, "colors": {}}})"));
    app.failWith = QStringLiteral("Refusé.");
    QSignalSpy notices(&block, &ServerScreenModel::notice);
    // Refused while the flag is already off: the failure must not turn it on.
    block.restoreDefaults();
    EXPECT_FALSE(block.custom());
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices[0][0].toString(), QStringLiteral("Refusé."));
    EXPECT_FALSE(block.busy());
}

// The editor's fields follow the colours row by row: a keystroke reports that field's changed roles and nothing
// else (the view keeps the field typed in), and the editor opened again sets back what was typed and not applied.
TEST(ServerChannelTheme, AKeystrokeChangesItsFieldRowOnly)
{
    FakeWorkspace app;
    app.servers = {j(R"({"id": 1})")};
    ServerChannelThemeSettingsModel block(app.access());
    block.setServer(app.servers[0]);
    block.edit();
    qv::ThemeFieldRowsModel* rows = block.fieldRows();
    // Checks every signal of the model against its rows and aborts the test on the first
    // contradiction, so the counts below rest on a model that is consistent.
    QAbstractItemModelTester tester(rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(rows->rowCount(), 5);
    EXPECT_EQ(rows->keyAt(2), "text");
    const int value = rows->role("fieldValue");
    const int valid = rows->role("fieldValid");
    using Told = std::vector<std::pair<int, QList<int>>>;
    QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);
    // Turns the recorded signals into pairs of row and changed roles, then empties the recorder so
    // that each keystroke is judged alone.
    const auto told = [&changed] {
        Told all;
        for (const QList<QVariant>& signal : changed) {
            QList<int> roles = signal.at(2).value<QList<int>>();
            // A signal may list its roles in any order. After sorting, the expected lists below
            // hold as long as the number of the value role is lower than that of the validity
            // role.
            std::sort(roles.begin(), roles.end());
            all.emplace_back(signal.at(0).value<QModelIndex>().row(), roles);
        }
        changed.clear();
        return all;
    };
    // These four must stay silent to the end. Any of them would make the view build its fields
    // again and take the cursor out of the one being typed in.
    QSignalSpy reset(rows, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(rows, &QAbstractItemModel::rowsMoved);

    // Deleting down to "#" makes the text colour invalid, so two roles change. "#1" is still
    // invalid and changes only the value. The same text again, or an unknown key, reports nothing.
    // In the accent field five digits are invalid and the sixth makes it valid, so both roles
    // change twice.
    const struct
    {
        const char* key;
        const char* text;
        Told told;
    } keystrokes[] = {
        {"text", "#", {{2, {value, valid}}}},
        {"text", "#1", {{2, {value}}}},
        {"text", "#1", {}},
        {"accent", "#FF9AD", {{4, {value, valid}}}},
        {"accent", "#FF9AD5", {{4, {value, valid}}}},
        {"nothing", "#FFFFFF", {}},
    };
    for (const auto& keystroke : keystrokes) {
        SCOPED_TRACE(std::string(keystroke.key) + " " + keystroke.text);
        block.setField(QString::fromLatin1(keystroke.key), QString::fromLatin1(keystroke.text));
        EXPECT_EQ(told(), keystroke.told);
    }
    // The invalid "#1" is shown as typed; the field does not correct it.
    EXPECT_EQ(fieldValues(block), (QStringList{"#11141C", "#1B202C", "#1", "#9099AA", "#FF9AD5"}));

    // Cancelled, then opened again: the server's colours come back in the same rows.
    block.cancel();
    // Cancelling only closes the editor. The rows keep the typed texts until it is opened again.
    EXPECT_EQ(told(), Told{});
    block.edit();
    // The text field was invalid, so its value and its validity both come back. The accent was a
    // valid colour, so only its value changes.
    EXPECT_EQ(told(), (Told{{2, {value, valid}}, {4, {value}}}));
    EXPECT_EQ(fieldValues(block), (QStringList{"#11141C", "#1B202C", "#F4F6FB", "#9099AA", "#AAB7FF"}));
    EXPECT_EQ(reset.size() + inserted.size() + removed.size() + moved.size(), 0);
}

namespace {

// Writes a chip as its label with a plus if granted and a minus if not, for example "Voir+".
QStringList chipTexts(const QVariantList& chips)
{
    QStringList list;
    for (const QVariant& chip : chips)
        list << chip.toMap().value("label").toString() + (chip.toMap().value("granted").toBool() ? "+" : "-");
    return list;
}

} // namespace

TEST(ServerRolePreview, OpensFromTheWorkspaceAndShowsOnlyTheAnswerToItsQuestion)
{
    FakeWorkspace app;
    app.servers = {j(R"({"id": 1, "role": "owner"})")};
    app.rolesReply = j(R"({"roles": [{"id": 4, "name": "Modération", "can_edit": true}, {"id": 1, "name": "@everyone", "is_default": true}]})");
    ServerRoleWorkspaceModel workspace(app.access(), 1);
    QCoro::waitFor(workspace.load());
    // Zero stands for no existing role, as when a new one is being written.
    workspace.choose(0);
    std::unique_ptr<ServerRolePreviewModel> preview;
    // Takes the place of the view, which would open the dialog. The roles are those the workspace
    // has loaded, so the preview does not ask for them again.
    workspace.openPreview = [&](qint64 role, qint64 member, std::function<bool()> stillValid) {
        preview = std::make_unique<ServerRolePreviewModel>(app.access(), 1, workspace.loadedRoles(), role, member, stillValid);
    };

    // The capability off: a notice, no request.
    app.rolePreview = false;
    QSignalSpy notices(&workspace, &ServerRoleWorkspaceModel::notice);
    workspace.previewRole();
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices[0][0].toString(), QStringLiteral("L’aperçu des permissions n’est pas encore disponible sur ce serveur."));
    // The hook was not called, so no model was built and no request could leave.
    EXPECT_FALSE(preview);

    // No role selected: an ordinary member, whose answer may leave out the role's id.
    app.rolePreview = true;
    // The reply is irregular: a role without an id, a category without channels, a voice channel
    // without a category, and a channel with neither a name nor permissions.
    app.previewReply = [](qint64) {
        return j(R"({"preview": {"server": {"id": 1}, "role": {}, "notice": "Simulation",
            "base_permissions": {"can_invite": true, "can_fly": false},
            "categories": [{"id": 3, "name": "Jeux"}, {"id": 9, "name": "Vide"}],
            "channels": [{"name": "forum", "type": "text", "channel_type": "forum", "category_id": 3,
                          "permissions": {"can_view": true, "can_send": true}},
                         {"name": "vocal", "type": "voice", "permissions": {"can_view": true, "can_connect": true}},
                         {"type": "text", "category_id": 3}]}})");
    };
    EXPECT_EQ(workspace.previewLabel(), QStringLiteral("Voir comme un membre ordinaire"));
    workspace.previewRole();
    ASSERT_TRUE(preview);
    // Role 0 is the ordinary member, asked for on behalf of the signed-in member 7.
    EXPECT_EQ(app.calls.back(), QStringLiteral("preview 1 0 as 7"));
    EXPECT_EQ(preview->state(), QStringLiteral("loaded"));
    EXPECT_EQ(preview->notice(), QStringLiteral("Simulation"));
    // A permission without a known label is shown under its own key instead of being hidden.
    EXPECT_EQ(chipTexts(preview->basePermissions()), (QStringList{"Créer des invitations+", "can_fly-"}));
    const QVariantList categories = preview->categories();
    // Channels without a category come first, under a heading of their own. The category "Vide"
    // has no channel and is left out.
    ASSERT_EQ(categories.size(), 2);
    EXPECT_EQ(categories[0].toMap().value("name").toString(), QStringLiteral("Sans catégorie"));
    const QVariantList loose = categories[0].toMap().value("channels").toList();
    // The chips depend on the kind of channel. Rights that the answer does not mention are shown
    // as refused.
    EXPECT_EQ(chipTexts(loose[0].toMap().value("chips").toList()), (QStringList{"Voir+", "Rejoindre+", "Parler-", "Partager-"}));
    const QVariantList games = categories[1].toMap().value("channels").toList();
    ASSERT_EQ(games.size(), 2);
    // A forum has a chip for starting a subject, which an ordinary text channel does not have.
    EXPECT_EQ(chipTexts(games[0].toMap().value("chips").toList()), (QStringList{"Voir+", "Écrire+", "Créer un sujet-"}));
    EXPECT_EQ(games[1].toMap().value("name").toString(), QStringLiteral("Salon"));
    EXPECT_EQ(chipTexts(games[1].toMap().value("chips").toList()), (QStringList{"Voir-", "Écrire-"}));

    // An answer about another server, or another role, is refused even when complete.
    app.previewReply = [](qint64) { return j(R"({"preview": {"server": {"id": 2}, "role": {"id": 4}, "channels": []}})"); };
    // The role in this answer is right and the server is wrong; the next answer is the other way
    // round.
    preview->chooseRole(4);
    EXPECT_EQ(preview->state(), QStringLiteral("failed"));
    EXPECT_EQ(preview->errorText(), QStringLiteral("L’aperçu reçu ne correspond pas au rôle choisi."));
    app.previewReply = [](qint64) { return j(R"({"preview": {"server": {"id": 1}, "role": {"id": 5}}})"); };
    // Asks again for role 4, which is still the one chosen after the failure.
    preview->retry();
    EXPECT_EQ(preview->errorText(), QStringLiteral("L’aperçu reçu ne correspond pas au rôle choisi."));

    // Switching roles while an answer is on its way: only the last choice's answer shows.
    app.previewReply = [](qint64 role) {
        return j(role == 4 ? R"({"preview": {"server": {"id": 1}, "role": {"id": 4}, "channels": []}})"
                           : R"({"preview": {"server": {"id": 1}, "role": {"id": 0}, "notice": "ancien"}})");
    };
    // The hook runs while role 0 is pending. Role 4 is asked and answered first, then the answer
    // about role 0 arrives, which is the order that could put the wrong role on screen.
    app.previewMeanwhile = [&preview] { preview->chooseRole(4); };
    preview->chooseRole(0);
    EXPECT_EQ(preview->roleId(), 4);
    EXPECT_EQ(preview->state(), QStringLiteral("loaded"));
    EXPECT_TRUE(preview->noChannel());
    // The late answer has a notice and the right one has none, so an empty text shows that nothing
    // of the late answer was used.
    EXPECT_EQ(preview->notice(), QString());

    // Another member signs in: the session sentence, the selector off, nothing more is asked.
    const int asked = int(app.calls.size());
    // The member id is changed before the signal, because sessionChanged() has to find someone
    // else signed in.
    app.memberId = 8;
    preview->sessionChanged();
    EXPECT_EQ(preview->state(), QStringLiteral("session"));
    EXPECT_FALSE(preview->selectorEnabled());
    preview->chooseRole(0);
    // A choice made after the session changed must not send a request in the name of the new
    // member.
    EXPECT_EQ(int(app.calls.size()), asked);
}

TEST(ServerRoleWorkspace, DraggingARoleSendsTheMovableOrderOrNothing)
{
    // a, b, d may be changed by the member; c is above the member's rank.
    const std::vector<Json> movable = {j(R"({"id": 1, "can_edit": true})"), j(R"({"id": 2, "can_edit": true})"),
                                       j(R"({"id": 3, "can_edit": false})"), j(R"({"id": 4, "can_edit": true})")};
    struct Case
    {
        int from;
        int to;
        const char* ids;  // "" when nothing is sent
        bool refused;
    };
    // A drop position is a gap counted with the dragged row still in place. Moving row 0 to gap 2
    // becomes index 1 once the row is out, so 1, 2, 3, 4 gives 2, 1, 3, 4. Moving row 1 to gap 4
    // would push the protected role 3 up by one, which is refused.
    const Case cases[] = {
        {0, 2, "2,1,3,4", false},  // down by one: the drop position counts the dragged row
        {1, 0, "2,1,3,4", false},  // up by one
        {0, 0, "", false},         // its own place
        {0, 1, "", false},         // just below itself is its own place too
        {0, 9, "", false},         // out of range
        {-1, 0, "", false},
        {1, 4, "", true},          // across the protected role
        {2, 0, "", true},          // the protected role itself
        {3, 2, "", true},          // onto the protected role's place
    };
    for (const Case& c : cases) {
        const ServerRoleMove move = serverRoleMove(movable, c.from, c.to);
        QStringList ids;
        // An absent list is read as empty here, so both a refusal and a move to the same place
        // give "". The refusal text tells them apart.
        for (qint64 id : move.ids.value_or(QList<qint64>()))
            ids << QString::number(id);
        EXPECT_EQ(ids.join(u','), QString::fromLatin1(c.ids)) << c.from << "→" << c.to;
        EXPECT_EQ(!move.refusal.isEmpty(), c.refused) << c.from << "→" << c.to;
    }
}

TEST(ServerRoleWorkspace, TheMembersTabListsWhoHoldsTheRoleAndOpensTheirRoles)
{
    FakeWorkspace app;
    app.servers = {j(R"({"id": 1, "role": "owner"})")};
    app.rolesReply = j(R"({"roles": [{"id": 4, "name": "Modération", "can_edit": true}, {"id": 1, "name": "@everyone", "is_default": true}]})");
    // The role is held as the string "4" and still has to match the role 4.
    app.members = {j(R"({"id": 3, "username": "Léa", "role_ids": ["4"], "can_assign_roles": true})"),
                   j(R"({"id": 5, "username": "noah", "role_ids": [], "can_assign_roles": false})")};
    ServerRoleWorkspaceModel workspace(app.access(), 1);
    QCoro::waitFor(workspace.load());
    // The rows are read anew at each call; a plus marks the members who hold the open role.
    const auto rows = [&workspace] {
        QStringList list;
        for (const QVariant& row : workspace.memberRows())
            list << row.toMap().value("username").toString() + (row.toMap().value("holds").toBool() ? "+" : "-");
        return list;
    };
    EXPECT_EQ(rows(), (QStringList{"Léa+", "noah-"}));
    // Upper and lower case are the same for the search, accented letters included.
    workspace.setMemberQuery(QStringLiteral("LÉ"));
    EXPECT_EQ(rows(), QStringList{"Léa+"});

    // Only a member whose roles the signed-in member may change opens; the workspace loads again after.
    QSignalSpy dialogs(&workspace, &ServerRoleWorkspaceModel::dialogRequested);
    workspace.assign(1);
    workspace.assign(0);
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs[0][0].toString(), QStringLiteral("_ServerMemberRolesDialog"));
    EXPECT_EQ(dialogs[0][1].toMap().value("member").toMap().value("id").toInt(), 3);
    // What the roles dialog would have changed on the server. The workspace sees it only when it
    // is told that the controller changed.
    app.members[0]["role_ids"] = Json::array();
    workspace.controllerChanged();
    EXPECT_EQ(rows(), QStringList{"Léa-"});

    // A new role or the default role has no list.
    workspace.choose(0);
    // A role that was not saved has no id to give to anyone, so the tab explains this in place of
    // the list.
    EXPECT_EQ(workspace.membersNote(), QStringLiteral("Enregistrez ce rôle avant de l’attribuer."));
    EXPECT_TRUE(workspace.memberRows().isEmpty());
    workspace.choose(1);
    EXPECT_EQ(workspace.membersNote(), QStringLiteral("Tous les membres possèdent automatiquement ce rôle."));
}

// A server without a name and the role editor's cards follow the interface language; the sensitive card keeps
// its warning in every language.
TEST(ServerRoleWorkspace, NamesAndCardsFollowTheInterfaceLanguage)
{
    QTemporaryDir folder;
    qv::FakeClock clock;
    AppLanguage language{[&folder]() -> QCoro::Task<QString> { co_return folder.path(); }, clock};
    AppLanguage::setQmlInstance(&language);
    // Declared after the language object and so run before it is destroyed. Without it, later
    // tests would reach a destroyed object through the global instance.
    const auto restore = qScopeGuard([] { AppLanguage::setQmlInstance(nullptr); });
    FakeWorkspace app;
    app.servers = {j(R"({"id": 4, "role": "owner"})")};
    // Built once, before the language changes, so the cards have to be translated when they are
    // read and not when the model is made.
    ServerRoleWorkspaceModel roles(app.access(), 4);
    struct Case
    {
        const char* code;
        const char* server;
        const char* alerted;
    };
    // German uses the same word as English for a server, so only its card title shows that the
    // language really changed.
    const Case cases[] = {
        {"en", "Server", "Sensitive permissions"},
        {"de", "Server", "Sensible Berechtigungen"},
        {"fr", "Serveur", "Permissions sensibles"},
    };
    for (const Case& c : cases) {
        awaitTask(language.setLanguage(QString::fromLatin1(c.code)));
        EXPECT_EQ(serverNameOf(j(R"({"id": 4})")), QString::fromUtf8(c.server)) << c.code;
        QStringList alerted;
        for (const QVariant& card : roles.permissionCards())
            if (card.toMap().value("alert").toBool())
                alerted << card.toMap().value("title").toString();
        // Exactly one card may carry the warning. It is found by its flag and not by its title,
        // which changes with the language.
        EXPECT_EQ(alerted, QStringList{QString::fromUtf8(c.alerted)}) << c.code;
    }
}
