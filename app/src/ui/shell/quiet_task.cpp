/*
 * Starts a task inside a coroutine that logs what it throws.
 */
#include "ui/shell/quiet_task.h"

#include "core/log.h"

#include <exception>

namespace qv::shell {

namespace {

QCoro::Task<void> logFailure(QCoro::Task<void> work, const char* label)
{
    try {
        co_await std::move(work);
    } catch (const std::exception& error) {
        qCWarning(lcUi) << label << "failed:" << error.what();
    } catch (...) {
        qCWarning(lcUi) << label << "failed";
    }
}

} // namespace

void startQuietly(QCoro::Task<void> task, const char* what)
{
    // A QCoro task runs on after its handle is dropped. The label is kept as a bare pointer, so
    // pass a literal.
    auto running = logFailure(std::move(task), what);
    Q_UNUSED(running);
}

} // namespace qv::shell
