/*
 * Covers the return leg of the Discord sign-in at three levels. The page tests check the text made
 * from the template. The listener tests send raw HTTP requests to a real loopback listener and
 * count its two signals. The sign-in tests run the whole wait in the model: a fake server step
 * records the port and nonce, the test then plays the browser by calling that port, and the fake
 * session records what would go to the server. Time comes from a fake clock.
 */
#include "fake_shell_session.h"
#include "loopback_get.h"
#include "support/await_task.h"

#include "core/fake_clock.h"
#include "models/model_errors.h"
#include "ui/shell/auth_page_model.h"
#include "ui/shell/discord_confirmation.h"
#include "ui/shell/discord_return_listener.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace qv::shell;
using qv::test::rawRequest;

namespace {

// Sixteen characters from letters, digits, hyphen and underscore. The refused values below are
// mostly small changes to this one, so a refusal can be traced to the changed character.
const QString nonce16 = QStringLiteral("abcdEFGH1234-_xy");

TEST(DiscordConfirmationPage, FillsEveryPlaceholderEscapedForAnAttribute)
{
    // NONCE stands twice in the template, so replacing just its first occurrence would fail here.
    const QString tpl = QStringLiteral("{{PAGE_TITLE}}|{{STATE}}|{{SYMBOL}}|{{HEADING}}|{{TARGET}}|{{NONCE}}|{{LOGO}}|"
                                       "{{AUTO_RETURN}}|{{BUTTON}}|{{NONCE}}");
    // The logo text "a+b/c=" must come through unchanged: the characters that base64 data uses are
    // not touched by the escaping.
    EXPECT_EQ(renderDiscordConfirmation(tpl, true, nonce16, "a+b/c="),
              "Autorisation terminée|success|✓|Vous pouvez revenir dans Quorvane|#close|" + nonce16 +
                  "|a+b/c=|false|Revenir à l’application|" + nonce16);
    EXPECT_EQ(renderDiscordConfirmation(QStringLiteral("{{STATE}} {{SYMBOL}} {{HEADING}}"), false, nonce16, ""),
              "error ! Connexion non terminée");
    // Only what breaks a double-quoted attribute is escaped; apostrophes and slashes stay.
    EXPECT_EQ(renderDiscordConfirmation(QStringLiteral("{{LOGO}}"), true, nonce16, "<\"&'/>"),
              "&lt;&quot;&amp;'/&gt;");
    EXPECT_TRUE(renderDiscordConfirmation(QStringLiteral("{{DESCRIPTION}}"), false, nonce16, "")
                    .startsWith("L’autorisation a été annulée"));
}

TEST(DiscordConfirmationPage, RefusesAnUnsafeNonce)
{
    // In order: too short, a quote that would end an attribute, a trailing newline, and one
    // character over the limit. The newline case matters because a regular expression ending in
    // "$" also matches just before a final newline.
    for (const QString& bad : {QString("short"), QString("abcdEFGH1234-_x\""), QString("abcdEFGH1234-_xy\n"),
                              QString(129, 'a')}) {
        EXPECT_THROW(renderDiscordConfirmation("{{NONCE}}", true, bad, ""), QvFormatError) << qPrintable(bad);
    }
    // 128 is the longest accepted nonce; with the 129 above, both sides of the limit are pinned.
    EXPECT_NO_THROW(renderDiscordConfirmation("{{NONCE}}", true, QString(128, 'a'), ""));
}

TEST(DiscordConfirmationPage, LoadsTheShippedTemplateAndIcon)
{
    const auto page = loadDiscordConfirmation(true, nonce16);
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->contains("{{"));
    EXPECT_TRUE(page->contains("nonce=\"" + nonce16 + "\""));
    // The icon is embedded as a data URI, which is the one image source the listener's
    // Content-Security-Policy allows.
    EXPECT_TRUE(page->contains("data:image/png;base64,iVBOR"));
    // A template that can't be found gives an empty optional, not an exception; the listener has
    // its own fallback page for that case.
    EXPECT_FALSE(loadDiscordConfirmation(true, nonce16, {QStringLiteral(":/missing.html"), {}}));
}

