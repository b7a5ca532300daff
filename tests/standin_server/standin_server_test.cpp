// The stand-in server driven over loopback the way the client speaks to it: JSON actions with the session
// cookie and CSRF token, multipart uploads and protected media GETs.
#include "standin_fixture.h"

#include "standin_server/demo_seed.h"
#include "standin_server/standin_database.h"
#include "standin_server/standin_server.h"

#include <QDir>
#include <QFile>
#include <QNetworkCookie>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace qv::standin::test {
namespace {

// Drives the server through the fixture's clients, each with its own cookies and CSRF token:
// registerMember or a login opens a session, and action, upload, post and get return a Reply whose
// status and body are checked. Rooms and seed data also come straight from server->service(), and
// the last tests write to its database by SQL to set up what they compare. count() reads tables to
// show that a refused request stored nothing, and moving the fixture's clock makes sessions and
// tokens expire. Several tests use literal user ids, so the order in which members register
// matters.
TEST_F(StandinFixture, TwoMembersExchangeMessagesAndProtectedMedia)
{
    auto alice = client();
    const Json aliceUser = alice->registerMember("alice");
    EXPECT_EQ(aliceUser["username"], "alice");
    EXPECT_EQ(aliceUser["email"], "alice@test.example");
    // Registering already gives the client its token, with no "me" call in between.
    EXPECT_EQ(alice->csrf.size(), 64);

    // The last argument leaves the CSRF token out. "me" must answer without it, because a client
    // that restores a session from its cookie learns the token from this very reply.
    const Reply me = alice->action("me", {}, false);
    ASSERT_EQ(me.status, 200);
    EXPECT_EQ(me.body["user"]["id"], aliceUser["id"]);
    EXPECT_EQ(me.body["csrf"], alice->csrf.toStdString());

    const Reply rooms = alice->action("rooms");
    ASSERT_EQ(rooms.status, 200);
    EXPECT_TRUE(rooms.body["private"].empty());
    const Json general = roomNamed(rooms.body, "public", "Général");
    ASSERT_TRUE(general.is_object()) << rooms.raw.toStdString();
    EXPECT_EQ(general["is_default"], true);
    const qint64 roomId = general["id"].get<qint64>();
    const Json room = {{"type", "public"}, {"room_id", roomId}};

    Json text = room;
    // The spaces at both ends are trimmed before the message is stored, as the returned body
    // shows.
    text["body"] = "  Bonjour à tous  ";
    const Reply sent = alice->action("send_message", text);
    ASSERT_EQ(sent.status, 200) << sent.raw.toStdString();
    EXPECT_GE(sent.body["message_id"].get<qint64>(), 1);
    EXPECT_EQ(sent.body["message"]["body"], "Bonjour à tous");
    EXPECT_EQ(sent.body["message"]["own"], true);

    // The name carries path parts on purpose: the stored file gets a name of the server's own, 48
    // hex digits and the extension, and only "photo.png" is kept as the name to show.
    const Reply uploaded = alice->upload(QStringLiteral("chat_image"), QStringLiteral("image"), QStringLiteral("../../photo.png"), kPng);
    ASSERT_EQ(uploaded.status, 200) << uploaded.raw.toStdString();
    const QString path = QString::fromStdString(uploaded.body["media"]["url"].get<std::string>());
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^uploads/chat/[a-f0-9]{48}\.png$)")).match(path).hasMatch()) << path.toStdString();
    EXPECT_EQ(uploaded.body["media"]["name"], "photo.png");

    // The composer's retry of the same send (same client id) gets the stored message back, not a copy.
    Json withImage = room;
    withImage["body"] = "";
    withImage["image_paths"] = {path.toStdString()};
    withImage["attachment_paths"] = Json::array();
    // This id ties the two sends together: both carry it, so the second must return the first
    // one's message_id.
    withImage["client_message_id"] = "draft-1";
    const Reply first = alice->action("send_message", withImage);
    const Reply retry = alice->action("send_message", withImage);
    ASSERT_EQ(first.status, 200) << first.raw.toStdString();
    ASSERT_EQ(retry.status, 200);
    EXPECT_EQ(retry.body["message_id"], first.body["message_id"]);

    const Reply aliceMessages = alice->action("messages", room);
    ASSERT_EQ(aliceMessages.status, 200);
    // The text and the image message. Had the retry been stored as a copy, there would be three.
    ASSERT_EQ(aliceMessages.body["messages"].size(), 2u);
    EXPECT_EQ(aliceMessages.body["messages"][1]["images"][0]["url"], path.toStdString());

    const Reply ownMedia = alice->get(path);
    EXPECT_EQ(ownMedia.status, 200);
    // The file comes back byte for byte as it was uploaded.
    EXPECT_EQ(ownMedia.raw, kPng);
    EXPECT_EQ(ownMedia.contentType, "image/png");

    // A second member sees both messages as someone else's, unread until marked, and may load the image
    // posted in a room they can read.
    auto bob = client();
    bob->registerMember("bob");
    const Json bobGeneral = roomNamed(bob->action("rooms").body, "public", "Général");
    // bob registered after both messages were sent, and they still count as unread: without a read
    // mark, all that others wrote in the room is new to him.
    EXPECT_EQ(bobGeneral["unread_count"], 2);
    const Reply bobMessages = bob->action("messages", room);
    ASSERT_EQ(bobMessages.body["messages"].size(), 2u);
    EXPECT_EQ(bobMessages.body["messages"][0]["author"], "alice");
    EXPECT_EQ(bobMessages.body["messages"][0]["own"], false);
    EXPECT_EQ(bob->get(path).raw, kPng);

    Json read = room;
    // The mark names a message, and that message and the ones before it count as read. This is the
    // newest one, so bob's count goes from 2 to 0.
    read["last_message_id"] = first.body["message_id"];
    EXPECT_EQ(bob->action("mark_room_read", read).status, 200);
    EXPECT_EQ(roomNamed(bob->action("rooms").body, "public", "Général")["unread_count"], 0);

    // Media is for signed-in members only, and an upload nobody has posted stays its owner's.
    auto stranger = client();
    // No session gives 401. A signed-in member who may not see a file gets 404 instead, as alice
    // does at the end, so the answer does not reveal that the file exists.
    EXPECT_EQ(stranger->get(path).status, 401);
    const Reply bobUpload = bob->upload(QStringLiteral("chat_attachment"), QStringLiteral("file"), QStringLiteral("notes.pdf"), "%PDF-1.4");
    ASSERT_EQ(bobUpload.status, 200);
    EXPECT_EQ(bobUpload.body["media"]["mime_type"], "application/pdf");
    EXPECT_EQ(alice->get(QString::fromStdString(bobUpload.body["media"]["url"].get<std::string>())).status, 404);
}

