#pragma once

#include <QObject>
#include <QThreadPool>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace qv {

// Runs self-contained work (it owns its input and touches no QObject) on the shared thread pool, and resumes
// the awaiting coroutine on the awaiting thread through its event loop: a long parse never blocks that thread.
// An exception thrown by the work is thrown again at the co_await. Name the awaiter before awaiting it:
//   auto parse = qv::onWorker(job); const Json reply = co_await parse;
template <class T>
class WorkerCall {
public:
    explicit WorkerCall(std::function<T()> work) : _work(std::move(work)) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> awaiting)
    {
        // Created here, so it lives on the awaiting thread: the queued call resumes the coroutine there.
        auto* receiver = new QObject;
        std::shared_ptr<State> state = _state;
        std::function<T()> work = std::move(_work);
        QThreadPool::globalInstance()->start([state, work, receiver, awaiting] {
            try {
                state->value.emplace(work());
            } catch (...) {
                state->error = std::current_exception();
            }
            QMetaObject::invokeMethod(
                receiver,
                [receiver, awaiting] {
                    receiver->deleteLater();
                    awaiting.resume();
                },
                Qt::QueuedConnection);
        });
    }

    T await_resume()
    {
        if (_state->error)
            std::rethrow_exception(_state->error);
        return std::move(*_state->value);
    }

private:
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
    };
    std::function<T()> _work;
    std::shared_ptr<State> _state = std::make_shared<State>();
};

template <class F>
WorkerCall<std::invoke_result_t<F&>> onWorker(F work)
{
    using T = std::invoke_result_t<F&>;
    return WorkerCall<T>(std::function<T()>(std::move(work)));
}

} // namespace qv