class ListenerTest : public ::testing::Test {
public:
    int nonces = 0;
    // The stub page is just the outcome and the nonce, as in "ok nonce-2-abcdefghijkl", so a
    // response body shows both which page was asked for and how many nonces were drawn before it.
    // The spies below take this object's address, so it must be declared before them.
    DiscordReturnListener listener{
        [](bool success, const QString& n) { return std::optional<QString>((success ? "ok " : "ko ") + n); },
        [this] { return QStringLiteral("nonce-%1-abcdefghijkl").arg(++nonces); }};
    QSignalSpy tickets{&listener, &DiscordReturnListener::ticketReceived};
    QSignalSpy errors{&listener, &DiscordReturnListener::errorReceived};
    void SetUp() override { ASSERT_TRUE(listener.listen()); }
};

TEST_F(ListenerTest, AnswersOnlyGetOfTheExactPath)
{
    struct Case {
        QByteArray method, target;
    };
    // The first three have a wrong path, among them one that merely starts with the right text;
    // the last two have the right path and ticket but a wrong method.
    for (const Case& c : {Case{"GET", "/"}, Case{"GET", "/quorvane-discord/x?ticket=t"},
                          Case{"GET", "/quorvane-discordx?ticket=t"}, Case{"POST", "/quorvane-discord?ticket=t"},
                          Case{"HEAD", "/quorvane-discord?ticket=t"}}) {
        const auto reply = rawRequest(listener.port(), c.method, c.target);
        EXPECT_EQ(reply.status, 404) << c.method.constData() << ' ' << c.target.constData();
        EXPECT_TRUE(reply.body.isEmpty());
    }
    EXPECT_EQ(tickets.size() + errors.size(), 0);
}