// One client signs out and in again under different terms, then a second client takes over its
// cookie. Both then hold the same session, which is why the second one's logout must come last and
// must shut out the first as well.
TEST_F(StandinFixture, SessionCookieRestoresSignsOutAndGuardsCsrf)
{
    auto first = client();
    first->registerMember("carole", "first password");
    EXPECT_EQ(first->action("logout").status, 200);
    EXPECT_EQ(first->action("me", {}, false).status, 401);

    const Reply wrong = first->action("login", {{"email", "carole@test.example"}, {"password", "not it at all"}, {"remember", true}}, false);
    EXPECT_EQ(wrong.status, 422);
    EXPECT_EQ(wrong.error(), "Adresse e-mail ou mot de passe incorrect.");
    // An unknown address gets the same text as a wrong password, so the reply does not tell which
    // addresses have an account.
    const Reply unknown = first->action("login", {{"email", "nobody@test.example"}, {"password", "first password"}}, false);
    EXPECT_EQ(unknown.error(), wrong.error());

    // Not remembered: a browser-session cookie. Remembered: a persistent one. Both HttpOnly.
    const Reply shortLived = first->action("login", {{"email", "carole@test.example"}, {"password", "first password"}, {"remember", false}}, false);
    ASSERT_EQ(shortLived.status, 200);
    // Checked before the cookie is read at index 0.
    ASSERT_EQ(shortLived.setCookies.size(), 1);
    EXPECT_FALSE(shortLived.setCookies[0].contains("Max-Age"));
    const Reply login = first->action("login", {{"email", " CAROLE@test.example "}, {"password", "first password"}, {"remember", true}}, false);
    ASSERT_EQ(login.status, 200) << login.raw.toStdString();
    ASSERT_EQ(login.setCookies.size(), 1);
    // Read with Qt's own cookie parser, which treats a cookie without an expiry as a session
    // cookie. The Max-Age of a remembered login is what makes isSessionCookie() false.
    const QList<QNetworkCookie> parsed = QNetworkCookie::parseCookies(login.setCookies[0]);
    ASSERT_EQ(parsed.size(), 1);
    EXPECT_TRUE(parsed[0].isHttpOnly());
    EXPECT_FALSE(parsed[0].isSecure()); // the stand-in is plain http on loopback
    EXPECT_FALSE(parsed[0].isSessionCookie());

    // A new client with the same cookie restores the session with "me" and gets the CSRF token from it.
    auto second = client();
    // Takes the cookies the first client would send to this server, and nothing else: the second
    // client still has no CSRF token.
    second->cookies().setCookiesFromUrl(first->cookies().cookiesForUrl(server->baseUrl()), server->baseUrl());
    // The session is valid but the token is missing, hence 419 and not 401.
    EXPECT_EQ(second->action("rooms", {}, false).status, 419);
    const Reply restored = second->action("me", {}, false);
    ASSERT_EQ(restored.status, 200);
    EXPECT_EQ(restored.body["user"]["username"], "carole");
    // Passes without the test setting a token: the client took it from the "me" reply above.
    EXPECT_EQ(second->action("rooms").status, 200);

    // As long as a real token but with another value, so a check of its length alone would let it
    // through.
    second->csrf = QString(64, QLatin1Char('0'));
    EXPECT_EQ(second->action("rooms").status, 419);
    // Puts the right token back, so that the logout below is sent with it.
    second->csrf = QString::fromStdString(restored.body["csrf"].get<std::string>());

    // Signing out ends the session for every holder of the cookie.
    const Reply logout = second->action("logout");
    ASSERT_EQ(logout.status, 200);
    ASSERT_EQ(logout.setCookies.size(), 1);
    // Max-Age=0 tells the client to drop its cookie at once.
    EXPECT_TRUE(logout.setCookies[0].contains("Max-Age=0"));
    EXPECT_EQ(first->action("me", {}, false).status, 401);
    // 401 and not 419: with the session gone, that is what the answer reports, whatever token the
    // client still holds.
    EXPECT_EQ(first->action("rooms").status, 401);
}

// Follows one token through its life: issued with the refusal, useless for another text or another
// member, accepted once, then refused. The message count after each stage shows whether anything
// was stored.
TEST_F(StandinFixture, FlaggedMessageIsSentOnlyWithAConfirmationTokenForTheSameText)
{
    auto alice = client();
    alice->registerMember("alice");
    auto bob = client();
    bob->registerMember("bob");
    const Json room = {{"type", "public"}, {"room_id", roomNamed(alice->action("rooms").body, "public", "Général")["id"]}};
    Json flagged = room;
    // Holds an e-mail address and a phone number in that order. The reply lists phone before email
    // all the same, as the detector has a fixed order.
    flagged["body"] = "Écris-moi à alice@mail.example ou au 06 12 34 56 78";

    const Reply asked = alice->action("send_message", flagged);
    ASSERT_EQ(asked.status, 409) << asked.raw.toStdString();
    EXPECT_EQ(asked.body["code"], "kestrive_confirmation_required");
    EXPECT_EQ(asked.body["sensitive_types"], Json({"phone", "email"}));
    EXPECT_FALSE(asked.error().empty());
    const std::string token = asked.body["confirmation_token"].get<std::string>();
    // Only the form is checked, 64 hex digits, since the value is new each time.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[a-f0-9]{64}$")).match(QString::fromStdString(token)).hasMatch());
    EXPECT_EQ(count("messages"), 0);

    // The token is the member's own, for this text only.
    Json other = room;
    // This text holds a phone number and so needs a confirmation of its own, which a token given
    // for the first text does not replace.
    other["body"] = "Mon autre numéro : 07 98 76 54 32";
    other["kestrive_confirmation_token"] = token;
    EXPECT_EQ(alice->action("send_message", other).status, 409);
    Json stolen = flagged;
    // The same text and token as alice's, but sent by bob.
    stolen["kestrive_confirmation_token"] = token;
    EXPECT_EQ(bob->action("send_message", stolen).status, 409);
    EXPECT_EQ(count("messages"), 0);

    Json confirmed = flagged;
    confirmed["kestrive_confirmation_token"] = token;
    // The two refused tries above did not use the token up: it still works for its owner and its
    // text.
    const Reply sent = alice->action("send_message", confirmed);
    ASSERT_EQ(sent.status, 200) << sent.raw.toStdString();
    EXPECT_EQ(count("messages"), 1);

    // Used once: the same token asks again, with a fresh one.
    const Reply again = alice->action("send_message", confirmed);
    EXPECT_EQ(again.status, 409);
    EXPECT_NE(again.body["confirmation_token"], token);
    EXPECT_EQ(count("messages"), 1);
}

// Three clients hold sessions of two lengths, and the test moves the clock past the shorter one
// and then past the longer one. Nothing waits, because the server takes the time from the
// fixture's clock.
TEST_F(StandinFixture, SessionsAndConfirmationTokensExpireOnTheServerClock)
{
    auto remembered = client();
    remembered->registerMember("alice"); // registration keeps the member signed in for 30 days
    auto registered = client();
    registered->registerMember("bob");
    auto browser = client();
    // Without "remember" the login is a short one. The account is bob's, registered just above
    // with the fixture's default password.
    ASSERT_EQ(browser->action("login", {{"email", "bob@test.example"}, {"password", "correct horse 1"}}, false).status, 200);

    const Json room = {{"type", "public"}, {"room_id", roomNamed(remembered->action("rooms").body, "public", "Général")["id"]}};
    Json flagged = room;
    // A street address and nothing else the detector looks for, hence the single type below.
    flagged["body"] = "Passe au 8 rue des Lilas";
    const Reply asked = remembered->action("send_message", flagged);
    ASSERT_EQ(asked.status, 409);
    EXPECT_EQ(asked.body["sensitive_types"], Json({"address"}));

    // 25 hours is past the end of the session that was not remembered and well within the 30 days
    // of a registration.
    clock = clock.addSecs(25 * 3600);
    EXPECT_EQ(browser->action("me", {}, false).status, 401);
    EXPECT_EQ(remembered->action("me", {}, false).status, 200);
    // Text and member are the right ones, so the 409 below can come only from the token's age.
    flagged["kestrive_confirmation_token"] = asked.body["confirmation_token"];
    EXPECT_EQ(remembered->action("send_message", flagged).status, 409); // the confirmation was for then, not now
    EXPECT_EQ(count("messages"), 0);

    // Now 30 days and 25 hours after the registration, so the long session is over too.
    clock = clock.addDays(30);
    EXPECT_EQ(remembered->action("me", {}, false).status, 401);
}

