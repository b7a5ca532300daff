/*
 * Checks the fake clock, on which time moves only when a test calls advance, and then the system
 * clock on a real event loop. Timers append to a list or raise a counter when they fire, and
 * coroutines note the monotonic time at which they wake, so the expectations can compare exact
 * times. The fake clock keeps two readings: the wall clock may be set back, while the monotonic
 * one only follows advance.
 */
#include "core/fake_clock.h"

#include <QTimeZone>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

namespace qv {
namespace {

TEST(FakeClock, FiresDueTimersInOrderAtTheirDueTime)
{
    FakeClock clock;
    std::vector<std::pair<QString, qint64>> fired;
    // The slot copies name because the parameter is a reference that may end with this call, while
    // fired and clock live as long as the test. The caller must keep the returned timer, since
    // destroying it ends its firing.
    const auto make = [&](const QString& name, qint64 ms, bool singleShot) {
        auto timer = clock.createTimer();
        QObject::connect(timer.get(), &Timer::timeout, [&fired, &clock, name] {
            fired.emplace_back(name, clock.monotonicMs());
        });
        timer->start(ms, singleShot);
        return timer;
    };
    auto late = make("late", 30, true);
    auto tieFirst = make("tie-first", 10, true);
    auto tieSecond = make("tie-second", 10, true);
    auto repeat = make("repeat", 12, false);
    auto stopped = make("stopped", 5, true);
    stopped->stop();

    clock.advance(9);
    EXPECT_TRUE(fired.empty());
    // Moves from 9 to 30 in one call, yet each slot must read its own due time. The 12 ms timer
    // fires at 12 and 24, and its next turn at 36 lies beyond this step.
    clock.advance(21);
    const std::vector<std::pair<QString, qint64>> expected = {
        {"tie-first", 10}, {"tie-second", 10}, {"repeat", 12}, {"repeat", 24}, {"late", 30}};
    EXPECT_EQ(fired, expected);
    EXPECT_EQ(clock.monotonicMs(), 30);
    EXPECT_EQ(clock.activeTimerCount(), 1); // only the repeating one
    EXPECT_FALSE(late->isActive());
    repeat.reset(); // a destroyed timer no longer fires
    clock.advance(100);
    EXPECT_EQ(fired.size(), expected.size());
}

TEST(FakeClock, RestartingATimerMovesItsDueTime)
{
    FakeClock clock;
    int fired = 0;
    auto timer = clock.createTimer();
    QObject::connect(timer.get(), &Timer::timeout, [&] { ++fired; });
    timer->start(100);
    clock.advance(60);
    timer->start(100); // debounce: due again at 160
    // The clock now stands at 120, past the first due time of 100, so a count of 0 shows that the
    // restart replaced it.
    clock.advance(60);
    EXPECT_EQ(fired, 0);
    clock.advance(40);
    EXPECT_EQ(fired, 1);
}

TEST(FakeClock, WallClockCanJumpBackButMonotonicNever)
{
    const QDateTime start(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc());
    FakeClock clock(start);
    clock.advance(1500);
    EXPECT_EQ(clock.nowUtc(), start.addMSecs(1500));
    clock.setNowUtc(start.addSecs(-3600));
    EXPECT_EQ(clock.nowUtc(), start.addSecs(-3600));
    EXPECT_EQ(clock.monotonicMs(), 1500);
    clock.advance(500);
    EXPECT_EQ(clock.nowUtc(), start.addSecs(-3600).addMSecs(500));
    EXPECT_EQ(clock.monotonicMs(), 2000);
    EXPECT_EQ(clock.nowUtc().timeSpec(), Qt::UTC);
}

QCoro::Task<void> sleeper(Clock& clock, std::vector<qint64>& wokeAt)
{
    co_await clock.sleep(100);
    wokeAt.push_back(clock.monotonicMs());
    co_await clock.sleep(50);
    wokeAt.push_back(clock.monotonicMs());
}

TEST(FakeClock, SleepingCoroutinesResumeInsideAdvance)
{
    FakeClock clock;
    std::vector<qint64> wokeAt;
    // The task runs up to its first sleep during this call, so that sleep counts from 0.
    auto task = sleeper(clock, wokeAt);
    clock.advance(99);
    EXPECT_TRUE(wokeAt.empty());
    clock.advance(1);
    EXPECT_EQ(wokeAt, std::vector<qint64>{100});
    clock.advance(1000); // the second sleep starts at 100 and ends at 150 within this advance
    EXPECT_EQ(wokeAt, (std::vector<qint64>{100, 150}));
    EXPECT_TRUE(task.isReady());
}

TEST(SystemClock, SleepsOnTheEventLoop)
{
    Clock& clock = Clock::system();
    const qint64 before = clock.monotonicMs();
    std::vector<qint64> wokeAt;
    auto task = [&]() -> QCoro::Task<void> {
        co_await clock.sleep(2);
        co_await clock.sleep(1);
    };
    QCoro::waitFor(task());
    // The second sleep starts only after the first has ended, so at least 2 + 1 = 3 ms must have
    // passed.
    EXPECT_GE(clock.monotonicMs() - before, 3);
    EXPECT_LE(qAbs(clock.nowUtc().msecsTo(QDateTime::currentDateTimeUtc())), 1000);
}

} // namespace
} // namespace qv