TEST_F(ListenerTest, EmptyTicketGetsTheFailurePageAndTheWaitGoesOn)
{
    // An empty ticket counts as a failed return, yet emits neither signal, so a proper return can
    // still follow.
    const auto failed = rawRequest(listener.port(), "GET", "/quorvane-discord?ticket=");
    EXPECT_EQ(failed.status, 400);
    EXPECT_EQ(failed.body, "ko nonce-1-abcdefghijkl");
    EXPECT_EQ(tickets.size() + errors.size(), 0);

    // The query is decoded as a form: "%2B" becomes a plus and a bare "+" a space, giving "T+1 2".
    // When ticket and error are both present, the ticket wins.
    const auto ok = rawRequest(listener.port(), "GET", "/quorvane-discord?ticket=T%2B1+2&error=x");
    EXPECT_EQ(ok.status, 200);
    ASSERT_EQ(tickets.size(), 1);
    EXPECT_EQ(tickets[0][0].toString(), "T+1 2");
    // Each page has its own nonce, the same in both directives and in the page.
    EXPECT_EQ(ok.body, "ok nonce-2-abcdefghijkl");
    const QByteArray csp = ok.header("Content-Security-Policy");
    // The doubled "nonce-" is right: the first belongs to the policy syntax, the second starts the
    // fixture's own nonce text. The number is 2 because the failure page used 1.
    EXPECT_EQ(csp, "default-src 'none'; img-src data:; style-src 'nonce-nonce-2-abcdefghijkl'; script-src "
                   "'nonce-nonce-2-abcdefghijkl'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
    EXPECT_EQ(ok.header("Cache-Control"), "no-store, private");
    EXPECT_EQ(ok.header("Referrer-Policy"), "no-referrer");
    EXPECT_EQ(ok.header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(ok.header("Content-Type"), "text/html; charset=utf-8");

    // Delivered once: later returns get their page and change nothing.
    EXPECT_EQ(rawRequest(listener.port(), "GET", "/quorvane-discord?ticket=other").status, 200);
    // The status still follows the content of each request, 200 for a ticket and 400 for an error,
    // even when nothing more is delivered.
    EXPECT_EQ(rawRequest(listener.port(), "GET", "/quorvane-discord?error=late").status, 400);
    EXPECT_EQ(tickets.size(), 1);
    EXPECT_EQ(errors.size(), 0);
}

TEST_F(ListenerTest, RefusesMalformedRequestLinesAndDeliversOnlyOnce)
{
    // These are a request line with too many parts, an absolute URL, an encoded hyphen that must
    // not be decoded before the path is compared, and a path parameter.
    for (const QByteArray& target : {QByteArray("/quorvane-discord?ticket=t HTTP/1.1 x"),
                                     QByteArray("http://127.0.0.1/quorvane-discord?ticket=t"),
                                     QByteArray("/quorvane%2Ddiscord?ticket=t"), QByteArray("/quorvane-discord;x?ticket=t")}) {
        EXPECT_EQ(rawRequest(listener.port(), "GET", target).status, 404) << target.constData();
    }
    EXPECT_EQ(tickets.size() + errors.size(), 0);
    // An error return ends the attempt; a ticket sent after it changes nothing.
    EXPECT_EQ(rawRequest(listener.port(), "GET", "/quorvane-discord?error=x").status, 400);
    EXPECT_EQ(rawRequest(listener.port(), "GET", "/quorvane-discord?ticket=late").status, 200);
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(tickets.size(), 0);
}

TEST(DiscordListener, SendsTheFixedPageWhenTheTemplateIsMissing)
{
    // An empty optional from the page builder stands for the missing template. The ticket is still
    // accepted, so the status stays 200 and only the body changes.
    DiscordReturnListener listener([](bool, const QString&) { return std::optional<QString>(); });
    ASSERT_TRUE(listener.listen());
    const auto reply = rawRequest(listener.port(), "GET", "/quorvane-discord?ticket=abc");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, discordFallbackPage().toUtf8());
    EXPECT_TRUE(reply.header("Content-Security-Policy").contains("'nonce-"));
}

// The card's Discord sign-in with the server and browser replaced; the listener is real (loopback).
class DiscordSignIn : public ::testing::Test {
public:
    qv::FakeClock clock;
    qv::test::FakeShellSession session;
    // Filled by startDiscord below with what the model passes for the attempt; the tests send
    // their browser requests to this port.
    int port = 0;
    QString nonce;
    bool browserOpens = true;
    DiscordReturnListener* listener = nullptr;
    std::unique_ptr<AuthPageModel> model;
    QStringList notices;
    SignInServices services;

    void SetUp() override
    {
        services.clock = &clock;
        services.newNonce = [] { return QStringLiteral("N0nce-of-the-attempt-1234"); };
        services.startDiscord = [this](QString n, int p) -> QCoro::Task<QUrl> {
            nonce = n;
            port = p;
            co_return QUrl("https://discord.example/authorize");
        };
        services.openBrowser = [this](QUrl) -> QCoro::Task<bool> { co_return browserOpens; };
        services.newListener = [this] {
            auto made = std::make_unique<DiscordReturnListener>();
            listener = made.get();
            return made;
        };
        model = std::make_unique<AuthPageModel>(&session, services);
        QObject::connect(model.get(), &AuthPageModel::notice, [this](const QString& t) { notices << t; });
    }

    // Sends neither ticket nor error, so the probe can't complete an attempt. Any HTTP status
    // means the listener answered; 0 means nothing did.
    bool listenerOpen() const { return rawRequest(quint16(port), "GET", "/quorvane-discord").status != 0; }
};

TEST_F(DiscordSignIn, TicketFromTheBrowserCompletesTheSignInAndClosesTheListener)
{
    // Answered in advance, so the fake session's Discord call doesn't leave the task waiting once
    // the ticket arrives.
    session.reply.setValue();
    model->setRemember(false);
    auto task = model->loginWithDiscord();
    EXPECT_TRUE(model->busy());
    EXPECT_TRUE(model->discordInProgress());
    // The task has already run up to its wait when loginWithDiscord returns, so the port is known
    // without spinning the event loop here.
    ASSERT_GT(port, 0);
    EXPECT_EQ(notices, QStringList{AuthPageModel::discordWaitingMessage});

    EXPECT_EQ(rawRequest(quint16(port), "GET", "/quorvane-discord?ticket=TK").status, 200);
    awaitTask(std::move(task));
    EXPECT_EQ(session.calls, QStringList{"discord TK N0nce-of-the-attempt-1234 false"});
    EXPECT_FALSE(model->busy());
    EXPECT_FALSE(model->discordInProgress());
    EXPECT_FALSE(listenerOpen());
}

TEST_F(DiscordSignIn, BrowserErrorCancelAndTimeOutEachEndTheWaitWithTheirNotice)
{
    struct Case {
        const char* name;
        std::function<void(DiscordSignIn&)> act;
        QString notice;
    };
    const std::vector<Case> cases{
        // The browser's own error text is never shown: anyone on this machine can send it.
        {"error",
         [](DiscordSignIn& t) {
             rawRequest(quint16(t.port), "GET", "/quorvane-discord?error=Compte+suspendu%2C+appelez+le+0800");
         },
         DiscordReturnWait::refusedMessage},
        {"cancel", [](DiscordSignIn& t) { t.model->cancelDiscordLogin(); }, QStringLiteral("Connexion Discord annulée.")},
        {"time-out",
         [](DiscordSignIn& t) {
             // One millisecond before the limit the attempt is still running; the next millisecond
             // ends it.
             t.clock.advance(DiscordReturnWait::limitMs - 1);
             EXPECT_TRUE(t.model->discordInProgress());
             t.clock.advance(1);
         },
         AuthPageModel::discordExpiredMessage},
    };
    // The same model serves all three cases in turn, so each ending must also leave it able to
    // start a new attempt.
    for (const Case& c : cases) {
        notices.clear();
        auto task = model->loginWithDiscord();
        c.act(*this);
        awaitTask(std::move(task));
        EXPECT_EQ(notices, (QStringList{AuthPageModel::discordWaitingMessage, c.notice})) << c.name;
        EXPECT_TRUE(session.calls.isEmpty()) << c.name;
        EXPECT_FALSE(model->busy()) << c.name;
        EXPECT_FALSE(listenerOpen()) << c.name;
    }
}

TEST_F(DiscordSignIn, TicketIsForwardedOnlyWithTheNonceOfTheAttemptThatOpenedTheListener)
{
    int made = 0;
    services.newNonce = [&made] { return QStringLiteral("N0nce-of-attempt-%1-abcdefgh").arg(++made); };
    // The model from SetUp was built with the fixed nonce, so a new one is needed. It isn't
    // connected to notices, and the test therefore judges by the session's calls.
    model = std::make_unique<AuthPageModel>(&session, services);
    session.reply.setValue();

    auto first = model->loginWithDiscord();
    // Kept aside because the second attempt overwrites port.
    const int firstPort = port;
    model->cancelDiscordLogin();
    awaitTask(std::move(first));
    // The first attempt's listener is gone: its late return reaches nothing.
    EXPECT_EQ(rawRequest(quint16(firstPort), "GET", "/quorvane-discord?ticket=OLD").status, 0);

    auto second = model->loginWithDiscord();
    ASSERT_NE(port, firstPort);
    EXPECT_EQ(rawRequest(quint16(port), "GET", "/quorvane-discord?ticket=NEW").status, 200);
    awaitTask(std::move(second));
    // Carries the second nonce and no trace of OLD. The final "true" is the model's initial
    // remember setting, which this test leaves alone.
    EXPECT_EQ(session.calls, QStringList{"discord NEW N0nce-of-attempt-2-abcdefgh true"});
}

TEST_F(DiscordSignIn, BrowserThatCannotOpenIsReported)
{
    browserOpens = false;
    awaitTask(model->loginWithDiscord());
    // The waiting message is absent: it is not shown when the browser fails to open.
    EXPECT_EQ(notices, QStringList{AuthPageModel::discordBrowserMessage});
    EXPECT_FALSE(model->busy());
    EXPECT_FALSE(listenerOpen());
}

} // namespace
