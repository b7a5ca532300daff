#pragma once
// Runs asynchronous jobs one after another: a job starts only when every job queued before it has
// finished (whether it returned or threw). The next job is resumed through the event loop, so a long run
// of jobs that finish at once never nests on the stack. A job must not wait for a later job of the same
// queue (it would wait for itself).
//
// g++ 12 destroys a lambda temporary written inside a co_await expression twice: name the job first.
//     auto job = [id] { return api.load(id); };
//     auto value = co_await queue.run(job);
#include <qcoro/qcorotask.h>
#include <coroutine>
#include <deque>
#include <memory>
#include <type_traits>

namespace qv {

class SerialQueue {
    template<class R>
    struct TaskValue;
    template<class V>
    struct TaskValue<QCoro::Task<V>> {
        using type = V;
    };

public:
    SerialQueue();

    // `fn` is called (with no argument) when the job's turn comes and must return a QCoro::Task<V>;
    // the returned task ends with the job's value or exception.
    template<class Fn>
    auto run(Fn fn) -> QCoro::Task<typename TaskValue<std::invoke_result_t<Fn&>>::type>
    {
        using V = typename TaskValue<std::invoke_result_t<Fn&>>::type;
        // Awaiters are named locals: g++ 12 may destroy a braced temporary inside co_await twice.
        std::shared_ptr<State> state = _state;
        Turn turn(state);
        co_await turn;
        Release release(state);
        if constexpr (std::is_void_v<V>) {
            co_await fn();
        } else {
            co_return co_await fn();
        }
    }

    bool isBusy() const { return _state->busy; }
    // Jobs waiting for their turn (the running one not counted).
    int waitingCount() const { return int(_state->waiting.size()); }

    struct State {
        bool busy = false;
        std::deque<std::coroutine_handle<>> waiting;
    };

private:
    struct Turn {
        explicit Turn(std::shared_ptr<State> s) : state(std::move(s)) {}
        std::shared_ptr<State> state;
        bool await_ready() const noexcept
        {
            if (state->busy) {
                return false;
            }
            state->busy = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> handle) { state->waiting.push_back(handle); }
        void await_resume() const noexcept {}
    };
    struct Release {
        explicit Release(std::shared_ptr<State> s) : state(std::move(s)) {}
        Release(const Release&) = delete;
        Release& operator=(const Release&) = delete;
        std::shared_ptr<State> state;
        ~Release() { handOver(state); }
    };
    // Passes the turn to the next waiting job (the queue stays busy), or frees the queue.
    static void handOver(const std::shared_ptr<State>& state);

    std::shared_ptr<State> _state;
};

} // namespace qv
