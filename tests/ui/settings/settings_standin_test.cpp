// The settings page against the stand-in server on loopback: the Discord link through the browser pages the
// stand-in serves (the launcher fetches the page, the member approves, the page finds the link on its next
// read of the member), the application theme kept by "update_profile", the pages the settings open, and
// sign-out from the page.
#include "standin_controller_services.h"
#include "standin_server/raw_connection.h"
#include "standin_server/standin_server.h"
#include "support/await_task.h"

#include "services/api/server_client.h"
#include "state/app_controller.h"
#include "ui/settings/settings_page_model.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv::settings;
using qv::standin::test::rawGet;

namespace {

// What the member does in the browser: open the page the launcher was given and choose `member`.
void approveInBrowser(quint16 port, const QUrl& address, const QString& member)
{
    const auto page = rawGet(port, address.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority));
    const QRegularExpression link(QStringLiteral("data-member=\"%1\" href=\"([^\"]+)\"").arg(member));
    QString target = link.match(QString::fromUtf8(page->body())).captured(1);
    ASSERT_FALSE(target.isEmpty());
    target.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    const auto decision = rawGet(port, target.toLatin1());
    EXPECT_EQ(decision->status(), 200);
}

} // namespace

TEST(SettingsAgainstTheStandin, LinksDiscordKeepsTheThemeAndSignsOut)
{
    QTemporaryDir data;
    QTemporaryDir cookies;
    qv::standin::StandinServer server(qv::test::standinOptions(data.path()));
    ASSERT_NE(server.listenLoopback(0), 0);
    const QString base = server.baseUrl().toString();
    const quint16 port = quint16(server.baseUrl().port());
    {
        auto first = ServerClient::createWith(base, cookies.path());
        (void)awaitTask(first->session.registerAccount(QStringLiteral("alice"), QStringLiteral("alice@test.example"),
                                                       QStringLiteral("correct horse 1"), QString()));
    }
    qv::test::StandinControllerServices services;
    AppController controller(ServerClient::createWith(base, cookies.path()), services.environment());
    awaitTask(controller.bootstrap());
    ASSERT_EQ(controller.phase(), AppPhase::signedIn);

    std::vector<QUrl> opened;
    SettingsPageEnvironment environment;
    environment.controller = &controller;
    environment.clock = &services.clock;
    environment.streamerMode = &services.streamer;
    environment.openUrl = [&opened](const QUrl& address) {
        opened.push_back(address);
        return true;
    };
    environment.discordAuthorizationHost = QStringLiteral("discord.example");
    SettingsPageModel page(environment);
    auto* discord = qobject_cast<DiscordLinkModel*>(page.discord());
    QSignalSpy notices(discord, &DiscordLinkModel::notice);

    discord->link();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.empty(); }, 10000));
    EXPECT_TRUE(discord->linking());
    EXPECT_EQ(opened[0].scheme(), QStringLiteral("https"));
    // A check before the member approved finds nothing.
    services.clock.advance(DiscordLinkModel::checkIntervalMs);
    QTest::qWait(200);
    EXPECT_TRUE(discord->linking());
    approveInBrowser(port, opened[0], QStringLiteral("alice"));
    services.clock.advance(DiscordLinkModel::checkIntervalMs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !discord->linking(); }, 10000));
    EXPECT_TRUE(discord->linked());
    EXPECT_EQ(controller.user()->discordUsername().value_or(QString()), QStringLiteral("alice"));
    EXPECT_EQ(notices.last().at(0).toString(), QStringLiteral("✓ Compte Discord relié avec succès."));

    discord->unlink();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !discord->linked(); }, 10000));
    EXPECT_EQ(notices.last().at(0).toString(), QStringLiteral("Compte Discord retiré."));

    // The theme is kept by the server and comes back with the member.
    qobject_cast<AppThemeChoiceModel*>(page.theme())->choose(QStringLiteral("ocean"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.user()->theme() == u"ocean"; }, 10000));
    std::optional<QvUser> again = awaitTask(controller.refreshCurrentUser());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->theme(), QStringLiteral("ocean"));

    // The pages the settings open are served on the stand-in's own address.
    page.openPasskeys();
    page.openDocument(QStringLiteral("conditions.html"));
    for (const QUrl& address : {opened[1], opened[2]}) {
        const auto reply = rawGet(port, address.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority));
        EXPECT_EQ(reply->status(), 200) << address.toString().toStdString();
    }
    EXPECT_TRUE(rawGet(port, "/app.html?settings=passkeys")->body().contains("Passkeys"));

    page.signOut();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.phase() == AppPhase::signedOut; }, 10000));
    // The session is gone on the server too.
    auto later = ServerClient::createWith(base, cookies.path());
    const std::optional<QvUser> restored = awaitTask(later->session.restoreSession());
    EXPECT_FALSE(restored);
}
