// The updater against the stand-in: a local run finds the build it runs and stays up to date.
#include "standin_fixture.h"

#include "core/fake_clock.h"
#include "services/preferences/preference_file.h"
#include "services/update/native_update_service.h"
#include "support/await_task.h"

namespace qv::standin::test {
namespace {

TEST_F(StandinFixture, TheUpdateManifestNamesTheInstalledBuild)
{
    QTemporaryDir support;
    qv::FakeClock fakeClock;
    qv::prefs::FixedFolder folder(support.path());
    NativeUpdateEnvironment environment;
    environment.clock = &fakeClock;
    environment.serverBaseAddress = server->baseUrl();
    environment.supportFolder = &folder;
    NativeUpdateService updates(environment);

    EXPECT_FALSE(awaitTask(updates.checkForUpdates()));
    EXPECT_EQ(updates.phase(), NativeUpdatePhase::ready);
    EXPECT_EQ(updates.title(), QStringLiteral("Quorvane est à jour"));
    EXPECT_FALSE(updates.lastError());
    updates.dispose();
}

} // namespace
} // namespace qv::standin::test
