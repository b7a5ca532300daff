/*
 * Checks how session cookies are kept, at three depths: through client calls to a loopback server,
 * on the jar itself, and on the storage below it. The jar writes to ie0_ps0; ie0_ps1 is the older
 * layout, from which a host is copied when an https address first asks for it. A host's file maps
 * path, then cookie name, to the cookie's text followed by ;_crt= and its creation time in
 * seconds, and .index lists the hosts. The tests seed and read these files as raw JSON and move a
 * fake clock to reach an expiry.
 */
#include "services/api/server_client.h"
#include "services/api/transport/account_binding.h"
#include "services/api/persistent_session_cookie_jar.h"
#include "services/api/persistent_session_storage.h"
#include "services/api/session_secret_box.h"

#include "core/fake_clock.h"
#include "core/json.h"
#include "l10n/app_language.h"
#include "support/await_task.h"
#include "support/fake_server.h"
#include "support/temp_app_folder.h"

#include <QCryptographicHash>
#include <QScopeGuard>
#include <QTest>
#include <QTimeZone>
#include <gtest/gtest.h>

using qv::Json;
using qv::test::FakeReply;
using qv::test::FakeServer;

namespace {

// Gives name=value pairs, sorted so that the tests do not depend on the order in which the jar
// returns them.
QStringList cookieNames(const std::vector<SessionCookie>& cookies)
{
    QStringList names;
    for (const auto& cookie : cookies)
        names.append(cookie.name + QLatin1Char('=') + cookie.value);
    names.sort();
    return names;
}

// The session cookie travels through real requests on loopback; the jar's files are read back.
class CookieJarThroughApiTest : public testing::Test
{
protected:
    // Uses the same cookie folder each time, so a second client stands for a restart: it shares
    // the files with the first but not its memory.
    std::unique_ptr<ServerClient> makeApi()
    {
        return ServerClient::createWith(server.baseUrl().toString(), folder.filePath(QStringLiteral("cookies")), nullptr,
                                     &clock);
    }

    // Shows what the jar holds by sending a "me" and reading its Cookie header. It queues its own
    // reply, so no other may be waiting, and it adds one to the server's request count.
    QByteArray cookieSentBy(ServerClient& client)
    {
        server.enqueue(FakeReply::json("{}"));
        awaitTask(client.transport().action(QStringLiteral("me")));
        return server.lastRequest().header("Cookie");
    }

    Json hostFile() { return qv::parseJson(folder.read(QStringLiteral("cookies/ie0_ps0/127.0.0.1"))); }

