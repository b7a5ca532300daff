/*
 * Runs a panel's work inside a coroutine that logs whatever it throws, then reports the end
 * through `finished`.
 */
#include "ui/settings/settings_panel_task.h"

#include "core/detached_task.h"
#include "core/log.h"

#include <QPointer>

#include <exception>

namespace qv::settings {
namespace {

QCoro::Task<void> runPanelTask(QPointer<QObject> panel, QCoro::Task<void> work, std::function<void()> finished)
{
    try {
        co_await std::move(work);
    } catch (const std::exception& failure) {
        qCWarning(lcUi) << "A settings task failed:" << failure.what();
    } catch (...) {
        qCWarning(lcUi) << "A settings task failed.";
    }
    // Tested after the await because the panel may be destroyed while the work runs; an empty
    // `finished` is skipped, since calling it would throw.
    if (panel && finished)
        finished();
}

} // namespace

void launchPanelTask(QObject* panel, QCoro::Task<void> work, std::function<void()> finished)
{
    startDetached(runPanelTask(QPointer<QObject>(panel), std::move(work), std::move(finished)));
}

} // namespace qv::settings
