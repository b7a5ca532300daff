// The home window's invitations against the host's own queue and channel handler, over the in-memory engine:
// which host tokens are shown, put off or acknowledged, the study tokens, and the links clicked in the
// application.
#include "support/invite_host.h"

#include "core/detached_task.h"
#include "core/shared_future.h"
#include "ui/servers/server_invite_handling.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using qv::Json;

namespace {

const QString kStudy = QString(64, QLatin1Char('b'));

class InviteHandling : public ::testing::Test
{
public:
    void SetUp() override
    {
        handling = std::make_unique<ServerInviteHandling>(makeHooks());
        studyDone.setValue();
        handling->start(host.reader());
        settle();
    }
    ServerInviteHandling::Hooks makeHooks()
    {
        auto access = std::make_shared<ServerWorkspaceAccess>();
        access->signedInMemberId = [this] { return user.value_or(0); };
        access->currentGuard = [this] {
            qv::StaleGuard guard(&owner);
            guard.key([this] { return generation; });
            return guard;
        };
        access->serverInvitePreview = [](QString, qint64, std::function<bool()>) -> QCoro::Task<Json> {
            co_return Json{{"server_id", 9}, {"name", "Randos"}, {"member_count", 3}};
        };
        access->joinServerInvite = [this](QString code, qint64, std::function<bool()>) -> QCoro::Task<void> {
            joined << code;
            co_return;
        };
        access->refreshAll = []() -> QCoro::Task<void> { co_return; };
        access->selectServer = [](qint64) -> QCoro::Task<void> { co_return; };

        ServerInviteHandling::Hooks hooks;
        hooks.userId = [this] { return user; };
        hooks.sessionGeneration = [this] { return generation; };
        hooks.signedIn = [this] { return signedIn; };
        hooks.openStudyInvite = [this](QString text) -> QCoro::Task<void> {
            studies << text;
            co_await studyDone;
        };
        hooks.inviteOpened = [this] { ++opened; };
        hooks.inviteFinished = [this] { ++finished; };
        hooks.access = [access] { return access; };
        hooks.afterFrame = [this](std::function<void()> step) { frames.push_back(std::move(step)); };
        return hooks;
    }
    void TearDown() override { handling.reset(); }
    // Runs the channel's messages, the queued closes and the steps waiting for the frame's end.
    void settle()
    {
        for (int i = 0; i < 6; ++i) {
            host.runPending();
            QCoreApplication::processEvents();
            for (auto& step : std::exchange(frames, {}))
                step();
        }
    }
    // A new token at the host, as a second start of the program hands it over.
    void handOver(const QString& token)
    {
        host.handOver(token.toStdString());
        settle();
    }
    ServerInvitationPreviewModel* preview() const { return qobject_cast<ServerInvitationPreviewModel*>(handling->preview()); }
    QString shown() const { return preview() ? preview()->code() : QString(); }
    std::vector<std::string> queued() const { return host.pending.tokens(); }
    void answer(const QString& how)
    {
        ASSERT_TRUE(preview());
        if (how == u"join")
            preview()->joinNow();
        else
            preview()->close(how == u"ignore");
        settle();
    }

    qv::test::InviteHost host;