// One request that must be refused. The body is raw bytes rather than a Json value, because
// cut-off JSON and invalid UTF-8 could not be sent otherwise.
struct BadAction
{
    const char* what;
    QByteArray body; // "%CSRF%" becomes the member's token, "%ROOM%" the default room, "%PRIVATE%" a room of others
    int status;
    // Most rows keep these two defaults. They stand last so that a row can stop after its status,
    // and a row that changes the header has to spell out the content type as well.
    QByteArray contentType = "application/json";
    bool platformHeader = true;
};

// Posts every case as alice, then counts rows to show that none left a trace. bob and carole are
// there to own what alice must not reach: a conversation between the two of them and an upload of
// bob's.
TEST_F(StandinFixture, BadActionsAreRefusedWithAnErrorAndChangeNothing)
{
    auto alice = client();
    alice->registerMember("alice");
    auto bob = client();
    bob->registerMember("bob");
    auto carole = client();
    carole->registerMember("carole");
    const qint64 general = roomNamed(alice->action("rooms").body, "public", "Général")["id"].get<qint64>();
    // Ids 2 and 3 are bob and carole, because alice registered first. The "another account" case
    // also relies on 2 not being alice, so a registration added before these would shift both.
    const qint64 others = server->service().createPrivateRoom({2, 3});
    // bob never posts this file in a room, so it stays his alone and alice may not attach it.
    const Reply bobUpload = bob->upload(QStringLiteral("chat_image"), QStringLiteral("image"), QStringLiteral("b.png"), kPng);
    ASSERT_EQ(bobUpload.status, 200);
    const QByteArray bobPath = QByteArray::fromStdString(bobUpload.body["media"]["url"].get<std::string>());

    // The status tells which check refused: 400 for a request that is no readable action, 419 for
    // the token, 422 for bad values, 404 for a room alice is not in, 409 for another account and
    // 413 for size. The oversized body carries no token and still gets 413, so its length is
    // checked first. "ALICE" counts as taken because names are compared whatever their case. The
    // UTF-8 case is no raw string, since its \xff and \xfe must become real bytes.
    const BadAction cases[] = {
        {"malformed JSON", R"({"action": "rooms", "csrf": )", 400},
        {"not an object", R"(["send_message"])", 400},
        {"no action", R"({"csrf": "%CSRF%"})", 400},
        {"action not text", R"({"action": 7, "csrf": "%CSRF%"})", 400},
        {"unknown action", R"({"action": "drop_tables", "csrf": "%CSRF%"})", 400},
        {"missing CSRF", R"({"action": "send_message", "type": "public", "room_id": %ROOM%, "body": "x"})", 419},
        {"wrong CSRF", R"({"action": "send_message", "csrf": "nope", "type": "public", "room_id": %ROOM%, "body": "x"})", 419},
        {"room id as text", R"({"action": "send_message", "csrf": "%CSRF%", "type": "public", "room_id": "%ROOM%", "body": "x"})", 422},
        {"unknown room type", R"({"action": "send_message", "csrf": "%CSRF%", "type": "secret", "room_id": %ROOM%, "body": "x"})", 422},
        {"body not text", R"({"action": "send_message", "csrf": "%CSRF%", "type": "public", "room_id": %ROOM%, "body": 12})", 422},
        {"image paths not a list", R"({"action": "send_message", "csrf": "%CSRF%", "type": "public", "room_id": %ROOM%, "body": "x", "image_paths": "a.png"})", 422},
        {"another member's upload", R"({"action": "send_message", "csrf": "%CSRF%", "type": "public", "room_id": %ROOM%, "body": "x", "image_paths": ["%BOBFILE%"]})", 422},
        {"empty message", R"({"action": "send_message", "csrf": "%CSRF%", "type": "public", "room_id": %ROOM%, "body": "   "})", 422},
        {"room of others", R"({"action": "send_message", "csrf": "%CSRF%", "type": "private", "room_id": %PRIVATE%, "body": "x"})", 404},
        {"room read of others", R"({"action": "messages", "csrf": "%CSRF%", "type": "private", "room_id": %PRIVATE%})", 404},
        {"another account", R"({"action": "send_message", "csrf": "%CSRF%", "expected_user_id": 2, "type": "public", "room_id": %ROOM%, "body": "x"})", 409},
        {"read mark of 0", R"({"action": "mark_room_read", "csrf": "%CSRF%", "type": "public", "room_id": %ROOM%, "last_message_id": 0})", 422},
        {"invalid UTF-8", "{\"action\": \"send_message\", \"csrf\": \"%CSRF%\", \"type\": \"public\", \"room_id\": %ROOM%, \"body\": \"\xff\xfe\"}", 400},
        {"body over the cap", "{\"action\": \"rooms\", \"pad\": \"" + QByteArray(1024 * 1024, 'x') + "\"}", 413},
        {"form body", R"(action=send_message)", 400, "application/x-www-form-urlencoded"},
        {"no platform header", R"({"action": "rooms", "csrf": "%CSRF%"})", 400, "application/json", false},
        {"short password", R"({"action": "register", "username": "dave", "email": "dave@test.example", "password": "short"})", 422},
        {"taken username", R"({"action": "register", "username": "ALICE", "email": "other@test.example", "password": "long enough"})", 422},
        {"bad e-mail", R"({"action": "register", "username": "dave", "email": "dave at home", "password": "long enough"})", 422},
    };
    // Taken after the three registrations, so any later difference would come from the register
    // cases.
    const qint64 usersBefore = count("users");
    for (const BadAction& bad : cases) {
        // A copy, because replace() edits in place and the cases are const. The marks are filled
        // in here since the token, the room ids and the path are known only once the server has
        // answered.
        QByteArray body = bad.body;
        body.replace("%CSRF%", alice->csrf.toUtf8())
            .replace("%ROOM%", QByteArray::number(general))
            .replace("%PRIVATE%", QByteArray::number(others))
            .replace("%BOBFILE%", bobPath);
        const Reply reply = alice->post(QStringLiteral("api/index.php"), bad.contentType, body, bad.platformHeader);
        EXPECT_EQ(reply.status, bad.status) << bad.what << ": " << reply.raw.toStdString();
        // The status alone is not enough: each refusal must also carry an error text.
        EXPECT_FALSE(reply.error().empty()) << bad.what;
    }
    // The address for actions takes POST only.
    EXPECT_EQ(alice->get(QStringLiteral("api/index.php")).status, 405);
    EXPECT_EQ(count("messages"), 0);
    EXPECT_EQ(count("users"), usersBefore);
    // Stays 0 although one case sent a read mark, with message id 0.
    EXPECT_EQ(count("room_reads"), 0);
    EXPECT_EQ(alice->action("me", {}, false).status, 200); // still signed in after all of it
}

// One upload that must be refused. The flags stand last and default to true, so only the rows
// about the token and the session name them: "419, false" leaves out the token, "401, true, false"
// sends from a client without a session.
struct BadUpload
{
    const char* what;
    QString kind;
    QString field;
    QByteArray data;
    int status;
    bool withCsrf = true;
    bool signedIn = true;
};

