#pragma once
// Small desktop services the start-up reaches: the application icon selection and the branding of Windows
// notifications.
#include "core/clock.h"
#include "core/shared_future.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppIconService : public QObject
{
    Q_OBJECT
public:
    explicit AppIconService(QString folder, QObject* parent = nullptr);
    static AppIconService& instance();
    static void setInstance(AppIconService* service);

    // Loads the selection ("app-icon.json", key "icon") once; `retry` loads again after a failed load.
    virtual QCoro::Task<void> initialize(bool retry = false);
    const QString& selection() const { return _selection; }

signals:
    void changed();

private:
    QCoro::Task<void> load();

    QString _folder;
    std::optional<qv::SharedFuture<void>> _loading;
    bool _failed = false;
    QString _selection = QStringLiteral("default");
};

// The toast details of a message notification.
struct WindowsToastDetails
{
    std::optional<QString> appLogoOverridePath;
    QString appLogoAltText;
};

struct WindowsNotificationSettings
{
    QString appName;
    QString appUserModelId;
    QString toastActivatorGuid;
    std::optional<QString> iconPath;
};

class WindowsBranding
{
public:
    // Once per process (later calls share the first call's outcome): refreshes the program's shortcuts.
    // `script` runs the refresh; by default there is none on this platform.
    static QCoro::Task<void> refreshShortcuts(bool restoreSelectedDesktopShortcut = false);
    static void setShortcutScript(std::function<QCoro::Task<void>(bool restoreSelectedDesktopShortcut)> script);
    static void resetForTests();

    // `branding/<product>-<version>.png` beside the executable when that file exists.
    static std::optional<QString> notificationIconPath(const QString& executableFolder, const QString& version);
    static WindowsToastDetails notificationDetails(const std::optional<QString>& iconPath);
    static WindowsNotificationSettings initializationSettings(const std::optional<QString>& iconPath,
                                                              QString appUserModelId, QString toastActivatorGuid);
};
