#include "core/time_limit.h"

namespace qv {

QCoro::Task<bool> waitAtMost(Clock& clock, qint64 ms, QCoro::Task<void> work)
{
    try {
        QCoro::Task<void> bounded = withTimeout<void>(clock, ms, std::move(work));
        co_await bounded;
    } catch (const TimeoutError&) {
        co_return false;
    } catch (...) {
    }
    co_return true;
}

} // namespace qv
