#include "fake_shell_session.h"

#include "ui/shell/startup_page_model.h"

#include <gtest/gtest.h>

using namespace qv::shell;

TEST(StartupPage, ShowsRestoreReconnectOrTheUpdateState)
{
    const QString offline = QStringLiteral("Connexion au serveur indisponible. Votre connexion enregistrée est "
                                           "conservée ; nouvelle tentative automatique.");
    struct Case {
        bool restoring;
        QString error;
        QString updatePhase;
        QString sign, title, detail;
        bool retryShown, retryEnabled;
    };
    const std::vector<Case> cases{
        {true, "", "checking", "spinner", "Restauration de votre connexion…",
         "Vérification sécurisée de la session enregistrée.", false, false},
        {false, offline, "idle", "offline", "Reconnexion à Quorvane", offline, true, true},
        {true, offline, "idle", "spinner", "Reconnexion à Quorvane", offline, true, false},
        {false, "", "checking", "progress", "Recherche", "Connexion au service…", false, false},
        {false, "", "idle", "verified", "Recherche", "Connexion au service…", false, false},
    };
    for (const Case& c : cases) {
        qv::test::FakeShellSession session;
        session.phaseValue = ShellPhase::starting;
        session.restoring = c.restoring;
        session.error = c.error;
        UpdateStatus update;
        update.set(c.updatePhase, -1, "Recherche", "Connexion au service…");
        StartupPageModel page(&session, &update);
        EXPECT_EQ(page.sign(), c.sign);
        EXPECT_EQ(page.title(), c.title);
        EXPECT_EQ(page.detail(), c.detail);
        EXPECT_EQ(page.retryShown(), c.retryShown);
        EXPECT_EQ(page.retryEnabled(), c.retryEnabled);
        page.retry();
        EXPECT_EQ(session.bootstraps, c.retryEnabled ? 1 : 0);
    }
    UpdateStatus fresh;
    EXPECT_EQ(fresh.title(), "Préparation de Quorvane");
    EXPECT_EQ(fresh.message(), "Initialisation du client natif…");
}