// Sends each bad upload, then a request that is not multipart at all, and checks that neither a
// row nor a file remains. The loop at the end asks for paths the server never gave out.
TEST_F(StandinFixture, BadUploadsAreRefusedAndStoreNothing)
{
    auto alice = client();
    alice->registerMember("alice");
    // Starts as a real PNG, so only its size can get it refused. The cap's worth of filler on top
    // of the image puts it over by the length of kPng.
    const QByteArray tooBigImage = kPng + QByteArray(kImageCap, 'x');
    const BadUpload cases[] = {
        {"image over the cap", QStringLiteral("chat_image"), QStringLiteral("image"), tooBigImage, 413},
        {"attachment over the cap", QStringLiteral("chat_attachment"), QStringLiteral("file"), QByteArray(kAttachmentCap + 1, 'a'), 413},
        {"not an image", QStringLiteral("chat_image"), QStringLiteral("image"), "<svg onload=alert(1)>", 422},
        {"empty file", QStringLiteral("chat_attachment"), QStringLiteral("file"), QByteArray(), 422},
        {"unknown kind", QStringLiteral("avatar_of_someone"), QStringLiteral("image"), kPng, 422},
        {"file under the wrong field", QStringLiteral("chat_image"), QStringLiteral("file"), kPng, 422},
        {"missing CSRF", QStringLiteral("chat_image"), QStringLiteral("image"), kPng, 419, false},
        {"signed out", QStringLiteral("chat_image"), QStringLiteral("image"), kPng, 401, true, false},
    };
    for (const BadUpload& bad : cases) {
        // A new client on each pass, used only by the row that is signed out. It never received a
        // token either, so its 401 shows that the session is checked before the token.
        auto anonymous = client();
        StandinClient& who = bad.signedIn ? *alice : *anonymous;
        // Each file is sent as "f.png", which shows that the "not an image" case is judged by its
        // content and not by its name.
        const Reply reply = who.upload(bad.kind, bad.field, QStringLiteral("f.png"), bad.data, bad.withCsrf);
        EXPECT_EQ(reply.status, bad.status) << bad.what << ": " << reply.raw.toStdString();
        EXPECT_FALSE(reply.error().empty()) << bad.what;
    }
    const Reply notMultipart = alice->post(QStringLiteral("api/upload.php"), "application/json", R"({"kind":"chat_image"})");
    EXPECT_EQ(notMultipart.status, 400);
    // Rows and files are counted apart, so a file left on disk without a row would be noticed too.
    EXPECT_EQ(count("uploads"), 0);
    EXPECT_EQ(storedFiles(), 0);

    // Media names are the server's own: anything else is not found, whatever it points at.
    for (const char* path : {"uploads/chat/%2e%2e%2fstandin.sqlite", "uploads/chat/standin.sqlite",
                             "uploads/chat/0123456789abcdef0123456789abcdef0123456789abcdef.png", "uploads/other/x.png"}) {
        // alice is signed in, so the 404 is about the name and not the session, which would give
        // 401. The paths include an encoded "../", the database's own file name, a well-formed
        // name of 48 hex digits that was never stored, and a folder that is not the chat one.
        const Reply reply = alice->get(QString::fromLatin1(path));
        EXPECT_EQ(reply.status, 404) << path;
        EXPECT_FALSE(reply.error().empty()) << path;
    }
}

// Calls the reads of a full refresh on a nearly empty server and checks the keys and types of the
// answers rather than their content. Details, a group and typing marks follow, seen by two
// members.
TEST_F(StandinFixture, FullRefreshReadsAnswerTheShapesTheClientReads)
{
    auto alice = client();
    alice->registerMember("alice");
    auto bob = client();
    bob->registerMember("bob");
    // Pairs each action with the key its list stands under. The key often differs from the
    // action's name, and two actions share "posts".
    const struct
    {
        const char* action;
        const char* key;
    } lists[] = {{"voice_channels", "channels"}, {"group_call_presence", "calls"}, {"directory", "members"},
                 {"server_posts", "posts"},      {"advertisements", "posts"},     {"community_events", "events"},
                 {"stories", "stories"},         {"gallery", "images"}};
    for (const auto& list : lists) {
        const Reply reply = alice->action(list.action);
        ASSERT_EQ(reply.status, 200) << list.action;
        // A server with nothing to show must still answer an empty list, not null and not a
        // missing key.
        EXPECT_TRUE(reply.body[list.key].is_array()) << list.action << ": " << reply.raw.toStdString();
    }
    const Reply directory = alice->action("directory");
    // Two members are registered and one entry comes back: alice, who asks, is left out.
    ASSERT_EQ(directory.body["members"].size(), 1u);
    EXPECT_EQ(directory.body["members"][0]["username"], "bob");
    EXPECT_FALSE(directory.body["members"][0].contains("email")); // addresses stay private
    EXPECT_TRUE(alice->action("community_teams").body["teams"].is_array());

    const Reply rooms = alice->action("rooms");
    EXPECT_EQ(rooms.body["capabilities"]["server_workspaces"], false);
    const qint64 general = roomNamed(rooms.body, "public", "Général")["id"].get<qint64>();
    // The room's id goes under "channel_id" here and under "conversation_id" for a group, not
    // under "room_id" as for messages.
    const Reply details = alice->action("public_channel_details", {{"channel_id", general}});
    ASSERT_EQ(details.status, 200);
    // The key is "default" in the details, while the same fact is "is_default" in the rooms list.
    EXPECT_EQ(details.body["channel"]["default"], true);
    EXPECT_EQ(details.body["channel"]["access_mode"], "public");

    // A group conversation: listed as private for its members, with its details; typing marks are seen by
    // the others only.
    const qint64 group = server->service().createPrivateRoom({1, 2}, QStringLiteral("Projet"));
    // The group was made from user ids 1 and 2, alice and bob in the order they registered, and
    // its name is what makes it a group rather than a direct conversation.
    const Json bobGroup = roomNamed(bob->action("rooms").body, "private", "Projet");
    EXPECT_EQ(bobGroup["is_group"], true);
    const Reply groupDetails = bob->action("group_details", {{"conversation_id", group}});
    ASSERT_EQ(groupDetails.status, 200);
    EXPECT_EQ(groupDetails.body["group"]["members"].size(), 2u);
    // Shared by the call that sets the mark and the two that read it, so all three speak of the
    // same room.
    const Json place = {{"type", "private"}, {"room_id", group}};
    Json typing = place;
    typing["typing"] = true;
    EXPECT_EQ(alice->action("set_typing", typing).status, 200);
    // alice's own mark is held back from her, while bob finds it with the same request just below.
    EXPECT_TRUE(alice->action("typing_members", place).body["members"].empty());
    const Reply seen = bob->action("typing_members", place);
    ASSERT_EQ(seen.body["members"].size(), 1u);
    EXPECT_EQ(seen.body["members"][0]["username"], "alice");
}

