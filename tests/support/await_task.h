#pragma once
// Runs the event loop until a task ends and hands back its value or rethrows its exception. QCoro 0.8's
// waitFor never returns when the task throws, so every test waits through this.
#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

template<class T>
T awaitTask(QCoro::Task<T> task)
{
    std::exception_ptr error;
    std::optional<T> value;
    auto wrapper = [&]() -> QCoro::Task<void> {
        try {
            T result = co_await task;
            value.emplace(std::move(result));
        } catch (...) {
            error = std::current_exception();
        }
    };
    QCoro::waitFor(wrapper());
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

inline void awaitTask(QCoro::Task<void> task)
{
    std::exception_ptr error;
    auto wrapper = [&]() -> QCoro::Task<void> {
        try {
            co_await task;
        } catch (...) {
            error = std::current_exception();
        }
    };
    QCoro::waitFor(wrapper());
    if (error)
        std::rethrow_exception(error);
}
