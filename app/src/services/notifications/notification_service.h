#pragma once
// The desktop notifications of new messages: one member preference ("enabled", kept in
// "notification-preferences.json"), the rules of what is shown, and a `ToastNotifier` that shows it.
#include "core/json.h"
#include "core/shared_future.h"
#include "services/notifications/toast_notifier.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace qv {
class Clock;
namespace prefs {
class AppSupportFolder;
}
} // namespace qv

class NotificationService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
public:
    struct MessageToast
    {
        QString title;
        QString body;
        qint64 id = 0;
        QString subtitle;
    };
    using Presenter = std::function<QCoro::Task<void>(MessageToast toast)>;

    struct Setup
    {
        qv::prefs::AppSupportFolder* folder = nullptr;  // default: the application-support folder
        qv::Clock* clock = nullptr;                      // default: the system clock
        std::shared_ptr<ToastNotifier> notifier;        // default: none (every initialisation is refused)
        std::function<bool()> notificationsMuted;        // default: streamer mode's notification mute
        std::optional<QString> iconPath;                 // the branding picture, when it exists
        QString appUserModelId;
        QString toastActivatorGuid;
    };

    // A French key, translated into the interface language in the error thrown.
    static const QString unavailableMessage;
    static const QString fileName;

    // For the callers' tests and previews: ready at once, nothing stored, each message handed to `presenter`
    // as it was given.
    explicit NotificationService(Presenter presenter = {}, QObject* parent = nullptr);
    explicit NotificationService(Setup setup, QObject* parent = nullptr);
    ~NotificationService() override;

    // Reads the preference once and initialises the notifier; fails with "Notifications indisponibles"
    // when the notifier refuses (the next call tries again). Calls while one runs wait for that one.
    virtual QCoro::Task<void> initialize();
    // The same, answering whether the notifier is ready instead of failing: the start's own attempt, whose
    // refusal (no daemon and no tray) is expected and unwinds nothing.
    QCoro::Task<bool> initializeIfAvailable();
    // Stores the preference; switching on initialises first and writes nothing when that fails.
    QCoro::Task<void> setEnabled(bool enabled);
    // One notification for a new message; nothing before initialisation (one under way is waited for),
    // while switched off (unless `force`), or while streamer mode mutes notifications.
    virtual QCoro::Task<void> showMessage(QString title, QString body, qint64 id, QString subtitle, bool force = false);
    QCoro::Task<void> testNotification();
    // One notification for a call that starts ringing (the server's map: "id", "media_type",
    // "creator_username"), under the same rules as a message's; the desktop ranks it above messages.
    virtual QCoro::Task<void> showIncomingCall(qv::Json call);

    bool enabled() const { return _enabled; }
    bool initialized() const { return _initialized; }

signals:
    void changed();

private:
    QCoro::Task<void> _loadPreference();
    // Whether the notifier accepted; a refusal is an answer, not a failure.
    QCoro::Task<bool> _initializeNotifier();
    // Whether notifications can be shown, once the initialisation under way (if any) has ended.
    QCoro::Task<bool> _initializedAfterWait();

    Setup _setup;
    Presenter _presenter;
    bool _initialized = false;
    std::optional<qv::SharedFuture<bool>> _initializing;
    bool _enabled = true;
    bool _preferencesLoaded = false;
    bool _stores = true;
};