    FakeServer server;
    qv::test::TempAppFolder folder;
    qv::FakeClock clock;
    // Declared after the server, folder and clock, which makeApi uses and the client needs until
    // it is destroyed.
    std::unique_ptr<ServerClient> api = makeApi();
};

TEST_F(CookieJarThroughApiTest, PersistentCookiesSurviveANewClientSessionCookiesDoNot)
{
    server.enqueue(FakeReply::json(R"({"user":{"id":1}})")
                       .setCookie("sid=abc; Max-Age=3600; Path=/; HttpOnly")
                       .setCookie("tmp=1; Path=/")
                       .setCookie("gone=1; Max-Age=0; Path=/")
                       .setCookie("sec=1; Secure; Max-Age=60; Path=/")
                       .setCookie("far=1; Domain=elsewhere.example; Max-Age=60")
                       .setCookie("deep=1; Max-Age=60; Path=/other"));
    awaitTask(api->transport().action(QStringLiteral("login")));
    EXPECT_EQ(cookieSentBy(*api), "sid=abc; tmp=1") << "no Secure cookie over http, no foreign domain, no other path";

    auto restarted = makeApi();
    EXPECT_EQ(cookieSentBy(*restarted), "sid=abc") << "session cookies live in memory only";
    const Json stored = hostFile();
    EXPECT_TRUE(stored["/"].contains("sid"));
    EXPECT_FALSE(stored["/"].contains("tmp"));
    EXPECT_FALSE(stored["/"].contains("gone"));
    // The refused and the in-memory cookies leave no trace in the index either: the loopback host
    // is its one entry.
    EXPECT_EQ(qv::parseJson(folder.read(QStringLiteral("cookies/ie0_ps0/.index"))), Json::parse(R"(["127.0.0.1"])"));
    EXPECT_FALSE(folder.read(QStringLiteral("cookies/ie0_ps0/.domains")).contains("elsewhere"));

    // Max-Age counts from the moment the cookie was received.
    clock.advance(3599 * 1000);
    EXPECT_EQ(cookieSentBy(*restarted), "sid=abc");
    clock.advance(1000);
    EXPECT_EQ(cookieSentBy(*restarted), "");
    // A reply that expires a cookie removes it from the disk as well.
    server.enqueue(FakeReply::json("{}").setCookie("sid=new; Max-Age=60; Path=/"));
    awaitTask(restarted->transport().action(QStringLiteral("me")));
    server.enqueue(FakeReply::json("{}").setCookie("sid=; Max-Age=0; Path=/"));
    awaitTask(restarted->transport().action(QStringLiteral("me")));
    // The earlier line put "sid" back with a new value, so its absence here is the work of the
    // Max-Age=0 reply.
    EXPECT_FALSE(hostFile()["/"].contains("sid"));
}

TEST_F(CookieJarThroughApiTest, RepliesOfSupersededRequestsStoreNothing)
{
    // A sign-out while the request is out.
    FakeReply late = FakeReply::json("{}").setCookie("sid=late; Max-Age=3600; Path=/");
    late.hold = true;
    server.enqueue(late);
    auto out = api->transport().action(QStringLiteral("rooms"));
    // The request must be out before the sign-out, otherwise it would start in the new session and
    // its cookie would be kept rightly.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, 5000));
    awaitTask(api->transport().clearLocalSession());
    server.releaseHeld();
    EXPECT_THROW(awaitTask(std::move(out)), QvApiException);
    EXPECT_EQ(cookieSentBy(*api), "");
    EXPECT_FALSE(folder.read(QStringLiteral("cookies/ie0_ps0/127.0.0.1")).contains("late"));

    // An account-bound request whose predicate turned false.
    bool valid = true;
    // Made after the sign-out above, so nothing but its predicate can stop it.
    auto bound = std::make_unique<AccountBinding>(api->transport(), 3, [&valid] { return valid; });
    FakeReply bound_reply = FakeReply::json("{}").setCookie("sid=bound; Max-Age=3600; Path=/");
    bound_reply.hold = true;
    server.enqueue(bound_reply);
    auto boundOut = bound->action(QStringLiteral("rooms"));
    // Three requests: the late one, the "me" sent by cookieSentBy, and this one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 3; }, 5000));
    valid = false;
    server.releaseHeld();
    EXPECT_THROW(awaitTask(std::move(boundOut)), QvApiException);
    EXPECT_EQ(cookieSentBy(*api), "");
}

// The older layout's migration runs on https addresses only; no request leaves the process here.
class LegacyMigrationTest : public testing::Test
{
protected:
    // Seeds both stores with cookies created 100 seconds ago, one for each rule. "sid" has 3500
    // seconds left; "sess" has no expiry; "short" has an Expires earlier than its Max-Age would
    // give; "stale" ran out 50 seconds ago; "shadow" is in both stores with different values.
    LegacyMigrationTest()
    {
        const QString created = QString::number(now - 100);
        Json legacyHost = Json::object();
        legacyHost["/"]["sid"] = ("sid=old; Max-Age=3600;_crt=" + created).toStdString();
        legacyHost["/"]["sess"] = ("sess=1;_crt=" + created).toStdString();
        legacyHost["/"]["short"] =
            ("short=1; Expires=" + formatCookieDate(QDateTime::fromSecsSinceEpoch(now + 60, QTimeZone::utc()))
             + "; Max-Age=3600;_crt=" + created)
                .toStdString();
        legacyHost["/"]["shadow"] = ("shadow=old; Max-Age=3600;_crt=" + created).toStdString();
        legacyHost["/"]["stale"] = ("stale=1; Max-Age=50;_crt=" + created).toStdString();
        folder.write(QStringLiteral("cookies/ie0_ps1/.index"), R"(["server.example","plain.example"])");
        folder.write(QStringLiteral("cookies/ie0_ps1/server.example"), qv::dumpJson(legacyHost));
        folder.write(QStringLiteral("cookies/ie0_ps1/plain.example"),
                     qv::dumpJson(Json::parse(R"({"/":{"p":"p=1; Max-Age=3600;_crt=)" + created.toStdString() + "\"}}")));

