// Server administration: each operation's request, and the whole server list read from `servers`.

#include "action_fixture.h"

#include "models/qv_room.h"

namespace qv::test {
namespace {

// Three entries that test the list reader: a full server, a bare string and a server without a
// name. The reader has to skip what is not an object but keep a row that merely lacks a field.
const char* const kServers = R"({"servers":[{"id":3,"name":"Atelier"},"junk",{"id":4}]})";
// What kServers must become: "junk" is gone, 3 still comes before 4, and the second row stays
// without a name instead of gaining a default one. Change the two constants together, since the
// cases that answer with kServers and return rows expect exactly this.
const char* const kServerRows = R"([{"id":3,"name":"Atelier"},{"id":4}])";

// Builds the table shared by the unbound and the bound run below. A case holds a label, the call,
// the request expected from it, the reply the fake server gives and the JSON the call must
// produce. The expected requests name no member, so they can serve both runs.
std::vector<ActionCase> serverCases()
{
    // The lambdas capture nothing and get the client as a parameter. This matters because they are
    // coroutines: a capture would live in the lambda object, not in the coroutine frame, and could
    // be gone when the coroutine resumes.
    return {
        {"createServer without media",
         [](Units& a) -> QCoro::Task<Json> {
             // Name and description lose their outer spaces, so "  Atelier " goes out as "Atelier"
             // and " Jeux " as "Jeux". The two absent media paths are sent as empty strings, not
             // as null and not left out.
             auto reply = co_await a.servers.createServer(QStringLiteral("  Atelier "), QStringLiteral(" Jeux "),
                                                  std::nullopt, std::nullopt, QStringLiteral("blank"));
             // rowsJson turns the typed list into JSON so that it can be compared with the
             // expected text. The local list is not used again, hence the move.
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"create_server","name":"Atelier","description":"Jeux","icon_path":"","banner_path":"","template_id":"blank"})",
         kServers, kServerRows},
        {"createServer with a blank name",
         [](Units& a) -> QCoro::Task<Json> {
             // Three spaces trim down to an empty name, and the request still goes out: the client
             // does not refuse a blank name itself. The null description becomes "", while media
             // paths that are given pass through as they are.
             auto reply = co_await a.servers.createServer(QStringLiteral("   "), QString(), QStringLiteral("uploads/i.png"),
                                                  QStringLiteral("uploads/b.png"), QStringLiteral("gaming"));
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"create_server","name":"","description":"","icon_path":"uploads/i.png","banner_path":"uploads/b.png","template_id":"gaming"})",
         kServers, kServerRows},
        {"updateServer",
         [](Units& a) -> QCoro::Task<Json> {
             // Updating follows the same rules as creating: the name is trimmed and an absent
             // banner is sent as "". A caller who passes nullopt therefore sends an empty path,
             // not a request that leaves the banner out.
             auto reply = co_await a.servers.updateServer(3, QStringLiteral("Atelier "), QStringLiteral("d"),
                                                  QStringLiteral("i.png"), std::nullopt);
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"update_server","server_id":3,"name":"Atelier","description":"d","icon_path":"i.png","banner_path":""})",
         kServers, kServerRows},
        {"deleteServer",
         [](Units& a) -> QCoro::Task<Json> {
             // The reply has no `servers` key at all. That must give an empty list, not an
             // exception.
             auto reply = co_await a.servers.deleteServer(3);
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"delete_server","server_id":3})", R"({"ok":true})", "[]"},
        {"leaveServer",
         [](Units& a) -> QCoro::Task<Json> {
             // Here `servers` exists but holds a string. A value of the wrong type is read like an
             // absent one, so the result is again an empty list.
             auto reply = co_await a.servers.leaveServer(3);
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"leave_server","server_id":3})", R"({"servers":"none"})", "[]"},
        {"createServerCategory",
         [](Units& a) -> QCoro::Task<Json> {
             // Category names are trimmed like server names: " Salons " is sent as "Salons".
             auto reply = co_await a.servers.createServerCategory(3, QStringLiteral(" Salons "));
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"create_server_category","server_id":3,"name":"Salons"})", kServers, kServerRows},
        {"updateServerCategory",
         [](Units& a) -> QCoro::Task<Json> {
             // The server comes first and the category second. The different values 3 and 9 would
             // reveal swapped arguments in the request.
             auto reply = co_await a.servers.updateServerCategory(3, 9, QStringLiteral("Vocal"));
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"update_server_category","server_id":3,"category_id":9,"name":"Vocal"})", kServers, kServerRows},
        {"deleteServerCategory",
         [](Units& a) -> QCoro::Task<Json> {
             // Even though a category id is given, the server id is sent as well, and the answer
             // is read as the server list, not as a list of categories.
             auto reply = co_await a.servers.deleteServerCategory(3, 9);
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"delete_server_category","server_id":3,"category_id":9})", kServers, kServerRows},
        {"createServerChannel text",
         [](Units& a) -> QCoro::Task<Json> {
             // The fullest text channel: no category becomes category_id 0, name and icon are
             // trimmed, and the members stay in the order 5, 6. The kind, the adult flag and the
             // 30 seconds of slow mode have their own keys because this is a text channel.
             auto reply = co_await a.servers.createServerChannel(3, QStringLiteral("text"), QStringLiteral(" général "),
                                                         std::nullopt, QStringLiteral(" hash "),
                                                         QStringLiteral("whitelist"), ids(5, 6),
                                                         QStringLiteral("forum"), true, 30);
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"create_server_channel","server_id":3,"channel_type":"text","name":"général","category_id":0,"icon":"hash","access_mode":"whitelist","member_ids":[5,6],"channel_kind":"forum","is_nsfw":true,"slowmode_seconds":30})",
         kServers, kServerRows},
        {"createServerChannel text without slow mode still sends is_nsfw",
         [](Units& a) -> QCoro::Task<Json> {
             // Shows which keys are optional. Without a kind there is no channel_kind, and without
             // the last argument no slowmode_seconds, but is_nsfw goes out even when it is false.
             // An empty member list is sent as [], and a null icon as "".
             auto reply = co_await a.servers.createServerChannel(3, QStringLiteral("text"), QStringLiteral("a"), 8,
                                                         QString(), QStringLiteral("public"), {}, std::nullopt,
                                                         false);
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"create_server_channel","server_id":3,"channel_type":"text","name":"a","category_id":8,"icon":"","access_mode":"public","member_ids":[],"is_nsfw":false})",
         kServers, kServerRows},
        {"createServerChannel voice drops the text settings",
         [](Units& a) -> QCoro::Task<Json> {
             // The call passes true and 30 on purpose. For a voice channel neither is_nsfw nor
             // slowmode_seconds may appear in the request, so the channel type decides and not
             // whether a value was given.
             auto reply = co_await a.servers.createServerChannel(3, QStringLiteral("voice"), QStringLiteral("Vocal"), 8,
                                                         QStringLiteral("mic"), QStringLiteral("public"), {},
                                                         std::nullopt, true, 30);
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"create_server_channel","server_id":3,"channel_type":"voice","name":"Vocal","category_id":8,"icon":"mic","access_mode":"public","member_ids":[]})",
         kServers, kServerRows},
        {"updateServerChannel voice with a member limit",
         [](Units& a) -> QCoro::Task<Json> {
             // All three options are filled in so that the request shows which of them a voice
             // channel keeps.
             ServerChannelOptions options;
             options.isNsfw = true;
             // The one option that survives for voice: it is sent as member_limit 10, while the
             // flag and the slow mode set beside it are dropped.
             options.memberLimit = 10;
             options.slowmodeSeconds = 5;
             // Channel 12 travels with its type. The member list [1] is sent although the access
             // mode is "public", so the client does not tie the list to the mode.
             auto reply = co_await a.servers.updateServerChannel(3, QStringLiteral("voice"), 12, QStringLiteral("V "),
                                                         std::nullopt, QString(), QStringLiteral("public"), ids(1),
                                                         std::nullopt, options);
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"update_server_channel","server_id":3,"channel_type":"voice","channel_id":12,"name":"V","category_id":0,"icon":"","access_mode":"public","member_ids":[1],"member_limit":10})",
         kServers, kServerRows},
        {"updateServerChannel text never sends a member limit",
         [](Units& a) -> QCoro::Task<Json> {
             ServerChannelOptions options;
             // Set to false explicitly, since the request must carry is_nsfw as false and not drop
             // it as an unset value.
             options.isNsfw = false;
             // Set only to prove that it is ignored: the expected request for a text channel has
             // no member_limit.
             options.memberLimit = 10;
             options.slowmodeSeconds = 5;
             // The mirror image of the voice case: with the same kinds of options, a text channel
             // sends is_nsfw and slowmode_seconds 5 and leaves the limit of 10 out. The kind
             // "announcement" goes out as channel_kind.
             auto reply = co_await a.servers.updateServerChannel(3, QStringLiteral("text"), 12, QStringLiteral("t"), 2,
                                                         QStringLiteral("i"), QStringLiteral("whitelist"), {},
                                                         QStringLiteral("announcement"), options);
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"update_server_channel","server_id":3,"channel_type":"text","channel_id":12,"name":"t","category_id":2,"icon":"i","access_mode":"whitelist","member_ids":[],"channel_kind":"announcement","is_nsfw":false,"slowmode_seconds":5})",
         kServers, kServerRows},
        {"deleteServerChannel",
         [](Units& a) -> QCoro::Task<Json> {
             // The type is needed beside the id: the request names the channel by both
             // channel_type and channel_id.
             auto reply = co_await a.servers.deleteServerChannel(3, QStringLiteral("text"), 12);
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"delete_server_channel","server_id":3,"channel_type":"text","channel_id":12})", kServers,
         kServerRows},
        {"reorderServerChannels",
         [](Units& a) -> QCoro::Task<Json> {
             // The ids are given in descending order so that sorting them would show. The order of
             // the list is the message here, and 12 must stay before 11.
             auto reply = co_await a.servers.reorderServerChannels(3, ids(12, 11), QStringLiteral("voice"));
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"reorder_server_channels","server_id":3,"channel_type":"voice","channel_ids":[12,11]})",
         kServers, kServerRows},
        {"reorderChannels",
         [](Units& a) -> QCoro::Task<Json> {
             // The variant without a server: the request has no server_id and its action name is
             // in the singular, unlike the one above. The call returns nothing, so the reply's
             // server list goes unused.
             co_await a.servers.reorderChannels(ids(4, 2), QStringLiteral("public"));
             // A default-constructed Json is null, which is why cases without a result expect the
             // text "null".
             co_return Json();
         },
         R"({"action":"reorder_channel","channel_type":"public","channel_ids":[4,2]})", kServers, "null"},
        {"updateServerChannelTheme",
         [](Units& a) -> QCoro::Task<Json> {
             // A null theme must reach the server as an explicit null, not vanish from the
             // request. The action is the same update_server that updateServer uses, but only the
             // id and the theme go with it, so name and images are not sent along.
             co_await a.servers.updateServerChannelTheme(3, Json(nullptr));
             co_return Json();
         },
         R"({"action":"update_server","server_id":3,"channel_theme":null})", kServers, "null"},
        {"serverRolePreview",
         [](Units& a) -> QCoro::Task<Json> { co_return co_await a.servers.serverRolePreview(3, 0); },
         R"({"action":"server_role_preview","server_id":3,"role_id":0})", R"({"preview":{"role":{"id":0}}})",
         R"({"preview":{"role":{"id":0}}})"},
        {"serverMembers",
         [](Units& a) -> QCoro::Task<Json> {
             // Reads the list from `members` instead of `servers`, with the same tolerance: the
             // number 2 is not an object and is skipped, leaving only the member with id 1.
             auto reply = co_await a.servers.serverMembers(3);
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"server_members","server_id":3})", R"({"members":[{"id":1},2]})", R"([{"id":1}])"},
        {"updateServerMemberRole",
         [](Units& a) -> QCoro::Task<Json> {
             // Although one member is changed, the answer is read as the server list, not as the
             // member list.
             auto reply = co_await a.servers.updateServerMemberRole(3, 5, QStringLiteral("moderator"));
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"update_server_member_role","server_id":3,"user_id":5,"role":"moderator"})", kServers,
         kServerRows},
        {"deleteServerRole",
         [](Units& a) -> QCoro::Task<Json> {
             // The role id goes second, after the server, and the refreshed server list comes
             // back.
             auto reply = co_await a.servers.deleteServerRole(3, 21);
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"delete_server_role","server_id":3,"role_id":21})", kServers, kServerRows},
        {"setUserBan",
         [](Units& a) -> QCoro::Task<Json> {
             // The call takes the hours before the mode, the reverse of how the expected request
             // lists them. The reason is trimmed, so " spam " is sent as "spam".
             co_await a.servers.setUserBan(5, 24, QStringLiteral("temporary"), QStringLiteral(" spam "));
             co_return Json();
         },
         R"({"action":"set_user_ban","user_id":5,"mode":"temporary","hours":24,"reason":"spam"})", "{}", "null"},
        {"clearUserBan",
         [](Units& a) -> QCoro::Task<Json> {
             // Lifting a ban needs only the user; no mode, hours or reason are sent.
             co_await a.servers.clearUserBan(5);
             co_return Json();
         },
         R"({"action":"clear_user_ban","user_id":5})", "{}", "null"},
        {"createServerInvite never limits the invitation",
         [](Units& a) -> QCoro::Task<Json> { co_return co_await a.servers.createServerInvite(3); },
         R"({"action":"create_server_invite","server_id":3,"max_uses":0,"expires_hours":0})",
         R"({"url":"https://x.example/i/ab","code":"ab"})", R"({"url":"https://x.example/i/ab","code":"ab"})"},
        {"registrationInviteCodes",
         [](Units& a) -> QCoro::Task<Json> {
             // This list comes from the key `codes`. The rows are returned with their fields as
             // received.
             auto reply = co_await a.servers.registrationInviteCodes();
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"registration_invite_codes"})", R"({"codes":[{"id":1,"code":"X"}]})",
         R"([{"id":1,"code":"X"}])"},
        {"createRegistrationInviteCode",
         [](Units& a) -> QCoro::Task<Json> {
             // Returns the whole reply, not just the list, because the new code stands beside
             // `codes` in it. The label is trimmed, and expires_at is always sent, as an empty
             // string, since the call has no argument for it here.
             co_return co_await a.servers.createRegistrationInviteCode(QStringLiteral(" amis "), 5);
         },
         R"({"action":"create_registration_invite_code","label":"amis","max_uses":5,"expires_at":""})",
         R"({"code":"X","codes":[]})", R"({"code":"X","codes":[]})"},
        {"revokeRegistrationInviteCode",
         [](Units& a) -> QCoro::Task<Json> {
             // Unlike creation, revoking returns only the rows under `codes`, that is, the list
             // after the change.
             auto reply = co_await a.servers.revokeRegistrationInviteCode(1);
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"revoke_registration_invite_code","code_id":1})", R"({"codes":[{"id":2}]})", R"([{"id":2}])"},
        {"serverPosts",
         [](Units& a) -> QCoro::Task<Json> {
             // Takes no arguments, so the action name is the whole request; the rows are read from
             // `posts`.
             auto reply = co_await a.servers.serverPosts();
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"server_posts"})", R"({"posts":[{"id":8}]})", R"([{"id":8}])"},
        {"saveServerPost with an empty map",
         [](Units& a) -> QCoro::Task<Json> {
             // With no fields given, the client fills in the full form itself: texts become "",
             // the status "offline", the flag false and server_id null. Without a second argument
             // the action is create_server_post and no post_id is sent.
             co_await a.servers.saveServerPost(Json::object());
             co_return Json();
         },
         R"({"action":"create_server_post","server_id":null,"title":"","description":"","prerequisites":"","banner_path":"","logo_path":"","status":"offline","custom_status":"","connection_address":"","restart_schedule":"","whitelist_enabled":false})",
         "{}", "null"},
        {"saveServerPost updating",
         [](Units& a) -> QCoro::Task<Json> {
             // Mixes given, null and absent fields. The number 1 counts as true for
             // whitelist_enabled, the null logo_path becomes "" like the absent texts, and the
             // given status "custom" replaces the default "offline".
             Json fields = Json::parse(
                 R"({"whitelist_enabled":1,"title":"Survie","server_id":3,"status":"custom","custom_status":"Fête","logo_path":null})");
             // The second argument turns the call into an update: the action changes to
             // update_server_post and 8 is sent as post_id.
             co_await a.servers.saveServerPost(fields, 8);
             co_return Json();
         },
         R"({"action":"update_server_post","post_id":8,"server_id":3,"title":"Survie","description":"","prerequisites":"","banner_path":"","logo_path":"","status":"custom","custom_status":"Fête","connection_address":"","restart_schedule":"","whitelist_enabled":true})",
         "{}", "null"},
        {"saveServerPost with the text 1 as whitelist flag",
         [](Units& a) -> QCoro::Task<Json> {
             // The conversion of the flag depends on its type: the number 1 in the case above
             // gives true, but the text "1" gives false. Loosening it to accept text would break
             // this case.
             co_await a.servers.saveServerPost(Json::parse(R"({"whitelist_enabled":"1"})"));
             co_return Json();
         },
         R"({"action":"create_server_post","server_id":null,"title":"","description":"","prerequisites":"","banner_path":"","logo_path":"","status":"offline","custom_status":"","connection_address":"","restart_schedule":"","whitelist_enabled":false})",
         "{}", "null"},
        {"deleteServerPost",
         [](Units& a) -> QCoro::Task<Json> {
             // Sends the same post_id key as an update, without any of the form's fields.
             co_await a.servers.deleteServerPost(8);
             co_return Json();
         },
         R"({"action":"delete_server_post","post_id":8})", "{}", "null"},
        {"typingMembers of a private conversation",
         [](Units& a) -> QCoro::Task<Json> {
             // The second argument of fromJson is what the request later sends as `type`, and the
             // id becomes room_id. The JSON itself says nothing about the kind of room.
             const QvRoom room = QvRoom::fromJson(Json::parse(R"({"id":42})"), QStringLiteral("private"));
             // The one case here that goes through `rooms` instead of `servers`.
             auto reply = co_await a.rooms.typingMembers(room);
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"typing_members","type":"private","room_id":42})", R"({"members":[{"id":5}]})",
         R"([{"id":5}])"},
    };
}