    QObject owner;
    std::optional<qint64> user = 4;
    qint64 generation = 1;
    bool signedIn = true;
    QStringList studies;
    qv::SharedFuture<void> studyDone;
    QStringList joined;
    int opened = 0;
    int finished = 0;
    std::vector<std::function<void()>> frames;
    std::unique_ptr<ServerInviteHandling> handling;
};

// How the preview of a host token ends decides whether the host forgets it: joined and "Ignorer" end it for
// good (and show the servers), "Plus tard" and a preview removed by a session change keep it queued.
TEST_F(InviteHandling, TheOutcomeOfAHostTokensPreviewDecidesWhetherTheHostForgetsIt)
{
    struct Case {
        const char* how;
        bool acknowledged;
    };
    const Case cases[] = {{"join", true}, {"ignore", true}, {"later", false}, {"session ends", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const QString token = QStringLiteral("code-") + QString::fromLatin1(c.how).replace(u' ', u'-');
        const int openedBefore = opened;
        const int finishedBefore = finished;
        handOver(token);
        ASSERT_EQ(shown(), token);
        ASSERT_TRUE(handling->busy());
        if (QString::fromLatin1(c.how) == u"session ends") {
            ++generation;
            handling->accountChanged();
            EXPECT_EQ(shown(), token) << "closed only after the frame";
            settle();
        } else {
            answer(QString::fromLatin1(c.how));
        }
        EXPECT_EQ(shown(), QString());
        EXPECT_FALSE(handling->busy());
        EXPECT_EQ(finished, finishedBefore + 1);
        EXPECT_EQ(opened, openedBefore + (c.acknowledged ? 1 : 0));
        EXPECT_EQ(queued().empty(), c.acknowledged);
        host.pending = {};
    }
    EXPECT_EQ(joined, QStringList{"code-join"});
}

// A token put off is skipped by a consumption that does not empty the put-off set, and comes back at the
// next trigger (resume, a new token, an account change).
TEST_F(InviteHandling, APutOffTokenStaysQueuedAndComesBackAtTheNextTrigger)
{
    struct Case {
        const char* trigger;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"resume", [this] { handling->resumed(); }},
        {"new token", [this] { handOver(QStringLiteral("another-code")); }},
        {"account change", [this] { ++generation; handling->accountChanged(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trigger);
        // Each case its own token: an ended token is only acknowledged afterwards.
        const QString token = QStringLiteral("put-off-") + QString::fromLatin1(c.trigger).replace(u' ', u'-');
        host.pending = {};
        handOver(token);
        answer(QStringLiteral("later"));
        qv::startDetached(handling->consume());
        settle();
        EXPECT_EQ(shown(), QString());
        EXPECT_EQ(queued(), std::vector<std::string>{token.toStdString()});
        c.run();
        settle();
        EXPECT_EQ(shown(), token);
        answer(QStringLiteral("ignore"));
        EXPECT_NE(queued().empty() ? std::string() : queued().front(), token.toStdString());
    }
}

// The host tokens ended for good are remembered, the last 32 of them: one of those handed over again is
// only acknowledged; the 33rd before it is shown again.
TEST_F(InviteHandling, TheLast32EndedTokensAreAcknowledgedWithoutADialog)
{
    for (int i = 0; i < 33; ++i) {
        handOver(QStringLiteral("token-%1").arg(i, 2, 10, QLatin1Char('0')));
        answer(QStringLiteral("ignore"));
    }
    ASSERT_TRUE(queued().empty());
    const int openedBefore = opened;
    handOver(QStringLiteral("token-01"));
    EXPECT_EQ(shown(), QString());
    EXPECT_TRUE(queued().empty());
    EXPECT_EQ(opened, openedBefore) << "nothing was shown, so nothing was opened";
    EXPECT_FALSE(handling->busy());

    handOver(QStringLiteral("token-00"));
    EXPECT_EQ(shown(), QStringLiteral("token-00"));
}

// A study token goes to the study flow and leaves the host only when the member, the session and the phase
// did not change while it was handled.
TEST_F(InviteHandling, AStudyTokenIsAcknowledgedOnlyForTheSessionThatTookIt)
{
    struct Case {
        const char* change;
        bool acknowledged;
    };
    const Case cases[] = {{"nothing", true}, {"session", false}, {"member", false}, {"signed out", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        host.pending = {};
        studies.clear();
        user = 4;
        signedIn = true;
        studyDone = {};
        handOver(QStringLiteral("study:") + kStudy);
        ASSERT_EQ(studies, QStringList{kStudy});
        EXPECT_TRUE(handling->busy());
        const QString change = QString::fromLatin1(c.change);
        if (change == u"session")
            ++generation;
        else if (change == u"member")
            user = 5;
        else if (change == u"signed out")
            signedIn = false;
        studyDone.setValue();
        settle();
        EXPECT_FALSE(handling->busy());
        EXPECT_EQ(queued().empty(), c.acknowledged);
    }
}

// The account is compared only once the handling listens: a change told before the start does not use up the
// first consumption after the start.
TEST_F(InviteHandling, AChangeToldBeforeTheStartLeavesTheFirstConsumptionToTheStart)
{
    handling.reset();
    host.pending.queue("early-code");
    handling = std::make_unique<ServerInviteHandling>(makeHooks());
    handling->accountChanged();
    settle();
    handling->start(host.reader());
    settle();
    EXPECT_EQ(shown(), QStringLiteral("early-code"));
}

// Signed out or without a member, nothing asks the host.
TEST_F(InviteHandling, WithoutASignedInMemberTheHostIsNotAsked)
{
    struct Case {
        std::optional<qint64> user;
        bool signedIn;
    };
    const Case cases[] = {{std::nullopt, true}, {4, false}};
    for (const Case& c : cases) {
        user = c.user;
        signedIn = c.signedIn;
        host.peeks = 0;
        handOver(QStringLiteral("some-code"));
        handling->resumed();
        settle();
        EXPECT_EQ(host.peeks, 0);
        EXPECT_EQ(shown(), QString());
        host.pending = {};
    }
}

// Signing out while a preview is open changes the account key: the preview goes after the frame, and the token
// stays at the host.
TEST_F(InviteHandling, ASignOutClosesTheOpenPreviewAfterTheFrame)
{
    handOver(QStringLiteral("open-code"));
    ASSERT_EQ(shown(), QStringLiteral("open-code"));
    user.reset();
    signedIn = false;
    handling->accountChanged();
    EXPECT_EQ(shown(), QStringLiteral("open-code"));
    settle();
    EXPECT_EQ(shown(), QString());
    EXPECT_EQ(queued(), std::vector<std::string>{"open-code"});
    EXPECT_EQ(opened, 0);
}

// One preview at a time: a token handed over while one is open waits at the host for the next trigger.
TEST_F(InviteHandling, ASecondTokenWaitsWhileAPreviewIsOpen)
{
    handOver(QStringLiteral("first-code"));
    handOver(QStringLiteral("second-code"));
    EXPECT_EQ(shown(), QStringLiteral("first-code"));
    answer(QStringLiteral("join"));
    EXPECT_EQ(queued(), std::vector<std::string>{"second-code"});
    handling->resumed();
    settle();
    EXPECT_EQ(shown(), QStringLiteral("second-code"));
}

// A link clicked in a conversation opens the same preview, but its outcome never reaches the host: "Plus tard"
// does not put the code off, joining does not acknowledge it. A study link goes to the study flow.
TEST_F(InviteHandling, ALinkInTheApplicationOpensThePreviewWithoutTouchingTheHost)
{
    host.pending.queue("linked-code");
    handling->openLink(QStringLiteral("quorvane://invite/linked-code"));
    settle();
    ASSERT_EQ(shown(), QStringLiteral("linked-code"));
    answer(QStringLiteral("later"));
    EXPECT_EQ(queued(), std::vector<std::string>{"linked-code"});
    // Not put off: the host's copy is shown at the next trigger.
    handling->resumed();
    settle();
    EXPECT_EQ(shown(), QStringLiteral("linked-code"));
    answer(QStringLiteral("ignore"));
    ASSERT_TRUE(queued().empty());

    host.pending.queue("linked-code");
    handling->openLink(QStringLiteral("quorvane://invite/linked-code"));
    settle();
    answer(QStringLiteral("join"));
    EXPECT_EQ(queued(), std::vector<std::string>{"linked-code"}) << "a link's join acknowledges nothing";

    studies.clear();
    handling->openLink(QStringLiteral("quorvane://study/") + kStudy);
    settle();
    EXPECT_EQ(studies.size(), 1);
}

} // namespace