        Json currentHost = Json::object();
        currentHost["/"]["shadow"] = ("shadow=new; Max-Age=3600;_crt=" + created).toStdString();
        folder.write(QStringLiteral("cookies/ie0_ps0/.index"), R"(["server.example"])");
        folder.write(QStringLiteral("cookies/ie0_ps0/server.example"), qv::dumpJson(currentHost));
    }

    Json currentHostFile() { return qv::parseJson(folder.read(QStringLiteral("cookies/ie0_ps0/server.example"))); }

    qv::test::TempAppFolder folder;
    qv::FakeClock clock;
    // Initialised from the clock, so it must stay declared after it; the constructor's body
    // already relies on it.
    const qint64 now = clock.nowUtc().toSecsSinceEpoch();
    const QUrl https{QStringLiteral("https://server.example/api/index.php")};
};

TEST_F(LegacyMigrationTest, CopiesPersistentCookiesOnceWithAbsoluteExpiry)
{
    PersistentSessionCookieJar jar(folder.filePath(QStringLiteral("cookies")), &clock);
    // Three of the five older cookies come through, and for "shadow" the value already in the
    // current store wins.
    EXPECT_EQ(cookieNames(awaitTask(jar.loadForRequest(https))), (QStringList{"shadow=new", "short=1", "sid=old"}));

    const Json stored = currentHostFile()["/"];
    // The creation suffix is the store's own and no cookie attribute, so it is cut off before
    // parsing.
    const auto sid = SessionCookie::parse(QString::fromStdString(stored["sid"].get<std::string>()).section(";_crt=", 0, 0));
    ASSERT_TRUE(sid);
    EXPECT_FALSE(sid->maxAge);
    // The lifetime is turned into a date counted from the creation, now - 100 + 3600. Keeping
    // Max-Age as it was could start the hour afresh at each copy.
    EXPECT_EQ(sid->expires->toSecsSinceEpoch(), now - 100 + 3600);
    const auto shortLived =
        SessionCookie::parse(QString::fromStdString(stored["short"].get<std::string>()).section(";_crt=", 0, 0));
    EXPECT_EQ(shortLived->expires->toSecsSinceEpoch(), now + 60) << "its own earlier Expires is kept";
    EXPECT_FALSE(stored.contains("sess")) << "session cookies are never migrated";
    EXPECT_FALSE(stored.contains("stale")) << "expired cookies are not copied";
    EXPECT_TRUE(stored["shadow"].get<std::string>().starts_with("shadow=new"));

    // The marker is kept per host, named by the SHA-256 of the host name in hex.
    const QString marker = QStringLiteral(".migrated-v2-")
        + QString::fromLatin1(QCryptographicHash::hash("server.example", QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(folder.read(QStringLiteral("cookies/ie0_ps0/") + marker), "1");
    // After the copy the older host file is deleted and its index rewritten, with the other host
    // left in place.
    EXPECT_FALSE(folder.exists(QStringLiteral("cookies/ie0_ps1/server.example")));
    EXPECT_EQ(qv::parseJson(folder.read(QStringLiteral("cookies/ie0_ps1/.index"))), Json::parse(R"(["plain.example"])"));

    // An http address runs no migration; the older store keeps that host.
    awaitTask(jar.loadForRequest(QUrl(QStringLiteral("http://plain.example/"))));
    EXPECT_TRUE(folder.exists(QStringLiteral("cookies/ie0_ps1/plain.example")));

    // Once marked, a new process does not copy the host again.
    folder.write(QStringLiteral("cookies/ie0_ps1/server.example"),
                 R"({"/":{"again":"again=1; Max-Age=3600;_crt=)" + QByteArray::number(now) + "\"}}");
    folder.write(QStringLiteral("cookies/ie0_ps1/.index"), R"(["server.example","plain.example"])");
    // A new jar on the same folder has nothing in memory, so only the marker on disk can hold back
    // the second copy.
    PersistentSessionCookieJar next(folder.filePath(QStringLiteral("cookies")), &clock);
    EXPECT_FALSE(cookieNames(awaitTask(next.loadForRequest(https))).contains("again=1"));
}

TEST_F(LegacyMigrationTest, DeleteAllEmptiesBothStoresAndDisablesTheOldOne)
{
    PersistentSessionCookieJar jar(folder.filePath(QStringLiteral("cookies")), &clock);
    const qint64 generation = jar.quorvaneCookieGeneration();
    // The task is not awaited yet when the generation is compared, so the advance belongs to the
    // part of deleteAll that runs at once.
    auto deleting = jar.deleteAll();
    EXPECT_EQ(jar.quorvaneCookieGeneration(), generation + 1) << "advanced before the queued work runs";
    awaitTask(std::move(deleting));
    EXPECT_EQ(folder.entries(QStringLiteral("cookies/ie0_ps1")), QStringList{});
    // One file shuts off the older store for all hosts, unlike the marker of a single migrated
    // host.
    EXPECT_EQ(folder.read(QStringLiteral("cookies/ie0_ps0/.legacy-disabled-v2")), "1");
    EXPECT_FALSE(folder.exists(QStringLiteral("cookies/ie0_ps0/server.example")));
    EXPECT_TRUE(awaitTask(jar.loadForRequest(https)).empty());

    // Whatever appears in the old store later is never read again.
    folder.write(QStringLiteral("cookies/ie0_ps1/.index"), R"(["server.example"])");
    folder.write(QStringLiteral("cookies/ie0_ps1/server.example"),
                 R"({"/":{"sid":"sid=old; Max-Age=3600;_crt=)" + QByteArray::number(now) + "\"}}");
    PersistentSessionCookieJar next(folder.filePath(QStringLiteral("cookies")), &clock);
    EXPECT_TRUE(awaitTask(next.loadForRequest(https)).empty());
}