// Checks what a seeded server shows to noah and then to camille: rooms, a call in progress and a
// protected picture. A second seeding at the end must leave the rows as they are and change only
// the passwords.
TEST_F(StandinFixture, DemoSeedUsesGivenPasswordsAndGeneratesTheOthers)
{
    // One password for two accounts: they are given out in order, so the first account takes it
    // and the second gets a generated one.
    const QList<DemoAccount> accounts = seedDemo(server->service(), {QStringLiteral("given password 1")});
    ASSERT_EQ(accounts.size(), 2);
    EXPECT_FALSE(accounts[0].generated);
    EXPECT_EQ(accounts[0].password, QStringLiteral("given password 1"));
    EXPECT_TRUE(accounts[1].generated);
    EXPECT_GE(accounts[1].password.size(), 12);

    // Returns null on a failed login instead of failing the test, because the end of this test
    // expects an old password to be refused. The return type is written out since nullptr and the
    // client pointer are different types.
    const auto signIn = [&](const DemoAccount& account) -> std::unique_ptr<StandinClient> {
        auto member = client();
        const Reply reply = member->action("login", {{"email", account.email.toStdString()}, {"password", account.password.toStdString()}}, false);
        if (reply.status != 200)
            return nullptr;
        return member;
    };
    auto noah = signIn(accounts[1]);
    ASSERT_TRUE(noah);
    const Reply rooms = noah->action("rooms");
    // Général, Entraide, Atelier, and the friends demo's official, listed and member rooms.
    EXPECT_EQ(rooms.body["public"].size(), 8u);
    // "Médias" is a text channel of the demo server noah belongs to, not a room outside servers.
    EXPECT_TRUE(roomNamed(rooms.body, "public", "Médias").is_null());
    // The room is left out of the list above, yet its messages can be read by id, as the request
    // below shows.
    const std::optional<qint64> media = server->service().demoMediaRoom();
    ASSERT_TRUE(media);
    EXPECT_EQ(noah->action("messages", {{"type", "public"}, {"room_id", *media}}).status, 200);
    // Their direct conversation, camille's group, the demo group in a call and noah's own group with lea.
    ASSERT_EQ(rooms.body["private"].size(), 4u);
    // The names are sorted before the comparison, so the order of the reply does not matter.
    // Capitals sort before small letters, which puts "camille" last.
    QStringList names;
    for (const auto& room : rooms.body["private"])
        names << QString::fromStdString(room["name"].get<std::string>());
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Appel du soir"), QStringLiteral("Atelier photo"), QStringLiteral("Les démos"), QStringLiteral("camille")}));
    // The demo group's call goes on between lea and sami: its presence lists both, and noah is not rung.
    const Reply presence = noah->action("group_call_presence");
    // Makes sure there is a call before its participants are read at index 0.
    ASSERT_EQ(presence.body["calls"].size(), 1u);
    QStringList inCall;
    for (const auto& participant : presence.body["calls"][0]["participants"])
        inCall << QString::fromStdString(participant["username"].get<std::string>());
    inCall.sort();
    EXPECT_EQ(inCall, (QStringList{QStringLiteral("lea"), QStringLiteral("sami")}));
    // noah sees the call in the presence list, but it must not appear among the calls that ring
    // for him.
    EXPECT_TRUE(noah->action("call_incoming").body["calls"].empty());

    // noah's picture is protected media: camille sees it on their conversation, on noah's messages and with
    // her session; without a session it is refused.
    auto camille = signIn(accounts[0]);
    ASSERT_TRUE(camille);
    const Reply camilleRooms = camille->action("rooms");
    std::string picture;
    Json direct;
    for (const auto& room : camilleRooms.body["private"]) {
        // The direct conversation bears the other member's name, so camille's is called "noah"
        // just as his is called "camille". Her other private rooms are groups.
        if (room["name"] == "noah") {
            picture = room["avatar_path"].get<std::string>();
            direct = {{"type", "private"}, {"room_id", room["id"]}};
        }
        else
            EXPECT_TRUE(room["avatar_path"].is_null()) << "a group has no member's picture";
    }
    // Had the loop found no conversation with noah, picture would still be empty and fail here.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^uploads/chat/[a-f0-9]{48}\.png$)"))
                    .match(QString::fromStdString(picture)).hasMatch()) << picture;
    // One path everywhere: noah's own profile and camille's view of him must agree.
    EXPECT_EQ(noah->action("me").body["user"]["avatar_path"], picture);
    // Only noah's messages carry a picture. The other authors must have an explicit null, and both
    // branches are wrapped in Json so that they have one type.
    for (const auto& message : camille->action("messages", direct).body["messages"])
        EXPECT_EQ(message["avatar_path"], message["author"] == "noah" ? Json(picture) : Json(nullptr));
    const Reply fetched = camille->get(QString::fromStdString(picture));
    EXPECT_EQ(fetched.status, 200);
    // The bytes a PNG file starts with.
    EXPECT_TRUE(fetched.raw.startsWith("\x89PNG"));
    // A new client has no session, so the path alone does not open the picture.
    EXPECT_EQ(client()->get(QString::fromStdString(picture)).status, 401);

    // Seeding again keeps the data and replaces both passwords.
    const qint64 messages = count("messages");
    // Taken before the second seeding, to compare with the counts after it.
    const qint64 uploads = count("uploads");
    // No password is given and no file to keep them in is named, so both accounts get new
    // generated ones, camille's given one included.
    const QList<DemoAccount> again = seedDemo(server->service(), {});
    EXPECT_EQ(count("messages"), messages);
    EXPECT_EQ(count("users"), 5); // camille and noah, and the friends demo's lea, sami and yanis
    // noah's picture is the only one, and a second seeding must not add another row.
    EXPECT_EQ(count("member_avatars"), 1);
    EXPECT_EQ(count("uploads"), uploads);
    // The first password stopped working and the one from the second seeding opens the account.
    EXPECT_FALSE(signIn(accounts[0]));
    EXPECT_TRUE(signIn(again[0]));
}

// Seeds four times with the same file: to create it, to reuse it, to replace one stale and one
// overridden password, and to show that the replacements were kept. Each step relies on what the
// one before left in the file.
TEST_F(StandinFixture, DemoSeedKeepsItsPasswordsAndSessionsFromOneStartToTheNext)
{
    // Lies in the fixture's own directory, next to the test's database.
    const QString kept = _dir.filePath(QStringLiteral("demo-passwords.json"));
    const QList<DemoAccount> first = seedDemo(server->service(), {}, kept);
    ASSERT_EQ(first.size(), 2);
    // All six bits for group and others together: a single one of them set makes the test of the
    // permissions below fail.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_TRUE(QFile::permissions(kept).testFlag(QFileDevice::ReadOwner));
    EXPECT_FALSE(QFile::permissions(kept) & others) << "only its owner reads the kept passwords";

    auto camille = client();
    // Signed in before the second seeding, which must not end this session.
    ASSERT_EQ(camille->action("login", {{"email", first[0].email.toStdString()}, {"password", first[0].password.toStdString()}}, false)
                  .status,
              200);
    const qint64 messages = count("messages");

    // A second start: same data, same passwords (still shown), and the signed-in member stays signed in.
    const QList<DemoAccount> second = seedDemo(server->service(), {}, kept);
    ASSERT_EQ(second.size(), 2);
    for (qsizetype i = 0; i < 2; ++i) {
        EXPECT_EQ(second[i].password, first[i].password);
        // A password read back from the file still counts as generated, so callers can go on
        // treating it as one to show.
        EXPECT_TRUE(second[i].generated);
    }
    EXPECT_EQ(count("messages"), messages);
    EXPECT_EQ(camille->action("rooms").status, 200);

    // A kept password that no longer opens the account (changed meanwhile) is replaced and kept again; a given
    // one replaces the kept one.
    server->service().setPassword(*server->service().userIdByUsername(QStringLiteral("noah")), QStringLiteral("elsewhere"));
    // The kept file still holds noah's first password, which no longer opens his account after the
    // change just above, so a new one has to be made. camille's comes from the argument.
    const QList<DemoAccount> third = seedDemo(server->service(), {QStringLiteral("given password 1")}, kept);
    EXPECT_EQ(third[0].password, QStringLiteral("given password 1"));
    EXPECT_FALSE(third[0].generated);
    // Neither the old kept password nor the one set behind the seed's back: noah's is a third one.
    EXPECT_NE(third[1].password, first[1].password);
    EXPECT_NE(third[1].password, QStringLiteral("elsewhere"));
    // Nothing is given this time, so "given password 1" can only have come from the file: a given
    // password is kept like a generated one.
    const QList<DemoAccount> fourth = seedDemo(server->service(), {}, kept);
    EXPECT_EQ(fourth[0].password, QStringLiteral("given password 1"));
    EXPECT_EQ(fourth[1].password, third[1].password);
}

