#include "services/notifications/fallback_toast_notifier.h"

#include "l10n/translation_key.h"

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
        // A developer's text: a toast that fails is dropped, never reported to the member.
        throw std::runtime_error(QV_AS_WRITTEN("no desktop notifier"));
    co_await chosen->show(std::move(toast));
}
