#include "core/detached_task.h"

#include <exception>

namespace qv {

namespace {

QCoro::Task<void> dropFailure(QCoro::Task<void> work)
{
    try {
        co_await std::move(work);
    } catch (...) {
    }
}

// `category` outlives the task: logging categories are process-wide objects.
QCoro::Task<void> logFailure(QCoro::Task<void> work, const char* what, const QLoggingCategory* category)
{
    try {
        co_await std::move(work);
    } catch (const std::exception& error) {
        qCWarning((*category)) << what << "failed:" << error.what();
    } catch (...) {
        qCWarning((*category)) << what << "failed";
    }
}

} // namespace

void startDetached(QCoro::Task<void> task)
{
    auto running = dropFailure(std::move(task));
    Q_UNUSED(running);
}

void startQuietly(QCoro::Task<void> task, const char* what, const QLoggingCategory& category)
{
    auto running = logFailure(std::move(task), what, &category);
    Q_UNUSED(running);
}

} // namespace qv
