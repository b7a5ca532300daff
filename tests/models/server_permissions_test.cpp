#include "json_literal.h"
#include "models/qv_room.h"
#include "models/qv_user.h"
#include "models/server_permissions.h"
#include "models/server_workspace.h"

#include <gtest/gtest.h>

using qv::Json;
using namespace qv::servers;

namespace {

QStringList keysOf(const std::vector<std::pair<QString, bool>>& values)
{
    QStringList keys;
    for (const auto& [key, value] : values)
        keys.append(key);
    return keys;
}
} // namespace

TEST(ServerPermissionVocabulary, TablesHoldEveryKeyOnceInTheirOwnOrder)
{
    ASSERT_EQ(permissionKeys().size(), 21u);
    EXPECT_EQ(permissionLabels().front(), std::make_pair(QStringLiteral("can_view"), QStringLiteral("Voir les salons")));
    EXPECT_EQ(permissionLabels().back().first, QStringLiteral("can_view_audit_log"));
    EXPECT_EQ(permissionLabels()[5].first, QStringLiteral("can_invite"));
    // Short labels fall back to the label; the five groups hold every key once, in the editor's order.
    EXPECT_EQ(permissionShortLabel("can_view"), QStringLiteral("Voir les salons"));
    EXPECT_EQ(permissionShortLabel("can_manage_channels"), QStringLiteral("Gérer les salons"));
    EXPECT_EQ(permissionShortLabel("can_create_threads"), QStringLiteral("can_create_threads"));
    QStringList grouped;
    QStringList titles;
    for (const PermissionGroup& group : permissionGroups()) {
        titles.append(group.title);
        for (const auto& [key, hint] : group.hints) {
            EXPECT_FALSE(hint.isEmpty()) << key.toStdString();
            grouped.append(key);
        }
    }
    EXPECT_EQ(titles, (QStringList{"Accès et échanges", "Salons vocaux", "Permissions sensibles", "Modération vocale",
                                   "Sanctions, casiers et logs"}));
    EXPECT_EQ(grouped.size(), 21);
    EXPECT_EQ(grouped.mid(6, 3), (QStringList{"can_manage_events", "can_manage_messages", "can_mention_everyone"}));
    EXPECT_EQ(permissionGroups()[0].hints[2].second, QStringLiteral("Créer et révoquer des invitations vers ce serveur."));
    EXPECT_EQ(moderationPermissionKeys().size(), 8);
    EXPECT_EQ(serverWidePermissionKeys().size(), 10);
}

TEST(ServerPermissionVocabulary, OverridableKeysFollowTheModerationCapability)
{
    EXPECT_EQ(overridablePermissionKeys(false),
              (QStringList{"can_view", "can_send", "can_connect", "can_speak", "can_share_screen",
                           "can_mention_everyone", "can_manage_messages", "can_manage_channels"}));
    EXPECT_EQ(overridablePermissionKeys(true).size(), 11);
    EXPECT_EQ(overridablePermissionKeys(true).last(), QStringLiteral("can_disconnect_members"));
    EXPECT_FALSE(serverPermissionAvailable("can_ban_members", false));
    EXPECT_TRUE(serverPermissionAvailable("can_ban_members", true));
    EXPECT_TRUE(serverPermissionAvailable("can_manage_roles", false));
}

TEST(ServerPermissionVocabulary, GrantReaderAcceptsOnlyTheTrueForms)
{
    struct Case { const char* value; bool granted; };
    const Case cases[] = {{"true", true}, {"1", true}, {"\"1\"", true}, {"\"true\"", true},
                          {"\"yes\"", false}, {"2", false}, {"false", false}, {"0", false},
                          {"\"TRUE\"", false}, {"null", false}, {"[]", false}};
    for (const Case& c : cases) {
        Json server = Json::object();
        server["permissions"] = Json{{"can_invite", j(c.value)}};
        EXPECT_EQ(qvServerPermission(server, "can_invite"), c.granted) << c.value;
    }
    EXPECT_FALSE(qvServerPermission(j(R"({"permissions": [true]})"), "can_invite"));
    EXPECT_FALSE(qvServerPermission(j(R"({"can_invite": true})"), "can_invite"));
}

