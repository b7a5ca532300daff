// The service's observable state: phases and texts, notification, disposal and the diagnostics document.
#include "update_fixture.h"

#include "services/update/staged_update_service.h"

#include "core/json.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace qv::test;

namespace {

TEST(UpdateState, StartsPreparingAndEveryPhaseChangeNotifiesAndBecomesTheLastResult)
{
    // Declared before the service, so it is destroyed after it.
    UpdateFixture fixture;
    StagedUpdateService updates(fixture.environment());
    EXPECT_EQ(updates.phase(), NativeUpdatePhase::idle);
    EXPECT_EQ(updates.title(), "Préparation de Quorvane");
    EXPECT_EQ(updates.message(), "Initialisation du client natif…");
    EXPECT_FALSE(updates.progress());
    EXPECT_FALSE(updates.lastResult());
    EXPECT_FALSE(updates.operationRunning());

    // Attached after construction, so the count covers only what the calls below emit.
    QSignalSpy changed(&updates, &NativeUpdateService::changed);
    updates._set(NativeUpdatePhase::downloading, "Téléchargement de la mise à jour", "1.5 Mo reçus…", 0.25);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(updates.phase(), NativeUpdatePhase::downloading);
    // The last result is the message, the third argument, and not the title.
    EXPECT_EQ(updates.lastResult(), "1.5 Mo reçus…");
    EXPECT_EQ(updates.progress(), 0.25);
    updates._set(NativeUpdatePhase::checking, "Vérification de Quorvane", "Recherche");
    EXPECT_FALSE(updates.progress()) << "a phase without progress clears it";

    updates._setRunningForTest(true);
    EXPECT_TRUE(updates.operationRunning());
    updates._setRunningForTest(false);
    EXPECT_FALSE(updates.operationRunning());

    updates.dispose();
    EXPECT_TRUE(updates.disposed());
    // Taken after dispose(), so whatever disposal itself emits is left out and only the two
    // setters below could raise it.
    const int before = changed.count();
    updates._set(NativeUpdatePhase::ready, "t", "m");
    updates._setLastErrorForTest(QStringLiteral("x"));
    EXPECT_EQ(changed.count(), before) << "a disposed service notifies nobody";
    // A check on a disposed service still completes, with a false result, and the empty request
    // list shows it never reached the fixture's server.
    EXPECT_FALSE(awaitTask(updates.checkForUpdates()));
    EXPECT_TRUE(fixture.server.requests().isEmpty());
}

TEST(UpdateState, DiagnosticsListEveryFieldInOrderWithUtcTimes)
{
    UpdateFixture fixture;
    StagedUpdateService updates(fixture.environment());
    UpdateManifest manifest;
    manifest.version = "1.1.0";
    updates._setManifestForTest(manifest);
    // Handed over as local time on purpose: the document must convert it back to UTC whatever the
    // machine's zone, and pad the 89 milliseconds to ".089Z".
    updates._setLastCheckedAtForTest(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::UTC).toLocalTime());
    updates._setLastErrorForTest(QStringLiteral("Échec"));
    // Passes the same text as the error set above, so lastResult and lastError agree in the
    // document although they are set by separate calls.
    updates._set(NativeUpdatePhase::warning, "Mise à jour non installée", "Échec");

    // Comparing the whole string pins field order, two-space indentation and unescaped accents.
    // Values never set appear as null instead of being left out, so adding, renaming or moving a
    // field means changing this text too.
    EXPECT_EQ(updates.diagnostics().toStdString(),
              "{\n"
              "  \"installedVersion\": \"1.0.99\",\n"
              "  \"availableVersion\": \"1.1.0\",\n"
              "  \"phase\": \"warning\",\n"
              "  \"lastCheckedAt\": \"2026-03-04T05:06:07.089Z\",\n"
              "  \"lastResult\": \"Échec\",\n"
              "  \"lastError\": \"Échec\",\n"
              "  \"lastFailedVersion\": null,\n"
              "  \"lastInstallationFailure\": null,\n"
              "  \"lastDeferredVersion\": null,\n"
              "  \"permissionRequired\": false,\n"
              "  \"administratorRequested\": false,\n"
              "  \"helperStage\": null,\n"
              "  \"helperExitCode\": null\n"
              "}");
}

} // namespace
