/*
 * Jobs move from post through run into _completed, where drainCompleted collects their completions
 * on its caller's thread. One mutex guards both queues and both flags, and the thread and waitIdle
 * sleep on the same condition variable. Setting _stopping ends both waits, and post then ignores
 * new work.
 */
#include "background_worker.h"

namespace quorvane::host {

// _thread is declared last in the class, so run() starts only once the mutex, queues and flags it
// uses exist.
BackgroundWorker::BackgroundWorker(std::function<void()> wakeUiThread)
    : _wake(std::move(wakeUiThread)), _thread([this] { run(); })
{
}

BackgroundWorker::~BackgroundWorker()
{
    {
        const std::lock_guard<std::mutex> guard(_mutex);
        _stopping = true;
        _jobs.clear();
    }
    _changed.notify_all();
    _thread.join();
}

void BackgroundWorker::post(std::function<std::function<void()>()> work)
{
    {
        const std::lock_guard<std::mutex> guard(_mutex);
        if (_stopping)
            return;
        _jobs.push_back(std::move(work));
    }
    _changed.notify_all();
}

void BackgroundWorker::drainCompleted()
{
    std::deque<std::function<void()>> ready;
    {
        const std::lock_guard<std::mutex> guard(_mutex);
        // Swapping the queue out lets completions run unlocked, so they may call post themselves.
        ready.swap(_completed);
    }
    for (auto& completion : ready)
        if (completion)
            completion();
}

void BackgroundWorker::waitIdle()
{
    std::unique_lock<std::mutex> lock(_mutex);
    _changed.wait(lock, [this] { return _stopping || (_jobs.empty() && !_busy); });
}

void BackgroundWorker::run()
{
    while (true) {
        std::function<std::function<void()>()> job;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _changed.wait(lock, [this] { return _stopping || !_jobs.empty(); });
            if (_stopping)
                return;
            job = std::move(_jobs.front());
            _jobs.pop_front();
            // Set under the same lock as the pop; otherwise waitIdle could see an empty queue
            // while this job is about to run.
            _busy = true;
        }
        std::function<void()> completion;
        try {
            completion = job();
        } catch (...) {
            completion = {};
        }
        {
            const std::lock_guard<std::mutex> guard(_mutex);
            _busy = false;
            _completed.push_back(std::move(completion));
        }
        _changed.notify_all();
        if (_wake)
            _wake();
    }
}

} // namespace quorvane::host