TEST(CookieJarFiles, AFreshProfileWritesNoMigrationMarkerAndStillMigratesLater)
{
    // The start-up check's request must not write (and sync) a file when the older store holds nothing.
    qv::test::TempAppFolder folder;
    qv::FakeClock clock;
    const QUrl url(QStringLiteral("https://server.example/"));
    {
        PersistentSessionCookieJar jar(folder.filePath(QStringLiteral("cookies")), &clock);
        EXPECT_TRUE(awaitTask(jar.loadForRequest(url)).empty());
        // Loaded twice, since a marker could also be written on the second request.
        EXPECT_TRUE(awaitTask(jar.loadForRequest(url)).empty());
    }
    // An empty folder means not even an index was written for a host without cookies.
    EXPECT_EQ(folder.entries(QStringLiteral("cookies/ie0_ps0")), QStringList{});

    // Without a marker, a host the older store does hold is still copied once.
    const QByteArray now = QByteArray::number(clock.nowUtc().toSecsSinceEpoch());
    folder.write(QStringLiteral("cookies/ie0_ps1/.index"), R"(["server.example"])");
    folder.write(QStringLiteral("cookies/ie0_ps1/server.example"), R"({"/":{"sid":"sid=old; Max-Age=3600;_crt=)" + now + "\"}}");
    PersistentSessionCookieJar next(folder.filePath(QStringLiteral("cookies")), &clock);
    EXPECT_EQ(cookieNames(awaitTask(next.loadForRequest(url))), QStringList{"sid=old"});
    EXPECT_EQ(folder.entries(QStringLiteral("cookies/ie0_ps1")), QStringList{".index"});
}

