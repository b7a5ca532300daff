#pragma once
// The Spotify card ("Écoute sur Spotify") and the Spotify settings panel. The card shows a member's current
// track while the observation is valid and the card is on screen in the foreground: it ticks every second on
// the profile views' clock, stops in the background or behind another route and disappears at the expiry.
// The panel connects the member's Spotify account through the browser (the server's authorisation address
// is checked strictly first), switches the sharing, previews it and disconnects; it is bound to the account
// and session of its first build.
#include "models/spotify_activity.h"
#include "ui/profile/activity/activity_view.h"

#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>

namespace qv::profile {

class SpotifyActivityCardState : public ActivityCardState
{
    Q_OBJECT
    QML_ELEMENT
    // The host's answer to "am I still current and shown".
    Q_PROPERTY(bool hostVisible READ hostVisible WRITE setHostVisible NOTIFY changed)
    // The card's item, for the route that holds it.
    Q_PROPERTY(QQuickItem* item READ item WRITE setItem NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString artists READ artists NOTIFY changed)
    Q_PROPERTY(QString album READ album NOTIFY changed)
    // The cover's address, empty without one.
    Q_PROPERTY(QString image READ image NOTIFY changed)
    Q_PROPERTY(QString position READ position NOTIFY changed)
    Q_PROPERTY(QString duration READ duration NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)

public:
    static const QString openFailedMessage;

    explicit SpotifyActivityCardState(QObject* parent = nullptr);
    ~SpotifyActivityCardState() override;

    bool hostVisible() const { return _hostVisible; }
    void setHostVisible(bool visible);
    QQuickItem* item() const { return _route.item(); }
    void setItem(QQuickItem* item) { _route.setItem(item); }

    bool shown() const override;
    QString title() const;
    QString artists() const;
    QString album() const;
    QString image() const;
    QString position() const;
    QString duration() const;
    double progress() const;

    // "Ouvrir Spotify": the track page in the browser while the card shows, else a fresh read.
    Q_INVOKABLE void open();

private:
    bool visibleNow() const;
    void mounting() override;
    void sync() override;
    void forget() override { _activity.reset(); }
    void tick() override;
    void onLifecycle();

    bool _hostVisible = true;
    bool _resumed = true;
    mutable RouteWatch _route;
    std::optional<QvSpotifyActivity> _activity;
    QMetaObject::Connection _lifecycleConnection;
};

class SpotifySettingsState : public AccountPanelState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* item READ item WRITE setItem NOTIFY changed)
    Q_PROPERTY(bool current READ current NOTIFY changed)
    Q_PROPERTY(bool shownNow READ shownNow NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool hasStatus READ hasStatus NOTIFY changed)
    Q_PROPERTY(bool schemaAvailable READ schemaAvailable NOTIFY changed)
    Q_PROPERTY(bool configured READ configured NOTIFY changed)
    Q_PROPERTY(bool connected READ connected NOTIFY changed)
    Q_PROPERTY(bool sharingEnabled READ sharingEnabled NOTIFY changed)
    Q_PROPERTY(bool accountBlock READ accountBlock NOTIFY changed)
    Q_PROPERTY(bool switchEnabled READ switchEnabled NOTIFY changed)
    // The status's "activity", for the preview card.
    Q_PROPERTY(QVariant activity READ activity NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)

public:
    static const QString unavailableMessage;
    static const QString unreachableMessage;
    static const QString badLinkMessage;
    static const QString browserFailedMessage;
    static const QString authorizationsFailedMessage;

    explicit SpotifySettingsState(QObject* parent = nullptr);
    ~SpotifySettingsState() override;

    QQuickItem* item() const { return _route.item(); }
    void setItem(QQuickItem* item) { _route.setItem(item); }

    bool current() const;
    bool shownNow() const;
    bool loading() const { return _loading; }
    bool busy() const { return _busy; }
    bool hasStatus() const { return _status.has_value(); }
    bool schemaAvailable() const { return flag("schema_available"); }
    bool configured() const { return flag("configured"); }
    bool connected() const { return flag("connected"); }
    bool sharingEnabled() const { return flag("sharing_enabled"); }
    bool ready() const { return configured() && schemaAvailable(); }
    bool accountBlock() const { return ready() || (connected() && schemaAvailable()); }
    bool switchEnabled() const { return !_loading && !_busy && (ready() || sharingEnabled()); }
    QVariant activity() const;
    const QString& error() const { return _error; }

    Q_INVOKABLE void load();
    Q_INVOKABLE void connectAccount() { perform(QStringLiteral("spotify_connect")); }
    Q_INVOKABLE void setSharing(bool enabled);
    // Whether "Déconnecter Spotify" may ask for a confirmation now.
    Q_INVOKABLE bool mayDisconnect() const;
    // The confirmation answered yes.
    Q_INVOKABLE void disconnectConfirmed();
    // "Gérer les autorisations Spotify": Spotify's page of authorised applications in the browser.
    Q_INVOKABLE void manageAuthorizations();

    // Test access: what the panel would send next.
    std::optional<qint64> owner() const { return _owner; }

private:
    void mounting() override;
    void mounted() override;
    void controllerChanged() override;
    bool flag(const char* key) const;
    void perform(QString action, std::optional<bool> enabled = std::nullopt);
    QCoro::Task<void> run(QString action, std::optional<bool> enabled, bool isLoad);
    void finish(int id);
    void onLifecycle();

    std::optional<qint64> _owner;
    qint64 _revision = 0;
    std::optional<qv::Json> _status;
    mutable RouteWatch _route;
    bool _resumed = true;
    bool _loading = false;
    bool _busy = false;
    bool _pendingReload = false;
    QString _error;
    QMetaObject::Connection _lifecycleConnection;
};

} // namespace qv::profile
