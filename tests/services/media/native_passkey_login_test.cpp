/*
 * Drives the browser-based passkey sign-in against a scripted server, a recorded browser and a
 * fake clock, without network or real waiting. An attempt asks for the status, starts with a
 * nonce, opens the returned page and then polls for completion every two seconds until a session,
 * a refusal, a cancel or a limit ends it. PasskeyServer answers each action from its own queue and
 * holds the request open when the queue is empty, which lets a test act while a reply is
 * outstanding. The fixture's run() notes the outcome in result, failure and done, and the tests
 * move time forward by hand.
 */
#include "services/api/native_passkey_login.h"

#include "core/fake_clock.h"
#include "core/shared_future.h"
#include "services/api/qv_api_exception.h"
#include "support/await_task.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

#include <deque>
#include <map>

namespace {

// The /app/ path is part of what a page link must match, not just the host.
const QUrl base(QStringLiteral("https://chat.example/app/"));
const QString ticket = QStringLiteral("t-123");
// 43 characters is the length of 32 bytes in unpadded base64url: 256 bits at 6 bits a character,
// rounded up.
const QString nonce = QString(43, QLatin1Char('N'));
const QString pageLink = QStringLiteral("https://chat.example/app/passkey.html?ticket=t-123");

qv::Json parsed(const char* text)
{
    return qv::parseJson(QByteArray(text));
}

// The ticket is a JSON value rather than a string, so a test can send one of the wrong type or one
// that disagrees with the link.
qv::Json startReply(const QString& url, const qv::Json& ticketValue = qv::toStd(ticket))
{
    qv::Json reply = qv::Json::object();
    reply["ticket"] = ticketValue;
    reply["url"] = qv::toStd(url);
    return reply;
}

// The server side of the three passkey actions: replies queued per action; an action without a queued
// reply waits until `release` is given one.
class PasskeyServer
{
public:
    struct Sent
    {
        QString name;
        qv::Json fields;
    };

    // Replies still to be given, by action name; each is used once, in order.
    std::map<QString, std::deque<qv::Json>> replies;
    // Requests in the order they were made, including those still without a reply.
    QList<Sent> sent;
    // Set when a request finds its queue empty, so a test can check that a request is out and
    // later answer it through setValue().
    std::optional<qv::SharedFuture<qv::Json>> waiting;
    QList<QUrl> opened;
    bool browserOpens = true;

    // Queues a whole attempt: a positive status, the start reply and the completions. Replies are
    // appended, so a second call in one test works as long as the earlier ones were used up. With
    // no completions given, the first poll stays open.
    void script(const qv::Json& start, std::initializer_list<qv::Json> completions)
    {
        replies[QStringLiteral("passkey_status")].push_back(parsed(R"({"available":true})"));
        replies[QStringLiteral("native_passkey_login_start")].push_back(start);
        for (const auto& reply : completions)
            replies[QStringLiteral("native_passkey_login_complete")].push_back(reply);
    }

    NativePasskeyLogin::SendAction sendAction()
    {
        // The lambda keeps a pointer to this object, so the PasskeyServer must outlive the login
        // that uses it.
        return [this](QString name, qv::Json fields, std::function<bool()> current) -> QCoro::Task<qv::Json> {
            // Recorded before any waiting, so count() also sees a request that has no reply yet.
            sent.append({name, fields});
            // An action nobody scripted gets an empty queue here and therefore waits instead of
            // failing.
            auto& queue = replies[name];
            qv::Json reply;
            if (queue.empty()) {
                waiting.emplace();
                // The coroutine awaits its own copy, because a later request would replace the one
                // in waiting.
                const qv::SharedFuture<qv::Json> future = *waiting;
                reply = co_await future;
            } else {
                reply = queue.front();
                queue.pop_front();
            }
            // As the session unit does: a reply that arrives for an abandoned attempt is not handed over.
            if (!current())
                throw QvApiException(QStringLiteral("Envoi interrompu. Réessayez depuis le compte d’origine."));
            co_return reply;
        };
    }

