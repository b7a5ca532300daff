// The selected server's panel and the sidebar cards drawn offscreen: dragging rows with the mouse sends the orders and moves the
// move rules allow, through the panel's model.
#include "core/fake_clock.h"
#include "l10n/app_language.h"
#include "support/await_task.h"
#include "support/drawn_item.h"
#include "support/scene_changes.h"
#include "support/server_workspace_stub.h"
#include "support/temp_app_folder.h"
#include "services/api/qv_api_exception.h"
#include "ui/foundation/qv_navigator.h"
#include "ui/servers/members/server_infractions_dialog_model.h"
#include "ui/servers/members/server_member_roles_dialog_model.h"
#include "ui/servers/server_channel_dialogs.h"
#include "ui/servers/server_channel_settings.h"
#include "ui/servers/server_role_workspace.h"
#include "ui/servers/server_screens.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using qv::Json;

namespace {

class ServerPanelQml : public ::testing::Test
{
public:
    qv::test::TempAppFolder folder;
    qv::FakeClock clock;
    AppLanguage language{[this]() -> QCoro::Task<QString> { co_return folder.path(); }, clock};
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> view;
    QObject session;
    std::vector<Json> servers{Json::parse(R"({"id": 4, "name": "Atelier", "permissions": {"can_manage_channels": true},
        "categories": [{"id": 1, "name": "Accueil"}, {"id": 2, "name": "Jeux"}],
        "text_channels": [{"id": 5, "name": "général", "category_id": 1}, {"id": 7, "name": "annonces", "category_id": 1},
                          {"id": 9, "name": "hors-sujet", "category_id": 2}],
        "voice_channels": []})")};
    QStringList sent;

    // The fixture's servers with the first selected, every capability off.
    std::shared_ptr<ServerWorkspaceAccess> workspace()
    {
        return qv::test::stubServerWorkspace(&session, [this] { return servers; }, 4);
    }

    void SetUp() override
    {
        AppLanguage::setQmlInstance(&language);
        auto access = workspace();
        access->reorderServerChannels = [this](qint64 server, QList<qint64> ids, QString type) -> QCoro::Task<void> {
            QStringList order;
            for (qint64 id : ids)
                order << QString::number(id);
            sent << QStringLiteral("reorder %1 %2 %3").arg(server).arg(type, order.join(u','));
            co_return;
        };
        access->selectRoom = [this](QvRoom room) -> QCoro::Task<void> {
            sent << QStringLiteral("open %1").arg(room.id());
            co_return;
        };
        access->updateServerChannel = [this](ServerChannelRequest request) -> QCoro::Task<void> {
            sent << QStringLiteral("move %1 into %2").arg(request.channelId).arg(request.categoryId.value_or(0));
            co_return;
        };
        ServerScreens::instance().configure(access);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.resize(340, 760);
    }
    // Draws one of the server views ("WorkspaceServerPanel", "ServerSidebarPanel"), or a view written out with its
    // properties.
    void show(const QByteArray& type)
    {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Quorvane.Servers\n" + (type.contains('{') ? type : type + " {}"),
                          QUrl(QStringLiteral("qrc:/servers-test/View.qml")));
        ASSERT_TRUE(component.isReady()) << qPrintable(component.errorString());
        view.reset(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_TRUE(view);
        view->setSize({340, 760});
        view->setParentItem(window.contentItem());
        window.show();
        settle();
    }
    void TearDown() override { view.reset(); }
    QObject* showNarrow();
    int countVisible(const QString& name, QQuickItem* from = nullptr) const
    {
        from = from ? from : window.contentItem();
        int count = from->objectName() == name && from->isVisible() ? 1 : 0;
        for (QQuickItem* child : from->childItems())
            count += countVisible(name, child);
        return count;
    }
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    QQuickItem* find(const QString& name, QQuickItem* from = nullptr) const
    {
        from = from ? from : window.contentItem();
        if (from->objectName() == name && from->isVisible())
            return from;
        for (QQuickItem* child : from->childItems())
            if (QQuickItem* found = find(name, child))
                return found;
        return nullptr;
    }
    // The text a server menu's entry shows ("<none>" when the entry is not shown).
    QString menuLabel(const QString& name) const
    {
        QQuickItem* entry = find(name);
        if (!entry)
            return QStringLiteral("<none>");
        for (QQuickItem* child : entry->childItems())
            if (child->inherits("QQuickText"))
                return child->property("text").toString();
        return QStringLiteral("<no text>");
    }
    // Where the member sees the item: a list changed a moment ago places its rows only in the next frame.
    QPoint centreOf(QQuickItem* item)
    {
        EXPECT_TRUE(qv::test::drawPendingLayout(window));
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    // Presses on one row, moves in small steps and lets go over another.
    void drag(const QString& from, const QString& to)
    {
        QQuickItem* source = find(from);
        QQuickItem* target = find(to);
        ASSERT_TRUE(source && target) << qPrintable(from) << " " << qPrintable(to);
        const QPoint start = centreOf(source);
        const QPoint end = centreOf(target);
        QTest::mousePress(&window, Qt::LeftButton, {}, start);
        for (int step = 1; step <= 12; ++step) {
            QTest::mouseMove(&window, start + (end - start) * step / 12);
            settle();
        }
        QTest::mouseRelease(&window, Qt::LeftButton, {}, end);
        settle();
    }
};

} // namespace

TEST_F(ServerPanelQml, DraggingRowsSendsTheServersRequests)
{
    show("WorkspaceServerPanel");
    drag(QStringLiteral("reorder-text-7"), QStringLiteral("reorder-text-5"));
    drag(QStringLiteral("reorder-text-9"), QStringLiteral("workspace-category-1"));
    drag(QStringLiteral("reorder-category-2"), QStringLiteral("reorder-category-1"));
    EXPECT_EQ(sent, (QStringList{"reorder 4 text 7,5,9", "move 9 into 1", "reorder 4 category 2,1"}));
    // Nothing moved on screen: the rows stay as the server has them until its list comes back.
    EXPECT_TRUE(find(QStringLiteral("workspace-text-channel-9")));
    // A tap on a channel's tile opens it; the drag handlers take nothing from it.
    sent.clear();
    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(find(QStringLiteral("workspace-text-channel-7"))));
    settle();
    EXPECT_EQ(sent, QStringList{"open 7"});

