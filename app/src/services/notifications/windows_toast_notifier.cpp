/*
 * Adapts the general notifier interface to a toast centre: each call converts the Qt strings to
 * UTF-8, gives paths native separators and hands the result to the shared centre. A refused
 * identity comes back as false, while a missing centre or a rejected toast ends the task with an
 * exception.
 */
#include "services/notifications/windows_toast_notifier.h"

#include <QDir>

#include <stdexcept>

WindowsToastNotifier::WindowsToastNotifier(std::shared_ptr<WindowsToastCenter> center) : _center(std::move(center)) {}

QCoro::Task<bool> WindowsToastNotifier::initialize(WindowsNotificationSettings settings)
{
    WindowsToastIdentity identity;
    identity.appName = settings.appName.toStdString();
    identity.appUserModelId = settings.appUserModelId.toStdString();
    identity.activatorGuid = settings.toastActivatorGuid.toStdString();
    if (settings.iconPath)
        identity.iconPath = QDir::toNativeSeparators(*settings.iconPath).toStdString();
    // The short circuit yields false without a centre, so the null pointer is not called.
    co_return _center && _center->initialize(identity);
}

QCoro::Task<void> WindowsToastNotifier::show(ToastRequest toast)
{
    if (!_center)
        throw std::runtime_error("no toast centre");
    WindowsToastContent content;
    content.title = toast.title.toStdString();
    content.body = toast.body.toStdString();
    content.launch = toast.payload.toStdString();
    if (toast.details.appLogoOverridePath)
        content.appLogoPath = QDir::toNativeSeparators(*toast.details.appLogoOverridePath).toStdString();
    content.appLogoAlt = toast.details.appLogoAltText.toStdString();
    const std::string failure = _center->show(content);
    // An empty string means success, so other text is the reason.
    if (!failure.empty())
        throw std::runtime_error("toast refused: " + failure);
    co_return;
}
