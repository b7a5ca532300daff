#pragma once
// Deleting the member's own account: what the deletion removes, the fate of every server the member owns,
// the identity proved by password or by a code sent by e-mail, the typed word "SUPPRIMER" and a last
// confirmation. The accepted reply goes to `completed`; the opener then signs out locally.
#include "core/json.h"

#include <QMap>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ApiChannel;

namespace qv::account {

// The "ownership_actions" of "delete_account", one per owned server in order; throws QvApiException with
// the sentence naming the first server whose choice does not resolve.
Json accountOwnershipActions(const std::vector<Json>& ownedServers, const QMap<qint64, QString>& choices);

class AccountDeletionModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qint64 memberId READ memberId WRITE setMemberId NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QString warning READ warning NOTIFY changed)
    Q_PROPERTY(QStringList effects READ effects NOTIFY changed)
    // One map per owned server: id, label, explanation, options [{label, value}], choice.
    Q_PROPERTY(QVariantList servers READ servers NOTIFY changed)
    // The methods offered ({label, value}); the selector shows when there are at least two.
    Q_PROPERTY(QVariantList methods READ methods NOTIFY changed)
    Q_PROPERTY(QString method READ method WRITE setMethod NOTIFY changed)
    Q_PROPERTY(QString emailLine READ emailLine NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
    Q_PROPERTY(QString confirmation READ confirmation WRITE setConfirmation NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    static const QString failureMessage;
    static const QString confirmationMessage;
    static const QString identityMessage;

    explicit AccountDeletionModel(QObject* parent = nullptr);
    ~AccountDeletionModel() override;

    qint64 memberId() const { return _memberId; }
    void setMemberId(qint64 id);
    // The account-bound client and streamer mode's personal flag; starts loading.
    void setClient(std::shared_ptr<ApiChannel> client, std::function<bool()> protectsPersonal);

    bool loaded() const { return _info.has_value(); }
    QString warning() const;
    QStringList effects() const;
    QVariantList servers() const;
    QVariantList methods() const;
    const QString& method() const { return _method; }
    void setMethod(const QString& method);
    QString emailLine() const;
    const QString& password() const { return _password; }
    void setPassword(const QString& text);
    const QString& code() const { return _code; }
    void setCode(const QString& text);
    const QString& confirmation() const { return _confirmation; }
    void setConfirmation(const QString& text);
    const QString& error() const { return _error; }
    const QString& message() const { return _message; }
    bool busy() const { return _busy; }

    Q_INVOKABLE void chooseServer(qint64 serverId, const QString& value);
    // "Envoyer le code par e-mail".
    Q_INVOKABLE void requestCode();
    // "Supprimer mon compte et mes messages": checks the form; true when the view must now ask the last
    // confirmation and answer through `confirmDeletion`.
    Q_INVOKABLE bool prepareDeletion();
    Q_INVOKABLE void confirmDeletion(bool yes);
    // The dialog is gone: nothing more is applied.
    Q_INVOKABLE void close();

    QCoro::Task<void> loading();
    QCoro::Task<void> requestingCode();
    QCoro::Task<void> deleting(bool yes);

signals:
    void changed();
    // The server accepted the deletion; its reply map.
    void completed(const QVariantMap& reply);

private:
    void failWith(std::exception_ptr failure);
    bool protects() const { return _protectsPersonal && _protectsPersonal(); }

    std::shared_ptr<ApiChannel> _client;
    std::function<bool()> _protectsPersonal;
    qint64 _memberId = 0;
    bool _open = true;
    std::optional<Json> _info;
    QString _method = QStringLiteral("password");
    QString _password;
    QString _code;
    QString _confirmation;
    QMap<qint64, QString> _choices;
    std::optional<Json> _pendingRequest;
    QString _error;
    QString _message;
    bool _busy = false;
};

} // namespace qv::account