    // Without the right to manage channels, nothing drags.
    sent.clear();
    servers[0]["permissions"]["can_manage_channels"] = false;
    ServerScreens::instance().refresh();
    settle();
    drag(QStringLiteral("reorder-text-7"), QStringLiteral("reorder-text-5"));
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(ServerPanelQml, ASidebarCardsRowsDragWithinTheirServer)
{
    servers.push_back(Json::parse(R"({"id": 6, "name": "Club", "categories": [{"id": 3, "name": "Lecture"}],
        "text_channels": [{"id": 11, "name": "livres", "category_id": 3}, {"id": 12, "name": "films", "category_id": 3}],
        "voice_channels": []})"));
    ServerScreens::instance().refresh();
    show("ServerSidebarPanel");
    // A card's category header shows the category's name as written.
    QQuickItem* header = find(QStringLiteral("server-card-category-3"));
    ASSERT_TRUE(header);
    QStringList headerTexts;
    for (QQuickItem* child : header->childItems())
        if (child->inherits("QQuickText"))
            headerTexts << child->property("text").toString();
    EXPECT_EQ(headerTexts, QStringList{QStringLiteral("Lecture")});
    drag(QStringLiteral("reorder-text-7"), QStringLiteral("reorder-text-5"));
    drag(QStringLiteral("reorder-text-9"), QStringLiteral("server-card-category-1"));
    drag(QStringLiteral("reorder-category-2"), QStringLiteral("reorder-category-1"));
    // Another server's rows accept nothing from this card; in a server without the right nothing drags.
    drag(QStringLiteral("reorder-text-5"), QStringLiteral("reorder-text-11"));
    drag(QStringLiteral("reorder-text-12"), QStringLiteral("reorder-text-11"));
    EXPECT_EQ(sent, (QStringList{"reorder 4 text 7,5,9", "move 9 into 1", "reorder 4 category 2,1"}));
    // A tap on a channel's tile still opens it.
    sent.clear();
    QQuickItem* tile = find(QStringLiteral("server-card-text-11"));
    ASSERT_TRUE(tile);
    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(tile));
    settle();
    EXPECT_EQ(sent, QStringList{"open 11"});
}

// The texts the server screens' models write follow the interface language: a drawn sidebar card changes
// at once with the language (its count fills a placeholder), and the dialogs' models and the permission
// vocabulary answer in it.
TEST_F(ServerPanelQml, TheServerScreensTextsFollowTheInterfaceLanguage)
{
    servers[0]["member_count"] = 3;
    ServerScreens::instance().refresh();
    show("ServerSidebarPanel");
    const auto drawn = [this] {
        QQuickItem* members = find(QStringLiteral("server-card-members-4"));
        return members ? members->property("text").toString() : QString();
    };
    EXPECT_EQ(drawn(), QStringLiteral("3 membre(s)"));
    struct Case
    {
        const char* code;
        const char* members;
        const char* channelTitle;
        const char* firstKind;
        const char* deleteText;
        const char* rolesTitle;
        const char* kick;
        const char* permissionGroup;
        const char* permission;
    };
    const Case cases[] = {
        {"en", "3 member(s)", "Create a text channel", "Text · conversation",
         "The channel and all its messages will be deleted. This cannot be undone.", "Roles of zoé",
         "Removal from the server", "Access and conversations", "View channels"},
        {"de", "3 Mitglied(er)", "Textkanal erstellen", "Text · Unterhaltung",
         "Der Kanal und alle seine Nachrichten werden gelöscht. Das kann nicht rückgängig gemacht werden.",
         "Rollen von zoé", "Ausschluss aus dem Server", "Zugang und Austausch", "Kanäle ansehen"},
    };
    for (const Case& c : cases) {
        awaitTask(language.setLanguage(QString::fromLatin1(c.code)));
        settle();
        EXPECT_EQ(drawn(), QString::fromUtf8(c.members)) << c.code;
        ServerChannelDialogModel channel(workspace(), 4, QStringLiteral("text"), Json());
        EXPECT_EQ(channel.title(), QString::fromUtf8(c.channelTitle)) << c.code;
        EXPECT_EQ(channel.kinds().value(0).toMap().value(QStringLiteral("label")).toString(), QString::fromUtf8(c.firstKind))
            << c.code;
        EXPECT_EQ(channel.deleteQuestion(), QString::fromUtf8(c.deleteText)) << c.code;
        ServerMemberRolesDialogModel roles(nullptr, 4, Json{{"username", "zoé"}}, {});
        EXPECT_EQ(roles.title(), QString::fromUtf8(c.rolesTitle)) << c.code;
        EXPECT_EQ(ServerInfractionsDialogModel::kindLabel(Json("kick")), QString::fromUtf8(c.kick)) << c.code;
        // The permission vocabulary the role editor shows: a group's title and a permission's label.
        ServerRoleWorkspaceModel roleWorkspace(workspace(), 4);
        const QVariantMap access = roleWorkspace.permissionCards().value(0).toMap();
        EXPECT_EQ(access.value(QStringLiteral("title")).toString(), QString::fromUtf8(c.permissionGroup)) << c.code;
        EXPECT_EQ(access.value(QStringLiteral("rows")).toList().value(0).toMap().value(QStringLiteral("label")).toString(),
                  QString::fromUtf8(c.permission))
            << c.code;
    }
    awaitTask(language.setLanguage(QStringLiteral("fr")));
    settle();
    EXPECT_EQ(drawn(), QStringLiteral("3 membre(s)"));
}

