/*
 * Checks how server replies become workspace data: capability flags, servers with their channels,
 * permissions, member roles and content audiences. Capabilities decide first whether the server
 * list is read at all; once it is, a malformed server or channel refuses the whole reply with an
 * error. Roles and audiences are lenient instead, dropping bad entries or falling back to
 * defaults. Rows and written JSON are compared in full, so order and key names are part of what is
 * fixed here.
 */
#include "models/content_audience.h"
#include "models/model_errors.h"
#include "models/server_member_roles.h"
#include "models/server_workspace.h"
#include "json_literal.h"

#include <gtest/gtest.h>

using qv::Json;

namespace {

// A null servers argument leaves the key out altogether, which is a different case from an empty
// list: with workspaces on, the first is an error and the second is valid.
Json reply(const char* capabilities, const char* servers)
{
    Json r = Json::object();
    r["capabilities"] = j(capabilities);
    if (servers)
        r["servers"] = j(servers);
    return r;
}

// An empty result means the reply was accepted; only QvFormatError is turned into text.
QString workspaceError(const Json& r)
{
    try {
        QvServerWorkspace::fromRooms(r);
    } catch (const QvFormatError& e) {
        return e.message();
    }
    return QString();
}

// Everything is switched on, but the moderation schema is 2, which the reader does not take, so
// moderation alone stays off. The workspace schema is written 1.0 to show that a whole number in
// floating form is accepted here.
const char* on = R"({"server_workspaces": true, "schema_version": 1.0, "content_audiences": true,
    "server_channel_themes": true, "server_management": true, "management_schema_version": 1,
    "server_profiles": true, "server_moderation": true, "server_moderation_schema_version": 2})";
} // namespace

TEST(ServerWorkspace, CapabilityFlags)
{
    // Schema 2 disables workspaces despite the true flag. The list holds a server with id 0, which
    // would be an error if it were read, so the absence of a throw shows it is skipped. Content
    // audiences do not depend on that schema.
    const auto off = QvServerWorkspace::fromRooms(reply(R"({"server_workspaces": true, "schema_version": 2,
        "content_audiences": true})", "[{\"id\": 0}]"));
    EXPECT_FALSE(off.enabled());
    EXPECT_TRUE(off.contentAudiences());
    EXPECT_TRUE(off.servers().empty());
    // The text "true" does not count as a flag.
    EXPECT_FALSE(QvServerWorkspace::fromRooms(reply(R"({"server_workspaces": "true", "schema_version": 1})", nullptr)).enabled());
    EXPECT_FALSE(QvServerWorkspace::fromRooms(reply("[]", nullptr)).contentAudiences());

    const auto w = QvServerWorkspace::fromRooms(reply(on, "[]"));
    EXPECT_TRUE(w.enabled() && w.channelThemes() && w.management() && w.profiles());
    EXPECT_FALSE(w.moderation());
    EXPECT_TRUE(w.servers().empty());
    EXPECT_EQ(workspaceError(reply(on, nullptr)), "Missing server workspace list");
}

