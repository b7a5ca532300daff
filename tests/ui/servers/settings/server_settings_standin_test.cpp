// The server settings over the real controller against the stand-in on loopback: the founder renames the
// demo workshop and sets its welcome channel from the settings workspace, then a member gives himself a
// profile inside the server and goes back to his account's own.
#include "../servers_standin_fixture.h"
#include "ui/servers/server_entry.h"
#include "ui/servers/settings/server_identity_dialog.h"
#include "ui/servers/settings/server_membership_settings.h"
#include "ui/servers/settings/server_profile_editor.h"
#include "ui/servers/settings/server_settings_workspace.h"

#include <gtest/gtest.h>

using qv::Json;

namespace {

// Returns a copy of the first entry whose name matches. A miss gives a default Json, which is not
// an object, so the test asserts is_object() before it opens a model on the result.
Json settingsEntryNamed(const std::vector<Json>& servers, const QString& name)
{
    for (const Json& entry : servers)
        if (qv::servers::serverNameOf(entry) == name)
            return entry;
    return Json();
}

} // namespace

TEST(ServerSettingsScreensAgainstStandin, FounderRenamesAndGreetsThenAMemberSetsAndResetsHisProfile)
{
    qv::test::ServersStandin standin;
    ASSERT_TRUE(standin.start());
    const QString& base = standin.base;

    // Both controllers take their environment from these services, so they are declared ahead of
    // both and outlive them.
    qv::test::StandinControllerServices services;
    {
        // The block destroys the founder's controller before the member's is built. Each signs in
        // from its own cookie file, so the two sessions stay apart.
        AppController lea(ServerClient::createWith(base, standin.leaCookies.path()), services.environment());
        awaitTask(lea.bootstrap());
        ASSERT_EQ(lea.phase(), AppPhase::signedIn);
        auto access = std::make_shared<ServerWorkspaceAccess>(ServerWorkspaceAccess::over(lea));
        auto settings = std::make_shared<ServerSettingsAccess>(ServerSettingsAccess::over(lea));
        const Json workshop = settingsEntryNamed(lea.servers(), QStringLiteral("Atelier Quorvane"));
        ASSERT_TRUE(workshop.is_object());

        ServerSettingsWorkspaceModel workspace(access, settings, workshop);
        EXPECT_TRUE(workspace.sectionTitles().contains(QStringLiteral("Supprimer le serveur")));
        workspace.openIdentity();
        ASSERT_NE(workspace.identityDialog(), nullptr);
        workspace.identityDialog()->setName(QStringLiteral("Atelier du jeudi"));
        awaitTask(workspace.identityDialog()->runSave());
        // The workspace was opened with a copy that still holds the old name; the refresh makes it
        // read the controller's live list, where the new one is.
        workspace.refresh();
        EXPECT_EQ(workspace.serverName(), QStringLiteral("Atelier du jeudi"));

        workspace.select(QStringLiteral("Accueil et inactivité"));
        ServerMembershipSettingsModel* form = workspace.membershipSettings();
        ASSERT_NE(form, nullptr);
        // Awaiting the load gives the test a point where the state is settled, instead of relying
        // on whatever selecting the section started.
        awaitTask(form->load());
        ASSERT_EQ(form->state(), QStringLiteral("loaded")) << form->failureText().toStdString();
        // The channel's id belongs to the demo data, so it is found by its label. 0 is the "none"
        // choice, hence the check for a positive id.
        qint64 welcome = 0;
        for (const QVariant& choice : form->textChannelChoices())
            if (choice.toMap().value(QStringLiteral("label")) == QStringLiteral("bienvenue"))
                welcome = choice.toMap().value(QStringLiteral("value")).toLongLong();
        ASSERT_GT(welcome, 0);
        form->chooseWelcome(welcome);
        awaitTask(form->runSave());
        EXPECT_TRUE(form->errorText().isEmpty()) << form->errorText().toStdString();
        // Finding the entry under its new name and with the chosen channel shows that the saves
        // also updated the controller's own list.
        const Json renamed = settingsEntryNamed(lea.servers(), QStringLiteral("Atelier du jeudi"));
        EXPECT_EQ(qvInt(renamed["welcome_channel_id"]), welcome);
    }

    AppController bob(ServerClient::createWith(base, standin.bobCookies.path()), services.environment());
    awaitTask(bob.bootstrap());
    ASSERT_EQ(bob.phase(), AppPhase::signedIn);
    auto access = std::make_shared<ServerWorkspaceAccess>(ServerWorkspaceAccess::over(bob));
    auto settings = std::make_shared<ServerSettingsAccess>(ServerSettingsAccess::over(bob));
    // A separate session finds the new name, so the rename reached the server and not just the
    // founder's memory.
    const Json workshop = settingsEntryNamed(bob.servers(), QStringLiteral("Atelier du jeudi"));
    ASSERT_TRUE(workshop.is_object());
    {
        ServerProfileEditorModel editor(access, settings, workshop);
        awaitTask(editor.load());
        ASSERT_TRUE(editor.loaded()) << editor.errorText().toStdString();
        EXPECT_EQ(editor.globalUsername(), QStringLiteral("bob"));
        editor.setDisplayName(QStringLiteral("Bob l’animateur"));
        // The argument separates the two saves: false sends the fields as typed, true resets the
        // profile.
        awaitTask(editor.runSave(false));
        EXPECT_TRUE(editor.errorText().isEmpty()) << editor.errorText().toStdString();
    }
    {
        // A new editor has to load from the server, so the name it shows cannot be left over from
        // the one that saved it.
        ServerProfileEditorModel editor(access, settings, workshop);
        awaitTask(editor.load());
        EXPECT_EQ(editor.displayName(), QStringLiteral("Bob l’animateur"));
        awaitTask(editor.runSave(true));
        EXPECT_TRUE(editor.errorText().isEmpty()) << editor.errorText().toStdString();
    }
    ServerProfileEditorModel reset(access, settings, workshop);
    awaitTask(reset.load());
    // After a reset the server's display name is empty; it is not filled with "bob", the account's
    // name.
    EXPECT_TRUE(reset.displayName().isEmpty());
}