    NativePasskeyLogin::OpenBrowser openBrowser()
    {
        return [this](QUrl url) -> QCoro::Task<bool> {
            // Noted even when the browser is set to fail, so opened lists attempts, not successes.
            opened.append(url);
            co_return browserOpens;
        };
    }

    int count(const QString& name) const
    {
        return int(std::count_if(sent.begin(), sent.end(), [&](const Sent& s) { return s.name == name; }));
    }
};

const qv::Json pending = parsed(R"({"pending":true})");
// A reply counts as a session when it has both a user and a csrf value; the cases below take parts
// of it away.
const qv::Json signedIn = parsed(R"({"user":{"id":"7","username":"ana"},"csrf":"c1"})");

class PasskeyLoginTest : public testing::Test
{
protected:
    // The fixed nonce makes the sent fields predictable, and the fake clock controls both the
    // pauses and the overall limit.
    PasskeyLoginTest()
        : login(base, server.sendAction(), server.openBrowser(), &clock, [] { return nonce; })
    {
    }

    // Starts a sign-in and records how it ends.
    QCoro::Task<void> run(std::function<bool()> valid = [] { return true; }, bool remember = true)
    {
        // Either result or failure is filled, then done is set. QCoro tasks start at once, so when
        // run() returns the attempt has already gone as far as it can without a reply or a timer.
        try {
            result = co_await login.login(std::move(valid), remember);
        } catch (const QvApiException& error) {
            failure = error.message();
        }
        done = true;
    }