// Adds 40 groups and 130 messages on top of the demo data and compares the lists and counts before
// and after. The second call at the end must find the same room and add nothing.
TEST_F(StandinFixture, BulkSeedGivesTheFirstMemberItsGroupsAndOneLongRoomOnce)
{
    const QList<DemoAccount> accounts = seedDemo(server->service(), {QStringLiteral("given password 1")});
    auto camille = client();
    ASSERT_EQ(camille->action("login", {{"email", accounts[0].email.toStdString()}, {"password", "given password 1"}}, false)
                  .status,
              200);
    // The demo data already gives camille private rooms, so the checks below count the difference
    // and not the total.
    const size_t privateBefore = camille->action("rooms").body["private"].size();
    const qint64 messagesBefore = count("messages");

    // Returns the id of the long room.
    const qint64 big = seedBulk(server->service(), 40, 130);
    ASSERT_GT(big, 0);
    const Reply rooms = camille->action("rooms");
    // The long room is one of the 40, beside groups numbered up to "Salle 0039": 39 + 1.
    EXPECT_EQ(rooms.body["private"].size(), privateBefore + 40);
    EXPECT_EQ(roomNamed(rooms.body, "private", "Grande salle")["id"], big);
    EXPECT_FALSE(roomNamed(rooms.body, "private", "Salle 0039").is_null());
    EXPECT_TRUE(roomNamed(rooms.body, "private", "Salle 0040").is_null()) << "the last group is the long one";
    // The increase is exactly the 130 asked for the long room, so the other groups start without
    // messages.
    EXPECT_EQ(count("messages"), messagesBefore + 130);
    // The newest message is the last one written, at the server's present time.
    const Reply page = camille->action("messages", {{"type", "private"}, {"room_id", big}});
    ASSERT_EQ(page.status, 200);
    ASSERT_FALSE(page.body["messages"].empty());
    // The list runs from oldest to newest, so the last entry is the newest.
    const Json& newest = page.body["messages"].back();
    EXPECT_EQ(newest["body"], "Message n° 130 de la grande salle.");
    EXPECT_EQ(newest["created_at"], "2026-03-02 09:30:00");

    // A second start on the same data adds nothing.
    EXPECT_EQ(seedBulk(server->service(), 40, 130), big);
    // The earlier total again, not another 130 on top.
    EXPECT_EQ(count("messages"), messagesBefore + 130);
    EXPECT_EQ(camille->action("rooms").body["private"].size(), privateBefore + 40);
}

} // namespace
// The "rooms" reply reads all rooms at once: each entry is the one the room gives read on its own, and the
// rooms the member does not read, has closed, or that belong to a server are left out.
TEST_F(StandinFixture, TheRoomsReplyListsEachRoomAsItReadsAlone)
{
    const QList<DemoAccount> accounts = seedDemo(server->service(), {QStringLiteral("given password 1")});
    auto camille = client();
    const Reply login =
        camille->action("login", {{"email", accounts[0].email.toStdString()}, {"password", "given password 1"}}, false);
    ASSERT_EQ(login.status, 200);
    const qint64 me = login.body["user"]["id"].get<qint64>();
    // Six groups, the last of them the long one with 40 messages.
    const qint64 big = seedBulk(server->service(), 6, 40);
    StandinDatabase& db = server->service().database();
    ASSERT_EQ(camille->action("rooms").status, 200); // makes the group icons' table
    // A read mark halfway through the long room, a group icon, a muted and a closed conversation, a
    // listed room of someone else's and a server's channel.
    db.exec(QStringLiteral("INSERT INTO room_reads (user_id, room_id, last_read_id) SELECT ?, ?, id FROM messages "
                           "WHERE room_id = ? ORDER BY id LIMIT 1 OFFSET 20"),
            {me, big, big});
    // big - 1 is the group made just before the long one, as the groups are created in a row and
    // the long one comes last.
    db.exec(QStringLiteral("INSERT INTO group_icons (room_id, path) VALUES (?, 'uploads/chat/icon.png')"), {big - 1});
    const qint64 other = db.scalarInt(QStringLiteral("SELECT id FROM users WHERE id <> ? ORDER BY id LIMIT 1"), {me});
    // Opened to a whitelist and created by someone else, with camille added nowhere, so she must
    // not find it in her list.
    const qint64 listed = db.insert(QStringLiteral("INSERT INTO rooms (type, name, access_mode, created_by, created_at) "
                                                   "VALUES ('public', 'Liste', 'whitelist', ?, '2026-01-01 10:00:00')"),
                                    {other});
    // A public room like any other until the next statement ties it to a server, which is what
    // must take it out of the list.
    const qint64 channel = db.insert(QStringLiteral("INSERT INTO rooms (type, name, created_at) VALUES ('public', 'canal', "
                                                    "'2026-01-01 10:00:00')"));
    db.exec(QStringLiteral("INSERT INTO server_channels (server_id, channel_type, room_id, kind, name, position) "
                           "VALUES (1, 'text', ?, 'text', 'canal', 0)"),
            {channel});
    // The rooms to mute and to close are taken by their place in the list. The checks below still
    // expect big and big - 1 to be listed, so the closed one must be neither of them.
    Json first = camille->action("rooms").body["private"];
    ASSERT_GE(first.size(), 3u);
    const qint64 muted = first[0]["id"].get<qint64>();
    const qint64 closed = first[1]["id"].get<qint64>();
    ASSERT_EQ(camille->action("set_room_notifications", {{"type", "private"}, {"room_id", muted}, {"muted", true}}).status, 200);
    ASSERT_EQ(camille->action("close_private_room", {{"action", "close_private_room"}, {"conversation_id", closed}}).status, 200);

    const Reply rooms = camille->action("rooms");
    ASSERT_EQ(rooms.status, 200);
    QSet<qint64> listedIds;
    for (const char* list : {"public", "private"}) {
        for (const Json& entry : rooms.body[list]) {
            const qint64 id = entry["id"].get<qint64>();
            listedIds.insert(id);
            // The same room read on its own for the same member, as the standard for the list's
            // entry.
            const std::optional<Json> alone = server->service().roomEntry(id, me);
            ASSERT_TRUE(alone) << id;
            // The written text is compared, which is stricter than comparing values: 1 and 1.0 are
            // equal as JSON numbers but not as text.
            EXPECT_EQ(entry.dump(), alone->dump()) << id;
        }
    }
    // A set keeps each id once, so equal sizes mean that no room appears twice, not even once in
    // each list.
    EXPECT_EQ(listedIds.size(), rooms.body["public"].size() + rooms.body["private"].size());
    for (const qint64 absent : {closed, listed, channel})
        EXPECT_FALSE(listedIds.contains(absent)) << absent;
    for (const qint64 present : {muted, big, big - 1})
        EXPECT_TRUE(listedIds.contains(present)) << present;
    const Json bigEntry = roomNamed(rooms.body, "private", "Grande salle");
    // The mark sits on the 21st of 40 messages (OFFSET 20 skips 20), so at most 19 are newer. The
    // bounds show that it was taken into account, as neither all nor none are unread.
    EXPECT_GT(bigEntry["unread_count"].get<qint64>(), 0);
    EXPECT_LT(bigEntry["unread_count"].get<qint64>(), 40);
    // Looks at the icon and the muted flag by value, because two entries that both lacked them
    // would still have compared equal above.
    for (const Json& entry : rooms.body["private"]) {
        if (entry["id"] == big - 1) {
            EXPECT_EQ(entry["avatar_path"], "uploads/chat/icon.png");
        }
        if (entry["id"] == muted) {
            EXPECT_EQ(entry["notifications_muted"], true);
        }
    }
}

