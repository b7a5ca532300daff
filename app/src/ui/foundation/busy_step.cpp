/*
 * Wraps one awaited step in a busy flag; the guard and callbacks are taken by value, so they stay
 * in the coroutine's frame while it is suspended.
 */
#include "ui/foundation/busy_step.h"

#include "services/api/qv_api_exception.h"

#include <exception>

namespace qv {

QCoro::Task<void> runBusyStep(StaleGuard guard, std::function<void(bool busy)> setBusy,
                              std::function<void(QString text)> notice, std::function<QCoro::Task<void>()> step)
{
    setBusy(true);
    std::exception_ptr other;
    try {
        QCoro::Task<void> running = step();
        co_await running;
    } catch (const QvApiException& error) {
        if (guard.stillCurrent())
            notice(error.message());
    } catch (...) {
        // Held until the flag is down, as rethrowing here would skip `setBusy(false)`.
        other = std::current_exception();
    }
    if (guard.stillCurrent())
        setBusy(false);
    if (other)
        std::rethrow_exception(other);
}

} // namespace qv