// The narrow window: the navigation shows in a drawer, a popup drawn over the window's content, while the
// server dialogs and notices are drawn in the content. A notice or dialog the drawer's navigation asks for
// closes the drawer, so that it is seen undimmed and its dialogs take the pointer.
TEST_F(ServerPanelQml, TheOptionsEntriesDrawTheirIcons)
{
    servers[0]["role"] = "member";
    servers[0]["permissions"] = Json::parse(R"({"can_invite": true, "can_manage_roles": true})");
    ServerScreens::instance().refresh();
    show("WorkspaceServerPanel");
    ServerScreens::instance().options()->toggle();
    settle();
    // The entries' icons get their size as the frame lays the list out.
    ASSERT_TRUE(qv::test::drawPendingLayout(window));
    const QStringList values = ServerScreens::instance().options()->entryValues();
    ASSERT_EQ(values, (QStringList{"events", "invite", "members", "settings", "roles", "administration", "report", "leave"}));
    for (const QString& value : values) {
        QQuickItem* button = find(QStringLiteral("workspace-option-") + value);
        ASSERT_TRUE(button) << qPrintable(value);
        // The 16-pixel icon of the entry, an existing picture.
        bool drawn = false;
        const std::function<void(QQuickItem*)> look = [&](QQuickItem* item) {
            if (item->inherits("QQuickImage") && item->isVisible() && item->property("status").toInt() == 1
                && item->property("source").toUrl().toString().endsWith(u".svg") && item->width() == 16)
                drawn = true;
            for (QQuickItem* child : item->childItems())
                look(child);
        };
        look(button);
        EXPECT_TRUE(drawn) << qPrintable(value);
    }
    // The entries are keys that the view translates.
    awaitTask(language.setLanguage(QStringLiteral("de")));
    settle();
    EXPECT_EQ(find(QStringLiteral("workspace-option-members"))->property("text").toString(), QStringLiteral("Servermitglieder"));
    awaitTask(language.setLanguage(QStringLiteral("fr")));
    settle();
    EXPECT_EQ(find(QStringLiteral("workspace-option-members"))->property("text").toString(), QStringLiteral("Membres du serveur"));
}

