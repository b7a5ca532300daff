// The sign-in card's Discord sign-in end to end against the stand-in server: the card's real pieces over a
// real server client, the real loopback listener, and a browser that opens the provider page the stand-in
// serves, chooses the member and follows the redirect back to the listener.
#include "fake_shell_session.h"
#include "standin_server/raw_connection.h"
#include "standin_server/standin_fixture.h"
#include "support/await_task.h"

#include "models/qv_user.h"
#include "services/api/server_client.h"
#include "standin_server/standin_server.h"
#include "ui/shell/auth_page_model.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qv::shell;

namespace {

// Completes the browser's ticket with the real server client, as the application controller does.
class ApiSession : public qv::test::FakeShellSession {
public:
    QCoro::Task<void> loginWithDiscord(QString ticket, QString nonce, bool remember) override
    {
        auto completing = client->session.completeNativeDiscordLogin(ticket, nonce, remember);
        const QvUser user = co_await std::move(completing);
        signIn(user.id(), user.username());
    }
};

// What the member does in the browser: open the page, choose `member`, follow the answer.
void browse(quint16 standinPort, const QUrl& address, const QString& member)
{
    using qv::standin::test::rawGet;
    const auto page = rawGet(standinPort, address.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority));
    const QRegularExpression link(QStringLiteral("data-member=\"%1\" href=\"([^\"]+)\"").arg(member));
    QString target = link.match(QString::fromUtf8(page->body())).captured(1);
    target.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    const auto decision = rawGet(standinPort, target.toLatin1());
    const QUrl back(QString::fromLatin1(decision->header("Location")));
    rawGet(quint16(back.port()), back.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority));
}

using DiscordSignInAgainstTheStandin = qv::standin::test::StandinFixture;

TEST_F(DiscordSignInAgainstTheStandin, TheCardSignsInThroughTheBrowserPages)
{
    server->service().createUser({QStringLiteral("camille"), QStringLiteral("camille@test.example"),
                                  QStringLiteral("correct horse 1")});
    QTemporaryDir cookies;
    const qv::standin::StandinServer& server = *this->server;

    const auto api = ServerClient::createWith(server.baseUrl().toString(), cookies.path());
    ApiSession session;
    session.client = api.get();
    SignInServices services = SignInServices::forSession(session);
    QStringList opened;
    const quint16 standinPort = quint16(server.baseUrl().port());
    services.openBrowser = [&opened, standinPort](QUrl address) -> QCoro::Task<bool> {
        opened << address.toString(QUrl::RemoveQuery);
        // The browser runs after the card has gone on to wait for it.
        QTimer::singleShot(0, [standinPort, address] { browse(standinPort, address, QStringLiteral("camille")); });
        co_return true;
    };
    AuthPageModel card(&session, services);
    QStringList notices;
    QObject::connect(&card, &AuthPageModel::notice, [&notices](const QString& text) { notices << text; });

    awaitTask(card.loginWithDiscord());
    EXPECT_EQ(opened, QStringList{server.baseUrl().resolved(QUrl("discord/authorize")).toString().replace("http:", "https:")});
    EXPECT_EQ(notices, QStringList{AuthPageModel::discordWaitingMessage});
    EXPECT_EQ(session.phase(), ShellPhase::signedIn);
    EXPECT_EQ(session.userDisplayName(), QStringLiteral("camille"));
    const auto restored = awaitTask(api->session.restoreSession());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->username(), QStringLiteral("camille"));
}

} // namespace
