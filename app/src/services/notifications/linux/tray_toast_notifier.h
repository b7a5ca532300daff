#pragma once
// The host's tray icon bubble ("quorvane/tray_notification"): the desktop's notifications where no
// notification daemon answers on the session bus. Refused when the host has no tray that shows messages.
#include "services/notifications/toast_notifier.h"

namespace quorvane::engine {
class BinaryMessenger;
}

class TrayToastNotifier final : public ToastNotifier
{
public:
    static constexpr const char* channelName = "quorvane/tray_notification";

    explicit TrayToastNotifier(quorvane::engine::BinaryMessenger* messenger);

    QCoro::Task<bool> initialize(WindowsNotificationSettings settings) override;
    // Throws when the host did not show it.
    QCoro::Task<void> show(ToastRequest toast) override;

private:
    quorvane::engine::BinaryMessenger* _messenger;
};
