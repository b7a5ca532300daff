#include "services/desktop/desktop_services.h"

#include "core/atomic_file.h"
#include "core/json.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
AppIconService* s_iconInstance = nullptr;
std::optional<qv::SharedFuture<void>> s_shortcutRefresh;
std::function<QCoro::Task<void>(bool)> s_shortcutScript;

QCoro::Task<void> runShortcutScript(bool restore)
{
    if (s_shortcutScript)
        co_await s_shortcutScript(restore);
}
} // namespace

AppIconService::AppIconService(QString folder, QObject* parent) : QObject(parent), _folder(std::move(folder)) {}

AppIconService& AppIconService::instance()
{
    if (!s_iconInstance)
        s_iconInstance = new AppIconService(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    return *s_iconInstance;
}

void AppIconService::setInstance(AppIconService* service)
{
    s_iconInstance = service;
}

QCoro::Task<void> AppIconService::initialize(bool retry)
{
    if (!_loading || (retry && _failed))
        _loading.emplace(load());
    co_await *_loading;
}

QCoro::Task<void> AppIconService::load()
{
    _failed = false;
    const QString path = QDir(_folder).filePath(QStringLiteral("app-icon.json"));
    if (!QFileInfo::exists(path))
        co_return;
    const auto bytes = qv::readFileCapped(path, 4096);
    const auto document = bytes ? qv::tryParseJson(*bytes) : std::nullopt;
    if (!document || !document->is_object()) {
        _failed = true;
        co_return;
    }
    const qv::Json icon = document->value("icon", qv::Json());
    if (icon.is_string()) {
        _selection = qv::toQString(icon);
        emit changed();
    }
}

QCoro::Task<void> WindowsBranding::refreshShortcuts(bool restoreSelectedDesktopShortcut)
{
    if (!s_shortcutRefresh)
        s_shortcutRefresh.emplace(runShortcutScript(restoreSelectedDesktopShortcut));
    co_await *s_shortcutRefresh;
}

void WindowsBranding::setShortcutScript(std::function<QCoro::Task<void>(bool)> script)
{
    s_shortcutScript = std::move(script);
}

void WindowsBranding::resetForTests()
{
    s_shortcutRefresh.reset();
    s_shortcutScript = {};
}

std::optional<QString> WindowsBranding::notificationIconPath(const QString& executableFolder, const QString& version)
{
    const QString path =
        QDir(executableFolder).filePath(QStringLiteral("branding/Quorvane-%1.png").arg(version));
    if (QFileInfo(path).isFile())
        return path;
    return std::nullopt;
}

WindowsToastDetails WindowsBranding::notificationDetails(const std::optional<QString>& iconPath)
{
    if (!iconPath)
        return {};
    return WindowsToastDetails{iconPath, QStringLiteral("Quorvane")};
}

WindowsNotificationSettings WindowsBranding::initializationSettings(const std::optional<QString>& iconPath,
                                                                    QString appUserModelId, QString toastActivatorGuid)
{
    return WindowsNotificationSettings{QStringLiteral("Quorvane"), std::move(appUserModelId),
                                       std::move(toastActivatorGuid), iconPath};
}
