/*
 * Drives the coroutine helpers through small coroutines that write down what happened, and
 * compares that record with the expected order. Where time matters, a FakeClock is moved by hand
 * and the waiting coroutines continue inside advance; the worker test needs a real thread, so it
 * pumps the event loop itself. The coroutines hold pointers and references to locals of the test,
 * so logs, counters and clocks are declared before the tasks that use them. The stale guard is
 * checked without a coroutine.
 */
#include "core/detached_task.h"
#include "core/fake_clock.h"
#include "core/log.h"
#include "core/serial_queue.h"
#include "core/shared_future.h"
#include "core/stale_guard.h"
#include "core/worker_call.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

namespace qv {
namespace {

// Waits for the work on a worker; the work only finishes once a timer of the awaiting thread has fired, which
// a blocked awaiting thread could never do. Hands back whether the work ran elsewhere, or the error it threw.
QCoro::Task<void> awaitWorker(QSemaphore* gate, bool fail, QString* outcome)
{
    QThread* const awaiting = QThread::currentThread();
    auto job = [gate, fail, awaiting] {
        // The 5 second limit turns a blocked awaiting thread into a readable outcome instead of a
        // hang.
        if (!gate->tryAcquire(1, 5000))
            return QStringLiteral("the awaiting thread was blocked");
        if (fail)
            throw std::runtime_error("unreadable");
        return QThread::currentThread() != awaiting ? QStringLiteral("worker") : QStringLiteral("same thread");
    };
    try {
        auto call = onWorker(job);
        *outcome = co_await call;
    } catch (const std::runtime_error& error) {
        *outcome = QString::fromUtf8(error.what());
    }
    // Checked after the try block so that both the result path and the exception path must have
    // come back to the awaiting thread.
    const bool here = QThread::currentThread() == awaiting;
    *outcome += here ? QStringLiteral(", resumed here") : QStringLiteral(", resumed elsewhere");
}

TEST(WorkerCall, WorkRunsElsewhereWhileTheAwaitingThreadKeepsRunningItsEvents)
{
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail);
        QSemaphore gate;
        QString outcome;
        // A zero timer fires only once this thread processes events. The gate therefore opens in
        // the loop below, after awaitWorker has already suspended.
        QTimer::singleShot(0, [&gate] { gate.release(); });
        auto task = awaitWorker(&gate, fail, &outcome);
        QElapsedTimer limit;
        limit.start();
        // Pumps events in short slices until the task ends. The 10 second limit is longer than the
        // 5 seconds the job waits for the gate, so a blocked job can still report its own outcome.
        while (!task.isReady() && limit.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(outcome, fail ? QStringLiteral("unreadable, resumed here") : QStringLiteral("worker, resumed here"));
    }
}

// Counts the run before the first suspension, so runs shows that the work has started and not that
// it has finished. A negative value selects the failure, which is thrown after the sleep and so
// reaches a waiter that is already suspended.
QCoro::Task<int> slowValue(Clock& clock, qint64 ms, int value, int* runs)
{
    ++*runs;
    co_await clock.sleep(ms);
    if (value < 0) {
        throw std::runtime_error("refused");
    }
    co_return value;
}

// Takes the future by value, so each waiter awaits its own copy and the copies have to share one
// result. The log receives name=value on success and name!message on failure.
QCoro::Task<void> awaitInto(SharedFuture<int> future, std::vector<QString>* log, QString name)
{
    try {
        const int v = co_await future;
        log->push_back(name + "=" + QString::number(v));
    } catch (const std::exception& e) {
        log->push_back(name + "!" + QString::fromUtf8(e.what()));
    }
}

TEST(SharedFuture, EveryAwaiterGetsTheOneResult)
{
    FakeClock clock;
    int runs = 0;
    SharedFuture<int> future(slowValue(clock, 100, 42, &runs));
    std::vector<QString> log;
    auto a = awaitInto(future, &log, "a");
    auto b = awaitInto(future, &log, "b");
    EXPECT_TRUE(log.empty());
    clock.advance(100);
    auto late = awaitInto(future, &log, "late"); // after completion: continues at once
    EXPECT_EQ(log, (std::vector<QString>{"a=42", "b=42", "late=42"}));
    EXPECT_EQ(runs, 1);
}

TEST(SharedFuture, AnExceptionReachesEveryAwaiter)
{
    FakeClock clock;
    int runs = 0;
    SharedFuture<int> future(slowValue(clock, 10, -1, &runs));
    std::vector<QString> log;
    auto a = awaitInto(future, &log, "a");
    auto b = awaitInto(future, &log, "b");
    clock.advance(10);
    EXPECT_EQ(log, (std::vector<QString>{"a!refused", "b!refused"}));
    EXPECT_TRUE(future.hasException());
}

TEST(SharedFuture, CompletedByHandFirstCompletionWins)
{
    SharedFuture<void> done;
    std::vector<QString> log;
    // The lambda captures nothing and gets what it needs as parameters, which are kept in the
    // coroutine frame. The closure itself is a temporary that is gone after this statement, so a
    // capture would dangle once the coroutine resumes.
    auto waiter = [](SharedFuture<void> f, std::vector<QString>* log) -> QCoro::Task<void> {
        co_await f;
        log->push_back("resumed");
    }(done, &log);
    EXPECT_FALSE(done.isReady());
    done.setValue();
    // The future already holds a value, so this second completion must neither replace it nor
    // resume the waiter again.
    done.setException(std::make_exception_ptr(std::runtime_error("late")));
    EXPECT_EQ(log, std::vector<QString>{"resumed"});
    EXPECT_FALSE(done.hasException());
}

QCoro::Task<QString> job(Clock& clock, std::vector<QString>* log, QString name, qint64 ms, bool fail = false)
{
    log->push_back(name + " start");
    co_await clock.sleep(ms);
    log->push_back(name + " end");
    if (fail) {
        throw std::runtime_error("job failed");
    }
    co_return name;
}

QCoro::Task<void> runJob(SerialQueue& queue, Clock& clock, std::vector<QString>* log, QString name, qint64 ms,
                         bool fail = false)
{
    try {
        // Held in a named local so that the closure stays in this coroutine's frame for as long as
        // the queue may need it. The arguments are handed on to job by value, except the clock,
        // which the test owns.
        auto work = [&clock, log, name, ms, fail] { return job(clock, log, name, ms, fail); };
        const QString result = co_await queue.run(work);
        log->push_back(result + " done");
    } catch (const std::exception&) {
        log->push_back(name + " threw");
    }
}

TEST(SerialQueue, JobsRunOneAfterAnotherEvenWhenOneFails)
{
    FakeClock clock;
    SerialQueue queue;
    std::vector<QString> log;
    auto a = runJob(queue, clock, &log, "a", 50);
    auto b = runJob(queue, clock, &log, "b", 10, true);
    auto c = runJob(queue, clock, &log, "c", 10);
    // The first job starts at once and is not counted as waiting; only b and c are.
    EXPECT_EQ(queue.waitingCount(), 2);
    // Advancing the clock delivers the queued hand-overs too.
    for (int i = 0; i < 10; ++i) {
        clock.advance(10);
    }
    // Each caller sees its result or exception before the next job starts: "b threw" comes before
    // "c start", and the failure of b does not hold up c.
    const std::vector<QString> expected = {"a start", "a end", "a done",  "b start", "b end",
                                           "b threw", "c start", "c end",  "c done"};
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(queue.isBusy());
}

QCoro::Task<void> countOne(SerialQueue& queue, int* done)
{
    // This lambda is itself a coroutine and reads done through its closure, so the closure must
    // outlive the run. Keeping it in the frame of countOne ensures that.
    auto work = [done]() -> QCoro::Task<void> {
        ++*done;
        co_return;
    };
    co_await queue.run(work);
}

TEST(SerialQueue, ALongRunOfWaitingJobsDoesNotNest)
{
    FakeClock clock;
    SerialQueue queue;
    std::vector<QString> log;
    auto first = runJob(queue, clock, &log, "first", 10);
    int done = 0;
    std::vector<QCoro::Task<void>> tasks;
    for (int i = 0; i < 20000; ++i) {
        tasks.push_back(countOne(queue, &done));
    }
    // The first job is still in its 10 ms sleep, so none of the 20000 may have begun.
    EXPECT_EQ(done, 0);
    clock.advance(10); // each hand-over goes through the event queue, not one stack frame deeper
    EXPECT_EQ(done, 20000);
    EXPECT_FALSE(queue.isBusy());
}

class Owner : public QObject {
public:
    int generation = 1;
    QString account = "u1";
};

TEST(StaleGuard, OwnerAndKeysMustBeUnchanged)
{
    struct Case {
        const char* name;
        std::function<void(std::unique_ptr<Owner>&)> change;
        bool current;
    };
    // The guard compares current key values with those at the start, not whether a change took
    // place: "changed and back" therefore still counts as current.
    const Case cases[] = {
        {"nothing changed", [](auto&) {}, true},
        {"generation moved on", [](auto& o) { ++o->generation; }, false},
        {"other account", [](auto& o) { o->account = "u2"; }, false},
        {"changed and back", [](auto& o) { o->account = "u2"; o->account = "u1"; }, true},
        {"owner destroyed", [](auto& o) { o.reset(); }, false},
    };
    for (const auto& c : cases) {
        auto owner = std::make_unique<Owner>();
        // Taken before the change, because the last case empties the unique_ptr. The key functions
        // dereference this pointer, so for a destroyed owner the guard has to settle the answer
        // without calling them.
        Owner* raw = owner.get();
        StaleGuard guard(raw);
        guard.key([raw] { return raw->generation; }).key([raw] { return raw->account; });
        c.change(owner);
        EXPECT_EQ(guard.stillCurrent(), c.current) << c.name;
    }
    Owner owner;
    bool shown = true;
    StaleGuard guard(&owner);
    guard.require([&] { return shown; });
    EXPECT_TRUE(guard);
    // The condition is evaluated at each check, so the same guard object changes its answer when
    // the variable does.
    shown = false;
    EXPECT_FALSE(guard);
}


namespace {
// Global because a Qt message handler is a plain function pointer and cannot carry captured state.
QStringList g_warnings;
void recordWarning(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg)
        g_warnings << QString::fromLatin1(context.category) + QStringLiteral(": ") + message;
}
} // namespace

TEST(DetachedTask, AFailureEndsInsideTheStartedWorkAndIsLoggedWhenAsked)
{
    FakeClock clock;
    int runs = 0;
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordWarning);
    // The coroutine reaches clock and runs through this closure, so it is named and stays alive
    // until both runs have ended in advance.
    auto failing = [&clock, &runs]() -> QCoro::Task<void> { (void)co_await slowValue(clock, 10, -1, &runs); };
    startDetached(failing());
    // Both runs fail alike, but only this one is given a label and a log category, so one warning
    // is expected in total.
    startQuietly(failing(), "preview", lcUi());
    EXPECT_EQ(runs, 2);
    clock.advance(10); // both fail here; nothing escapes
    // Restored before the assertions, since a failing ASSERT_EQ leaves the test at once and would
    // keep the recording handler installed.
    qInstallMessageHandler(previous);
    ASSERT_EQ(g_warnings.size(), 1);
    EXPECT_EQ(g_warnings[0], QStringLiteral("quorvane.ui: preview failed: refused"));
}

} // namespace
} // namespace qv
