// Rights on a server, end to end against the stand-in on loopback: five members of the workshop (its
// founder, an administrator, a moderator, a member holding a custom role and a plain member) each see in
// their own client exactly what the stand-in lets them do; a custom role grants its keys, the exceptions of
// a category and of a channel deny or allow as they say (a channel's replaces its category's), the hierarchy
// keeps a role manager below their own highest role, and the members dialog sees who is in a voice channel.
#include "servers_standin_fixture.h"
#include "services/api/qv_api_exception.h"
#include "ui/servers/members/server_members_dialog_model.h"
#include "ui/servers/server_role_workspace.h"
#include "ui/servers/server_workspace_models.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using qv::Json;

namespace {

template<class Done>
bool rightsWaitFor(Done done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// One member of the workshop with their own session and client.
struct Member
{
    QString name;
    QTemporaryDir cookies;
    qint64 id = 0;
    qv::test::StandinControllerServices services;
    std::unique_ptr<AppController> controller;
};

// Whether the stand-in takes the action from this member (a refusal of any kind counts as no).
bool takes(AppController& member, const char* action, Json fields)
{
    try {
        awaitTask(member.server().transport().action(QString::fromLatin1(action), std::move(fields)));
        return true;
    } catch (const QvApiException&) {
        return false;
    }
}

Json workshopOf(const AppController& controller)
{
    for (const Json& entry : controller.servers())
        if (entry.value("name", "") == "Atelier Quorvane")
            return entry;
    return Json();
}

// A channel of the member's own list of the workshop, or null when it is not listed to them.
Json channelOf(const AppController& controller, const char* list, const char* name)
{
    for (const Json& channel : workshopOf(controller).value(list, Json::array()))
        if (channel.value("name", "") == name)
            return channel;
    return Json();
}

class ServerRightsAgainstStandin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(standin.start());
        auto& service = standin.server->service();
        const std::pair<const char*, const char*> extra[] = {{"carl", "admin"}, {"dana", "member"}, {"eve", "member"}};
        for (const auto& [name, function] : extra) {
            auto client = ServerClient::createWith(standin.base, members[name].cookies.path());
            members[name].id = awaitTask(client->session.registerAccount(QString::fromLatin1(name),
                                                                         QString::fromLatin1(name) + QStringLiteral("@test.example"),
                                                                         QStringLiteral("correct horse 9"), QString()))
                                   .id();
        }
        workshop = service.database().scalarInt(QStringLiteral("SELECT id FROM servers WHERE name = 'Atelier Quorvane'"));
        ASSERT_GT(workshop, 0);
        service.database().transaction([&] {
            for (const auto& [name, function] : extra)
                service.addServerMember(workshop, members[name].id, QString::fromLatin1(function));
        });
        members["lea"].id = standin.leaId;
        members["bob"].id = standin.bobId;
        for (const char* name : {"lea", "bob", "carl", "dana", "eve"}) {
            Member& member = members[name];
            const QString cookies = name == std::string("lea")   ? standin.leaCookies.path()
                                    : name == std::string("bob") ? standin.bobCookies.path()
                                                                 : member.cookies.path();
            member.controller = std::make_unique<AppController>(ServerClient::createWith(standin.base, cookies),
                                                                member.services.environment());
            awaitTask(member.controller->bootstrap());
            ASSERT_EQ(member.controller->phase(), AppPhase::signedIn) << name;
        }
        AppController& lea = *members["lea"].controller;
        // The founder makes "Animation", which manages channels and roles, and gives it to dana.
        ASSERT_TRUE(takes(lea, "create_server_role",
                          Json{{"server_id", workshop}, {"name", "Animation"}, {"color", "#33aa77"},
                               {"permissions", {{"can_manage_channels", true}, {"can_manage_roles", true}}}}));
        animation = roleId(lea, "Animation");
        ASSERT_GT(animation, 0);
        ASSERT_TRUE(takes(lea, "set_server_member_roles",
                          Json{{"server_id", workshop}, {"user_id", members["dana"].id}, {"role_ids", {animation}}}));
        refreshAll();
    }
    void refreshAll()
    {
        for (auto& [name, member] : members)
            awaitTask(member.controller->refreshAll());
    }
    qint64 roleId(AppController& as, const char* name)
    {
        const Json reply = awaitTask(as.server().transport().action(QStringLiteral("server_roles"), Json{{"server_id", workshop}}));
        for (const Json& role : reply.value("roles", Json::array()))
            if (role.value("name", "") == name)
                return role.value("id", qint64(0));
        return 0;
    }
    Json roleEntry(AppController& as, const char* name)
    {
        const Json reply = awaitTask(as.server().transport().action(QStringLiteral("server_roles"), Json{{"server_id", workshop}}));
        for (const Json& role : reply.value("roles", Json::array()))
            if (role.value("name", "") == name)
                return role;
        return Json();
    }
    qint64 idOf(const char* list, const char* name) { return channelOf(*members["lea"].controller, list, name).value("id", qint64(0)); }

