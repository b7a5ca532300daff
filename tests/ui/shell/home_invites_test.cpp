// The home window's handling of the host's pending invitations, over the in-memory engine.
#include "fake_shell_session.h"
#include "navigator_fixture.h"
#include "support/invite_host.h"
#include "support/server_workspace_stub.h"
#include "support/temp_app_folder.h"

#include "core/detached_task.h"
#include "core/fake_clock.h"
#include "services/preferences/study_mode_service.h"
#include "ui/servers/server_invite_handling.h"
#include "ui/servers/server_screens.h"
#include "ui/shell/home_page_model.h"

#include <gtest/gtest.h>

using namespace qv::shell;

namespace {

const QString kCode = QString(64, QLatin1Char('b'));

class HomeInvites : public ::testing::Test {
public:
    void SetUp() override
    {
        session.signIn(4, QStringLiteral("Camille"));
        home = std::make_unique<HomePageModel>(&session, &study, frames.scheduler(), clock);
        home->startServerInvites(host.reader());
    }
    void TearDown() override { home.reset(); }
    void settle()
    {
        for (int i = 0; i < 6; ++i) {
            frames.next();
            host.runPending();
        }
    }
    // The host is told of a new token, as a second start of the program does.
    void handOver(const QString& token)
    {
        host.handOver(token.toStdString());
        settle();
    }

    qv::test::TempAppFolder folder;
    qv::prefs::FixedFolder support{folder.path()};
    qv::FakeClock clock;
    StudyModeService study{support, clock};
    qv::test::FakeShellSession session;
    qv::test::ManualFrames frames;
    qv::test::InviteHost host;
    std::unique_ptr<HomePageModel> home;
};

TEST_F(HomeInvites, StudyTokensOpenTheStudySectionAndAreAcknowledged)
{
    settle();
    handOver(QStringLiteral("study:") + kCode);
    EXPECT_TRUE(study.enabled());
    EXPECT_EQ(home->section(), 6);
    EXPECT_EQ(home->pendingStudyInvite(), kCode);
    EXPECT_TRUE(host.pending.tokens().empty());
}

// A server token opens the home's invitation preview; "Ignorer" ends it for good: the host forgets it and the
// home shows its first section.
TEST_F(HomeInvites, AServerTokenOpensThePreviewAndItsEndReachesTheHost)
{
    auto access = qv::test::stubServerWorkspace();
    access->signedInMemberId = [] { return qint64(4); };
    ServerScreens::instance().configure(access);
    settle();
    home->selectSection(1);
    handOver(QStringLiteral("Abc123xyz"));
    auto* preview = qobject_cast<ServerInvitationPreviewModel*>(home->serverInvites()->preview());
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->code(), "Abc123xyz");
    EXPECT_EQ(host.pending.tokens().size(), 1u);
    preview->close(true);
    settle();
    EXPECT_EQ(home->serverInvites()->preview(), nullptr);
    EXPECT_TRUE(host.pending.tokens().empty());
    EXPECT_EQ(home->section(), 0);
}

} // namespace