// Buttons and marks of the server screens draw tinted pictures, never colour emoji nor text symbols: the channel
// colours' buttons, the drawer's close button (once a faint text cross), the sidebar's link button, the dialogs'
// picture, save, delete, retry and reset buttons, the 18+ switch and the slow mode's timer, the rail's create and
// join buttons, the categories' arrows and menus, the role preview's chips and channel marks, the members' menus,
// the locked roles and the invitation's stand-in for a missing icon. The dialogs get a small stand-in model with just what their screens read.
TEST_F(ServerPanelQml, ButtonsDrawTintedPicturesNotEmoji)
{
    const QByteArray identity = "ServerIdentityDialog { model: QtObject { property string name: \"A\"; "
        "property string description: \"\"; property string iconLabel: \"Icône\"; property string bannerLabel: "
        "\"Bannière\"; property bool saving: false; property bool canDelete: true; property bool deleteAsked: false; "
        "property url iconSource; property url bannerSource } }";
    const QByteArray create = "CreateServerDialog { model: QtObject { property string name: \"\"; "
        "property string description: \"\"; property string iconLabel: \"Icône\"; property string bannerLabel: "
        "\"Bannière\"; property bool creating: false; property bool showTemplates: false; property var templates: []; "
        "property var preview: ({ roles: \"\", categories: [] }); property string submitLabel: \"Créer\"; "
        "property real templateCardWidth: 120 } }";
    const QByteArray profile = "ServerProfileEditor { model: QtObject { property bool loaded: true; "
        "property bool loading: false; property bool editable: true; property bool busy: false; "
        "property bool current: true; property string errorText: \"\"; property string displayName: \"\"; "
        "property string bio: \"\"; property string serverName: \"A\"; property string accountLine: \"\"; "
        "property string globalUsername: \"\"; property bool hasServerAvatar: false; property bool canSave: false; "
        "property bool resetAsked: false; property color previewColor: \"grey\"; "
        "property string previewInitials: \"A\"; property url previewSource } }";
    const QByteArray channel = "ServerChannelDialog { model: QtObject { property bool showNsfw: true; "
        "property bool nsfw: false; property bool busy: false; property bool creating: true; "
        "property string channelType: \"text\"; property string name: \"\"; property string icon: \"\"; "
        "property var categories: []; property var kinds: []; property var members: []; "
        "property bool showKind: false; property bool showSlowmode: true; property bool isPrivate: false; "
        "property string title: \"Créer\"; property int categoryIndex: 0; property string slowmode: \"0\"; "
        "property string deleteQuestion: \"\" } }";
    QByteArray unloadedProfile = profile;
    unloadedProfile.replace("property bool loaded: true", "property bool loaded: false");
    const QByteArray preview = "ServerRolePreview { model: QtObject { property string state: \"loaded\"; "
        "property bool selectorEnabled: true; property var roleOptions: []; property var roleId: 0; "
        "property string errorText: \"\"; property string notice: \"\"; property bool noChannel: false; "
        "property var basePermissions: []; property var categories: [{ name: \"Accueil\", channels: [{ "
        "name: \"général\", voice: false, chips: [{ label: \"Voir\", granted: true }] }, { name: \"jeux\", "
        "voice: false, chips: [{ label: \"Voir\", granted: false }] }] }] } }";
    const QByteArray invitation = "ServerInvitationPreview { model: QtObject { property bool hasIcon: true; "
        "property url iconSource: \"qrc:/missing.png\"; property bool loaded: true; property bool loading: false; "
        "property string name: \"A\"; property string description: \"\"; property string errorText: \"\"; "
        "property string memberLine: \"\"; property string joinLabel: \"Rejoindre\"; property bool canJoin: false; "
        "property bool joining: false; property url bannerSource } }";
    const QByteArray membership = "ServerMembershipSettings { model: QtObject { property string state: \"loaded\"; "
        "property bool saving: false; property bool dirty: true; property string errorText: \"\"; "
        "property string failureText: \"\"; property var roleChoices: []; property var textChannelChoices: []; "
        "property var voiceChannelChoices: []; property var delayChoices: []; property var defaultRoleShown: 0; "
        "property var welcomeShown: 0; property var departureShown: 0; property var inactiveShown: 0; "
        "property var timeout: 0; property bool roleEditable: true; property bool delayEditable: true } }";
    const QByteArray members = "ServerMembersDialog { model: QtObject { property string state: \"loaded\"; "
        "property bool busy: false; property bool accountChanged: false; property string accountChangedText: \"\"; property var question: ({}); "
        "property ListModel rows: ListModel { Component.onCompleted: append({ kind: \"member\", title: \"lea\", "
        "subtitle: \"\", chips: [], trailing: \"menu\", memberId: 8, avatarName: \"lea\", avatarColor: \"#7c8cff\", "
        "avatarSource: \"\" }) }; "
        "function menuEntries(id) { return [] } } }";
    const struct { QByteArray view; const char* button; } cases[] = {
        {"ServerChannelThemeSettings", "edit-server-channel-theme"},
        {"ServerWorkspaceNavigation", "workspace-close"},
        {"ServerSidebarPanel", "sidebar-join-server"},
        {identity, "server-identity-icon"},
        {identity, "server-identity-banner"},
        {identity, "server-identity-delete"},
        {create, "create-server-icon"},
        {create, "create-server-banner"},
        {profile, "server-profile-photo"},
        {profile, "server-profile-reset"},
        {unloadedProfile, "server-profile-retry"},
        {channel, "channel-slowmode-label"},
        {"ServerWorkspaceNavigation", "workspace-rail-create"},
        {"ServerWorkspaceNavigation", "workspace-rail-join"},
        {"ServerSidebarPanel", "server-card-options-4"},
        {"ServerSidebarPanel", "server-card-fold-4"},
        {"WorkspaceServerPanel", "workspace-category-arrow-1"},
        {"WorkspaceServerPanel", "workspace-category-menu-1"},
        {"WorkspaceServerPanel", "workspace-add-channel"},
        {preview, "role-preview-base-toggle"},
        {preview, "role-preview-chip"},
        {preview, "role-preview-hash-icon"},
        {members, "member-menu-8"},
        {membership, "membership-save"},
        {channel, "channel-nsfw"},
        {invitation, "invite-preview-icon"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        show(c.view);
        view->setProperty("inDrawer", true);   // the navigation's close button shows in the drawer only
        settle();
        QQuickItem* button = find(QString::fromLatin1(c.button));
        ASSERT_TRUE(button);
        bool drawn = false;
        const std::function<void(QQuickItem*)> look = [&](QQuickItem* item) {
            if (item->inherits("QQuickImage") && item->isVisible() && item->property("status").toInt() == 1
                && item->property("source").toUrl().toString().endsWith(u".svg"))
                drawn = true;
            for (const char32_t codePoint : item->property("text").toString().toUcs4())
                EXPECT_LT(codePoint, 0x2000u) << qPrintable(item->objectName());
            for (QQuickItem* child : item->childItems())
                look(child);
        };
        look(button);
        EXPECT_TRUE(drawn);
        view.reset();
    }
}

// A voice channel's row among text channels: its mark and its title stand where the text rows' do.
TEST_F(ServerPanelQml, AVoiceRowLinesUpWithTheTextRows)
{
    servers[0]["voice_channels"] = Json::parse(R"([{"id": 21, "name": "Salon vocal", "category_id": 1}])");
    ServerScreens::instance().refresh();
    show("WorkspaceServerPanel");
    QQuickItem* text = find(QStringLiteral("workspace-text-channel-5"));
    QQuickItem* voice = find(QStringLiteral("voice-tile-21"));
    ASSERT_TRUE(text && voice);
    const auto sceneX = [](QQuickItem* item) { return item ? item->mapToScene(QPointF(0, 0)).x() : -1.0; };
    EXPECT_DOUBLE_EQ(sceneX(text), sceneX(voice));
    EXPECT_DOUBLE_EQ(sceneX(qv::test::drawnItem(text, QStringLiteral("room-name"))),
                     sceneX(qv::test::drawnItem(voice, QStringLiteral("voice-tile-title"))));
    QQuickItem* hash = qv::test::drawnItem(text, QStringLiteral("room-mark-hash"));
    QQuickItem* speaker = qv::test::drawnItem(voice, QStringLiteral("voice-tile-mark"));
    ASSERT_TRUE(hash && speaker);
    EXPECT_NEAR(hash->mapToScene(QPointF(hash->width() / 2, 0)).x(), speaker->mapToScene(QPointF(speaker->width() / 2, 0)).x(), 0.5);
    // The add button's words and plus are in the channel list's accent, and the button stays inside the panel
    // as narrow as the navigation gives it (268 pixels beside the server rail).
    QQuickItem* add = find(QStringLiteral("workspace-add-channel"));
    ASSERT_TRUE(add);
    EXPECT_EQ(add->property("foreground").value<QColor>(), view->property("channelAccent").value<QColor>());
    view->setWidth(268);
    window.grabWindow(); // lays the panel out again
    EXPECT_LE(add->mapToItem(view.get(), QPointF(add->width(), 0)).x(), 268 - 8);
    // Its words are whole, not cut with an ellipsis.
    const std::function<bool(QQuickItem*)> cut = [&](QQuickItem* item) {
        if (item->inherits("QQuickText") && item->property("truncated").toBool())
            return true;
        for (QQuickItem* child : item->childItems())
            if (cut(child))
                return true;
        return false;
    };
    EXPECT_FALSE(cut(add));
}

// A moderation question over its dialog takes the keyboard as it opens: Escape answers no, as "Annuler" does,
// and the dialog under it, given the keyboard back, is the one the next Escape closes.
TEST_F(ServerPanelQml, EscapeAnswersTheModerationQuestionFirstThenClosesItsDialog)
{
    show("ServerMembersDialog { model: QtObject { property string state: \"loaded\"; property bool busy: false; "
         "property bool accountChanged: false; property string accountChangedText: \"\"; property var question: ({}); "
         "property var answers: []; property ListModel rows: ListModel {} "
         "function answer(yes, values) { answers = answers.concat([yes]); question = ({}) } } }");
    QSignalSpy closes(view.get(), SIGNAL(dismissed()));
    QObject* model = view->property("model").value<QObject*>();
    ASSERT_TRUE(model);
    model->setProperty("question", QVariantMap{{"title", "Retirer noah ?"}, {"confirm", "Retirer"}});
    settle();
    QTest::keyClick(&window, Qt::Key_Escape);
    settle();
    EXPECT_EQ(model->property("answers").toList(), QVariantList{false});
    EXPECT_EQ(closes.count(), 0);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(closes.count(), 1);
}

// The category's menu button opens its menu and leaves the category as it was; a click on the header folds it.
TEST_F(ServerPanelQml, TheCategoryMenuButtonDoesNotFoldTheCategory)
{
    show("WorkspaceServerPanel");
    // The arrow before the name points down while the category is open, right once it is folded.
    const auto arrow = [this] {
        QQuickItem* image = find(QStringLiteral("workspace-category-arrow-1"));
        return image ? image->property("source").toUrl().fileName() : QStringLiteral("<none>");
    };
    QQuickItem* title = find(QStringLiteral("workspace-category-1"));
    QQuickItem* more = find(QStringLiteral("workspace-category-menu-1"));
    ASSERT_TRUE(title && more);
    ASSERT_EQ(arrow(), "chevron-down.svg");
    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(more));
    settle();
    EXPECT_TRUE(find(QStringLiteral("server-menu-permissions"))) << "the category menu is open";
    title = find(QStringLiteral("workspace-category-1"));
    ASSERT_TRUE(title);
    EXPECT_EQ(arrow(), "chevron-down.svg");
    // The name as written (it was upper-cased), and the button's menu edits with "Modifier".
    EXPECT_EQ(title->property("text").toString(), "Accueil");
    EXPECT_EQ(menuLabel(QStringLiteral("server-menu-edit")), QStringLiteral("Modifier"));
    // A click beside the menu only closes it; the next one folds the category.
    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(title));
    settle();
    EXPECT_FALSE(find(QStringLiteral("server-menu-permissions")));
    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(title));
    settle();
    // The rows are made again for the folded category.
    title = find(QStringLiteral("workspace-category-1"));
    ASSERT_TRUE(title);
    EXPECT_EQ(arrow(), "chevron-right.svg");

    // The menu at the pointer (a secondary click, a long press) renames; the button says what it does.
    QMetaObject::invokeMethod(view.get(), "openCategoryMenu", Q_ARG(QVariant, 1), Q_ARG(QVariant, 20), Q_ARG(QVariant, 100),
                              Q_ARG(QVariant, true));
    settle();
    EXPECT_EQ(menuLabel(QStringLiteral("server-menu-edit")), QStringLiteral("Renommer"));
    QQuickItem* area = find(QStringLiteral("workspace-category-menu-area-1"));
    ASSERT_TRUE(area);
    QStringList tips;
    for (QObject* child : area->children())
        if (child->property("text").isValid())
            tips << child->property("text").toString();
    EXPECT_EQ(tips, QStringList{QStringLiteral("Gérer la catégorie")});
}

