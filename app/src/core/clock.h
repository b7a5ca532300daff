#pragma once
// Injectable time: wall clock (UTC), a monotonic clock for elapsed time, and a timer factory. Services take
// a Clock& so tests drive time by hand with FakeClock; production code uses Clock::system().
#include <QDateTime>
#include <QObject>
#include <qcoro/qcorotask.h>
#include <memory>

namespace qv {

class Timer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Timer() override = default;

    // (Re)starts the timer: it fires `ms` milliseconds from now, once or every `ms` milliseconds.
    virtual void start(qint64 ms, bool singleShot = true) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

signals:
    void timeout();
};

class Clock {
public:
    virtual ~Clock() = default;

    virtual QDateTime nowUtc() const = 0;
    // Milliseconds on a clock that never goes back (its origin is arbitrary).
    virtual qint64 monotonicMs() const = 0;
    virtual std::unique_ptr<Timer> createTimer() = 0;

    // Resumes the awaiting coroutine once `ms` milliseconds have passed on this clock.
    QCoro::Task<void> sleep(qint64 ms);

    // The real clock (process-wide).
    static Clock& system();
};

} // namespace qv
