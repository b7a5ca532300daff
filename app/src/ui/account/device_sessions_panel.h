#pragma once
// The devices signed in to the member's account: listed with their last activity, and signed out one by
// one, all but this one, or this one. When the server says this device's session is gone, the panel stops
// and asks its opener to sign out locally (`sessionEnded`, once).
#include "core/json.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class ApiChannel;

namespace qv::account {

class DeviceSessionsPanelModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The member the panel is bound to (the view sets it; the client comes from the account tools' access).
    Q_PROPERTY(qint64 memberId READ memberId WRITE setMemberId NOTIFY changed)
    // One map per session: id, label, icon ("computer", "phone", "device"), current, lastSeen, created,
    // remembered.
    Q_PROPERTY(QVariantList sessions READ sessions NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool ended READ ended NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool canRevokeOthers READ canRevokeOthers NOTIFY changed)

public:
    static const QString unavailableMessage;
    static const QString failureMessage;

    explicit DeviceSessionsPanelModel(QObject* parent = nullptr);
    ~DeviceSessionsPanelModel() override;

    qint64 memberId() const { return _memberId; }
    void setMemberId(qint64 id);
    // Another client: everything in flight is dropped, the list emptied, and a new load starts.
    void setClient(std::shared_ptr<ApiChannel> client, qint64 memberId);

    QVariantList sessions() const;
    bool busy() const { return _busy; }
    bool ended() const { return _ended; }
    const QString& error() const { return _error; }
    bool canRevokeOthers() const;

    // "Actualiser".
    Q_INVOKABLE void load();
    // The question before signing out a session (`index`, or -1 for every other device): {title, token},
    // or an empty map when nothing may start now. The view asks, then calls `revoke` on yes.
    Q_INVOKABLE QVariantMap askRevoke(int index) const;
    Q_INVOKABLE void revoke(int index, int token);

    QCoro::Task<void> loading();
    QCoro::Task<void> revoking(int index, int token);

    // A server date as shown ("05.03.2025 09:07" in local time), "Date inconnue" when unreadable.
    static QString dateText(const Json& value);
    static QString iconOf(const QString& platform);

signals:
    void changed();
    // This device was signed out: the opener closes the dialog and signs out locally.
    void sessionEnded();

private:
    QCoro::Task<void> loadFor(int generation);
    void fail(std::exception_ptr failure);

    std::shared_ptr<ApiChannel> _client;
    qint64 _memberId = 0;
    std::vector<Json> _sessions;
    bool _busy = true;
    bool _ended = false;
    std::optional<qint64> _verifiedId;
    int _generation = 0;
    QString _error;
};

} // namespace qv::account