// The channel section draws text on its accent (a room's unread counter) black or white by the accent's
// luminance, as the server's channel colours require, and not by the ambient theme's rule (which gave the
// midnight theme's dark text on a dark accent).
TEST_F(ServerPanelQml, TextOnTheChannelAccentFollowsTheAccentsLuminance)
{
    const struct {
        const char* accent;
        QColor onAccent;
    } cases[] = {{"#767676", QColor(Qt::black)}, {"#737373", QColor(Qt::white)}};  // luminance 0.181, 0.171
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accent);
        servers[0]["channel_theme"] = {{"version", 1},
                                       {"colors", {{"background", "#000000"}, {"surface", "#111111"}, {"text", "#ffffff"},
                                                   {"muted", "#aaaaaa"}, {"accent", c.accent}}}};
        servers[0]["text_channels"][0]["unread_count"] = 3;
        ServerScreens::instance().refresh();
        show("WorkspaceServerPanel");
        QQuickItem* counter = find(QStringLiteral("room-counter-text"));
        ASSERT_TRUE(counter);
        EXPECT_EQ(counter->property("color").value<QColor>(), c.onAccent);
        view.reset();
    }
}

// The narrow window holds the navigation twice, in its hidden pane and in the drawer: a dialog asked for
// while the drawer is open shows once, over one dim.
TEST_F(ServerPanelQml, TheNarrowWindowDrawsADialogOnce)
{
    QObject* drawer = showNarrow();
    ASSERT_TRUE(drawer);
    // Opened a second time, as the member does in going from one channel to another: the drawer's navigation
    // is then made inside the window, so that its dialogs would cover the window too.
    QMetaObject::invokeMethod(drawer, "open");
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawer->property("position").toReal() == 1.0; }));
    QMetaObject::invokeMethod(drawer, "close");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !drawer->property("visible").toBool(); }));
    QMetaObject::invokeMethod(drawer, "open");
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawer->property("position").toReal() == 1.0; }));
    emit ServerScreens::instance().dialogRequested(QStringLiteral("_ReportServerDialog"), {{QStringLiteral("serverId"), 4}});
    settle();
    EXPECT_EQ(countVisible(QStringLiteral("_ReportServerDialog")), 1);
    EXPECT_EQ(countVisible(QStringLiteral("server-dialog-scrim")), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !drawer->property("visible").toBool(); })) << "the drawer stays over the dialog";
    EXPECT_EQ(countVisible(QStringLiteral("_ReportServerDialog")), 1);
}

TEST_F(ServerPanelQml, ANoticeFromTheDrawerIsDrawnOverTheWindow)
{
    auto* drawer = showNarrow();
    ASSERT_TRUE(drawer);
    QMetaObject::invokeMethod(drawer, "open");
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawer->property("position").toReal() == 1.0; }));

    emit ServerScreens::instance().notice(QStringLiteral("Lien d’invitation copié."));
    QQuickItem* notice = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        notice = find(QStringLiteral("server-notice"));
        return notice && !drawer->property("visible").toBool();
    })) << "the drawer still covers the notice";
    const QRectF box = notice->mapRectToScene(QRectF(0, 0, notice->width(), notice->height()));
    ASSERT_TRUE(QRectF(0, 0, 700, 720).contains(box)) << box.x() << "," << box.y();
    // The box's left end, where the open drawer lay, shows the box's own colour, not the drawer nor its dim.
    const QColor expected = notice->property("color").value<QColor>();
    const QPoint inside = box.topLeft().toPoint() + QPoint(8, int(box.height() / 2));
    QImage shot;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        shot = window.grabWindow();
        return !shot.isNull() && shot.pixelColor(inside) == expected;
    })) << qPrintable(shot.isNull() ? QStringLiteral("no picture") : shot.pixelColor(inside).name()) << " instead of "
        << qPrintable(expected.name());
}

