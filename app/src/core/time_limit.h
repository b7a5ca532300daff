#pragma once
// Bounding asynchronous work by a time on an injectable clock. The work is never cancelled: once the limit
// has passed it goes on, and its later outcome is dropped.
#include "core/clock.h"
#include "core/shared_future.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <stdexcept>
#include <type_traits>

namespace qv {

class TimeoutError : public std::runtime_error {
public:
    TimeoutError() : std::runtime_error("timed out") {}
};

namespace detail {

// The first of the work's outcome and the time-out settles the future.
template<class T>
QCoro::Task<void> settleWith(QCoro::Task<T> work, SharedFuture<T> future)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(work);
            future.setValue();
        } else {
            T value = co_await std::move(work);
            future.setValue(std::move(value));
        }
    } catch (...) {
        future.setException(std::current_exception());
    }
}

} // namespace detail

// Gives the outcome of `work`, or throws TimeoutError once `ms` have passed on `clock` first.
template<class T>
QCoro::Task<T> withTimeout(Clock& clock, qint64 ms, QCoro::Task<T> work)
{
    SharedFuture<T> outcome;
    std::unique_ptr<Timer> timer = clock.createTimer();
    QObject::connect(
        timer.get(), &Timer::timeout, timer.get(),
        [outcome]() mutable { outcome.setException(std::make_exception_ptr(TimeoutError())); },
        Qt::DirectConnection);
    timer->start(ms, true);
    detail::settleWith<T>(std::move(work), outcome);
    // Whatever the outcome, the timer goes once its own timeout emission (if that is what woke us) unwinds.
    struct DeleteLater {
        std::unique_ptr<Timer>& timer;
        ~DeleteLater()
        {
            timer->stop();
            timer.release()->deleteLater();
        }
    } cleanup{timer};
    if constexpr (std::is_void_v<T>)
        co_await outcome;
    else
        co_return co_await outcome;
}

// True when `work` ended (a failure is swallowed) within `ms`; false when the time ran out first.
QCoro::Task<bool> waitAtMost(Clock& clock, qint64 ms, QCoro::Task<void> work);

} // namespace qv