TEST_F(ActionTest, ServerActionsSendTheirFieldsAndReadTheServerList)
{
    // The unbound client has no member of its own, so nullopt tells the fixture to expect none.
    runCases(serverCases(), *api, std::nullopt);
}

TEST_F(ActionTest, ServerActionsOnABoundClientCarryTheMember)
{
    // The same table again, on a client bound to kBoundUser. Building it anew for this run keeps
    // the two tests independent of each other.
    runCases(serverCases(), *bound, kBoundUser);
}

TEST_F(ActionTest, PerServerProfileIsAccountBound)
{
    // Kept apart from serverCases() because these actions are run on the bound client only,
    // whereas that table is also run on the unbound one.
    const std::vector<ActionCase> cases = {
        {"serverProfile",
         [](Units& a) -> QCoro::Task<Json> {
             // The reply is handed back whole, with its `profile` wrapper still around the fields.
             co_return co_await a.servers.serverProfile(3, 5);
         },
         R"({"action":"server_profile","server_id":3,"user_id":5})", R"({"profile":{"display_name":"Zoé"}})",
         R"({"profile":{"display_name":"Zoé"}})"},
        {"updateServerProfile",
         [](Units& a) -> QCoro::Task<Json> {
             // Unlike a server's name, the bio is not trimmed here: " bio " keeps both of its
             // spaces in the request.
             co_await a.servers.updateServerProfile(3, QStringLiteral("Zoé"),
                                                                             QStringLiteral(" bio "),
                                                                             QStringLiteral("uploads/a.png"));
             co_return Json();
         },
         R"({"action":"update_server_profile","server_id":3,"display_name":"Zoé","bio":" bio ","avatar_path":"uploads/a.png"})",
         "{}", "null"},
        {"updateServerProfile reset",
         [](Units& a) -> QCoro::Task<Json> {
             // An absent value means null in this action, so all three fields are sent as explicit
             // nulls. Compare createServer, where absent media become empty strings; the two
             // conventions must not be mixed up.
             co_await a.servers.updateServerProfile(3, std::nullopt, std::nullopt, std::nullopt);
             co_return Json();
         },
         R"({"action":"update_server_profile","server_id":3,"display_name":null,"bio":null,"avatar_path":null})",
         "{}", "null"},
        {"updateServerSettings",
         [](Units& a) -> QCoro::Task<Json> {
             // The settings are given as one object, but the request holds its keys directly
             // beside action and server_id, not nested under a key of their own.
             Json settings = Json::object();
             // A null setting has to arrive as null; dropping it would leave the server unable to
             // tell it from a setting that was not touched.
             settings["welcome_channel_id"] = nullptr;
             settings["inactive_timeout_minutes"] = 15;
             co_await a.servers.updateServerSettings(3, std::move(settings));
             co_return Json();
         },
         R"({"action":"update_server_settings","server_id":3,"welcome_channel_id":null,"inactive_timeout_minutes":15})",
         "{}", "null"},
    };
    // Only the bound client is used, with its member expected in the requests.
    runCases(cases, *bound, kBoundUser);
}