// The home window's narrow layout: the page's hidden pane and the drawer each hold a navigation. Returns the drawer.
QObject* ServerPanelQml::showNarrow()
{
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import QtQuick.Controls.Basic as C
import Quorvane.Servers
Rectangle {
    property alias drawer: drawer
    // The page is made inside the window, as the home window's pages are.
    property bool paneShown: false
    width: 700; height: 720
    color: "#204060"
    // The page's own pane keeps its navigation (hidden in the narrow window), as the home window does.
    Item {
        visible: false
        Loader {
            active: paneShown
            sourceComponent: ServerWorkspaceNavigation { inDrawer: true; onCloseRequested: drawer.close() }
        }
    }
    C.Drawer {
        id: drawer
        width: 334; height: 720
        Loader {
            anchors.fill: parent
            active: drawer.visible
            sourceComponent: ServerWorkspaceNavigation { inDrawer: true; onCloseRequested: drawer.close() }
        }
    }
})",
                      QUrl(QStringLiteral("qrc:/servers-test/Narrow.qml")));
    EXPECT_TRUE(component.isReady()) << qPrintable(component.errorString());
    view.reset(qobject_cast<QQuickItem*>(component.create()));
    if (!view)
        return nullptr;
    window.resize(700, 720);
    view->setParentItem(window.contentItem());
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    view->setProperty("paneShown", true);
    settle();
    return view->property("drawer").value<QObject*>();
}

// Joining by invitation, drawn: an unreadable input only shows its notice; a code opens the preview over the
// join dialog, whose main button joins, refreshes, selects the server and closes both; a refused invitation
// shows the server's reason, keeps the main button off, and "Plus tard" leaves the join dialog ready.
TEST_F(ServerPanelQml, TheJoinDialogPreviewsAndJoinsAnInvitation)
{
    auto access = workspace();
    access->signedInMemberId = [] { return qint64(7); };
    access->mediaSource = [](const QString&) { return QUrl(); };
    access->serverInvitePreview = [this](QString code, qint64 member, std::function<bool()>) -> QCoro::Task<Json> {
        sent << QStringLiteral("preview %1 as %2").arg(code).arg(member);
        if (code == u"perimee-123")
            throw QvApiException(QStringLiteral("Cette invitation a expiré."), 410);
        co_return Json{{"server_id", 9}, {"name", "Randos"}, {"member_count", "12"}, {"is_official", 1}};
    };
    access->joinServerInvite = [this](QString code, qint64, std::function<bool()>) -> QCoro::Task<void> {
        sent << QStringLiteral("join %1").arg(code);
        co_return;
    };
    access->refreshAll = [this]() -> QCoro::Task<void> {
        sent << QStringLiteral("refresh");
        co_return;
    };
    access->selectServer = [this](qint64 id) -> QCoro::Task<void> {
        sent << QStringLiteral("select %1").arg(id);
        co_return;
    };
    ServerScreens::instance().configure(access);
    show("ServerDialogHost");
    view->setSize({700, 760});
    ServerScreens& screens = ServerScreens::instance();
    const auto submit = [&](const QString& input) {
        QQuickItem* field = find(QStringLiteral("join-server-input"));
        ASSERT_TRUE(field);
        field->setProperty("text", input);
        QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(find(QStringLiteral("join-server-submit"))));
        settle();
    };

    screens.openJoinDialog();
    settle();
    ASSERT_TRUE(find(QStringLiteral("_JoinServerDialog")));
    submit(QStringLiteral("abcde"));
    ASSERT_TRUE(find(QStringLiteral("server-notice")));
    EXPECT_EQ(find(QStringLiteral("server-notice"))->childItems().value(0)->property("text").toString(),
              QStringLiteral("Ajoutez un lien Quorvane ou un code d’invitation valide."));
    EXPECT_EQ(screens.invitePreview(), nullptr);
    EXPECT_TRUE(sent.isEmpty());

    submit(QStringLiteral("quorvane://invite/randos-du-dimanche"));
    ASSERT_TRUE(find(QStringLiteral("_ServerInvitationPreview")));
    EXPECT_EQ(find(QStringLiteral("invite-preview-name"))->property("text").toString(), QStringLiteral("Randos"));
    EXPECT_EQ(find(QStringLiteral("invite-preview-members"))->property("text").toString(),
              QStringLiteral("12 membre(s) · Serveur officiel"));
    EXPECT_EQ(find(QStringLiteral("join-server-submit"))->property("text").toString(), QStringLiteral("Connexion…"));
    QQuickItem* joinButton = find(QStringLiteral("invite-preview-join"));
    EXPECT_EQ(joinButton->property("text").toString(), QStringLiteral("Rejoindre le serveur"));
    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(joinButton));
    settle();
    EXPECT_EQ(sent, (QStringList{"preview randos-du-dimanche as 7", "join randos-du-dimanche", "refresh", "select 9"}));
    EXPECT_EQ(screens.invitePreview(), nullptr);
    EXPECT_EQ(screens.joinDialog(), nullptr);
    EXPECT_FALSE(find(QStringLiteral("_JoinServerDialog")));

    sent.clear();
    screens.openJoinDialog();
    settle();
    submit(QStringLiteral("  perimee-123 "));
    ASSERT_TRUE(find(QStringLiteral("_ServerInvitationPreview")));
    EXPECT_EQ(find(QStringLiteral("invite-preview-error"))->property("text").toString(), QStringLiteral("Cette invitation a expiré."));
    EXPECT_FALSE(find(QStringLiteral("invite-preview-join"))->isEnabled());
    EXPECT_FALSE(find(QStringLiteral("invite-preview-loading")));
    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(find(QStringLiteral("invite-preview-later"))));
    settle();
    EXPECT_EQ(screens.invitePreview(), nullptr);
    ASSERT_TRUE(find(QStringLiteral("_JoinServerDialog")));
    EXPECT_EQ(find(QStringLiteral("join-server-submit"))->property("text").toString(), QStringLiteral("Rejoindre"));
    EXPECT_EQ(sent, QStringList{"preview perimee-123 as 7"});
    screens.closeJoinDialog();
}

