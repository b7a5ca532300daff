#include "services/notifications/linux/tray_toast_notifier.h"

#include "services/native_channels/native_channel_error.h"

#include <stdexcept>

namespace engine = quorvane::engine;

TrayToastNotifier::TrayToastNotifier(engine::BinaryMessenger* messenger) : _messenger(messenger) {}

QCoro::Task<bool> TrayToastNotifier::initialize(WindowsNotificationSettings)
{
    if (!_messenger)
        co_return false;
    try {
        const engine::EncodableValue answer =
            co_await invokeNativeMethod(_messenger, channelName, "available", engine::EncodableValue());
        const bool* available = answer.getIf<bool>();
        co_return available && *available;
    } catch (const NativeChannelError&) {
        // A host without the channel has no tray to offer.
        co_return false;
    }
}

QCoro::Task<void> TrayToastNotifier::show(ToastRequest toast)
{
    if (!_messenger)
        throw std::runtime_error("no host channel");
    engine::EncodableMap message;
    message.emplace(engine::EncodableValue("title"), engine::EncodableValue(toast.title.toStdString()));
    message.emplace(engine::EncodableValue("body"), engine::EncodableValue(toast.body.toStdString()));
    const engine::EncodableValue answer =
        co_await invokeNativeMethod(_messenger, channelName, "showMessage", engine::EncodableValue(std::move(message)));
    const bool* shown = answer.getIf<bool>();
    if (!shown || !*shown)
        throw std::runtime_error("the tray did not show the notification");
}