// ---- files ----

TEST_F(UploadTest, ServerUploadsSendTheirKindFieldsAndFile)
{
    // The expected form lists the parts in order, with the file last under its field name. The
    // csrf part is present but empty in these forms. The file shows up as icon.png, without its
    // folder.
    const std::vector<UploadCase> cases = {
        {"uploadServerMedia banner",
         [](Units& a, const QString& f) -> QCoro::Task<Json> {
             // The flag picks the kind: true sends server_banner, false in the next case sends
             // server_icon. The result is only the address inside `media`, not the whole reply.
             auto reply = co_await a.servers.uploadServerMedia(f, true);
             co_return toStd(std::move(reply));
         },
         "/api/upload.php", "csrf= | kind=server_banner | image@icon.png", kMedia, R"("uploads/x/1.png")"},
        {"uploadServerMedia icon",
         [](Units& a, const QString& f) -> QCoro::Task<Json> {
             auto reply = co_await a.servers.uploadServerMedia(f, false);
             co_return toStd(std::move(reply));
         },
         "/api/upload.php", "csrf= | kind=server_icon | image@icon.png", kMedia, R"("uploads/x/1.png")"},
        {"uploadServerPostMedia logo",
         [](Units& a, const QString& f) -> QCoro::Task<Json> {
             // For posts, false means the logo. The server id is the last argument of the call,
             // yet its part stands before the file.
             auto reply = co_await a.servers.uploadServerPostMedia(f, false, 3);
             co_return toStd(std::move(reply));
         },
         "/api/upload.php", "csrf= | kind=post_logo | server_id=3 | image@icon.png", kMedia, R"("uploads/x/1.png")"},
        {"uploadServerPostMedia banner",
         [](Units& a, const QString& f) -> QCoro::Task<Json> {
             auto reply = co_await a.servers.uploadServerPostMedia(f, true, 3);
             co_return toStd(std::move(reply));
         },
         "/api/upload.php", "csrf= | kind=post_banner | server_id=3 | image@icon.png", kMedia, R"("uploads/x/1.png")"},
    };
    // On the unbound client none of these forms has an expected_user_id part.
    runUploads(cases, *api);
}

TEST_F(UploadTest, ServerUploadsOnABoundClientCarryTheMember)
{
    const std::vector<UploadCase> cases = {
        {"uploadServerProfileAvatar",
         [](Units& a, const QString& f) -> QCoro::Task<Json> {
             // The server id comes first in this call and the file second. The bound member 77 is
             // added after the action's own fields and before the file.
             auto reply = co_await a.servers.uploadServerProfileAvatar(3, f);
             co_return toStd(std::move(reply));
         },
         "/api/upload.php", "csrf= | kind=server_profile_avatar | server_id=3 | expected_user_id=77 | image@icon.png",
         kMedia, R"("uploads/x/1.png")"},
    };
    runUploads(cases, *bound);
}

} // namespace
} // namespace qv::test
