/*
 * Puts a fake session and an update service into chosen states, then checks what the start-up page
 * model derives from the two. A restore or a session error decides the page's sign and texts
 * first; with neither, the update service's own texts show through. The later checks keep one page
 * alive and change the service or the interface language under it, so they cover change signals as
 * well as values.
 */
#include "fake_shell_session.h"
#include "fake_update_service.h"

#include "l10n/app_language.h"
#include "support/await_task.h"
#include "support/temp_app_folder.h"
#include "ui/shell/startup_page_model.h"

#include <QScopeGuard>

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace qv::shell;

TEST(StartupPage, ShowsRestoreReconnectOrTheUpdateState)
{
    const QString offline = QStringLiteral("Connexion au serveur indisponible. Votre connexion enregistrée est "
                                           "conservée ; nouvelle tentative automatique.");
    struct Case {
        bool restoring;
        QString error;
        NativeUpdatePhase updatePhase;
        std::optional<double> progress;
        QString sign, title, detail;
        bool retryShown, retryEnabled;
    };
    // The first three rows set session state that must win over the update texts passed to the
    // service. In the third, both inputs apply: restoring picks the spinner and disables retry,
    // while the error supplies the title and detail and keeps retry shown.
    const std::vector<Case> cases{
        {true, "", NativeUpdatePhase::checking, 0.5, "spinner", "Restauration de votre connexion…",
         "Vérification sécurisée de la session enregistrée.", false, false},
        {false, offline, NativeUpdatePhase::idle, {}, "offline", "Reconnexion à Quorvane", offline, true, true},
        {true, offline, NativeUpdatePhase::idle, {}, "spinner", "Reconnexion à Quorvane", offline, true, false},
        {false, "", NativeUpdatePhase::checking, {}, "progress", "Recherche", "Connexion au service…", false, false},
        {false, "", NativeUpdatePhase::downloading, 0.25, "progress", "Recherche", "Connexion au service…", false, false},
        {false, "", NativeUpdatePhase::ready, 1.0, "verified", "Recherche", "Connexion au service…", false, false},
    };
    for (const Case& c : cases) {
        qv::test::FakeShellSession session;
        session.phaseValue = ShellPhase::starting;
        session.restoring = c.restoring;
        session.error = c.error;
        qv::FakeClock clock;
        StagedUpdateService update(qv::test::fakeUpdateEnvironment(clock));
        update._set(c.updatePhase, "Recherche", "Connexion au service…", c.progress);
        StartupPageModel page(&session, &update);
        EXPECT_EQ(page.sign(), c.sign);
        EXPECT_EQ(page.title(), c.title);
        EXPECT_EQ(page.detail(), c.detail);
        // Missing progress reads as -1, so the idle rows expect -1. The value passes through
        // whatever the sign is: the first row expects 0.5 beside a spinner.
        EXPECT_EQ(page.progress(), c.progress.value_or(-1));
        EXPECT_EQ(page.retryShown(), c.retryShown);
        EXPECT_EQ(page.retryEnabled(), c.retryEnabled);
        // Called in every row, even with retry disabled, so the model itself must ignore the call:
        // bootstraps stays 0 except in the second row, where it reaches 1.
        page.retry();
        EXPECT_EQ(session.bootstraps, c.retryEnabled ? 1 : 0);
    }
    // A fresh service: the page shows its creation texts.
    qv::test::FakeShellSession session;
    session.phaseValue = ShellPhase::starting;
    qv::FakeClock clock;
    StagedUpdateService fresh(qv::test::fakeUpdateEnvironment(clock));
    StartupPageModel page(&session, &fresh);
    EXPECT_EQ(page.title(), "Préparation de Quorvane");
    EXPECT_EQ(page.detail(), "Initialisation du client natif…");
    // It follows the service as it moves.
    QSignalSpy changed(&page, &StartupPageModel::changed);
    // Phase and both texts move in one call, and the page must report that as a single change.
    fresh._set(NativeUpdatePhase::checking, "Vérification de Quorvane", "Recherche d’une mise à jour sécurisée…");
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(page.sign(), "progress");
    EXPECT_EQ(page.title(), "Vérification de Quorvane");
}

// The start-up error is a key: the page shows it in the interface language and follows a change of language.
TEST(StartupPage, TheReconnectNoticeFollowsTheInterfaceLanguage)
{
    qv::FakeClock clock;
    qv::test::TempAppFolder folder;
    AppLanguage language{[&folder]() -> QCoro::Task<QString> { co_return folder.path(); }, clock};
    AppLanguage::setQmlInstance(&language);
    // Declared after language, so it runs first on exit and clears the global pointer before the
    // object it points to is destroyed.
    const auto restore = qScopeGuard([] { AppLanguage::setQmlInstance(nullptr); });
    qv::test::FakeShellSession session;
    session.phaseValue = ShellPhase::starting;
    session.error = QStringLiteral("Connexion au serveur indisponible. Votre connexion enregistrée est conservée ; "
                                   "nouvelle tentative automatique.");
    // Without an update service the page must still work, as the session error alone supplies the
    // detail.
    StartupPageModel page(&session, nullptr);
    QSignalSpy changed(&page, &StartupPageModel::changed);
    const std::pair<const char*, const char*> cases[] = {
        {"en", "Server connection unavailable. Your saved sign-in is kept; retrying automatically."},
        {"de", "Serververbindung nicht verfügbar. Deine gespeicherte Anmeldung bleibt erhalten; neuer Versuch erfolgt "
               "automatisch."},
    };
    for (const auto& [code, detail] : cases) {
        // The switch must finish before detail is read, or the previous language's text could
        // still show.
        awaitTask(language.setLanguage(QString::fromLatin1(code)));
        EXPECT_EQ(page.detail(), QString::fromUtf8(detail)) << code;
    }
    // Two switches, en then de, give exactly one signal each.
    EXPECT_EQ(changed.size(), 2);
}