TEST(ServerPermissionVocabulary, ChannelManagement)
{
    struct Case { const char* channel; bool manageable; };
    const Case channels[] = {
        {R"({"can_manage": false, "permissions": {"can_manage_channels": true}})", false},
        {R"({"can_manage": "1"})", true},
        {R"({"can_manage": null, "permissions": {"can_manage_channels": true}})", false},
        {R"({"permissions": {"can_manage_channels": 1}})", true},
        {R"({"permissions": "can_manage_channels"})", false},
        {R"({})", false},
    };
    for (const Case& c : channels)
        EXPECT_EQ(canManageServerChannel(j(c.channel)), c.manageable) << c.channel;

    const Case servers[] = {
        {R"({"id": 1})", false},
        {R"({"text_channels": "x", "voice_channels": [1, "a", null]})", false},
        {R"({"text_channels": [{"can_manage": false}], "voice_channels": [7, {"can_manage": true}]})", true},
    };
    for (const Case& c : servers)
        EXPECT_EQ(hasManageableServerChannel(j(c.channel)), c.manageable) << c.channel;
}

TEST(ServerPermissionVocabulary, RoomManagementRules)
{
    const QvUser member = QvUser::fromJson(j(R"({"id": 7, "username": "alice", "role": "user"})"));
    const QvUser admin = QvUser::fromJson(j(R"({"id": 8, "username": "root", "role": "admin"})"));
    struct Case { const char* room; const char* type; const QvUser* user; bool manageable; };
    const Case cases[] = {
        {R"({"id": 1, "is_group": true, "created_by": 7})", "private", &member, true},
        {R"({"id": 1, "is_group": false, "created_by": 7, "can_manage": true})", "private", &member, false},
        {R"({"id": 1, "is_group": true, "created_by": 7, "server_id": 3})", "private", &member, false},
        {R"({"id": 1, "server_id": 4, "can_manage": false})", "public", &admin, false},
        {R"({"id": 1, "server_id": 4, "can_manage": true})", "public", &member, true},
        {R"({"id": 1, "is_default": true, "can_manage": true})", "public", &member, false},
        {R"({"id": 1, "is_default": true})", "public", &admin, true},
        {R"({"id": 1, "created_by": 7})", "public", &member, true},
        // Server id 0 is present: the creator test does not apply.
        {R"({"id": 1, "created_by": 7, "server_id": 0})", "public", &member, false},
        {R"({"id": 1, "server_id": 0})", "public", &admin, true},
        {R"({"id": 1, "created_by": 7})", "public", nullptr, false},
    };
    for (const Case& c : cases) {
        const QvRoom room = QvRoom::fromJson(j(c.room), QString::fromLatin1(c.type));
        EXPECT_EQ(canManageRoom(&room, c.user), c.manageable) << c.room;
    }
    EXPECT_FALSE(canManageRoom(nullptr, &admin));
}

TEST(ServerPermissionVocabulary, RoleValuesPreviewGateAndOverrides)
{
    const Json role = j(R"({"permissions": {"can_view": false, "can_ban_members": true}, "can_view": true, "can_send": "1"})");
    EXPECT_FALSE(rolePermissionValue(&role, "can_view"));
    EXPECT_TRUE(rolePermissionValue(&role, "can_send"));
    EXPECT_FALSE(rolePermissionValue(nullptr, "can_send"));
    EXPECT_EQ(rolePermissionValues(&role, false).size(), 13u);
    EXPECT_FALSE(keysOf(rolePermissionValues(&role, false)).contains("can_ban_members"));
    EXPECT_EQ(rolePermissionValues(&role, true).size(), 21u);

    EXPECT_TRUE(canPreviewRoles(j(R"({"role": "owner", "permissions": {}})")));
    EXPECT_TRUE(canPreviewRoles(j(R"({"is_owner": 1})")));
    EXPECT_FALSE(canPreviewRoles(j(R"({"permissions": {"can_manage_server": true}})")));
    EXPECT_TRUE(canPreviewRoles(j(R"({"permissions": {"can_manage_server": true, "can_manage_roles": "true"}})")));

    const Json overrides = j(R"([
        {"target_type": "role", "target_id": "4", "permissions": {"can_send": false, "can_view": true}},
        {"target_type": "member", "target_id": 4, "permissions": {"can_speak": true}},
        {"target_type": "role", "target_id": 4, "permissions": "none"},
        {"target_type": "role", "target_id": 4, "permissions": {"can_send": true, "can_view": null, "other": true}},
        {"target_type": "role", "permissions": {"can_connect": true}}])");
    const auto forRole = overridePermissionsFor(overrides, "role", 4);
    ASSERT_EQ(forRole.size(), 2u);
    EXPECT_EQ(forRole[0], std::make_pair(QStringLiteral("can_view"), true));
    EXPECT_EQ(forRole[1], std::make_pair(QStringLiteral("can_send"), true));
    EXPECT_EQ(overridePermissionsFor(overrides, "role", 0).size(), 1u);

    const Json server = j(R"({"permissions": {"can_ban_members": true}})");
    EXPECT_FALSE(moderationPermissionGranted(server, false));
    EXPECT_TRUE(moderationPermissionGranted(server, true));
}