TEST(ServerWorkspace, ServersAndChannels)
{
    // Server id 7 is given as text and kept so. The three channels name their server as 0, not at
    // all, and as "7"; each ends up with the server's own id. Unknown fields such as extra pass
    // through.
    const auto w = QvServerWorkspace::fromRooms(reply(on, R"([{"id": "7", "name": "S", "extra": 1,
        "channel_theme": {"version": 1, "colors": {"background": "#000000", "surface": "#111111",
                          "text": "#FFFFFF", "muted": "#aaaaaa", "accent": "#8888ff"}},
        "text_channels": [{"id": 1, "server_id": 0}, {"id": 2}, {"id": 3, "server_id": "7"}],
        "voice_channels": []}])"));
    ASSERT_EQ(w.servers().size(), 1u);
    const Json& s = w.servers()[0];
    EXPECT_EQ(s["extra"], 1);
    EXPECT_EQ(s["channel_theme"]["colors"]["text"], "#ffffff");
    for (const auto& c : s["text_channels"])
        EXPECT_EQ(c["server_id"], "7");

    // With channel themes off, the first server's theme is not validated, although its empty
    // colours would not pass, and the second has none. Both get an explicit null, so readers can
    // index the key without testing for it.
    const auto noThemes = QvServerWorkspace::fromRooms(reply(
        R"({"server_workspaces": true, "schema_version": 1, "server_channel_themes": false})",
        R"([{"id": 1, "channel_theme": {"version": 1, "colors": {}}, "text_channels": [], "voice_channels": []},
            {"id": 2, "text_channels": [], "voice_channels": []}])"));
    for (const auto& server : noThemes.servers()) {
        EXPECT_TRUE(server.contains("channel_theme"));
        EXPECT_TRUE(server["channel_theme"].is_null());
    }

    // Each list breaks one rule and is sent with workspaces enabled, since it would otherwise be
    // ignored. In the last one a channel names server 2 inside server 1, which is refused rather
    // than overwritten.
    struct Case { const char* servers; const char* error; };
    const Case cases[] = {
        {R"([{"id": 0, "text_channels": [], "voice_channels": []}])", "Invalid server workspace"},
        {R"([5])", "Invalid server workspace"},
        {R"([{"id": 1, "voice_channels": []}])", "Missing server channels"},
        {R"([{"id": 1, "text_channels": [], "voice_channels": {}}])", "Missing server channels"},
        {R"([{"id": 1, "text_channels": [{"id": 0}], "voice_channels": []}])", "Invalid server channel"},
        {R"([{"id": 1, "text_channels": [{"id": 4, "server_id": 2}], "voice_channels": []}])",
         "Channel belongs to another server"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(workspaceError(reply(on, c.servers)), c.error) << c.servers;
}

TEST(ServerWorkspace, Permission)
{
    // The number 1 grants a permission but the text "yes" does not. An absent name, a permissions
    // value that is not an object, and a server without permissions all mean no.
    const Json server = j(R"({"permissions": {"can_invite": 1, "can_manage_roles": "yes"}})");
    EXPECT_TRUE(qvServerPermission(server, "can_invite"));
    EXPECT_FALSE(qvServerPermission(server, "can_manage_roles"));
    EXPECT_FALSE(qvServerPermission(server, "can_manage_server"));
    EXPECT_FALSE(qvServerPermission(j(R"({"permissions": [1]})"), "can_invite"));
    EXPECT_FALSE(qvServerPermission(Json::object(), "can_invite"));
}

TEST(MemberRoles, VisibleRoles)
{
    // Position sorts from high to low and equal positions by the lower id, giving 9, 2, 3. Id 0, a
    // text id and a bare string are dropped.
    const auto roles = visibleServerRoles(j(R"({"server_roles": [
        {"id": 3, "name": "B", "position": 5, "color": "#ABCDEF"},
        {"id": 2, "position": 5, "color": "abcdef"},
        {"id": 9, "name": "Top", "position": 8, "color": "#abc"},
        {"id": 0, "name": "Zero"}, {"id": "x", "name": "Text"}, "junk"]})"));
    ASSERT_EQ(roles.size(), 3u);
    // The short form #abc is replaced by the default colour, as is the colour without a # on the
    // next role.
    EXPECT_EQ(roles[0].dump(), R"({"id":9,"name":"Top","position":8,"color":"#8e94ba"})");
    EXPECT_EQ(roles[1].dump(), R"({"id":2,"name":"Rôle","position":5,"color":"#8e94ba"})");
    // A valid colour keeps its capitals, unlike the theme documents.
    EXPECT_EQ(roles[2]["color"], "#ABCDEF");
    EXPECT_TRUE(visibleServerRoles(j(R"({"server_roles": {}})")).empty());
}

TEST(MemberRoles, GroupedRows)
{
    // Role 4 appears under two names, Mods and Moderators, yet makes one group, because members
    // are grouped by role id.
    const std::vector<Json> members{
        j(R"({"username": "zoe"})"),
        j(R"({"username": "Bob", "server_roles": [{"id": 4, "name": "Mods", "position": 2}]})"),
        j(R"({"server_roles": [{"id": 7, "name": "Admins", "position": 9}]})"),
        j(R"({"username": "adam"})"),
        j(R"({"username": "al", "server_roles": [{"id": 4, "name": "Moderators", "position": 2}]})"),
    };
    std::vector<QString> got;
    // Headings and members share one flat list, and the _role_heading key tells them apart. The
    // member without a username shows up as an empty string.
    for (const auto& row : groupedServerMemberRows(members))
        got.push_back(row.contains("_role_heading")
                          ? QString("# %1 %2").arg(qv::toQString(row["role_name"])).arg(row["count"].get<int>())
                          : qv::toQString(row.value("username", Json(""))));
    // Groups run by position, 9 before 2, with members without a role last. Names sort without
    // regard to case: al precedes Bob, which a plain character comparison would reverse.
    const std::vector<QString> expected{"# Admins 1", "", "# Moderators 2", "al", "Bob",
                                        "# Membres sans rôle 2", "adam", "zoe"};
    EXPECT_EQ(got, expected);
}

TEST(ContentAudience, ReadAndWrite)
{
    // Null, an empty object and an unknown visibility all fall back to friends with no servers.
    for (const Json& m : {Json(), Json::object(), j(R"({"visibility": "everyone"})")}) {
        const auto a = QvContentAudience::fromJson(m);
        EXPECT_EQ(a.visibility, "friends");
        EXPECT_TRUE(a.serverIds.empty());
    }
    // 0 and -2 are not positive and "x" is no number, while "3" and 3.0 add no second 3, so 3 and
    // 7 remain in order of arrival.
    const auto a = QvContentAudience::fromJson(j(R"({"visibility": "servers",
        "audience_server_ids": [3, "3", 7, 0, -2, "x", 3.0]})"));
    EXPECT_EQ(a.serverIds, (std::vector<qint64>{3, 7}));
    EXPECT_EQ(a.toJson().dump(), R"({"visibility":"servers","audience_server_ids":[3,7]})");
    // The ids are dropped when visibility does not use them, but the key is still written, as an
    // empty list.
    EXPECT_EQ((QvContentAudience{"friends", {3, 7}}).toJson().dump(), R"({"visibility":"friends","audience_server_ids":[]})");
    // The struct can be filled without fromJson, so duplicates and ids below 1 are filtered again
    // on writing.
    EXPECT_EQ((QvContentAudience{"servers", {3, 3, -1}}).toJson()["audience_server_ids"].dump(), "[3]");

    EXPECT_FALSE((QvContentAudience{"servers", {}}).isValid());
    EXPECT_TRUE((QvContentAudience{"friends", {}}).isValid());
    EXPECT_TRUE((QvContentAudience{"friends_and_servers", {1}}).isValid());
    EXPECT_FALSE((QvContentAudience{"public", {1}}).isValid());
    // Valid only when what toJson sends names a server: ids of 0 or below are not sent.
    EXPECT_FALSE((QvContentAudience{"servers", {0, -2}}).isValid());
    EXPECT_FALSE((QvContentAudience{"friends_and_servers", {0}}).isValid());
}
