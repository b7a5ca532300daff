#pragma once
// Several notifiers in order of preference: the first one that initialises shows the notifications; each
// new initialisation asks them again from the first, so a daemon that comes back is used again.
#include "services/notifications/toast_notifier.h"

#include <memory>
#include <vector>

class FallbackToastNotifier final : public ToastNotifier
{
public:
    explicit FallbackToastNotifier(std::vector<std::shared_ptr<ToastNotifier>> notifiers);

    QCoro::Task<bool> initialize(WindowsNotificationSettings settings) override;
    // Throws when none initialised.
    QCoro::Task<void> show(ToastRequest toast) override;

private:
    std::vector<std::shared_ptr<ToastNotifier>> _notifiers;
    std::shared_ptr<ToastNotifier> _chosen;
};
