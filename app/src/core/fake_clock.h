#pragma once
// A clock that moves only when told to. advance() fires every timer that falls due, in due order (ties in
// the order they were started), moving the clock to each due time first, and runs the continuations of
// coroutines sleeping on them before it returns.
#include "core/clock.h"

#include <memory>

namespace qv {

class FakeClock final : public Clock {
public:
    // Starts at 2026-01-01 00:00 UTC, monotonic 0, unless told otherwise.
    explicit FakeClock(QDateTime startUtc = {});
    ~FakeClock() override;

    QDateTime nowUtc() const override;
    qint64 monotonicMs() const override;
    std::unique_ptr<Timer> createTimer() override;

    // Moves both clocks forward by `ms` (negative counts as 0), firing due timers on the way; then
    // delivers posted events so queued continuations have run too.
    void advance(qint64 ms);
    // Sets the wall clock only (it can jump back, like a changed system clock); monotonic time is unchanged.
    void setNowUtc(const QDateTime& utc);
    // Timers currently started.
    int activeTimerCount() const;

    struct State;

private:
    std::shared_ptr<State> _state;
};

} // namespace qv
