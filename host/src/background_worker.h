// One worker thread for slow host work (the Discord pipe): jobs run on it one after another, and each job's
// completion runs back on the UI thread when that thread drains the finished jobs. The platform's wake
// function (called on the worker thread) asks the UI thread to call drainCompleted soon.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace quorvane::host {

class BackgroundWorker {
public:
    explicit BackgroundWorker(std::function<void()> wakeUiThread);
    // Waits for the running job; queued jobs and undelivered completions are dropped.
    ~BackgroundWorker();
    BackgroundWorker(const BackgroundWorker&) = delete;
    BackgroundWorker& operator=(const BackgroundWorker&) = delete;

    // `work` runs on the worker thread and returns the completion to run on the UI thread (may be empty).
    void post(std::function<std::function<void()>()> work);
    // Runs the completions of finished jobs, in order; called on the UI thread.
    void drainCompleted();
    // Waits until every posted job has run (not its completion); for an orderly end and for tests.
    void waitIdle();

private:
    void run();

    std::function<void()> _wake;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<std::function<std::function<void()>()>> _jobs;
    std::deque<std::function<void()>> _completed;
    bool _busy = false;
    bool _stopping = false;
    std::thread _thread;
};

} // namespace quorvane::host
