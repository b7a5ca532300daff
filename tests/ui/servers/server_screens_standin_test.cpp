// The server screens over the real controller against the stand-in on loopback: a member creates a server
// from a template and finds it selected with its first channel open, copies its invitation link and leaves
// another server after answering the question; the founder colours the channel list, another member sees the
// colours after their own start, and the default colours come back.
#include "servers_standin_fixture.h"
#include "ui/servers/create_server_dialog_model.h"
#include "ui/servers/server_channel_settings.h"
#include "ui/servers/server_actions.h"
#include "ui/servers/server_entry.h"
#include "ui/servers/server_workspace_models.h"

#include <gtest/gtest.h>

using qv::Json;

TEST(ServerScreensAgainstStandin, CreateSelectShareAndLeave)
{
    qv::test::ServersStandin standin;
    ASSERT_TRUE(standin.start());
    const QString& base = standin.base;

    qv::test::StandinControllerServices services;
    AppController controller(ServerClient::createWith(base, standin.leaCookies.path()), services.environment());
    awaitTask(controller.bootstrap());
    ASSERT_EQ(controller.phase(), AppPhase::signedIn);
    ASSERT_TRUE(controller.serverWorkspacesEnabled());
    ASSERT_EQ(controller.servers().size(), 2u);

    auto access = std::make_shared<ServerWorkspaceAccess>(ServerWorkspaceAccess::over(controller));
    QStringList copied;
    access->copyText = [&copied](const QString& text) { copied << text; };
    access->invitesProtected = [] { return false; };

    CreateServerDialogModel dialog(access);
    ASSERT_TRUE(dialog.showTemplates());
    dialog.setName(QStringLiteral("Soirées jeux"));
    dialog.chooseTemplate(QStringLiteral("friends"));
    awaitTask(dialog.submit());
    ASSERT_FALSE(dialog.shown());
    ASSERT_EQ(controller.servers().size(), 3u);
    const Json* selected = qv::servers::selectedServer(controller.servers(), controller.selectedServerId());
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(qv::servers::serverNameOf(*selected), QStringLiteral("Soirées jeux"));
    ASSERT_TRUE(controller.currentRoom());
    EXPECT_EQ(controller.currentRoom()->name(), QStringLiteral("général"));

    const auto copiedNotice = awaitTask(qv::servers::copyServerInvite(*access, qv::servers::serverIdOf(*selected), [] { return true; }));
    EXPECT_EQ(copiedNotice, qv::servers::kInviteCopied);
    ASSERT_EQ(copied.size(), 1);
    EXPECT_TRUE(copied[0].startsWith(base + QStringLiteral("app.html?invite="))) << copied[0].toStdString();

    // The club, where lea is a member: the options menu asks, then leaves.
    qint64 club = 0;
    for (const Json& entry : controller.servers())
        if (qv::servers::serverNameOf(entry) == u"Club de lecture")
            club = qv::servers::serverIdOf(entry);
    ASSERT_GT(club, 0);
    awaitTask(controller.selectServer(club));
    ServerOptionsModel menu(access);
    menu.refresh();
    ASSERT_TRUE(menu.entryValues().contains(QStringLiteral("leave")));
    awaitTask(menu.leave(club));
    EXPECT_EQ(controller.servers().size(), 2u);
    for (const Json& entry : controller.servers())
        EXPECT_NE(qv::servers::serverIdOf(entry), club);
}

TEST(ServerScreensAgainstStandin, ChannelColoursAreSavedSeenByMembersAndRestored)
{
    qv::test::ServersStandin standin;
    ASSERT_TRUE(standin.start());
    qv::test::StandinControllerServices services;
    AppController lea(ServerClient::createWith(standin.base, standin.leaCookies.path()), services.environment());
    awaitTask(lea.bootstrap());
    ASSERT_TRUE(lea.channelThemesEnabled());
    const auto workshopOf = [](const AppController& controller) {
        for (const Json& entry : controller.servers())
            if (qv::servers::serverNameOf(entry) == u"Atelier Quorvane")
                return entry;
        return Json();
    };
    const Json workshop = workshopOf(lea);
    ASSERT_TRUE(workshop.is_object());
    EXPECT_TRUE(workshop["channel_theme"].is_null());

    auto access = std::make_shared<ServerWorkspaceAccess>(ServerWorkspaceAccess::over(lea));
    ServerChannelThemeSettingsModel block(access);
    block.setServer(workshop);
    EXPECT_FALSE(block.custom());
    QvColorMap colours = ServerChannelThemeSettingsModel::defaultColors();
    for (auto& [key, value] : colours)
        if (key == u"accent")
            value = QStringLiteral("#FF9AD5");
    awaitTask(block.save(QvChannelTheme(colours)));
    EXPECT_TRUE(block.custom());
    // The name and description the founder did not send stay as they were.
    const Json saved = workshopOf(lea);
    EXPECT_EQ(saved["description"], workshop["description"]);
    EXPECT_EQ(saved["channel_theme"]["colors"]["accent"], "#ff9ad5");

    // Another member of the server starts afresh and the channel list wears the colours.
    AppController bob(ServerClient::createWith(standin.base, standin.bobCookies.path()), services.environment());
    awaitTask(bob.bootstrap());
    awaitTask(bob.selectServer(qv::servers::serverIdOf(workshopOf(bob))));
    auto bobAccess = std::make_shared<ServerWorkspaceAccess>(ServerWorkspaceAccess::over(bob));
    WorkspaceServerPanelModel panel(bobAccess);
    panel.refresh();
    EXPECT_EQ(panel.channelColors().value(QStringLiteral("accent")).toString(), QStringLiteral("#ff9ad5"));
    EXPECT_EQ(panel.channelColors().value(QStringLiteral("background")).toString(), QStringLiteral("#11141c"));

    // "Couleurs par défaut": the server forgets its colours, for bob at his next refresh too.
    awaitTask(block.save(std::nullopt));
    EXPECT_FALSE(block.custom());
    EXPECT_TRUE(workshopOf(lea)["channel_theme"].is_null());
    awaitTask(bob.refreshAll());
    panel.refresh();
    EXPECT_TRUE(panel.channelColors().isEmpty());
}
