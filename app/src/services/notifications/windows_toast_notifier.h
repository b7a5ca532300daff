#pragma once
// Desktop notifications as Windows toasts: the service's identity and toasts handed to a `WindowsToastCenter`
// (the system's on Windows). Refused when the centre refuses; a toast the system rejects throws.
#include "services/notifications/toast_notifier.h"
#include "services/notifications/windows_toast.h"

#include <memory>

class WindowsToastNotifier final : public ToastNotifier
{
public:
    explicit WindowsToastNotifier(std::shared_ptr<WindowsToastCenter> center);

    QCoro::Task<bool> initialize(WindowsNotificationSettings settings) override;
    QCoro::Task<void> show(ToastRequest toast) override;

private:
    std::shared_ptr<WindowsToastCenter> _center;
};