    qv::test::ServersStandin standin;
    std::map<std::string, Member> members;
    qint64 workshop = 0;
    qint64 animation = 0;
};

// What each member's client offers (the options menu, the channel panel's creation menu and a channel's
// menu) is what the stand-in takes from them, and both are what their function and roles grant.
TEST_F(ServerRightsAgainstStandin, EachMembersClientOffersWhatTheStandinAllows)
{
    struct Case {
        const char* member;
        bool invite, manageChannels, manageRoles, manageServer;
    };
    const Case cases[] = {
        {"lea", true, true, true, true},      // founder
        {"carl", true, true, true, true},     // administrator
        {"bob", true, false, false, false},   // moderator
        {"dana", false, true, true, false},   // member holding "Animation"
        {"eve", false, false, false, false},  // plain member
    };
    const qint64 general = idOf("text_channels", "général");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        AppController& controller = *members[c.member].controller;
        awaitTask(controller.selectServer(workshop));
        const Json entry = workshopOf(controller);
        ASSERT_TRUE(entry.is_object());
        auto access = std::make_shared<ServerWorkspaceAccess>(ServerWorkspaceAccess::over(controller));
        ServerOptionsModel options(access);
        options.refresh();
        const QStringList offered = options.entryValues();
        WorkspaceServerPanelModel panel(access);
        panel.refresh();

        // The interface.
        EXPECT_EQ(offered.contains(QStringLiteral("invite")), c.invite) << offered.join(' ').toStdString();
        EXPECT_EQ(offered.contains(QStringLiteral("roles")), c.manageRoles) << offered.join(' ').toStdString();
        EXPECT_EQ(!panel.creationMenu().isEmpty(), c.manageChannels);
        EXPECT_EQ(!panel.channelMenu(general).isEmpty(), c.manageChannels);
        EXPECT_EQ(entry["permissions"].value("can_manage_server", false), c.manageServer);
        // The stand-in.
        EXPECT_EQ(takes(controller, "create_server_invite", Json{{"server_id", workshop}, {"max_uses", 0}, {"expires_hours", 0}}),
                  c.invite);
        EXPECT_EQ(takes(controller, "create_server_category", Json{{"server_id", workshop}, {"name", std::string("Coin ") + c.member}}),
                  c.manageChannels);
        EXPECT_EQ(takes(controller, "update_server_channel",
                        Json{{"server_id", workshop}, {"channel_type", "text"}, {"channel_id", general}, {"name", "général"}, {"icon", ""},
                             {"category_id", channelOf(controller, "text_channels", "général").value("category_id", 0)}}),
                  c.manageChannels);
        EXPECT_EQ(takes(controller, "server_channel_permissions",
                        Json{{"server_id", workshop}, {"channel_id", general}, {"type", "text"}}),
                  c.manageChannels);
        EXPECT_EQ(takes(controller, "update_server_role",
                        Json{{"server_id", workshop}, {"role_id", roleId(controller, "@everyone")}, {"name", "@everyone"},
                             {"color", "#8e94ba"}, {"permissions", roleEntry(controller, "@everyone")["permissions"]}}),
                  c.manageRoles);
        EXPECT_EQ(takes(controller, "update_server", Json{{"server_id", workshop}, {"name", "Atelier Quorvane"}}), c.manageServer);
    }
}

