// Sign-in through the browser against the stand-in: the client's real server client starts and completes it,
// a raw loopback "browser" opens the pages the stand-in serves and follows them as a member would.
#include "raw_connection.h"
#include "standin_fixture.h"

#include "models/qv_user.h"
#include "services/api/server_client.h"
#include "services/api/qv_api_exception.h"
#include "support/await_task.h"

#include <QCoro/QCoroTask>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>

namespace qv::standin::test {
namespace {

// Two nonces of the same length and alphabet that differ in their first letter alone. When the
// second is refused, it is for its value and not for its form.
const QString kNonce = QStringLiteral("Abcdefghijklmnopqrstuvwxyz0123456789-_ABCDE");
const QString kOtherNonce = QStringLiteral("Zbcdefghijklmnopqrstuvwxyz0123456789-_ABCDE");
// The tests open no listener on this port. They read it back from the redirect's Location header
// instead of following it.
constexpr int kCallbackPort = 41234;

// Plays both sides of a sign-in: `api` starts and completes an attempt as the client would, while
// choose() acts as the browser that opens the page in between.
class BrowserSignIn : public StandinFixture
{
protected:
    // The base must run first, since it starts the server the other lines speak to. Camille is
    // registered through a temporary client whose cookies go with it, so `api` begins signed out.
    void SetUp() override
    {
        StandinFixture::SetUp();
        client()->registerMember("camille");
        api = ServerClient::createWith(server->baseUrl().toString(), cookies.path());
    }

    quint16 port() const { return quint16(server->baseUrl().port()); }

    // The browser opens `address` (the stand-in's https page is reached over its plain loopback http) and
    // follows the link of the member `member` ("" for the refusal); answers the page's answer.
    std::unique_ptr<RawConnection> choose(const QUrl& address, const QString& member)
    {
        // Without scheme and authority only the path and query are left, which is what a raw GET
        // names.
        const auto page = rawGet(port(), address.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority));
        EXPECT_EQ(page->status(), 200);
        // The name goes into the pattern as it is, so it must hold no characters special to
        // regular expressions. An empty name matches the link marked data-member="".
        const QRegularExpression link(QStringLiteral("data-member=\"%1\" href=\"([^\"]+)\"").arg(member));
        const auto found = link.match(QString::fromUtf8(page->body()));
        // The ASSERT macros need a function returning void, so a missing link is recorded here and
        // the function goes on with an empty target.
        EXPECT_TRUE(found.hasMatch()) << page->body().constData();
        QString target = found.captured(1);
        // In the HTML attribute an ampersand is written as an entity. Left as it is, each query
        // parameter after the first would get a name beginning with "amp;".
        target.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        return rawGet(port(), target.toLatin1());
    }

    // Checks that the redirect leads to the callback address on the port given at the start, then
    // answers its query, which holds either a ticket or an error.
    static QUrlQuery returnQuery(const RawConnection& decision)
    {
        const QUrl back(QString::fromLatin1(decision.header("Location")));
        EXPECT_EQ(back.toString(QUrl::RemoveQuery), QStringLiteral("http://127.0.0.1:%1/quorvane-discord").arg(kCallbackPort));
        return QUrlQuery(back);
    }

    // Runs the task to its end and turns the outcome into one number: 0 when it succeeded, the
    // HTTP status when the server refused it, -1 when the exception carries no status. Other
    // exception types pass through to the test.
    template<class Task>
    int failureStatus(Task task)
    {
        try {
            awaitTask(std::move(task));
        } catch (const QvApiException& error) {
            return error.statusCode().value_or(-1);
        }
        return 0;
    }

    QTemporaryDir cookies;
    std::unique_ptr<ServerClient> api;
};

TEST_F(BrowserSignIn, DiscordTicketCompletesOnlyWithTheAttemptsNonceAndOnce)
{
    const QUrl address = awaitTask(api->session.startNativeDiscordLogin(kNonce, kCallbackPort));
    EXPECT_EQ(address.scheme(), QStringLiteral("https"));
    EXPECT_EQ(address.host(), QStringLiteral("127.0.0.1"));

    const auto decision = choose(address, QStringLiteral("camille"));
    EXPECT_EQ(decision->status(), 302);
    const QString ticket = returnQuery(*decision).queryItemValue(QStringLiteral("ticket"));
    // Stops the test here, because an empty ticket could be refused too and the nonce check below
    // would then pass for the wrong reason.
    ASSERT_FALSE(ticket.isEmpty());

    // The wrong nonce comes first on purpose: the same ticket must still work on the next line, so
    // a failed try does not use it up.
    EXPECT_EQ(failureStatus(api->session.completeNativeDiscordLogin(ticket, kOtherNonce, true)), 422);
    const QvUser user = awaitTask(api->session.completeNativeDiscordLogin(ticket, kNonce, true));
    EXPECT_EQ(user.username(), QStringLiteral("camille"));
    EXPECT_EQ(user.discordUsername(), QStringLiteral("camille"));
    const auto restored = awaitTask(api->session.restoreSession());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->id(), user.id());
    // A ticket is used once.
    QTemporaryDir otherCookies;
    // A new client with its own cookies and the right nonce, so the refusal can only come from the
    // ticket having been used.
    auto second = ServerClient::createWith(server->baseUrl().toString(), otherCookies.path());
    EXPECT_EQ(failureStatus(second->session.completeNativeDiscordLogin(ticket, kNonce, true)), 422);
}

