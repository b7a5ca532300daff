#pragma once
// The member's choice among the program's 24 icon styles: the host switches the icon of the main window and
// of the tray ("quorvane/app_icon"), the choice is kept in "appearance-icons/selection.json" of the support
// folder and re-applied at every start, and the program's shortcuts are redrawn with it.
#include "core/clock.h"
#include "core/serial_queue.h"
#include "core/shared_future.h"

#include "quorvane_engine/binary_messenger.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class AppIconService : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* channelName = "quorvane/app_icon";
    static constexpr const char* defaultKey = "midnight";

    struct Environment
    {
        quorvane::engine::BinaryMessenger* messenger = nullptr;
        qv::Clock* clock = nullptr;
        // The support folder; throws when it cannot be found.
        std::function<QCoro::Task<QString>()> supportFolder;
        // The folder holding the icon assets "<key>.ico".
        QString iconAssets;
        // Redraws the shortcuts with the icon file.
        std::function<QCoro::Task<void>(QString iconPath)> refreshShortcutsForIcon;
    };

    explicit AppIconService(Environment environment, QObject* parent = nullptr);
    static AppIconService& instance();
    static void setInstance(AppIconService* service);

    // The 24 keys with their labels (French keys of their translations), in the panel's order.
    static const std::vector<std::pair<QString, QString>>& iconLabels();
    static bool isIconKey(const QString& key);

    // Asks the host whether it can switch icons and re-applies a stored choice other than "midnight";
    // memoised; `retry` starts again after a finished load.
    QCoro::Task<void> initialize(bool retry = false);
    // Switches to the key, after the previous selection; fails with the error of its own attempt.
    QCoro::Task<void> select(QString key);
    void dispose();

    bool supported() const { return _supported; }
    const std::optional<QString>& currentKey() const { return _currentKey; }
    const std::optional<QString>& errorText() const { return _errorText; }
    bool loaded() const { return _loaded; }

signals:
    void changed();

private:
    QCoro::Task<void> load();
    QCoro::Task<QString> storedKey();
    QCoro::Task<void> apply(QString key);
    QCoro::Task<void> runSelection(QString key);
    void queueShortcutRefresh(QString key);
    QCoro::Task<void> refreshShortcuts(QString key);
    QCoro::Task<QString> iconFolder();

    Environment _environment;
    bool _supported = false;
    std::optional<QString> _currentKey;
    std::optional<QString> _errorText;
    bool _loaded = false;
    bool _disposed = false;
    std::optional<qv::SharedFuture<void>> _load;
    qv::SerialQueue _selections;
    qv::SerialQueue _shortcuts;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