// The server screens draw their dialogs beside the window's navigator: the tooltip of the rail button that
// opened one goes as it opens, as it does for the navigator's own dialogs (it stayed over the dialog).
TEST_F(ServerPanelQml, ARailButtonsTooltipGoesWhenItsDialogOpens)
{
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Quorvane.Foundation\nimport Quorvane.Servers\n"
                      "QvNavigator { width: 700; height: 760; initialPage: Component { ServerWorkspaceNavigation {} } }\n",
                      QUrl(QStringLiteral("qrc:/servers-test/Navigated.qml")));
    ASSERT_TRUE(component.isReady()) << qPrintable(component.errorString());
    view.reset(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_TRUE(view);
    auto* navigator = qobject_cast<QvNavigator*>(view.get());
    ASSERT_TRUE(navigator);
    window.resize(700, 760);
    view->setParentItem(window.contentItem());
    window.show();
    settle();
    ServerScreens& screens = ServerScreens::instance();
    struct Case {
        const char* button;
        const char* tip;
        const char* dialog;
    };
    const Case cases[] = {
        {"workspace-rail-join", "Rejoindre avec un lien", "_JoinServerDialog"},
        {"workspace-rail-create", "Créer un serveur", "_CreateServerDialog"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        QQuickItem* button = find(QString::fromLatin1(c.button));
        ASSERT_TRUE(button);
        // The tooltip as the hover shows it.
        navigator->showToolTip(button, QString::fromUtf8(c.tip));
        ASSERT_TRUE(navigator->toolTipVisible());
        QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(button));
        settle();
        EXPECT_TRUE(find(QString::fromLatin1(c.dialog)));
        EXPECT_FALSE(navigator->toolTipVisible());
        screens.closeJoinDialog();
        emit screens.dialogRequested(QString(), {});
        settle();
    }
}

// A server's (or a member's) picture is cut to its box's rounded corners, in the rail, the cards and the member
// lists alike (a rectangle's clip is square: the pictures showed square).
TEST_F(ServerPanelQml, AServerPictureIsCutToItsRoundedBox)
{
    QImage red(64, 64, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString file = folder.path() + QStringLiteral("/server.png");
    ASSERT_TRUE(red.save(file));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Quorvane.Servers\nServerImage { x: 20; y: 20; width: 44; height: 44; radius: 16 }\n",
                      QUrl(QStringLiteral("qrc:/servers-test/Picture.qml")));
    ASSERT_TRUE(component.isReady()) << qPrintable(component.errorString());
    view.reset(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_TRUE(view);
    window.setColor(Qt::white);
    view->setParentItem(window.contentItem());
    view->setProperty("source", QUrl::fromLocalFile(file));
    window.show();
    const auto isRed = [](QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; };
    QImage shot;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        shot = window.grabWindow();
        return isRed(shot.pixelColor(42, 42));
    }, 5000));
    EXPECT_TRUE(isRed(shot.pixelColor(42, 22))) << "the picture's top edge, between the corners";
    EXPECT_FALSE(isRed(shot.pixelColor(21, 21))) << qPrintable(shot.pixelColor(21, 21).name());
}

// The rounded picture rounds each corner by its own radius (a card's banner: the top only), paints its fill
// under the picture, and draws a placed picture (a panned crop) where it is put, still cut to the corners.
TEST_F(ServerPanelQml, ARoundedPictureCutsEachCornerAndDrawsAPlacedPicture)
{
    QImage red(64, 64, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString file = folder.path() + QStringLiteral("/picture.png");
    ASSERT_TRUE(red.save(file));
    struct Case
    {
        const char* properties;
        std::vector<QPoint> redAt;  // in the 60×60 item
        std::vector<QPoint> blueAt; // the fill, no picture
        std::vector<QPoint> whiteAt;
    };
    const Case cases[] = {
        {"topLeftRadius: 20; topRightRadius: 20; bottomLeftRadius: 0; bottomRightRadius: 0",
         {{30, 1}, {1, 58}, {58, 58}, {30, 30}}, {}, {{1, 1}, {58, 1}}},
        {"radius: 20; placement: Qt.rect(30, -10, 60, 80)", {{45, 30}, {58, 30}}, {{5, 30}, {28, 30}}, {{58, 1}, {58, 58}}},
        {"radius: 20; placement: Qt.rect(-30, -30, 120, 120)", {{30, 30}, {30, 1}}, {}, {{1, 1}, {58, 58}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.properties);
        QQmlComponent component(&engine);
        component.setData(QByteArray("import QtQuick\nimport Quorvane.Foundation\nItem { x: 20; y: 20; width: 60; height: 60\n"
                                     "  property url file: \"\"\n"
                                     "  Image { id: hidden; visible: false; source: parent.file }\n"
                                     "  QvRoundedPicture { anchors.fill: parent; fill: \"blue\"; ")
                              + c.properties
                              + "\n    source: hidden.status === Image.Ready ? hidden.source : \"\"; ready: source.toString() !== \"\"\n"
                                "    pictureWidth: hidden.implicitWidth; pictureHeight: hidden.implicitHeight } }\n",
                          QUrl(QStringLiteral("qrc:/servers-test/Rounded.qml")));
        ASSERT_TRUE(component.isReady()) << qPrintable(component.errorString());
        view.reset(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_TRUE(view);
        window.setColor(Qt::white);
        view->setParentItem(window.contentItem());
        view->setProperty("file", QUrl::fromLocalFile(file));
        window.show();
        const auto near = [](QColor c, QColor want) {
            return std::abs(c.red() - want.red()) < 40 && std::abs(c.green() - want.green()) < 40
                && std::abs(c.blue() - want.blue()) < 40;
        };
        const QPoint at(20, 20);
        QImage shot;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            shot = window.grabWindow();
            return near(shot.pixelColor(at + c.redAt.front()), Qt::red);
        }, 5000));
        for (const QPoint& p : c.redAt)
            EXPECT_TRUE(near(shot.pixelColor(at + p), Qt::red)) << p.x() << "," << p.y() << " " << qPrintable(shot.pixelColor(at + p).name());
        for (const QPoint& p : c.blueAt)
            EXPECT_TRUE(near(shot.pixelColor(at + p), Qt::blue)) << p.x() << "," << p.y() << " " << qPrintable(shot.pixelColor(at + p).name());
        for (const QPoint& p : c.whiteAt)
            EXPECT_TRUE(near(shot.pixelColor(at + p), Qt::white)) << p.x() << "," << p.y() << " " << qPrintable(shot.pixelColor(at + p).name());
        view.reset();
    }
}