TEST(CookieJarFiles, DamagedFilesAreDroppedAndTheJarGoesOn)
{
    qv::test::TempAppFolder folder;
    qv::FakeClock clock;
    // Turns the older store off, so that what follows depends on the damaged files alone.
    folder.write(QStringLiteral("cookies/ie0_ps0/.legacy-disabled-v2"), "1");
    // Two kinds of damage: this is valid JSON of the wrong shape, the host file below is not JSON
    // at all.
    folder.write(QStringLiteral("cookies/ie0_ps0/.domains"), R"({"server.example":{"/":["not","a","map"]}})");
    folder.write(QStringLiteral("cookies/ie0_ps0/.index"), R"(["server.example"])");
    folder.write(QStringLiteral("cookies/ie0_ps0/server.example"), "{broken");
    PersistentSessionCookieJar jar(folder.filePath(QStringLiteral("cookies")), &clock);
    const QUrl url(QStringLiteral("https://server.example/"));
    EXPECT_ANY_THROW(awaitTask(jar.loadForRequest(url))) << "the loading that found the damaged host file fails once";
    EXPECT_FALSE(folder.exists(QStringLiteral("cookies/ie0_ps0/.domains")));
    EXPECT_FALSE(folder.exists(QStringLiteral("cookies/ie0_ps0/server.example")));
    // The damaged file was deleted by the failed loading, so the second one finds nothing and
    // succeeds.
    EXPECT_TRUE(awaitTask(jar.loadForRequest(url)).empty());

    std::vector<SessionCookie> cookies{*SessionCookie::parse(QStringLiteral("a=1; Max-Age=60"))};
    // A save and a load after the damage show that the jar can still write the host it had to
    // drop.
    awaitTask(jar.saveFromResponse(url, cookies));
    EXPECT_EQ(cookieNames(awaitTask(jar.loadForRequest(url))), QStringList{"a=1"});
}

// The store's refusals reach the member in the interface language.
TEST(CookieJarFiles, StorageErrorsAreToldInTheInterfaceLanguage)
{
    qv::test::TempAppFolder folder;
    qv::FakeClock clock;
    AppLanguage language{[&folder]() -> QCoro::Task<QString> { co_return folder.path(); }, clock};
    AppLanguage::setQmlInstance(&language);
    // Takes the global pointer back even if the test ends early. Being declared after the language
    // object, the guard runs before that object is destroyed, so later code is not left with a
    // dangling pointer.
    const auto restore = qScopeGuard([] { AppLanguage::setQmlInstance(nullptr); });
    PersistentSessionStorage storage(folder.filePath(QStringLiteral("cookies")), makePlatformSecretBox());
    storage.init(true, false);
    // The storage is made once and the language changes between reads, so the text must be picked
    // when the error arises and not when the storage is built.
    const std::pair<const char*, const char*> cases[] = {
        {"en", "Invalid session key."}, {"de", "Ungültiger Sitzungsschlüssel."}, {"fr", "Clé de session invalide."}};
    for (const auto& [code, message] : cases) {
        awaitTask(language.setLanguage(QString::fromLatin1(code)));
        try {
            // A key that climbs out of the folder is refused as invalid, not looked up and
            // reported as missing.
            storage.read(QStringLiteral("../outside"));
            ADD_FAILURE() << code;
        } catch (const SessionStorageError& error) {
            EXPECT_EQ(error.message(), QString::fromUtf8(message)) << code;
            // The text is the same through what(), in UTF-8, which the umlaut and the accent would
            // show if it were not.
            EXPECT_STREQ(error.what(), message) << code;
        }
    }
}

}  // namespace
