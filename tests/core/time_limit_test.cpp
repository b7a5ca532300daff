/*
 * Checks that a task run under a time limit ends with whichever comes first, the work or the
 * limit, on a clock the test moves by hand. The helper coroutines sleep on that clock and then
 * return or throw, and a recording coroutine turns the ending into flags. Tasks have to be started
 * before the clock is advanced, so that their sleeps are already waiting when time passes.
 */
#include "core/fake_clock.h"
#include "core/time_limit.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <optional>

namespace qv {
namespace {

QCoro::Task<int> answerAfter(Clock& clock, qint64 ms, int value)
{
    co_await clock.sleep(ms);
    co_return value;
}

QCoro::Task<void> failAfter(Clock& clock, qint64 ms)
{
    co_await clock.sleep(ms);
    throw std::runtime_error("broken");
}

// Records how a bounded task ended: its value, or the kind of failure.
struct Outcome {
    std::optional<int> value;
    bool timedOut = false;
    bool otherError = false;
};

QCoro::Task<void> record(QCoro::Task<int> task, Outcome* out)
{
    try {
        out->value = co_await task;
    } catch (const TimeoutError&) {
        out->timedOut = true;
    } catch (...) {
        out->otherError = true;
    }
}

TEST(TimeLimit, TheFirstOfTheOutcomeAndTheLimitWins)
{
    struct Case {
        qint64 workMs;
        qint64 limitMs;
        bool timedOut;
    };
    for (const Case c : {Case{50, 100, false}, Case{150, 100, true}}) {
        FakeClock clock;
        Outcome out;
        auto task = record(withTimeout(clock, c.limitMs, answerAfter(clock, c.workMs, 7)), &out);
        // One step passes both deadlines, so the earlier one must win: 50 before 100 gives the
        // value, 100 before 150 the timeout.
        clock.advance(200);
        EXPECT_EQ(out.timedOut, c.timedOut) << c.workMs;
        EXPECT_EQ(out.value.has_value(), !c.timedOut) << c.workMs;
        EXPECT_FALSE(out.otherError);
        EXPECT_EQ(clock.activeTimerCount(), 0) << "the limit's timer is stopped either way";
    }
}

TEST(TimeLimit, WaitAtMostSwallowsFailuresAndTellsWhetherTheWorkEnded)
{
    FakeClock clock;
    std::optional<bool> failedInTime;
    std::optional<bool> tooSlow;
    // The lambda is kept in a named variable because its coroutine reaches the captures through
    // the closure object, which must still exist when the coroutine resumes.
    auto first = [&]() -> QCoro::Task<void> { failedInTime = co_await waitAtMost(clock, 100, failAfter(clock, 10)); };
    auto second = [&]() -> QCoro::Task<void> { tooSlow = co_await waitAtMost(clock, 100, failAfter(clock, 500)); };
    auto a = first();
    auto b = second();
    clock.advance(600);
    // The work throws at 10, before the limit of 100, so it counts as ended and the exception
    // stays inside the wait.
    EXPECT_EQ(failedInTime, true);
    EXPECT_EQ(tooSlow, false);
}

} // namespace
} // namespace qv
