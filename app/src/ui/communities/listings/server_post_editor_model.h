#pragma once
// The listing editor (QML `ServerPostEditorState`): a new listing attached to one of the servers the member
// manages, or an existing one that keeps its server. Images upload as soon as they are picked; the listing
// is sent on save, after the checks, and the dialog closes once the server took it.
#include "core/stale_guard.h"
#include "ui/communities/listings/community_page_access.h"
#include "ui/communities/listings/server_post_rules.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace qv::communities {

class ServerPostEditorModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ServerPostEditorState)
    Q_PROPERTY(bool isNew READ isNew NOTIFY changed)
    // The entry's texts as the fields start: {title, description, prerequisites, address, schedule, custom}.
    Q_PROPERTY(QVariantMap initialTexts READ initialTexts NOTIFY changed)
    // [{value, text}] for the drop-down, and the chosen server's place (-1: none shown).
    Q_PROPERTY(QVariantList servers READ servers NOTIFY changed)
    Q_PROPERTY(int serverIndex READ serverIndex NOTIFY changed)
    Q_PROPERTY(bool serverChangeable READ serverChangeable NOTIFY changed)
    // [{value, label}] in the drop-down's order (labels are French keys), and the chosen one's place.
    Q_PROPERTY(QVariantList statusChoices READ statusChoices CONSTANT)
    Q_PROPERTY(int statusIndex READ statusIndex NOTIFY changed)
    Q_PROPERTY(bool customShown READ customShown NOTIFY changed)
    Q_PROPERTY(bool whitelistEnabled READ whitelistEnabled WRITE setWhitelistEnabled NOTIFY changed)
    Q_PROPERTY(QString logoPath READ logoPath NOTIFY changed)
    Q_PROPERTY(QString bannerPath READ bannerPath NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    explicit ServerPostEditorModel(QObject* parent = nullptr);
    ServerPostEditorModel(const CommunityPageAccess& access, QObject* parent);

    // Starts on a listing (a map) or, with anything else, on a new one; once.
    Q_INVOKABLE void start(const QVariant& entry);
    void startWith(std::optional<Json> entry);

    bool isNew() const { return !_entry.has_value(); }
    QVariantMap initialTexts() const;
    QVariantList servers() const;
    int serverIndex() const;
    bool serverChangeable() const { return isNew() && !_busy; }
    QVariantList statusChoices() const;
    int statusIndex() const;
    bool customShown() const { return _status == u"custom"; }
    bool whitelistEnabled() const { return _whitelistEnabled; }
    void setWhitelistEnabled(bool enabled);
    QString logoPath() const { return _logoPath; }
    QString bannerPath() const { return _bannerPath; }
    bool busy() const { return _busy; }
    std::optional<qint64> chosenServer() const { return _serverId; }
    std::optional<QString> chosenStatus() const { return _status; }

    Q_INVOKABLE void chooseServer(qint64 serverId);
    Q_INVOKABLE void chooseStatus(const QString& status);
    Q_INVOKABLE void upload(bool banner);
    // The fields' texts: {title, description, prerequisites, address, schedule, custom}.
    Q_INVOKABLE void save(const QVariantMap& texts);
    // The dialog closed: late results change nothing.
    Q_INVOKABLE void dismiss();
    QCoro::Task<void> uploading(bool banner);
    QCoro::Task<void> saving(QVariantMap texts);

signals:
    void changed();
    void notice(const QString& text);
    void closeRequested();

private:
    std::vector<Json> eligibleServers() const;
    void setBusy(bool busy);
    // One upload or save under the busy flag, its refusal shown as the notice (see runBusyStep).
    QCoro::Task<void> busyStep(StaleGuard guard, std::function<QCoro::Task<void>()> step);

    const CommunityPageAccess& _access;
    bool _started = false;
    bool _open = true;
    std::optional<Json> _entry;
    std::optional<qint64> _serverId;
    std::optional<QString> _status;
    QString _logoPath;
    QString _bannerPath;
    bool _whitelistEnabled = false;
    bool _busy = false;
};

} // namespace qv::communities