// The "messages" reply reads what it tells of its messages for the whole run at once: each entry is the one
// the message gives read on its own, for either member, with facts on neighbouring messages and on a message
// of another room whose id falls inside the run.
TEST_F(StandinFixture, TheMessagesReplyWritesEachMessageAsItReadsAlone)
{
    // Both accounts get a known password, since the messages are read below as camille and then as
    // noah.
    const QList<DemoAccount> accounts = seedDemo(server->service(), {QStringLiteral("given password 1"), QStringLiteral("given password 2")});
    StandinService& service = server->service();
    const qint64 big = seedBulk(service, 3, 30);
    const qint64 camille = *service.userIdByUsername(QStringLiteral("camille"));
    const qint64 noah = *service.userIdByUsername(QStringLiteral("noah"));
    StandinDatabase& db = service.database();
    // Messages of the long room and of another room in turns, so that the other room's ids fall in the run.
    QList<qint64> mine;
    QList<qint64> others;
    // The two rooms are written in turns, so each id of the other room except the last lies
    // between two of the long room's. Even places are noah's messages and odd ones camille's,
    // which decides who sees a masked image.
    for (int i = 0; i < 6; ++i) {
        mine.append(service.addMessage(big, i % 2 ? camille : noah, QStringLiteral("Dans la salle %1 @noah @Noah @personne @camille").arg(i)));
        others.append(service.addMessage(big - 1, noah, QStringLiteral("Ailleurs %1").arg(i)));
    }
    // The statements hold accents and emoji, so they are read as UTF-8. The binds fill the
    // question marks in order.
    const auto sql = [&](const char* statement, const QVariantList& binds) { db.exec(QString::fromUtf8(statement), binds); };
    for (const char* path : {"uploads/chat/a.png", "uploads/chat/b.png", "uploads/chat/c.pdf"})
        sql("INSERT INTO uploads (path, file_name, owner_id, kind, original_name, mime_type, size, created_at) VALUES "
            "(?, 'f', ?, 'chat_image', 'rapport « final ».pdf', 'application/pdf', 321, '2026-03-01 10:00:00')",
            {QString::fromUtf8(path), noah});
    // Media out of insertion order, masked images of either author, on both rooms.
    for (const qint64 message : {mine[0], mine[1], others[0]}) {
        // Inserted as positions 2, 0, 1, so reading by position gives c.pdf, b.png, a.png. The
        // images are then b.png and, second, the masked a.png.
        sql("INSERT INTO message_media (message_id, position, path, is_image, is_spoiler) VALUES (?, 2, 'uploads/chat/a.png', 1, 1), "
            "(?, 0, 'uploads/chat/c.pdf', 0, 0), (?, 1, 'uploads/chat/b.png', 1, 0)",
            {message, message, message});
    }
    // The same emoji on two messages; a message's emojis in the order first given.
    sql("INSERT INTO message_reactions (message_id, user_id, emoji) VALUES (?, ?, '👍'), (?, ?, '❤️'), (?, ?, '👍'), "
        "(?, ?, '👍'), (?, ?, '🎉')",
        {mine[2], noah, mine[2], camille, mine[2], camille, mine[3], noah, others[1], camille});
    // As for most facts here, one row belongs to the long room and one to the other room. A read
    // that took a plain range of ids without minding the room would pick up the second.
    sql("INSERT INTO message_edits (message_id, updated_at) VALUES (?, '2026-03-02 09:00:00'), (?, '2026-03-02 09:01:00')",
        {mine[3], others[2]});
    sql("INSERT INTO message_pins (message_id, pinned_by, pinned_at) VALUES (?, ?, 'x'), (?, ?, 'x')", {mine[4], noah, others[3], noah});
    // Saves belong to a member: camille's and noah's are on different messages, so the same list
    // must differ between the two viewers.
    sql("INSERT INTO message_saves (user_id, message_id, saved_at) VALUES (?, ?, 'x'), (?, ?, 'x'), (?, ?, 'x')",
        {camille, mine[4], noah, mine[5], camille, others[4]});
    sql("INSERT INTO polls (message_id, question) VALUES (?, 'Pizza ou crêpes ?')", {mine[5]});
    // The helper above returns nothing, so the poll's id is read back through its message.
    const qint64 poll = db.scalarInt(QStringLiteral("SELECT id FROM polls WHERE message_id = ?"), {mine[5]});
    // The labels are inserted against their positions: "Crêpes" has position 0 and must come
    // first.
    sql("INSERT INTO poll_options (poll_id, label, position) VALUES (?, 'Pizza', 1), (?, 'Crêpes', 0)", {poll, poll});
    sql("INSERT INTO poll_votes (poll_id, user_id, option_id) SELECT ?, ?, id FROM poll_options WHERE poll_id = ? AND label = 'Pizza'",
        {poll, noah, poll});
    // mine[1] has only a catalogue entry and is shown with a path built from its id,
    // uploads/gifs/chat.gif. mine[2] gets one here and a path of its own just below.
    sql("INSERT INTO message_catalogue_gifs (message_id, gif_id) VALUES (?, 'chat'), (?, 'danse'), (?, 'fete')",
        {mine[1], mine[2], others[5]});
    // mine[2] now has both kinds, and its own path must win over the catalogue's:
    // uploads/chat/a.png is expected below.
    sql("INSERT INTO message_gifs (message_id, path) VALUES (?, 'uploads/chat/a.png'), (?, 'uploads/chat/b.png')", {mine[2], mine[3]});
    // A quote of the other room's message, of one of the room's own and of a message since deleted.
    sql("UPDATE messages SET reply_to_id = ? WHERE id = ?", {others[0], mine[0]});
    sql("UPDATE messages SET reply_to_id = ? WHERE id = ?", {mine[0], mine[1]});
    // No message has this id, which stands for a quote whose original is gone. The entry must then
    // show an empty object.
    sql("UPDATE messages SET reply_to_id = 99999 WHERE id = ?", {mine[3]});
    sql("INSERT INTO call_events (message_id, event) VALUES (?, 'missed')", {mine[4]});

    // Needed for the count below: the reply then holds the whole room, 30 seeded messages and the
    // 6 added here.
    service.setWholeRoomMessages(true);
    // Runs for both members, as some facts depend on who reads: reacted_by_me, saved_by_me and the
    // address of a masked image.
    for (const auto& [email, password, viewer] : {std::tuple{accounts[0].email, "given password 1", camille},
                                                  std::tuple{accounts[1].email, "given password 2", noah}}) {
        auto member = client();
        ASSERT_EQ(member->action("login", {{"email", email.toStdString()}, {"password", password}}, false).status, 200);
        const Reply whole = member->action("messages", {{"type", "private"}, {"room_id", big}});
        ASSERT_EQ(whole.status, 200);
        ASSERT_EQ(whole.body["messages"].size(), 36u);
        // Kept by id so that single messages can be checked below and compared again with the
        // context's window.
        std::map<qint64, Json> byId;
        for (const Json& entry : whole.body["messages"]) {
            const qint64 id = entry["id"].get<qint64>();
            byId[id] = entry;
            // Each entry must equal the message read alone for the same viewer. Comparing with the
            // other viewer would fail on the saves and reactions.
            EXPECT_EQ(entry.dump(), service.messageJsonById(id, viewer).dump()) << id;
        }
        // The facts are there, not all empty alike.
        EXPECT_EQ(byId[mine[2]]["reactions"].dump(),
                  viewer == camille ? R"([{"emoji":"👍","total":2,"reacted_by_me":true},{"emoji":"❤️","total":1,"reacted_by_me":true}])"
                                    : R"([{"emoji":"👍","total":2,"reacted_by_me":true},{"emoji":"❤️","total":1,"reacted_by_me":false}])");
        EXPECT_EQ(byId[mine[2]]["gif_path"], "uploads/chat/a.png");
        EXPECT_EQ(byId[mine[1]]["gif_path"], "uploads/gifs/chat.gif");
        // Three media rows but two images: the PDF is not one of them.
        EXPECT_EQ(byId[mine[0]]["images"].size(), 2u);
        EXPECT_EQ(byId[mine[0]]["images"][1].contains("url"), viewer == noah) << "noah's masked image";
        // A quote may reach into another room: "Ailleurs 0" is others[0].
        EXPECT_EQ(byId[mine[0]]["reply_to"]["body"], "Ailleurs 0");
        EXPECT_EQ(byId[mine[3]]["reply_to"], Json::object());
        EXPECT_EQ(byId[mine[4]]["saved_by_me"], viewer == camille);
        EXPECT_EQ(byId[mine[5]]["poll"]["options"][0]["label"], "Crêpes");
        // Four marks in the text give two mentions: @noah and @Noah are one member, and @personne
        // is nobody's name.
        EXPECT_EQ(byId[mine[5]]["mentions"].size(), 2u);

        // A context's window is a run of its own.
        const Reply window = member->action("messages", {{"type", "private"}, {"room_id", big}, {"context_message_id", mine[0]}});
        ASSERT_EQ(window.status, 200);
        ASSERT_FALSE(window.body["messages"].empty());
        // The window's entries must match those of the whole list. An id missing from that list
        // would be compared with null and fail.
        for (const Json& entry : window.body["messages"])
            EXPECT_EQ(entry.dump(), byId[entry["id"].get<qint64>()].dump());
    }
}

