#include "core/fake_clock.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimeZone>
#include <algorithm>
#include <vector>

namespace qv {

class FakeTimer;

struct FakeClock::State {
    qint64 monotonic = 0;
    QDateTime wallAtMark;
    qint64 monotonicAtMark = 0;
    quint64 nextSequence = 0;
    std::vector<FakeTimer*> timers;
};

class FakeTimer final : public Timer {
public:
    explicit FakeTimer(std::weak_ptr<FakeClock::State> state) : _state(std::move(state))
    {
        if (auto s = _state.lock()) {
            s->timers.push_back(this);
        }
    }
    ~FakeTimer() override
    {
        if (auto s = _state.lock()) {
            std::erase(s->timers, this);
        }
    }

    void start(qint64 ms, bool singleShot) override
    {
        auto s = _state.lock();
        if (!s) {
            return;
        }
        _interval = std::max<qint64>(ms, 0);
        _singleShot = singleShot;
        _due = s->monotonic + _interval;
        _sequence = s->nextSequence++;
        _active = true;
    }
    void stop() override { _active = false; }
    bool isActive() const override { return _active; }

    qint64 due() const { return _due; }
    quint64 sequence() const { return _sequence; }

    void fire(FakeClock::State& s)
    {
        if (_singleShot) {
            _active = false;
        } else {
            // A repeating zero-interval timer would never let time move on: treat it as 1 ms.
            _due += std::max<qint64>(_interval, 1);
            _sequence = s.nextSequence++;
        }
        emit timeout();
    }

private:
    std::weak_ptr<FakeClock::State> _state;
    qint64 _interval = 0;
    qint64 _due = 0;
    quint64 _sequence = 0;
    bool _singleShot = true;
    bool _active = false;
};

FakeClock::FakeClock(QDateTime startUtc) : _state(std::make_shared<State>())
{
    if (!startUtc.isValid()) {
        startUtc = QDateTime(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc());
    }
    _state->wallAtMark = startUtc.toUTC();
}

FakeClock::~FakeClock() = default;

QDateTime FakeClock::nowUtc() const
{
    return _state->wallAtMark.addMSecs(_state->monotonic - _state->monotonicAtMark);
}

qint64 FakeClock::monotonicMs() const
{
    return _state->monotonic;
}

std::unique_ptr<Timer> FakeClock::createTimer()
{
    return std::make_unique<FakeTimer>(_state);
}

void FakeClock::advance(qint64 ms)
{
    // Hold the state: a continuation may destroy this clock's owner (and the clock) while we fire.
    const auto state = _state;
    const qint64 target = state->monotonic + std::max<qint64>(ms, 0);
    for (;;) {
        FakeTimer* next = nullptr;
        for (FakeTimer* t : state->timers) {
            if (t->isActive() && t->due() <= target
                && (!next || t->due() < next->due()
                    || (t->due() == next->due() && t->sequence() < next->sequence()))) {
                next = t;
            }
        }
        if (!next) {
            break;
        }
        state->monotonic = std::max(state->monotonic, next->due());
        next->fire(*state);
        if (QCoreApplication::instance()) {
            QCoreApplication::sendPostedEvents();
        }
    }
    state->monotonic = target;
}

void FakeClock::setNowUtc(const QDateTime& utc)
{
    _state->wallAtMark = utc.toUTC();
    _state->monotonicAtMark = _state->monotonic;
}

int FakeClock::activeTimerCount() const
{
    return int(std::count_if(_state->timers.begin(), _state->timers.end(),
                             [](const FakeTimer* t) { return t->isActive(); }));
}

} // namespace qv
