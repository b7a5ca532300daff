// The game activity reaches the server only on behalf of a signed-in account.
#include "services/game_activity/game_activity_service.h"

#include "core/fake_clock.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

namespace {

struct Publication
{
    std::optional<QString> game;
};

class GameActivityHarness
{
public:
    explicit GameActivityHarness(std::optional<qint64> owner)
        : owner(owner),
          service(
              [this](std::optional<QString> game, std::optional<QString>, std::optional<qint64>) -> QCoro::Task<QvUser> {
                  sent.push_back({game});
                  co_return QvUser::fromJson(qv::Json{{"id", 7}, {"username", "alice"}});
              },
              [this] { return this->owner; }, [] { return true; }, clock, {},
              [] { return std::optional<GameActivityApplication>(GameActivityApplication{QStringLiteral("Chess"), {}, {}}); })
    {
    }

    qv::FakeClock clock;
    std::optional<qint64> owner;
    std::vector<Publication> sent;
    GameActivityService service;
};

TEST(GameActivityService, NothingIsSentWithoutASignedInAccount)
{
    // A controller that never signed anybody in: a scan, a stop and the disposal at sign-out send nothing.
    GameActivityHarness nobody(std::nullopt);
    awaitTask(nobody.service.refresh());
    EXPECT_TRUE(nobody.service.holdsLocalActivity());
    awaitTask(nobody.service.stop());
    nobody.service.dispose();
    nobody.clock.advance(GameActivityService::publishTimeoutMs);
    EXPECT_TRUE(nobody.sent.empty());

    // Signed in: the game is published, and the disposal clears it on the server.
    GameActivityHarness member(7);
    awaitTask(member.service.refresh());
    member.service.dispose();
    member.clock.advance(GameActivityService::publishTimeoutMs);
    ASSERT_EQ(member.sent.size(), 2u);
    EXPECT_EQ(member.sent[0].game, QStringLiteral("Chess"));
    EXPECT_EQ(member.sent[1].game, std::nullopt);
}

} // namespace