// A "messages" list is written once and answered again while nothing it read may have changed: each change
// below, made by an action, by a statement of another form or by another connection, shows in the next reply
// as in a list read anew; marking the room read changes nothing there.
TEST_F(StandinFixture, AMessagesListAnsweredAgainShowsEveryChangeSinceItWasWritten)
{
    const QList<DemoAccount> accounts = seedDemo(server->service(), {QStringLiteral("given password 1"), QStringLiteral("given password 2")});
    StandinService& service = server->service();
    StandinDatabase& db = service.database();
    const qint64 big = seedBulk(service, 3, 30);
    const qint64 camille = *service.userIdByUsername(QStringLiteral("camille"));
    const qint64 noah = *service.userIdByUsername(QStringLiteral("noah"));
    // The two ends of the long room: the first message receives the reaction and the edit, the
    // last one is marked read and then deleted.
    const qint64 first = db.scalarInt(QStringLiteral("SELECT MIN(id) FROM messages WHERE room_id = ?"), {big});
    const qint64 last = db.scalarInt(QStringLiteral("SELECT MAX(id) FROM messages WHERE room_id = ?"), {big});
    // With the whole room in the reply, a change to its very first message shows as well.
    service.setWholeRoomMessages(true);
    auto member = client();
    ASSERT_EQ(member->action("login", {{"email", accounts[0].email.toStdString()}, {"password", "given password 1"}}, false).status, 200);
    // Gives the list as text. It uses EXPECT because a function that returns a value cannot hold
    // an ASSERT.
    const auto read = [&] {
        const Reply reply = member->action("messages", {{"type", "private"}, {"room_id", big}});
        EXPECT_EQ(reply.status, 200);
        return reply.body["messages"].dump();
    };
    // Builds the same list one message at a time, without going through the "messages" action, and
    // in the same order by id. This is what the reply must match whether or not it was kept.
    const auto readAnew = [&] {
        Json list = Json::array();
        for (QSqlQuery ids = db.exec(QStringLiteral("SELECT id FROM messages WHERE room_id = ? ORDER BY id"), {big}); ids.next();)
            list.push_back(service.messageJsonById(ids.value(0).toLongLong(), camille));
        return list.dump();
    };
    // Needed twice: to open the connection in the last change and to remove it after the loop.
    const QString otherConnection = QStringLiteral("another-writer");
    struct Change
    {
        const char* name;
        bool shows; // in the list
        // Returns nothing, so ASSERT may be used inside. A failing one leaves only that function,
        // and the loop goes on to its checks.
        std::function<void()> make;
    };
    // The changes pile up, so their order counts: the deletion stands last because the read mark
    // needs that message to exist.
    const std::vector<Change> changes{
        {"marked read", false,
         [&] {
             ASSERT_EQ(member->action("mark_room_read", {{"type", "private"}, {"room_id", big}, {"last_message_id", last}}).status, 200);
         }},
        {"a reaction given", true,
         [&] { ASSERT_EQ(member->action("toggle_message_reaction", {{"message_id", first}, {"emoji", "🎉"}}).status, 200); }},
        {"the author's presence", true,
         [&] { db.exec(QStringLiteral("UPDATE users SET presence_status = 'idle' WHERE id IN (?, ?)"), {noah, camille}); }},
        {"an edit in lower case", true,
         [&] { db.exec(QStringLiteral("insert or replace into message_edits (message_id, updated_at) values (?, 'x')"), {first}); }},
        {"a message removed by another connection", true,
         [&] {
             // Opens the same database file outside the server, so the server never sees the
             // statement and has to notice the change from the database itself. Both Qt handles
             // end with this block, as they must before the connection is removed.
             QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), otherConnection);
             other.setDatabaseName(QDir(_dir.path()).filePath(QStringLiteral("standin.sqlite")));
             ASSERT_TRUE(other.open());
             QSqlQuery remove(other);
             ASSERT_TRUE(remove.exec(QStringLiteral("DELETE FROM messages WHERE id = %1").arg(last)));
         }},
    };
    for (const Change& change : changes) {
        // Also makes sure that a list has been written before the change, so that the next read
        // could wrongly answer it again.
        const std::string before = read();
        change.make();
        const std::string after = read();
        // The first check says the reply is right, the second that the change really touched the
        // list or, for the read mark, left it alone. Without the second, a change with no effect
        // would pass unnoticed.
        EXPECT_EQ(after, readAnew()) << change.name;
        EXPECT_EQ(after != before, change.shows) << change.name;
    }
    // Comes after the loop, when no query or handle of that connection is left.
    QSqlDatabase::removeDatabase(otherConnection);
}

// The marks a kept answer is checked against move with each change of the schema and stay where they are for a
// schema statement that changed nothing (the actions that make their tables when first needed run one at every
// call, which dropped every kept list a few times a minute).
TEST_F(StandinFixture, TheWriteMarksMoveWithTheSchemaOnlyWhenItChanges)
{
    StandinDatabase& db = server->service().database();
    // Each row builds on the ones before: the probe table is created, given an index and a column,
    // then dropped. The same index is asked for twice, and only the first time may move the marks.
    // The first row names a table that already exists, so its different columns change nothing.
    const struct
    {
        const char* statement;
        bool moves;
    } cases[] = {
        {"CREATE TABLE IF NOT EXISTS users (id INTEGER)", false},
        {"CREATE TABLE IF NOT EXISTS marks_probe (id INTEGER)", true},
        {"create index if not exists marks_probe_id on marks_probe (id)", true},
        {"CREATE INDEX IF NOT EXISTS marks_probe_id ON marks_probe (id)", false},
        {"ALTER TABLE marks_probe ADD COLUMN name TEXT", true},
        {"DROP TABLE IF EXISTS marks_missing", false},
        {"DROP TABLE marks_probe", true},
    };
    for (const auto& item : cases) {
        // Taken again for each row, so that a row is judged by its own statement and not by the
        // earlier ones.
        const StandinDatabase::WriteMarks before = db.writeMarks({});
        db.exec(QString::fromLatin1(item.statement));
        EXPECT_EQ(db.writeMarks({}) != before, item.moves) << item.statement;
    }
}

} // namespace qv::standin::test
