#pragma once
// One result awaited by several coroutines: every awaiter gets a copy of the value, or the same exception.
// Awaiters that arrive after completion continue at once. Waiters resume in the order they arrived,
// directly from the call that completes the future.
#include <qcoro/qcorotask.h>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace qv {

template<class T>
class SharedFuture {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct State {
        std::optional<Stored> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
        bool done() const { return value.has_value() || error; }

        void finish()
        {
            const auto waiters = std::exchange(this->waiters, {});
            for (auto handle : waiters) {
                handle.resume();
            }
        }
    };

public:
    // A future completed later through setValue() / setException().
    SharedFuture() : _state(std::make_shared<State>()) {}

    // A future completed by `task` (which is already running: QCoro tasks start eagerly).
    explicit SharedFuture(QCoro::Task<T> task) : SharedFuture() { drive(_state, std::move(task)); }

    // Two handles of one result compare equal.
    bool operator==(const SharedFuture& other) const { return _state == other._state; }

    bool isReady() const { return _state->done(); }
    bool hasException() const { return static_cast<bool>(_state->error); }

    // The first completion wins; later ones are ignored.
    template<class U = T>
        requires(!std::is_void_v<U>)
    void setValue(U value)
    {
        if (!_state->done()) {
            const auto keep = _state;
            keep->value.emplace(std::move(value));
            keep->finish();
        }
    }
    template<class U = T>
        requires std::is_void_v<U>
    void setValue()
    {
        if (!_state->done()) {
            const auto keep = _state;
            keep->value.emplace();
            keep->finish();
        }
    }
    void setException(std::exception_ptr error)
    {
        if (!_state->done() && error) {
            const auto keep = _state;
            keep->error = std::move(error);
            keep->finish();
        }
    }

    auto operator co_await() const
    {
        struct Awaiter {
            std::shared_ptr<State> state;
            bool await_ready() const noexcept { return state->done(); }
            void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
            T await_resume() const
            {
                if (state->error) {
                    std::rethrow_exception(state->error);
                }
                if constexpr (!std::is_void_v<T>) {
                    return *state->value;
                }
            }
        };
        return Awaiter{_state};
    }

private:
    static QCoro::Task<void> drive(std::shared_ptr<State> state, QCoro::Task<T> task)
    {
        SharedFuture self(state);
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
                self.setValue();
            } else {
                T value = co_await task;
                self.setValue(std::move(value));
            }
        } catch (...) {
            self.setException(std::current_exception());
        }
    }

    explicit SharedFuture(std::shared_ptr<State> state) : _state(std::move(state)) {}

    std::shared_ptr<State> _state;
};

} // namespace qv