// The exceptions: the default role's denial of sending on the category is replaced by its allowance on
// "général" (so a plain member writes there and not in the category's other channels), "Animation"'s own
// denial on "général" stops its holder, and its denial of viewing hides "hors-sujet" from its holder only.
TEST_F(ServerRightsAgainstStandin, ExceptionsOfCategoriesAndChannelsApplyInOrder)
{
    AppController& lea = *members["lea"].controller;
    const qint64 everyone = roleId(lea, "@everyone");
    const Json general = channelOf(lea, "text_channels", "général");
    const qint64 category = general.value("category_id", qint64(0));
    ASSERT_GT(category, 0);
    const qint64 offTopic = idOf("text_channels", "hors-sujet");
    const qint64 forum = idOf("text_channels", "discussions");
    const auto set = [&](const char* action, Json scope, const char* type, qint64 target, Json permissions) {
        scope["server_id"] = workshop;
        scope["target_type"] = type;
        scope["target_id"] = target;
        scope["permissions"] = std::move(permissions);
        ASSERT_TRUE(takes(lea, action, std::move(scope))) << action;
    };
    set("set_server_category_permission", Json{{"category_id", category}}, "role", everyone, Json{{"can_send", false}});
    set("set_server_channel_permission", Json{{"channel_id", general["id"]}, {"type", "text"}}, "role", everyone,
        Json{{"can_send", true}});
    set("set_server_channel_permission", Json{{"channel_id", general["id"]}, {"type", "text"}}, "role", animation,
        Json{{"can_send", false}});
    set("set_server_channel_permission", Json{{"channel_id", offTopic}, {"type", "text"}}, "role", animation,
        Json{{"can_view", false}});
    refreshAll();

    struct Case {
        const char* member;
        bool sendsInGeneral, sendsInForum, seesOffTopic;
    };
    const Case cases[] = {
        {"lea", true, true, true},    // the founder is above every exception
        {"eve", true, false, true},   // the channel's allowance replaces the category's denial
        {"dana", false, false, false},
        {"bob", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        AppController& controller = *members[c.member].controller;
        const Json shownGeneral = channelOf(controller, "text_channels", "général");
        ASSERT_TRUE(shownGeneral.is_object());
        // What the client is told, then what the stand-in does.
        EXPECT_EQ(shownGeneral["permissions"].value("can_send", false), c.sendsInGeneral);
        EXPECT_EQ(channelOf(controller, "text_channels", "discussions")["permissions"].value("can_send", false), c.sendsInForum);
        EXPECT_EQ(channelOf(controller, "text_channels", "hors-sujet").is_object(), c.seesOffTopic);
        EXPECT_EQ(takes(controller, "send_message", Json{{"type", "public"}, {"room_id", general["id"]}, {"body", "Bonjour"}}),
                  c.sendsInGeneral);
        EXPECT_EQ(takes(controller, "send_message", Json{{"type", "public"}, {"room_id", forum}, {"body", "Bonjour"}}), c.sendsInForum);
        EXPECT_EQ(takes(controller, "messages", Json{{"type", "public"}, {"room_id", offTopic}}), c.seesOffTopic);
    }
}

// A role manager changes only the roles below their own highest one and grants nothing they lack; their role
// workspace shows the higher roles locked and the stand-in refuses them.
TEST_F(ServerRightsAgainstStandin, TheHierarchyKeepsARoleManagerBelowTheirOwnRole)
{
    AppController& dana = *members["dana"].controller;
    // Below "Animation": a new role is dana's to change.
    ASSERT_TRUE(takes(dana, "create_server_role",
                      Json{{"server_id", workshop}, {"name", "Invités"}, {"color", "#aa7733"},
                           {"permissions", {{"can_manage_channels", true}}}}));
    const qint64 guests = roleId(dana, "Invités");
    const qint64 moderation = roleId(dana, "Modération");
    ASSERT_GT(guests, 0);
    ASSERT_GT(moderation, 0);
    struct Case {
        const char* role;
        bool editable;
    };
    for (const Case& c : {Case{"Membre", false}, Case{"Modération", false}, Case{"Animation", false}, Case{"Invités", true},
                          Case{"@everyone", true}}) {
        SCOPED_TRACE(c.role);
        const Json role = roleEntry(dana, c.role);
        EXPECT_EQ(role.value("can_edit", !c.editable), c.editable);
        EXPECT_EQ(takes(dana, "update_server_role",
                        Json{{"server_id", workshop}, {"role_id", role["id"]}, {"name", role["name"]}, {"color", "#123456"},
                             {"permissions", role["permissions"]}}),
                  c.editable);
    }
    // Nothing dana lacks, even on a role of her own; no role moved above hers; no higher role given.
    EXPECT_FALSE(takes(dana, "update_server_role",
                       Json{{"server_id", workshop}, {"role_id", guests}, {"name", "Invités"}, {"color", "#123456"},
                            {"permissions", {{"can_manage_server", true}}}}));
    const Json order = Json::array({roleId(dana, "Membre"), guests, moderation, animation});
    EXPECT_FALSE(takes(dana, "reorder_server_roles", Json{{"server_id", workshop}, {"role_ids", order}}));
    const qint64 eve = members["eve"].id;
    EXPECT_TRUE(takes(dana, "set_server_member_roles", Json{{"server_id", workshop}, {"user_id", eve}, {"role_ids", {guests}}}));
    EXPECT_FALSE(takes(dana, "set_server_member_roles",
                       Json{{"server_id", workshop}, {"user_id", eve}, {"role_ids", {guests, moderation}}}));
    EXPECT_FALSE(takes(dana, "delete_server_role", Json{{"server_id", workshop}, {"role_id", roleId(dana, "@everyone")}}));

    // Her role workspace: the higher roles open read-only, hers below is editable.
    auto access = std::make_shared<ServerWorkspaceAccess>(ServerWorkspaceAccess::over(dana));
    ServerRoleWorkspaceModel workspace(access, workshop);
    ASSERT_TRUE(rightsWaitFor([&] { return workspace.state() == u"loaded"; }));
    for (const Case& c : {Case{"Modération", false}, Case{"Invités", true}}) {
        SCOPED_TRACE(c.role);
        qint64 id = 0;
        for (const QVariant& role : workspace.roles())
            if (role.toMap().value(QStringLiteral("name")).toString() == QString::fromUtf8(c.role))
                id = role.toMap().value(QStringLiteral("id")).toLongLong();
        ASSERT_GT(id, 0);
        workspace.choose(id);
        EXPECT_EQ(workspace.editable(), c.editable);
    }
}

// A member in one of the server's voice channels is reported in it, and the founder's members dialog then
// offers the voice moderation the stand-in carries out.
TEST_F(ServerRightsAgainstStandin, TheMembersDialogSeesWhoIsInAVoiceChannel)
{
    AppController& eve = *members["eve"].controller;
    const qint64 voice = idOf("voice_channels", "Salon vocal");
    ASSERT_GT(voice, 0);
    ASSERT_TRUE(takes(eve, "voice_join", Json{{"channel_id", voice}}));

    AppController& lea = *members["lea"].controller;
    auto access = std::make_shared<const ServerModerationAccess>(ServerModerationAccess::over(lea));
    ServerMembersDialogModel dialog(access, workshop);
    ASSERT_TRUE(rightsWaitFor([&] { return dialog.state() == u"loaded"; }));
    QStringList entries;
    for (const QVariant& entry : dialog.menuEntries(members["eve"].id))
        entries << entry.toMap().value(QStringLiteral("value")).toString();
    for (const char* value : {"voice_mute", "voice_deafen", "voice_disconnect"})
        EXPECT_TRUE(entries.contains(QString::fromLatin1(value))) << value << ": " << entries.join(' ').toStdString();
    EXPECT_TRUE(takes(lea, "set_server_voice_moderation",
                      Json{{"server_id", workshop}, {"channel_id", voice}, {"user_id", members["eve"].id}, {"server_muted", true}}));
}

} // namespace
