// The rich presence as the host's "quorvane/discord_presence" channel receives it over the in-memory engine:
// the lines outside a call, in a voice channel and in a private call, the 20 s republication, one send in
// flight at a time, and the call's start time.
#include "services/desktop/discord_presence_service.h"

#include "core/fake_clock.h"

#include "quorvane_engine/fake_engine.h"
#include "quorvane_engine/method_channel.h"
#include "quorvane_engine/plugin_registrar.h"

#include <gtest/gtest.h>

namespace discord_presence_service_test {

namespace engine = quorvane::engine;

// One "setActivity" call as the host read it. A number that arrives but is not an integer is
// recorded as -2, which differs from the initial -1 and from the real value 0.
struct Sent
{
    std::string applicationId;
    std::string details;
    std::string state;
    std::int64_t partySize = -1;
    std::int64_t startedAt = -1;
};

// An absent key or a value of another type gives "<missing>", so the comparison in the test fails
// with a readable text.
std::string text(const engine::EncodableValue& map, const char* key)
{
    const engine::EncodableValue* value = map.find(key);
    return value && value->is<std::string>() ? value->get<std::string>() : std::string("<missing>");
}

class DiscordPresenceChannel : public testing::Test {
protected:
    void SetUp() override
    {
        QvEngineProperties properties{};
        properties.struct_size = sizeof properties;
        engineRef = QvEngineCreate(&properties);
        application = std::make_unique<engine::EngineMessenger>(QvEngineGetApplicationMessenger(engineRef));
        host = std::make_unique<engine::PluginRegistrar>(QvEngineGetRegistrarForPlugin(engineRef, "QuorvaneRunner"));
        channel = std::make_unique<engine::MethodChannel>(host->messenger(), "quorvane/discord_presence");
        channel->setMethodCallHandler([this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> r) {
            ASSERT_EQ(call.method, "setActivity");
            // Both number keys must be present in the map, even outside a call, because the found
            // values are used directly; text() alone copes with an absent key.
            sent.push_back({text(call.arguments, "applicationId"), text(call.arguments, "details"),
                            text(call.arguments, "state"), call.arguments.find("partySize")->integer().value_or(-2),
                            call.arguments.find("startedAt")->integer().value_or(-2)});
            // The reply is stored before it is answered, so a test that sets holdReplies can keep
            // a send in flight for as long as it likes.
            held.push_back(std::move(r));
            if (!holdReplies)
                answerAll();
        });
        service = std::make_unique<DiscordPresenceService>(
            clock, DiscordPresenceService::hostChannelPublisher(application.get(), QStringLiteral("4242")));
    }
    void TearDown() override
    {
        // The service goes before the messenger whose raw pointer its publisher was given, and the
        // engine goes last.
        service.reset();
        channel.reset();
        host.reset();
        application.reset();
        QvEngineDestroy(engineRef);
    }
    // The replies are moved out first, so a send triggered by an answer would add its reply to a
    // fresh list and not to the one being walked.
    void answerAll()
    {
        auto replies = std::move(held);
        held.clear();
        for (auto& reply : replies)
            reply->success(engine::EncodableValue(true));
    }
    // Several rounds, because a call and its reply are separate messages and one may lead to the
    // next.
    void pump()
    {
        for (int i = 0; i < 10; ++i)
            QvFakeEngineRunPending(engineRef);
    }
    // The returned task is dropped: tests judge the effect by what the host received, once the
    // messages have been pumped.
    void update(bool inCall, qint64 size, const char* name, bool voice)
    {
        (void)service->updateCallState(inCall, size, QString::fromUtf8(name), voice);
        pump();
    }

    // Time moves only when a test advances it, so the expected start times are exact: this
    // instant, or this instant plus 1000 ms.
    qv::FakeClock clock{QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC)};
    QvEngineRef engineRef = nullptr;
    std::unique_ptr<engine::EngineMessenger> application;
    std::unique_ptr<engine::PluginRegistrar> host;
    std::unique_ptr<engine::MethodChannel> channel;
    std::unique_ptr<DiscordPresenceService> service;
    std::vector<Sent> sent;
    std::vector<std::unique_ptr<engine::MethodResult>> held;
    bool holdReplies = false;
};

