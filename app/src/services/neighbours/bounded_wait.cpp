/*
 * Races a piece of work against a one-shot timer: both complete the same future, and the first
 * outcome decides the answer.
 */
#include "services/neighbours/bounded_wait.h"

#include "core/shared_future.h"

#include <memory>

namespace qv {
namespace {

QCoro::Task<void> finishWhenDone(SharedFuture<bool> outcome, QCoro::Task<void> work)
{
    try {
        // An error ends here, so failed work counts as finished and the wait doesn't last until
        // the time-out.
        co_await work;
    } catch (...) {
    }
    outcome.setValue(true);
}

} // namespace

QCoro::Task<bool> waitAtMost(Clock& clock, qint64 ms, QCoro::Task<void> work)
{
    SharedFuture<bool> outcome;
    std::shared_ptr<Timer> timer = clock.createTimer();
    QObject::connect(timer.get(), &Timer::timeout, timer.get(), [outcome]() mutable { outcome.setValue(false); });
    timer->start(ms, true);
    (void)finishWhenDone(outcome, std::move(work));
    const bool finished = co_await outcome;
    timer->stop();
    co_return finished;
}

} // namespace qv