// A sidebar card's tint (and its banner, drawn by the same shape) is rounded at the top like the card: the
// card's corner shows the panel behind it, the top edge between the corners and the square bottom the tint.
TEST_F(ServerPanelQml, ASidebarCardsTintIsRoundedAtTheTopOnly)
{
    show("ServerSidebarPanel");
    QQuickItem* banner = find(QStringLiteral("server-card-banner"));
    ASSERT_TRUE(banner);
    const auto scene = [&](qreal x, qreal y) { return banner->mapToScene(QPointF(x, y)).toPoint(); };
    QImage shot;
    const QPoint top = scene(banner->width() / 2, 1);
    const QPoint behind = scene(-4, 1); // the panel, left of the card
    ASSERT_TRUE(QTest::qWaitFor([&] {
        shot = window.grabWindow();
        return shot.pixelColor(top) != shot.pixelColor(behind);
    }, 5000));
    const QColor tint = shot.pixelColor(top);
    EXPECT_EQ(shot.pixelColor(scene(1, 1)), shot.pixelColor(behind)) << "the top-left corner is cut";
    EXPECT_EQ(shot.pixelColor(scene(banner->width() - 2, 1)), shot.pixelColor(behind)) << "the top-right corner is cut";
    EXPECT_EQ(shot.pixelColor(scene(1, banner->height() - 2)), tint) << "the bottom stays square";
    EXPECT_EQ(shot.pixelColor(scene(banner->width() - 2, banner->height() - 2)), tint);
}

// Unfolded in a short panel (a 1280 × 720 window's, less a server's description and banner), the options scroll
// inside their own list: the first channel stays in view under the hero.
TEST_F(ServerPanelQml, UnfoldedOptionsLeaveTheChannelsInView)
{
    servers[0]["role"] = "member";
    servers[0]["permissions"] = Json::parse(R"({"can_invite": true, "can_manage_roles": true, "can_manage_server": true})");
    ServerScreens::instance().refresh();
    window.resize(340, 560);
    show("WorkspaceServerPanel");
    view->setSize({340, 560});
    QQuickItem* toggle = find(QStringLiteral("workspace-server-options"));
    ASSERT_TRUE(toggle);
    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(toggle));
    settle();
    ASSERT_GE(ServerScreens::instance().options()->entryValues().size(), 8);
    // Where the unfolded options leave the channels shows once the frame has laid the panel out.
    ASSERT_TRUE(qv::test::drawPendingLayout(window));
    QQuickItem* channel = find(QStringLiteral("workspace-text-channel-5"));
    ASSERT_TRUE(channel);
    EXPECT_LE(channel->mapToScene(QPointF(0, channel->height())).y(), 560);
    // Every entry is still reachable: the last one by scrolling the list.
    EXPECT_TRUE(find(QStringLiteral("workspace-option-leave")));
}

// Typing a channel colour key by key: the field typed in stays (the same input, with the keyboard) and only its
// value follows; the swatch and the rule's error follow the colour.
TEST_F(ServerPanelQml, TypingAChannelColourKeepsItsField)
{
    show("ServerChannelThemeSettings { server: ({ id: 4 }) }");
    window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* model = qobject_cast<ServerChannelThemeSettingsModel*>(view->property("model").value<QObject*>());
    ASSERT_TRUE(model);
    QQuickItem* edit = find(QStringLiteral("edit-server-channel-theme"));
    ASSERT_TRUE(edit);
    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(edit));
    settle();
    const auto valueOf = [model](const QString& key) {
        qv::ThemeFieldRowsModel* rows = model->fieldRows();
        for (int row = 0; row < rows->rowCount(); ++row)
            if (rows->keyAt(row) == key)
                return rows->data(rows->index(row), rows->role("fieldValue")).toString().toStdString();
        return std::string();
    };
    // Types `text` over the whole input, one key at a time; "" once the input was made again or lost the keyboard.
    const auto typeOver = [this](const QString& name, const QString& text) {
        const QPointer<QQuickItem> input = find(name);
        if (!input)
            return "<no " + name.toStdString() + ">";
        input->forceActiveFocus();
        QMetaObject::invokeMethod(input, "selectAll");
        for (const QChar key : text) {
            QTest::keyClick(&window, key.toLatin1());
            settle();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (!input || find(name) != input.data() || !input->hasActiveFocus())
                return "<input made again at " + QString(key).toStdString() + ">";
        }
        return input->property("text").toString().toStdString();
    };

    EXPECT_EQ(typeOver(QStringLiteral("theme-color-text"), QStringLiteral("#12")), "#12");
    EXPECT_EQ(valueOf(QStringLiteral("text")), "#12");
    QQuickItem* error = find(QStringLiteral("theme-contrast-error"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->property("text").toString(), QStringLiteral("Utilisez une couleur au format #RRGGBB pour chaque champ."));
    EXPECT_FALSE(find(QStringLiteral("save-custom-theme"))->isEnabled());

    // A whole colour that passes the rules: the swatch shows it and the error goes.
    EXPECT_EQ(typeOver(QStringLiteral("theme-color-text"), QStringLiteral("#FFFFFF")), "#FFFFFF");
    EXPECT_EQ(valueOf(QStringLiteral("text")), "#FFFFFF");
    QQuickItem* swatch = find(QStringLiteral("theme-color-text-swatch"));
    ASSERT_TRUE(swatch);
    EXPECT_EQ(swatch->property("color").value<QColor>(), QColor(QStringLiteral("#FFFFFF")));
    EXPECT_FALSE(find(QStringLiteral("theme-contrast-error")));
    EXPECT_TRUE(find(QStringLiteral("save-custom-theme"))->isEnabled());
}