    // Declared before login, which calls into the server and the clock and so must be destroyed
    // first.
    PasskeyServer server;
    qv::FakeClock clock;
    NativePasskeyLogin login;
    std::optional<qv::Json> result;
    std::optional<QString> failure;
    bool done = false;
};

TEST_F(PasskeyLoginTest, SignsInAfterPollingAndSendsTheCeremonyFields)
{
    // The second reply carries a user and a csrf value but also pending, so polling has to go on;
    // just the third one ends the sign-in.
    server.script(startReply(pageLink), {pending, parsed(R"({"user":{"id":0},"csrf":"x","pending":true})"), signedIn});
    auto task = run();
    ASSERT_FALSE(done);
    EXPECT_EQ(server.opened, QList<QUrl>{QUrl(pageLink)});
    EXPECT_EQ(server.count(QStringLiteral("native_passkey_login_complete")), 1);
    // The first poll went out at once. One millisecond short of the two-second pause there is
    // still no second one.
    clock.advance(1999);
    EXPECT_EQ(server.count(QStringLiteral("native_passkey_login_complete")), 1);
    // This completes the first pause and sends the second poll; the next 2000 ms bring the third,
    // which signs in.
    clock.advance(1);
    clock.advance(2000);
    ASSERT_TRUE(done);
    EXPECT_EQ(failure, std::nullopt);
    EXPECT_EQ(result, signedIn);
    EXPECT_FALSE(login.isActive());

    // One status, one start and three completions. The entries are indexed below, so a wrong count
    // must stop the test.
    ASSERT_EQ(server.sent.size(), 5);
    EXPECT_EQ(server.sent[0].fields, qv::Json::object());
    EXPECT_EQ(server.sent[1].fields, parsed(R"({"nonce":"NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN"})"));
    // Compared as text, so the order of the fields counts as well as their values.
    EXPECT_EQ(qv::dumpJson(server.sent[2].fields),
              R"({"ticket":"t-123","nonce":"NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN","remember":true})");
    // The overall timer is gone with the attempt.
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST_F(PasskeyLoginTest, FailsWithTheSentenceOfEachRefusal)
{
    // Availability must be the JSON value true: neither 1 nor the text "true" will do. The last
    // case has a user but neither a csrf value nor pending, so it is neither a session nor a
    // reason to keep polling.
    const struct
    {
        const char* name;
        qv::Json status;
        qv::Json start;
        std::optional<qv::Json> completion;
        QString message;
    } cases[] = {
        {"available as 1", parsed(R"({"available":1})"), {}, {},
         QStringLiteral("La connexion par passkey n’est pas encore disponible sur ce serveur.")},
        {"available as text", parsed(R"({"available":"true"})"), {}, {},
         QStringLiteral("La connexion par passkey n’est pas encore disponible sur ce serveur.")},
        {"neither session nor pending", parsed(R"({"available":true})"), startReply(pageLink),
         parsed(R"({"user":{"id":5}})"), QStringLiteral("La réponse de connexion est invalide.")},
    };
    for (const auto& c : cases) {
        // Each case gets its own server and login, so replies left unused by a refusal cannot leak
        // into the next one.
        PasskeyServer local;
        local.replies[QStringLiteral("passkey_status")].push_back(c.status);
        local.replies[QStringLiteral("native_passkey_login_start")].push_back(c.start);
        if (c.completion)
            local.replies[QStringLiteral("native_passkey_login_complete")].push_back(*c.completion);
        NativePasskeyLogin one(base, local.sendAction(), local.openBrowser(), &clock, [] { return nonce; });
        try {
            // awaitTask() rethrows what the task threw; getting past it means the refusal did not
            // happen.
            awaitTask(one.login([] { return true; }, false));
            ADD_FAILURE() << c.name;
        } catch (const QvApiException& error) {
            EXPECT_EQ(error.message(), c.message) << c.name;
        }
    }

    // The length of 43 is right but '=' is not a base64url character, so the content of the nonce
    // is checked too, before it is sent: no start request goes out.
    PasskeyServer badNonce;
    badNonce.script(startReply(pageLink), {});
    NativePasskeyLogin withBadNonce(base, badNonce.sendAction(), badNonce.openBrowser(), &clock,
                                    [] { return QString(43, QLatin1Char('=')); });
    try {
        awaitTask(withBadNonce.login([] { return true; }, false));
        ADD_FAILURE();
    } catch (const QvApiException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Impossible de préparer la connexion sécurisée."));
    }
    EXPECT_EQ(badNonce.count(QStringLiteral("native_passkey_login_start")), 0);

    // No completion is scripted, so the failure has to come from the browser step; a client that
    // went on to poll would wait for a reply nobody gives.
    PasskeyServer noBrowser;
    noBrowser.browserOpens = false;
    noBrowser.script(startReply(pageLink), {});
    NativePasskeyLogin withoutBrowser(base, noBrowser.sendAction(), noBrowser.openBrowser(), &clock, [] { return nonce; });
    try {
        awaitTask(withoutBrowser.login([] { return true; }, false));
        ADD_FAILURE();
    } catch (const QvApiException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Impossible d’ouvrir votre navigateur."));
    }
}

TEST_F(PasskeyLoginTest, RefusesAPageLinkThatIsNotExactlyTheTicketPage)
{
    // In the case using this, link and ticket agree, so the length alone is the ground for
    // refusal.
    const QString t201(201, QLatin1Char('t'));
    const struct
    {
        QString url;
        qv::Json ticketValue;
    } cases[] = {
        {QStringLiteral("https://evil.example/app/passkey.html?ticket=t-123"), qv::toStd(ticket)},
        {QStringLiteral("http://chat.example/app/passkey.html?ticket=t-123"), qv::toStd(ticket)},
        {QStringLiteral("https://chat.example:8443/app/passkey.html?ticket=t-123"), qv::toStd(ticket)},
        {QStringLiteral("https://u:p@chat.example/app/passkey.html?ticket=t-123"), qv::toStd(ticket)},
        {QStringLiteral("https://chat.example/app/passkey.html?ticket=t-123#x"), qv::toStd(ticket)},
        {QStringLiteral("https://chat.example/app/passkey.html?ticket=t-123&next=x"), qv::toStd(ticket)},
        {QStringLiteral("https://chat.example/app/passkey.html?ticket=t-123&ticket=t-123"), qv::toStd(ticket)},
        {QStringLiteral("https://chat.example/app/passkey.html?ticket=other"), qv::toStd(ticket)},
        {QStringLiteral("https://chat.example/passkey.html?ticket=t-123"), qv::toStd(ticket)},
        {QStringLiteral("https://chat.example/app/passkey.html?ticket="), ""},
        {QStringLiteral("https://chat.example/app/passkey.html?ticket=") + t201, qv::toStd(t201)},
        {pageLink, 123},
    };
    for (const auto& c : cases) {
        PasskeyServer local;
        local.script(startReply(c.url, c.ticketValue), {});
        NativePasskeyLogin one(base, local.sendAction(), local.openBrowser(), &clock, [] { return nonce; });
        try {
            awaitTask(one.login([] { return true; }, false));
            ADD_FAILURE() << c.url.toStdString();
        } catch (const QvApiException& error) {
            EXPECT_EQ(error.message(), QStringLiteral("Le serveur a fourni un lien de connexion invalide."))
                << c.url.toStdString();
        }
        // The link has to be refused before the browser sees it, not after.
        EXPECT_TRUE(local.opened.isEmpty());
    }
}

// A server on this machine is reached over plain http: its own page is opened there, and only its own.
TEST_F(PasskeyLoginTest, ALoopbackServerOpensItsOwnPlainPage)
{
    // Plain http is accepted because the base address itself is loopback http. Scheme, host and
    // port must still match exactly: localhost is refused even though it usually names the same
    // machine.
    const QUrl loopback(QStringLiteral("http://127.0.0.1:8765/"));
    const struct
    {
        QString url;
        bool opens;
    } cases[] = {
        {QStringLiteral("http://127.0.0.1:8765/passkey.html?ticket=t-123"), true},
        {QStringLiteral("http://127.0.0.1:8766/passkey.html?ticket=t-123"), false},
        {QStringLiteral("http://localhost:8765/passkey.html?ticket=t-123"), false},
        {QStringLiteral("https://127.0.0.1:8765/passkey.html?ticket=t-123"), false},
    };
    for (const auto& c : cases) {
        PasskeyServer local;
        // The session is the first completion reply, so the accepted case ends without moving the
        // clock.
        local.script(startReply(c.url), {signedIn});
        NativePasskeyLogin one(loopback, local.sendAction(), local.openBrowser(), &clock, [] { return nonce; });
        std::optional<QString> refusal;
        try {
            awaitTask(one.login([] { return true; }, false));
        } catch (const QvApiException& error) {
            refusal = error.message();
        }
        // Opening and refusal are opposites: a refused link opens nothing, and an opened one leads
        // to a sign-in without error.
        EXPECT_EQ(local.opened.size(), c.opens ? 1 : 0) << c.url.toStdString();
        EXPECT_EQ(refusal.has_value(), !c.opens) << c.url.toStdString();
    }
}

TEST_F(PasskeyLoginTest, CancelEndsAtOnceAndANewSignInCanStart)
{
    server.script(startReply(pageLink), {pending});
    auto task = run();
    // A coroutine lambda keeps its captures in the lambda object, so it is given a name to stay
    // alive while the task runs.
    auto second = [&]() -> QCoro::Task<QString> {
        try {
            co_await login.login([] { return true; }, false);
        } catch (const QvApiException& error) {
            co_return error.message();
        }
        co_return QString();
    };
    // The second attempt is turned away without disturbing the first, which is still in its pause.
    EXPECT_EQ(awaitTask(second()), QStringLiteral("Une connexion par passkey est déjà en cours."));
    EXPECT_FALSE(done);

    // The attempt is between two polls here; cancel() must end it before returning, without
    // waiting for the timer.
    login.cancel();
    ASSERT_TRUE(done);
    EXPECT_EQ(failure, QStringLiteral("Connexion par passkey annulée."));
    // Ten seconds would have held five more polls; the count shows the pending pause was dropped.
    clock.advance(10000);
    EXPECT_EQ(server.count(QStringLiteral("native_passkey_login_complete")), 1);

    // The fixture keeps one outcome, so the first one is cleared before run() is used again.
    done = false;
    failure.reset();
    // The first attempt used up its replies and the rejected one took none, so the new attempt
    // starts with matching queues.
    server.script(startReply(pageLink), {signedIn});
    auto again = run();
    ASSERT_TRUE(done);
    EXPECT_EQ(result, signedIn);
}

TEST_F(PasskeyLoginTest, ARequestOutWhenCancelledIsIgnored)
{
    // Without a completion reply the first poll stays open, so the cancel hits a request in flight
    // rather than a pause.
    server.script(startReply(pageLink), {});
    auto task = run();
    ASSERT_TRUE(server.waiting);  // the completion request is out
    login.cancel();
    EXPECT_EQ(failure, QStringLiteral("Connexion par passkey annulée."));
    // A genuine session arriving after the cancel must neither fill result nor bring the attempt
    // back to life.
    server.waiting->setValue(signedIn);
    EXPECT_FALSE(result);
    EXPECT_FALSE(login.isActive());
}

TEST_F(PasskeyLoginTest, ExpiresAfterThreeHundredSecondsOnTheMonotonicClock)
{
    // The poll never gets a reply, so the count of polls cannot end the attempt and the overall
    // timer has to.
    server.script(startReply(pageLink), {});
    auto task = run();
    ASSERT_TRUE(server.waiting);
    // A wall clock set back or forward changes nothing.
    clock.setNowUtc(QDateTime::currentDateTimeUtc().addYears(-3));
    // One millisecond short of 300 seconds, counted from the start regardless of the changed wall
    // clock; the next step reaches 300000 ms.
    clock.advance(299999);
    EXPECT_FALSE(done);
    clock.advance(1);
    ASSERT_TRUE(done);
    EXPECT_EQ(failure, QStringLiteral("La connexion par passkey a expiré. Recommencez."));
}

TEST_F(PasskeyLoginTest, GivesUpAfterOneHundredFiftyPendingReplies)
{
    server.script(startReply(pageLink), {});
    // More replies than the 150 allowed, so that the limit ends the attempt and not an empty
    // queue.
    server.replies[QStringLiteral("native_passkey_login_complete")].assign(200, pending);
    auto task = run();
    // The first poll goes out at once, so 150 polls have 149 pauses between them: 149 times 2000
    // ms is 298 seconds, just under the 300-second limit. The bound of 160 rounds keeps a client
    // that never gives up from looping for good.
    for (int i = 0; i < 160 && !done; ++i)
        clock.advance(1999);  // each pause ends before the overall limit would
    ASSERT_TRUE(done);
    EXPECT_EQ(failure, QStringLiteral("La connexion par passkey a expiré. Recommencez."));
    EXPECT_EQ(server.count(QStringLiteral("native_passkey_login_complete")), 150);
}

TEST_F(PasskeyLoginTest, ACallerThatStopsWaitingAbandonsTheAttempt)
{
    // Captured by reference, so changing it later changes the answer the running attempt gets.
    bool valid = true;
    server.script(startReply(pageLink), {pending});
    auto task = run([&] { return valid; });
    valid = false;
    // The caller's condition is looked at again after the pause and before the next poll, which is
    // why the count stays at 1. The message differs from the one for cancel().
    clock.advance(2000);
    ASSERT_TRUE(done);
    EXPECT_EQ(failure, QStringLiteral("Connexion par passkey annulée ou expirée."));
    EXPECT_EQ(server.count(QStringLiteral("native_passkey_login_complete")), 1);
}

TEST(PasskeyNonce, ComesFromTheSecureSourceAsUnpaddedBase64Url)
{
    const QString a = NativePasskeyLogin::_secureNonce();
    const QString b = NativePasskeyLogin::_secureNonce();
    EXPECT_TRUE(NativePasskeyLogin::isValidNonce(a)) << a.toStdString();
    // Two draws must differ, which a fixed or repeated value would fail.
    EXPECT_NE(a, b);
    // A trailing newline is worth its own check, since a regular expression ending in $ can let
    // one through.
    EXPECT_FALSE(NativePasskeyLogin::isValidNonce(a + QLatin1Char('\n')));
    // Still 43 characters long, but '+' belongs to the standard base64 alphabet, not the URL-safe
    // one.
    EXPECT_FALSE(NativePasskeyLogin::isValidNonce(a.left(42) + QLatin1Char('+')));
}

}  // namespace
