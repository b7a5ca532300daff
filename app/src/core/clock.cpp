#include "core/clock.h"

#include <QElapsedTimer>
#include <QTimer>
#include <coroutine>

namespace qv {

namespace {

class SystemTimer final : public Timer {
public:
    SystemTimer()
    {
        _timer.setTimerType(Qt::PreciseTimer);
        connect(&_timer, &QTimer::timeout, this, &Timer::timeout);
    }

    void start(qint64 ms, bool singleShot) override
    {
        _timer.setSingleShot(singleShot);
        _timer.start(std::chrono::milliseconds(std::max<qint64>(ms, 0)));
    }
    void stop() override { _timer.stop(); }
    bool isActive() const override { return _timer.isActive(); }

private:
    QTimer _timer;
};

class SystemClock final : public Clock {
public:
    SystemClock() { _elapsed.start(); }

    QDateTime nowUtc() const override { return QDateTime::currentDateTimeUtc(); }
    qint64 monotonicMs() const override { return _elapsed.elapsed(); }
    std::unique_ptr<Timer> createTimer() override { return std::make_unique<SystemTimer>(); }

private:
    QElapsedTimer _elapsed;
};

// Resumes the coroutine directly from the timer's signal, so that a fake clock's advance() runs the
// continuation before it returns (QCoro's signal awaiter resumes through a queued call).
class TimeoutAwaiter {
public:
    explicit TimeoutAwaiter(Timer* timer) : _timer(timer) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        _connection = QObject::connect(
            _timer, &Timer::timeout, _timer,
            [this, handle] {
                QObject::disconnect(_connection);
                handle.resume();
            },
            Qt::DirectConnection);
    }
    void await_resume() const noexcept {}

private:
    Timer* _timer;
    QMetaObject::Connection _connection;
};

} // namespace

QCoro::Task<void> Clock::sleep(qint64 ms)
{
    std::unique_ptr<Timer> timer = createTimer();
    timer->start(ms, true);
    TimeoutAwaiter awaiter(timer.get()); // a named local: see the co_await rule in docs/architecture.md
    co_await awaiter;
    // The timer is still inside its own timeout emission: delete it once that has unwound.
    timer->stop();
    timer.release()->deleteLater();
}

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}

} // namespace qv
