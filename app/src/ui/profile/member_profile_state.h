#pragma once
// The state of the member profile dialog: one member's profile loaded through a client bound to the member who
// opened it, reloaded quietly every 8 seconds while the dialog is the topmost route and the application is in
// the foreground, with the signed-in member's own game activity laid over their own profile, and withdrawn
// once another account signs in. It also derives what the content shows and runs its actions (write, open a
// link).
#include "core/clock.h"
#include "core/json.h"
#include "services/api/transport/account_binding.h"
#include "ui/foundation/qv_navigator.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class AppController;
class GameActivityArtwork;

namespace qv::profile {

// Whether the application is in the foreground ("resumed"); none while the platform has not said yet.
class ApplicationLifecycle : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual std::optional<bool> resumed() const = 0;
signals:
    void changed();
};

// The lifecycle of the running application: resumed while it is the active application.
class GuiApplicationLifecycle : public ApplicationLifecycle
{
    Q_OBJECT
public:
    explicit GuiApplicationLifecycle(QObject* parent = nullptr);
    std::optional<bool> resumed() const override { return _resumed; }

private:
    std::optional<bool> _resumed;
};

// What the profile dialogs take from outside the controller: the clock of their refresh timer, the
// application's lifecycle and the opener of outside links. Start-up keeps the defaults; tests give theirs.
struct MemberProfileServices
{
    Clock* clock = nullptr;
    ApplicationLifecycle* lifecycle = nullptr;
    // Opens an http(s) address outside the application; false when nothing could open it.
    std::function<bool(const QUrl&)> openLink;

    static MemberProfileServices& current();
};

class MemberProfileDialogState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QObject* controller READ controllerObject WRITE setControllerObject NOTIFY changed)
    Q_PROPERTY(qint64 userId READ userId WRITE setUserId NOTIFY changed)
    Q_PROPERTY(qint64 serverId READ serverId WRITE setServerId NOTIFY changed)
    Q_PROPERTY(bool hasServer READ hasServer WRITE setHasServer NOTIFY changed)
    Q_PROPERTY(QvRoute* route READ route WRITE setRoute NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool hasProfile READ hasProfile NOTIFY changed)
    Q_PROPERTY(QVariantMap content READ content NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    Q_PROPERTY(qint64 accountId READ accountIdValue NOTIFY changed)
    // Reads the icon of the game this PC shares, for the card of the member's own profile; null otherwise.
    Q_PROPERTY(QObject* gameIconLoader READ gameIconLoader NOTIFY changed)

public:
    static constexpr qint64 refreshPeriodMs = 8000;
    static const QString accountChangedMessage;
    static const QString linkFailureMessage;

    explicit MemberProfileDialogState(QObject* parent = nullptr);
    ~MemberProfileDialogState() override;

    QObject* controllerObject() const;
    void setControllerObject(QObject* controller);
    qint64 userId() const { return _userId; }
    void setUserId(qint64 id) { _userId = id; }
    qint64 serverId() const { return _serverId.value_or(0); }
    void setServerId(qint64 id) { _serverId = id; }
    bool hasServer() const { return _serverId.has_value(); }
    void setHasServer(bool given)
    {
        if (!given)
            _serverId.reset();
        else if (!_serverId)
            _serverId = 0;
    }
    QvRoute* route() const { return _route; }
    void setRoute(QvRoute* route);
    bool loading() const { return _loading; }
    const QString& error() const { return _error; }
    bool hasProfile() const { return _profile.has_value(); }
    const std::optional<Json>& profile() const { return _profile; }
    QVariantMap content() const;
    bool refreshing() const { return _timer && _timer->isActive(); }
    QObject* gameIconLoader() const;

    void classBegin() override {}
    void componentComplete() override { start(); }
    // Creation: takes the account and the session, listens to the lifecycle and the controller, then loads.
    void start();
    // Closing: stops the timer and every listener.
    void dispose();

    // One load; a quiet one comes from the refresh timer or the return to the foreground.
    Q_INVOKABLE void load(bool quiet = false);
    // "Envoyer un message": opens the conversation and asks to close, or tells the server's sentence.
    Q_INVOKABLE void sendMessage();
    // Opens a member's link or connection address outside the application.
    Q_INVOKABLE void openLink(const QString& address);
    // "Modifier mon profil sur ce serveur": the server entry to edit, or an empty map.
    Q_INVOKABLE QVariantMap editableServer() const;
    // Opens the server's profile editor over the profile (on `context`'s navigator), which reloads once the
    // editor has closed; false when the controller no longer lists the server.
    Q_INVOKABLE bool editServerProfile(QObject* context);

    // The member's profile record is current: mounted, same account and session as at creation.
    bool profileCurrent() const;
    // Foreground and topmost.
    bool profileVisible() const;
    // The account the view was created for, or none.
    std::optional<qint64> accountId() const { return _accountId; }
    qint64 accountIdValue() const { return _accountId.value_or(0); }

signals:
    void changed();
    // A transient bar's text and how long it stays.
    void notice(const QString& text, int ms);
    void closeRequested();

private:
    QCoro::Task<void> loadProfile(bool quiet);
    QCoro::Task<void> startConversation(qint64 memberId);
    void syncProfileRefresh();
    void onLifecycleChanged();
    void onProfileAccountChanged();
    void reloadAfterEditing();
    void applyFailure(const QString& message, std::optional<int> status, bool quiet);
    // The record with the signed-in member's locally known game activity laid over the server's.
    Json withLocalActivity(Json record) const;
    bool ownAtCreation() const { return _accountId && *_accountId == _userId; }

    struct OwnActivity
    {
        std::optional<QString> name;
        std::optional<qint64> steamAppId;
        std::optional<QString> artworkKey;
        std::optional<Json> artwork;
        bool operator==(const OwnActivity&) const = default;
    };
    OwnActivity ownActivityNow() const;

    QPointer<AppController> _controller;
    qint64 _userId = 0;
    std::optional<qint64> _serverId;
    QPointer<QvRoute> _route;
    QMetaObject::Connection _routeConnection;
    bool _started = false;
    bool _mounted = false;
    std::optional<qint64> _accountId;
    qint64 _profileRevision = 0;
    std::unique_ptr<AccountBinding> _profileApi;
    std::optional<Json> _profile;
    QString _error;
    std::unique_ptr<Timer> _timer;
    bool _resumed = true;
    bool _loading = false;
    bool _reloadWhenShown = false;
    OwnActivity _ownActivity;
    int _ownActivityRevision = 0;
    QPointer<ApplicationLifecycle> _lifecycle;
    QMetaObject::Connection _lifecycleConnection;
    QMetaObject::Connection _controllerConnection;
    // One loader per shared executable, so that the card reads its icon once.
    mutable QPointer<QObject> _gameIconLoader;
    mutable QString _gameIconExecutable;
};

} // namespace qv::profile
