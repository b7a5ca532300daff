// The home window's handling of the host's pending invitations, over the in-memory engine.
#include "fake_shell_session.h"
#include "navigator_fixture.h"
#include "support/temp_app_folder.h"

#include "invites.h"
#include "main_window_core.h"

#include "core/detached_task.h"
#include "core/fake_clock.h"
#include "services/native_channels/native_server_invites.h"
#include "services/preferences/study_mode_service.h"
#include "ui/servers/server_invite_handling.h"
#include "ui/servers/server_screens.h"
#include "ui/shell/home_page_model.h"

#include "quorvane_engine/fake_engine.h"
#include "quorvane_engine/plugin_registrar.h"

#include <gtest/gtest.h>

namespace engine = quorvane::engine;
using namespace qv::shell;

namespace {

const QString kCode = QString(64, QLatin1Char('b'));

class HomeInvites : public ::testing::Test {
public:
    void SetUp() override
    {
        QvEngineProperties properties{};
        properties.struct_size = sizeof properties;
        engineRef = QvEngineCreate(&properties);
        application = std::make_unique<engine::EngineMessenger>(QvEngineGetApplicationMessenger(engineRef));
        host = std::make_unique<engine::PluginRegistrar>(QvEngineGetRegistrarForPlugin(engineRef, "QuorvaneRunner"));
        hostChannel = std::make_unique<engine::MethodChannel>(host->messenger(), "quorvane/server_invites");
        hostChannel->setMethodCallHandler(
            [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
                quorvane::host::answerServerInvitesCall(pending, call, *result);
            });
        session.signIn(4, QStringLiteral("Camille"));
        home = std::make_unique<HomePageModel>(&session, &study, frames.scheduler(), clock);
        home->startServerInvites(std::make_unique<NativeServerInvites>(application.get()));
    }
    void TearDown() override
    {
        home.reset();
        hostChannel.reset();
        host.reset();
        application.reset();
        QvEngineDestroy(engineRef);
    }
    void settle()
    {
        for (int i = 0; i < 6; ++i) {
            frames.next();
            QvFakeEngineRunPending(engineRef);
        }
    }
    // The host is told of a new token, as a second start of the program does.
    void handOver(const QString& token)
    {
        pending.queue(token.toStdString());
        hostChannel->invokeMethod("inviteAvailable", engine::EncodableValue());
        settle();
    }

    qv::test::TempAppFolder folder;
    qv::prefs::FixedFolder support{folder.path()};
    qv::FakeClock clock;
    StudyModeService study{support, clock};
    qv::test::FakeShellSession session;
    qv::test::ManualFrames frames;
    QvEngineRef engineRef = nullptr;
    std::unique_ptr<engine::EngineMessenger> application;
    std::unique_ptr<engine::PluginRegistrar> host;
    std::unique_ptr<engine::MethodChannel> hostChannel;
    quorvane::host::PendingInvites pending;
    std::unique_ptr<HomePageModel> home;
};

TEST_F(HomeInvites, StudyTokensOpenTheStudySectionAndAreAcknowledged)
{
    settle();
    handOver(QStringLiteral("study:") + kCode);
    EXPECT_TRUE(study.enabled());
    EXPECT_EQ(home->section(), 6);
    EXPECT_EQ(home->pendingStudyInvite(), kCode);
    EXPECT_TRUE(pending.tokens().empty());
}

// A server token opens the home's invitation preview; "Ignorer" ends it for good: the host forgets it and the
// home shows its first section.
TEST_F(HomeInvites, AServerTokenOpensThePreviewAndItsEndReachesTheHost)
{
    auto access = std::make_shared<ServerWorkspaceAccess>();
    auto owner = std::make_shared<QObject>();
    access->servers = [] { return std::vector<qv::Json>(); };
    access->selectedServerId = [] { return std::optional<qint64>(); };
    access->profilesEnabled = [] { return false; };
    access->moderationEnabled = [] { return false; };
    access->templatesEnabled = [] { return false; };
    access->managementEnabled = [] { return false; };
    access->signedInMemberId = [] { return qint64(4); };
    access->currentGuard = [owner] { return qv::StaleGuard(owner.get()); };
    ServerScreens::instance().configure(access);
    settle();
    home->selectSection(1);
    handOver(QStringLiteral("Abc123xyz"));
    auto* preview = qobject_cast<ServerInvitationPreviewModel*>(home->serverInvites()->preview());
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->code(), "Abc123xyz");
    EXPECT_EQ(pending.tokens().size(), 1u);
    preview->close(true);
    settle();
    EXPECT_EQ(home->serverInvites()->preview(), nullptr);
    EXPECT_TRUE(pending.tokens().empty());
    EXPECT_EQ(home->section(), 0);
}

} // namespace