TEST(DiscordPresenceActivity, LinesOutsideAndInCalls)
{
    // Three different instants, so the start time in each result shows which of them was used.
    const QDateTime opened = QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC);
    const QDateTime entered = QDateTime::fromMSecsSinceEpoch(5000, Qt::UTC);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(9000, Qt::UTC);
    struct Case {
        DiscordCallState call;
        std::optional<QDateTime> callStarted;
        DiscordActivity expected;
    };
    // Outside a call the size, the name and the call start are ignored, and the start is when the
    // program opened. A call without a known start uses the present, 9000. A size of 0 still reads
    // "1 participant" while the party size stays 0, and an empty name gets a general text chosen
    // by the kind of call.
    const std::vector<Case> cases = {
        {{false, 4, "Général", true}, entered, {"Quorvane est ouvert", "Communauté et discussions", 0, 1000}},
        {{true, 3, "Général", true}, entered, {"En salon vocal", "Général - 3 participants", 3, 5000}},
        {{true, 1, "", false}, entered, {"En appel privé", "Appel privé Quorvane - 1 participant", 1, 5000}},
        {{true, 0, "", false}, std::nullopt, {"En appel privé", "Appel privé Quorvane - 1 participant", 0, 9000}},
        {{true, 2, "", true}, entered, {"En salon vocal", "Salon vocal Quorvane - 2 participants", 2, 5000}},
    };
    for (const Case& c : cases) {
        const DiscordActivity activity = DiscordPresenceService::activityFor(c.call, opened, c.callStarted, now);
        EXPECT_EQ(activity, c.expected) << activity.details.toStdString() << " / " << activity.state.toStdString();
    }
}

TEST_F(DiscordPresenceChannel, PublishesOnStartOnChangesAndEveryTwentySeconds)
{
    update(true, 2, "Avant", true);
    EXPECT_TRUE(sent.empty());  // not started: stored only

    (void)service->start();
    pump();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].applicationId, "4242");
    EXPECT_EQ(sent[0].details, "En salon vocal");
    EXPECT_EQ(sent[0].state, "Avant - 2 participants");
    EXPECT_EQ(sent[0].startedAt, 1'800'000'000'000);

    // Moves the clock off the opening time, so the start of the new call can be told from that of
    // the program.
    clock.advance(1000);
    update(false, 0, "", false);
    // The name is trimmed and the negative size is taken as 0, which the text shows as one
    // participant.
    update(true, -4, "  Général  ", true);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].details, "Quorvane est ouvert");
    EXPECT_EQ(sent[1].state, "Communauté et discussions");
    EXPECT_EQ(sent[1].partySize, 0);
    EXPECT_EQ(sent[1].startedAt, 1'800'000'000'000);
    EXPECT_EQ(sent[2].state, "Général - 1 participant");
    EXPECT_EQ(sent[2].partySize, 0);
    EXPECT_EQ(sent[2].startedAt, 1'800'000'001'000);

    // The size also differs from the -4 given before, but both come to 0, so the activity is equal
    // and nothing is sent.
    update(true, 0, "Général", true);  // blanks only: nothing new
    EXPECT_EQ(sent.size(), 3u);

    clock.advance(5000);
    update(true, 3, "Général", true);  // the same call grows: its start stays
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[3].startedAt, 1'800'000'001'000);

    // 1000 + 5000 ms have already passed since start(), so this lands exactly on the first tick.
    // The changes sent in between did not push it back.
    clock.advance(DiscordPresenceService::republishMs - 6000);
    pump();
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[4].state, "Général - 3 participants");
}

TEST_F(DiscordPresenceChannel, AChangeDuringASendGoesOutWithTheNextTick)
{
    (void)service->start();
    pump();
    ASSERT_EQ(sent.size(), 1u);

    holdReplies = true;
    // This tick starts a second send, which stays unanswered because replies are now held.
    clock.advance(DiscordPresenceService::republishMs);
    pump();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(service->publishing());
    update(true, 3, "Général", true);
    clock.advance(DiscordPresenceService::republishMs);  // the tick finds the send still running
    pump();
    EXPECT_EQ(sent.size(), 2u);

    holdReplies = false;
    // Answering frees the slot but does not send the waiting change. Had it done so, the next tick
    // would bring the count to four instead of three.
    answerAll();
    pump();
    EXPECT_FALSE(service->publishing());
    clock.advance(DiscordPresenceService::republishMs);
    pump();
    ASSERT_EQ(sent.size(), 3u);
    // The send carries the state as it is at the tick, including the change made while the slot
    // was taken.
    EXPECT_EQ(sent[2].state, "Général - 3 participants");
}

TEST_F(DiscordPresenceChannel, AMissingHostHandlerCountsAsRefusedAndFreesTheSlot)
{
    // Without a handler no send succeeds, but the failed attempt must still end; otherwise
    // publishing() would stay true and block later ticks.
    channel->setMethodCallHandler(nullptr);
    (void)service->start();
    pump();
    EXPECT_FALSE(service->publishing());
    EXPECT_TRUE(service->started());
}

} // namespace discord_presence_service_test
