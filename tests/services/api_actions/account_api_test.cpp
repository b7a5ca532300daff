// Account and profile: each operation's request and result, and the local refusals with their texts.

#include "action_fixture.h"

#include "models/model_errors.h"
#include "models/qv_user.h"

namespace qv::test {
namespace {

// Used both as a member's theme and as the theme argument. The expected texts below repeat its
// values, so a change here has to be made there too.
const char* const kTheme = R"({"version":1,"primary":"#1c2030","secondary":"#34395b","accent":"#aeb4ff"})";
// A well-formed personal key: "custom:" and 32 lower-case hexadecimal digits. The refusal cases
// below break this form by length or by letter case.
const char* const kCustomKey = "custom:0123456789abcdef0123456789abcdef";

// Reduces a user to three fields, so a result can be compared as a short JSON text without listing
// the whole profile.
Json userJson(const QvUser& user)
{
    Json out = Json::object();
    out["id"] = user.id();
    out["username"] = toStd(user.username());
    // A missing theme is written as null, not left out, so the expected texts state outright
    // whether the theme was kept or removed.
    out["profile_theme"] = user.profileTheme() ? user.profileTheme()->toJson() : Json();
    return out;
}

// The username and email carry blanks so the requests can show them trimmed. Fields not set here,
// such as bio and pronouns, are expected in the request as empty strings.
QvUser editedUser()
{
    return QvUser::fromJson(Json::parse(std::string(R"({"id":77,"username":" zoé ","email":" z@x.example ",
        "profile_links":["https://a.example"],"live_stream_enabled":true,"profile_color":"#112233",
        "message_font_family":"serif","theme":"light","presence_status":"dnd","profile_theme":)") + kTheme + "}"));
}

// Each entry holds a label, the call, the request body expected, the reply served and the result
// expected. Two tests run this table, one on a client bound to a member and one not, so an entry
// must not name the member itself. In the first entries, server id 0 means no server and server_id
// is left out, while 3 is sent.
std::vector<ActionCase> accountCases()
{
    return {
        {"profile",
         [](Units& a) -> QCoro::Task<Json> { co_return co_await a.account.profile(8); },
         R"({"action":"profile","profile_id":8})", R"({"profile":{"id":8,"username":"Zoé"}})",
         R"({"id":8,"username":"Zoé"})"},
        {"profile with server id 0 stays global",
         [](Units& a) -> QCoro::Task<Json> { co_return co_await a.account.profile(8, 0); },
         R"({"action":"profile","profile_id":8})", R"({"profile":{}})", "{}"},
        {"profile on a server",
         [](Units& a) -> QCoro::Task<Json> { co_return co_await a.account.profile(8, 3); },
         R"({"action":"profile","profile_id":8,"server_id":3})", R"({"profile":{}})", "{}"},
        {"updateProfile without connections and live stream",
         [](Units& a) -> QCoro::Task<Json> {
             // With both flags false, profile_connections and live_stream_enabled are left out,
             // even though the edited user has live streaming on. The theme isn't sent either. The
             // reply says nothing about it, so the saved user keeps the one from the edited user.
             const QvUser edited = editedUser();
             const QvUser saved = co_await a.account.updateProfile(edited, std::nullopt, false, false);
             co_return userJson(saved);
         },
         R"({"action":"update_profile","username":"zoé","email":"z@x.example","bio":"","pronouns":"","profile_links":["https://a.example"],"custom_status":"","profile_color":"#112233","message_font_family":"serif","stoat_handle":"","theme":"light","presence_status":"dnd","current_password":null})",
         R"({"user":{"id":77,"username":"zoé"}})",
         R"({"id":77,"username":"zoé","profile_theme":{"version":1,"primary":"#1c2030","secondary":"#34395b","accent":"#aeb4ff"}})"},
        {"updateProfile with both, the server removing the theme",
         [](Units& a) -> QCoro::Task<Json> {
             // Here the reply has profile_theme set to null, which removes the theme, unlike a
             // reply without the field. The password goes out with its blanks, since they may be
             // part of it, whereas the username is trimmed.
             const QvUser edited = editedUser();
             const QvUser saved = co_await a.account.updateProfile(edited, QStringLiteral(" secret "), true, true);
             co_return userJson(saved);
         },
         R"({"action":"update_profile","username":"zoé","email":"z@x.example","bio":"","pronouns":"","profile_links":["https://a.example"],"profile_connections":[],"live_stream_enabled":true,"custom_status":"","profile_color":"#112233","message_font_family":"serif","stoat_handle":"","theme":"light","presence_status":"dnd","current_password":" secret "})",
         R"({"user":{"id":77,"username":"zoé","profile_theme":null}})",
         R"({"id":77,"username":"zoé","profile_theme":null})"},
        {"setPresence",
         [](Units& a) -> QCoro::Task<Json> {
             // The operation returns nothing, so an empty Json stands in and compares equal to
             // "null". The other calls without a result do the same.
             co_await a.account.setPresence(QStringLiteral("away"));
             co_return Json();
         },
         R"({"action":"update_presence_status","presence_status":"away"})", "{}", "null"},
        {"setGameActivity with a key and an app id sends the key only",
         [](Units& a) -> QCoro::Task<Json> {
             // The artwork key takes precedence: the app id 570 is valid but stays out of the
             // request. The name is trimmed.
             auto reply = co_await a.account.setGameActivity(QStringLiteral(" Jeu "), QStringLiteral("steamgriddb:42"),
                                                     Json(570));
             co_return userJson(std::move(reply));
         },
         R"({"action":"set_game_activity","activity":"Jeu","artwork_key":"steamgriddb:42"})",
         R"({"user":{"id":77,"username":"zoé"}})", R"({"id":77,"username":"zoé","profile_theme":null})"},
        {"setGameActivity with an app id given as text",
         [](Units& a) -> QCoro::Task<Json> {
             // An app id may arrive as text, and "570" is sent as the number 570.
             auto reply = co_await a.account.setGameActivity(QStringLiteral("Jeu"), std::nullopt, Json("570"));
             co_return userJson(std::move(reply));
         },
         R"({"action":"set_game_activity","activity":"Jeu","steam_app_id":570})",
         R"({"user":{"id":77,"username":"zoé"}})", R"({"id":77,"username":"zoé","profile_theme":null})"},
        {"setGameActivity with a blank name clears, whatever else is given",
         [](Units& a) -> QCoro::Task<Json> {
             // A name that is blank once trimmed clears the activity. The key and the app id are
             // then neither sent nor checked: "bad" would be refused beside a real name.
             auto reply = co_await a.account.setGameActivity(QStringLiteral("  "), QStringLiteral("bad"), Json(0));
             co_return userJson(std::move(reply));
         },
         R"({"action":"set_game_activity","activity":""})", R"({"user":{"id":77,"username":"zoé"}})",
         R"({"id":77,"username":"zoé","profile_theme":null})"},
        {"friendAction",
         [](Units& a) -> QCoro::Task<Json> {
             // The first argument is itself the action sent, so the caller's text picks the
             // operation on the server.
             co_await a.account.friendAction(QStringLiteral("block_member"), 8);
             co_return Json();
         },
         R"({"action":"block_member","user_id":8})", "{}", "null"},
        {"sendFriendRequestByUsername",
         [](Units& a) -> QCoro::Task<Json> {
             // The action name is fixed here and the member is given by name, not by id. The
             // blanks around the name are removed.
             co_await a.account.sendFriendRequestByUsername(QStringLiteral(" zoé "));
             co_return Json();
         },
         R"({"action":"friend_request","username":"zoé"})", "{}", "null"},
        {"createReport",
         [](Units& a) -> QCoro::Task<Json> {
             // The argument order differs from the request: reason, target id, target type,
             // details. Reason and details are both trimmed.
             co_await a.account.createReport(QStringLiteral(" spam "), 3, QStringLiteral("server"), QStringLiteral(" pub "));
             co_return Json();
         },
         R"({"action":"create_report","target_type":"server","target_id":3,"reason":"spam","details":"pub"})", "{}",
         "null"},
        {"createReport without details",
         [](Units& a) -> QCoro::Task<Json> {
             // Details left out are sent as an empty string, so the request keeps the same fields
             // in both cases.
             co_await a.account.createReport(QStringLiteral("spam"), 8, QStringLiteral("profile"));
             co_return Json();
         },
         R"({"action":"create_report","target_type":"profile","target_id":8,"reason":"spam","details":""})", "{}",
         "null"},
        {"globalSearch",
         [](Units& a) -> QCoro::Task<Json> { co_return co_await a.account.globalSearch(QStringLiteral(" zoé ")); },
         R"({"action":"global_search","query":"zoé"})",
         R"({"gallery":[{"id":1}],"members":"x","messages":[{"id":2},3]})",
         R"({"messages":[{"id":2}],"members":[],"posts":[],"gallery":[{"id":1}]})"},
        {"profileThemeStatus available",
         [](Units& a) -> QCoro::Task<Json> {
             // The search entry just above is tolerant: a group that isn't a list, or is missing,
             // becomes an empty list, and the stray 3 among the messages is dropped. The theme
             // status is stricter, since an available theme must also be valid.
             const QvProfileThemeStatus status = co_await a.account.profileThemeStatus();
             co_return Json{{"available", status.available},
                            {"theme", status.profileTheme ? status.profileTheme->toJson() : Json()}};
         },
         R"({"action":"profile_theme_status"})",
         R"({"available":true,"profile_theme":{"version":1,"primary":"#1c2030","secondary":"#34395b","accent":"#aeb4ff"}})",
         R"({"available":true,"theme":{"version":1,"primary":"#1c2030","secondary":"#34395b","accent":"#aeb4ff"}})"},
        {"profileThemeStatus unavailable ignores a bad theme",
         [](Units& a) -> QCoro::Task<Json> {
             // Only a JSON true counts as available, so the number 1 reads as false. The theme is
             // then not examined, and "bad" causes no error.
             const QvProfileThemeStatus status = co_await a.account.profileThemeStatus();
             co_return Json{{"available", status.available},
                            {"theme", status.profileTheme ? status.profileTheme->toJson() : Json()}};
         },
         R"({"action":"profile_theme_status"})", R"({"available":1,"profile_theme":"bad"})",
         R"({"available":false,"theme":null})"},
    };
}

TEST_F(ActionTest, AccountActionsSendTheirFieldsAndReadTheirReplies)
{
    // No member is passed, so the requests are expected exactly as the table gives them.
    runCases(accountCases(), *api, std::nullopt);
}

TEST_F(ActionTest, AccountActionsOnABoundClientCarryTheMember)
{
    // Same table, but with the bound client and its member, so both kinds of client are held to
    // the same fields and results.
    runCases(accountCases(), *bound, kBoundUser);
}


// Builds a valid personal key from 31 zeros and one letter: index 0 ends in a, index 2 in c. The
// letter is a hexadecimal digit for indexes 0 to 5 only, which covers the six rows built below.
Json artworkRow(int index)
{
    return Json{{"provider", "custom"},
                {"artwork_key", "custom:" + std::string(31, '0') + char('a' + index)},
                {"game_name", "Jeu " + std::to_string(index)}};
}

// Runs on the bound client alone, and the theme requests name member 77 in their own fields.
TEST_F(ActionTest, AccountBoundArtworkAndThemeActions)
{
    const std::vector<ActionCase> cases = {
        {"setProfileTheme",
         [](Units& a) -> QCoro::Task<Json> {
             // The theme at the top of the reply wins over the null inside its user. The id "77"
             // given as text is accepted as the number 77, and the theme's fields may come in
             // another order.
             auto reply = co_await a.account.setProfileTheme(QvProfileTheme::tryParse(Json::parse(kTheme)), 77);
             co_return userJson(std::move(reply));
         },
         R"({"action":"set_profile_theme","expected_user_id":77,"profile_theme":{"version":1,"primary":"#1c2030","secondary":"#34395b","accent":"#aeb4ff"}})",
         R"({"profile_theme":{"accent":"#aeb4ff","version":1,"primary":"#1c2030","secondary":"#34395b"},"user":{"id":"77","username":"zoé","profile_theme":null}})",
         R"({"id":77,"username":"zoé","profile_theme":{"version":1,"primary":"#1c2030","secondary":"#34395b","accent":"#aeb4ff"}})"},
        {"setProfileTheme removing the theme",
         [](Units& a) -> QCoro::Task<Json> {
             // The reverse case: the null at the top removes the theme although the user object
             // still carries one. A user without a name reads as "Membre".
             auto reply = co_await a.account.setProfileTheme(std::nullopt, 77);
             co_return userJson(std::move(reply));
         },
         R"({"action":"set_profile_theme","expected_user_id":77,"profile_theme":null})",
         R"({"profile_theme":null,"user":{"id":77,"profile_theme":{"version":1,"primary":"#1c2030","secondary":"#34395b","accent":"#aeb4ff"}}})",
         R"({"id":77,"username":"Membre","profile_theme":null})"},
        {"listGameArtwork reads five and keeps the personal ones",
         [](Units& a) -> QCoro::Task<Json> {
             // Collects just the keys, which is enough to show which rows were kept and in what
             // order. The expected list ends in a, c and d: rows 1 and 4 are dropped for their
             // content, and row 5 lies past the first five.
             Json keys = Json::array();
             for (const GameActivityArtwork& artwork : co_await a.account.listGameArtwork())
                 keys.push_back(toStd(artwork.artworkKey().value_or(QString())));
             co_return keys;
         },
         R"({"action":"list_game_artwork"})",
         nullptr, // filled below
         R"(["custom:0000000000000000000000000000000a","custom:0000000000000000000000000000000c","custom:0000000000000000000000000000000d"])"},
        {"searchGameArtwork reads only the first thirty games",
         [](Units& a) -> QCoro::Task<Json> {
             // The limit applies before bad entries are dropped: of 40 games the first 30 are
             // read, one of them is bad, and 29 remain. Had the filter come first, the count would
             // be 30.
             const auto games = co_await a.account.searchGameArtwork(QStringLiteral(" ze "));
             co_return Json{{"count", games.size()}, {"first", toStd(games.front().artworkKey)}};
         },
         R"({"action":"search_game_artwork","query":"ze"})", nullptr, R"({"count":29,"first":"steamgriddb:2"})"},
        {"resolveGameArtwork",
         [](Units& a) -> QCoro::Task<Json> {
             // The artwork returned must carry the key that was asked for; a case further down
             // serves another key and is refused.
             const GameActivityArtwork artwork = co_await a.account.resolveGameArtwork(QString::fromUtf8(kCustomKey));
             co_return artwork.toJson();
         },
         R"({"action":"resolve_game_artwork","artwork_key":"custom:0123456789abcdef0123456789abcdef"})",
         R"({"artwork":{"provider":"custom","artwork_key":"custom:0123456789abcdef0123456789abcdef","game_name":"Jeu"}})",
         R"({"provider":"custom","artwork_key":"custom:0123456789abcdef0123456789abcdef","game_name":"Jeu"})"},
        {"deleteGameArtwork",
         [](Units& a) -> QCoro::Task<Json> {
             co_await a.account.deleteGameArtwork(QString::fromUtf8(kCustomKey));
             co_return Json();
         },
         R"({"action":"delete_game_artwork","artwork_key":"custom:0123456789abcdef0123456789abcdef"})", "{}", "null"},
    };

    // Six personal artworks with a catalogue one among the first five, and 40 catalogue games with one bad.
    Json artworks = Json::array();
    // Row 1 is a catalogue artwork and row 4 a bare string, so the five rows read contain one of
    // each kind that has to be skipped.
    for (int i = 0; i < 6; ++i)
        artworks.push_back(i == 1 ? Json{{"provider", "steamgriddb"}, {"artwork_key", "steamgriddb:42"}, {"game_id", 42}}
                                  : (i == 4 ? Json("junk") : artworkRow(i)));
    Json games = Json::array();
    // Bad because the id and the key disagree: id 1 with a key ending in 9. The games added next
    // have matching numbers, so the first one kept is number 2.
    games.push_back(Json{{"id", 1}, {"name", "Bad"}, {"artwork_key", "steamgriddb:9"}});
    for (int i = 2; i <= 40; ++i)
        games.push_back(Json{{"id", i}, {"name", "Jeu"}, {"artwork_key", "steamgriddb:" + std::to_string(i)}});
    // The cases hold plain character pointers, so this string and the next must live until
    // runCases returns. Passing a temporary's c_str() would leave the pointer dangling.
    const std::string artworksReply = Json{{"artworks", artworks}}.dump();
    const std::string gamesReply = Json{{"games", games}}.dump();
    std::vector<ActionCase> filled = cases;
    // The two replies are filled in by position: 2 is the artwork list and 3 the search. A case
    // inserted before them in the table means changing these indexes.
    filled[2].reply = artworksReply.c_str();
    filled[3].reply = gamesReply.c_str();
    runCases(filled, *bound, kBoundUser);
}

// These entries have no request or reply, just the message and status expected, because the
// arguments are refused before anything is sent.
TEST_F(ActionTest, AccountOperationsRefusedLocallySendNothing)
{
    const std::vector<RefusalCase> cases = {
        {"setGameActivity with a name and a bad key",
         [](Units& a) -> QCoro::Task<Json> {
             // A bad key is refused even though a valid app id stands beside it; the call doesn't
             // fall back to the id.
             co_await a.account.setGameActivity(QStringLiteral("Jeu"), QStringLiteral("custom:ABC"), Json(570));
             co_return Json();
         },
         "Association de jeu invalide.", 422},
        {"setGameActivity with a name and a bad app id",
         [](Units& a) -> QCoro::Task<Json> {
             // Text is accepted as an app id only in its plain form: "570" passes above, while the
             // leading zero in "0570" is refused. This refusal carries no status, unlike the
             // others in the table.
             co_await a.account.setGameActivity(QStringLiteral("Jeu"), std::nullopt, Json("0570"));
             co_return Json();
         },
         "Identifiant de jeu Steam invalide.", std::nullopt},
        {"searchGameArtwork with one character and blanks",
         [](Units& a) -> QCoro::Task<Json> {
             // The length is counted after trimming: these four characters leave one, below the
             // minimum of 2.
             co_await a.account.searchGameArtwork(QStringLiteral(" z  "));
             co_return Json();
         },
         "Saisissez entre 2 et 100 caractères.", 422},
        {"searchGameArtwork with 101 characters",
         [](Units& a) -> QCoro::Task<Json> {
             // One character over the upper limit of 100.
             co_await a.account.searchGameArtwork(QString(101, QLatin1Char('z')));
             co_return Json();
         },
         "Saisissez entre 2 et 100 caractères.", 422},
        {"resolveGameArtwork with upper-case digits",
         [](Units& a) -> QCoro::Task<Json> {
             // Length and prefix are right and half the digits are lower case, so the letter case
             // alone causes the refusal. The key isn't converted to lower case.
             co_await a.account.resolveGameArtwork(QStringLiteral("custom:0123456789ABCDEF0123456789abcdef"));
             co_return Json();
         },
         "Association de jeu invalide.", 422},
        {"deleteGameArtwork of a catalogue artwork",
         [](Units& a) -> QCoro::Task<Json> {
             // This key is valid for setGameActivity, but only personal artworks can be deleted,
             // hence a different message from the one for a malformed key.
             co_await a.account.deleteGameArtwork(QStringLiteral("steamgriddb:42"));
             co_return Json();
         },
         "Visuel personnel invalide.", 422},
    };
    runRefusals(cases, *bound);
}

// Here the request succeeds and the content of the reply is at fault. Each operation reports that
// with its own message, and with no status.
TEST_F(ActionTest, AccountRepliesThatBreakTheirShapeAreRefused)
{
    struct Case {
        const char* label;
        ActionCall call;
        const char* reply;
        const char* message;
    };
    // Shared by three entries that differ only in the reply: a user with id 78 where 77 was
    // expected, no profile_theme field, and no user. A missing field is refused, whereas an
    // explicit null was accepted above as a removal.
    const auto theme = [](Units& a) -> QCoro::Task<Json> {
        co_await a.account.setProfileTheme(QvProfileTheme::tryParse(Json::parse(kTheme)), 77);
        co_return Json();
    };
    const std::vector<Case> cases = {
        {"profile that is not an object",
         [](Units& a) -> QCoro::Task<Json> { co_return co_await a.account.profile(8); }, R"({"profile":[]})",
         "Le profil demandé est indisponible."},
        {"game activity without user",
         [](Units& a) -> QCoro::Task<Json> {
             // Neither key nor app id is given, which is allowed; it is the null user in the reply
             // that fails.
             co_await a.account.setGameActivity(QStringLiteral("Jeu"), std::nullopt, std::nullopt);
             co_return Json();
         },
         R"({"user":null})", "La réponse de l’activité est invalide."},
        {"theme status without theme",
         [](Units& a) -> QCoro::Task<Json> {
             // Saying a theme is available without sending one is a contradiction, so it is
             // refused and not read as "no theme".
             co_await a.account.profileThemeStatus();
             co_return Json();
         },
         R"({"available":true})", "Le thème de profil reçu est invalide."},
        {"theme status with a bad theme",
         [](Units& a) -> QCoro::Task<Json> {
             // A theme of version 2 is refused as a whole; it isn't reduced to the parts that can
             // be read.
             co_await a.account.profileThemeStatus();
             co_return Json();
         },
         R"({"available":true,"profile_theme":{"version":2}})", "Le thème de profil reçu est invalide."},
        {"theme answered for another member", theme,
         R"({"profile_theme":{"version":1,"primary":"#1c2030","secondary":"#34395b","accent":"#aeb4ff"},"user":{"id":78}})",
         "La réponse du thème de profil est invalide."},
        {"theme answer without theme", theme, R"({"user":{"id":77}})", "La réponse du thème de profil est invalide."},
        {"theme answer without user", theme, R"({"profile_theme":null})", "La réponse du thème de profil est invalide."},
        {"artwork list that is not a list",
         [](Units& a) -> QCoro::Task<Json> {
             // An object in place of the list is an error. Bad rows inside a real list are merely
             // skipped, as the test above shows.
             co_await a.account.listGameArtwork();
             co_return Json();
         },
         R"({"artworks":{}})", "Liste de visuels invalide."},
        {"catalogue that is not a list",
         [](Units& a) -> QCoro::Task<Json> {
             // A missing list is an error too, so a broken reply can't pass for a search with no
             // results.
             co_await a.account.searchGameArtwork(QStringLiteral("zelda"));
             co_return Json();
         },
         "{}", "Catalogue invalide."},
        {"artwork for another key",
         [](Units& a) -> QCoro::Task<Json> {
             // The key in the reply is well formed but isn't the one requested, so the artwork
             // would belong to something else.
             co_await a.account.resolveGameArtwork(QString::fromUtf8(kCustomKey));
             co_return Json();
         },
         R"({"artwork":{"provider":"custom","artwork_key":"custom:ffffffffffffffffffffffffffffffff"}})",
         "Visuels du jeu invalides."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The reply has to be queued before the call, which consumes it.
        server.enqueue(FakeReply::json(c.reply));
        const QvApiException error = failure(c.call(*bound));
        EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
        // No status, because the server didn't report a failure; this lets a caller tell a
        // malformed reply from an HTTP error.
        EXPECT_EQ(error.statusCode(), std::nullopt);
    }

    // A user that isn't an object raises QvTypeError here, not the QvApiException of the cases
    // above, so code catching just the latter would miss it.
    server.enqueue(FakeReply::json(R"({"user":"x"})"));
    EXPECT_THROW(run(api->account.updateProfile(editedUser(), std::nullopt, false, false)), QvTypeError);
}

// ---- files ----

TEST_F(UploadTest, AccountUploadsOnABoundClientCarryTheMember)
{
    // The form is compared as one line of parts in sending order: an empty csrf, the member's id,
    // then the file under its field name. The path returned has 48 hexadecimal digits after its
    // prefix.
    const std::vector<UploadCase> cases = {
        {"uploadBugReportScreenshot",
         [](Units& a, const QString& f) -> QCoro::Task<Json> {
             auto reply = co_await a.account.uploadBugReportScreenshot(f);
             co_return toStd(std::move(reply));
         },
         "/api/bug-report-media.php", "csrf= | expected_user_id=77 | screenshot@icon.png",
         R"({"screenshot_path":"bug-report-media:0123456789abcdef0123456789abcdef0123456789abcdef"})",
         R"("bug-report-media:0123456789abcdef0123456789abcdef0123456789abcdef")"},
    };
    runUploads(cases, *bound);
}

TEST_F(UploadTest, BugReportScreenshotIsFetchedByItsDigitsOnly)
{
    // The same 48 digits are used with the prefix to ask for the image and without it in the
    // address, because the id parameter takes the digits alone.
    const QString hex = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef");
    server.enqueue(FakeReply::text("PNG"));
    EXPECT_EQ(run(bound->account.bugReportScreenshotBytes(QStringLiteral("bug-report-media:") + hex)), QByteArray("PNG"));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.lastRequest().method, QByteArray("GET"));
    EXPECT_EQ(server.lastRequest().target, "/api/bug-report-media.php?id=" + hex.toUtf8());
    // A GET has no form to hold expected_user_id, so the member travels in a header.
    EXPECT_EQ(server.lastRequest().header("X-Quorvane-Expected-User"), QByteArray("77"));

    // Forgets the request just made, so that the final check sees only what the refused calls
    // sent.
    server.clearRequests();
    // In turn: digits without the prefix, upper-case digits, and a line break at the end. The last
    // one matters because a pattern ending in a plain "$" would also match just before a final
    // line break.
    for (const QString& bad : {hex, QStringLiteral("bug-report-media:") + hex.toUpper(),
                               QStringLiteral("bug-report-media:") + hex + QStringLiteral("\n")}) {
        const QvApiException error = failure(bound->account.bugReportScreenshotBytes(bad));
        EXPECT_EQ(error.message(), QStringLiteral("Capture invalide."));
        EXPECT_EQ(error.statusCode(), 422);
    }
    // The three paths were refused before a request left, so the 422 is set locally and isn't an
    // answer from the server.
    EXPECT_TRUE(server.requests().isEmpty());
}
TEST_F(UploadTest, UnconfirmedScreenshotIsRefused)
{
    // Digits that are too few, a number in place of text, and no field at all get the same answer:
    // without a usable path the upload counts as unconfirmed, even though the request succeeded.
    for (const char* reply : {R"({"screenshot_path":"bug-report-media:abc"})", R"({"screenshot_path":4})", "{}"}) {
        SCOPED_TRACE(reply);
        server.enqueue(FakeReply::json(reply));
        EXPECT_EQ(failure(bound->account.uploadBugReportScreenshot(file)).message(),
                  QStringLiteral("La capture n’a pas été confirmée par le serveur."));
    }
}
TEST_F(UploadTest, ProfileMediaIsItsOwnRequest)
{
    server.enqueue(FakeReply::json(R"({"user":{"id":77,"username":"zoé","avatar_path":"uploads/a/1.png"}})"));
    // The flag picks the kind field: true sends avatar, false sends banner. The client isn't
    // bound, so the form has no expected_user_id.
    const QvUser user = run(api->account.uploadProfileMedia(file, true));
    EXPECT_EQ(user.avatarPath(), QStringLiteral("uploads/a/1.png"));
    EXPECT_EQ(server.lastRequest().path(), QByteArray("/api/upload.php"));
    EXPECT_EQ(formParts(server.lastRequest()).join(QStringLiteral(" | ")),
              QStringLiteral("csrf= | kind=avatar | image@icon.png"));

    server.enqueue(FakeReply::json(R"({"user":{"id":77}})"));
    // The banner differs from the avatar in the kind field only, and a user with nothing but an id
    // is enough for the reply to be accepted.
    run(api->account.uploadProfileMedia(file, false));
    EXPECT_EQ(formParts(server.lastRequest()).join(QStringLiteral(" | ")),
              QStringLiteral("csrf= | kind=banner | image@icon.png"));

    struct Case {
        FakeReply reply;
        const char* message;
        std::optional<int> status;
    };
    // The server's own message is used when it is text. An error that is the number 5, or a body
    // that isn't JSON, gives the general message and keeps the status. The first case succeeded
    // over HTTP but has no usable user, so it has no status.
    const std::vector<Case> cases = {
        {FakeReply::json(R"({"user":"x"})"), "Le serveur n’a pas retourné le profil.", std::nullopt},
        {FakeReply::json(R"({"error":"Session expirée."})", 419), "Session expirée.", 419},
        {FakeReply::json(R"({"error":5})", 500), "L’envoi de l’image a échoué.", 500},
        {FakeReply::text("<html>", 413), "L’envoi de l’image a échoué.", 413},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Cleared on each pass so that the count at the end covers this call alone.
        server.clearRequests();
        server.enqueue(c.reply);
        const QvApiException error = failure(api->account.uploadProfileMedia(file, true));
        EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
        EXPECT_EQ(error.statusCode(), c.status);
        // Never a re-sign-in after 419: one request only.
        EXPECT_EQ(server.requests().size(), 1);
    }

    // With no reply at all there is neither a server message nor a status to pass on, so the
    // operation supplies its own text, distinct from the one for a refused upload.
    dropEveryRequest();
    EXPECT_EQ(failure(api->account.uploadProfileMedia(file, true)).message(),
              QStringLiteral("Impossible d’envoyer l’image de profil."));
}
} // namespace
} // namespace qv::test
