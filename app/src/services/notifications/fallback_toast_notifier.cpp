#include "services/notifications/fallback_toast_notifier.h"

#include <stdexcept>

FallbackToastNotifier::FallbackToastNotifier(std::vector<std::shared_ptr<ToastNotifier>> notifiers)
    : _notifiers(std::move(notifiers))
{
}

QCoro::Task<bool> FallbackToastNotifier::initialize(WindowsNotificationSettings settings)
{
    _chosen.reset();
    for (const std::shared_ptr<ToastNotifier>& notifier : _notifiers) {
        const std::shared_ptr<ToastNotifier> kept = notifier;
        if (co_await kept->initialize(settings)) {
            _chosen = kept;
            co_return true;
        }
    }
    co_return false;
}

QCoro::Task<void> FallbackToastNotifier::show(ToastRequest toast)
{
    const std::shared_ptr<ToastNotifier> chosen = _chosen;
    if (!chosen)
        throw std::runtime_error("no desktop notifier");
    co_await chosen->show(std::move(toast));
}