TEST_F(BrowserSignIn, DiscordRefusalAndExpiryEndTheAttempt)
{
    const QUrl refused = awaitTask(api->session.startNativeDiscordLogin(kNonce, kCallbackPort));
    const auto denial = choose(refused, QString());
    // A refusal is a redirect to the client as well, not an error page; it carries an error in
    // place of the ticket.
    EXPECT_EQ(denial->status(), 302);
    const QUrlQuery back = returnQuery(*denial);
    EXPECT_EQ(back.queryItemValue(QStringLiteral("error")), QStringLiteral("access_denied"));
    EXPECT_FALSE(back.hasQueryItem(QStringLiteral("ticket")));
    // The page of an ended attempt is gone.
    EXPECT_EQ(rawGet(port(), refused.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority))->status(), 404);

    const QUrl late = awaitTask(api->session.startNativeDiscordLogin(kNonce, kCallbackPort));
    // The server reads its time from this fixture member, so the attempt is 301 seconds old at the
    // next request without any waiting.
    clock = clock.addSecs(301);
    EXPECT_EQ(rawGet(port(), late.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority))->status(), 404);

    // Bad starts are refused before anything is kept.
    EXPECT_EQ(failureStatus(api->session.startNativeDiscordLogin(QStringLiteral("short"), kCallbackPort)), 422);
    EXPECT_EQ(failureStatus(api->session.startNativeDiscordLogin(kNonce, 70000)), 422);
}

TEST_F(BrowserSignIn, PasskeyPollsUntilThePageIsApproved)
{
    const auto none = [] { return true; };
    const qv::Json status = awaitTask(api->session.passkeyAuthAction(QStringLiteral("passkey_status"), qv::Json::object(), none));
    EXPECT_EQ(status["available"], true);

    const qv::Json start =
        awaitTask(api->session.passkeyAuthAction(QStringLiteral("native_passkey_login_start"), {{"nonce", kNonce.toStdString()}}, none));
    const std::string ticket = start["ticket"].get<std::string>();
    const QUrl page(QString::fromStdString(start["url"].get<std::string>()));
    // The page is the server's own passkey page for exactly this ticket.
    EXPECT_EQ(page.toString(QUrl::RemoveQuery), server->baseUrl().resolved(QUrl(QStringLiteral("passkey.html"))).toString());
    EXPECT_EQ(QUrlQuery(page).queryItemValue(QStringLiteral("ticket")).toStdString(), ticket);

    // The same request is sent at each stage, and its answer follows the ticket's state: pending
    // before approval, the session after it, 422 once the ticket is spent.
    const qv::Json complete = {{"ticket", ticket}, {"nonce", kNonce.toStdString()}, {"remember", true}};
    EXPECT_EQ(awaitTask(api->session.passkeyAuthAction(QStringLiteral("native_passkey_login_complete"), complete, none))["pending"], true);

    // Unlike the Discord page, approval answers a plain 200 and no redirect. The client learns of
    // it by asking again.
    const auto approved = choose(page, QStringLiteral("camille"));
    EXPECT_EQ(approved->status(), 200);
    // Sent only after approval, when the right nonce would succeed. The call after it does
    // succeed, so this refusal leaves the ticket usable.
    qv::Json wrongNonce = complete;
    wrongNonce["nonce"] = kOtherNonce.toStdString();
    EXPECT_EQ(failureStatus(api->session.passkeyAuthAction(QStringLiteral("native_passkey_login_complete"), wrongNonce, none)), 422);

    const qv::Json session = awaitTask(api->session.passkeyAuthAction(QStringLiteral("native_passkey_login_complete"), complete, none));
    EXPECT_EQ(session["user"]["username"], "camille");
    EXPECT_FALSE(session["csrf"].get<std::string>().empty());
    api->session.acceptNativePasskeySession();
    EXPECT_TRUE(awaitTask(api->session.restoreSession()));
    EXPECT_EQ(failureStatus(api->session.passkeyAuthAction(QStringLiteral("native_passkey_login_complete"), complete, none)), 422);
}

TEST_F(BrowserSignIn, DiscordLinkIsShownOnTheMemberAndRemovedByUnlink)
{
    // A link is added to the signed-in member, and `api` starts signed out. The e-mail and
    // password are the ones registerMember() derives and uses by default.
    awaitTask(api->session.login(QStringLiteral("camille@test.example"), QStringLiteral("correct horse 1"), true));
    // Noah is registered so that the page has a link under that name for choose() to follow.
    client()->registerMember("noah");
    const QUrl address = awaitTask(api->account.startNativeDiscordLink());
    EXPECT_EQ(choose(address, QStringLiteral("noah"))->status(), 200);
    // The page's answer carries no ticket, so the link is read back from the session. It is still
    // camille's, now with noah as the Discord name.
    const auto linked = awaitTask(api->session.restoreSession());
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->discordUsername(), QStringLiteral("noah"));
    EXPECT_FALSE(awaitTask(api->account.unlinkDiscord()).discordUsername());
}

} // namespace
} // namespace qv::standin::test
