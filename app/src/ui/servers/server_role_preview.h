#pragma once
// "Voir le serveur comme un rôle": the server's simulation of what a member holding one role (or no custom
// role) sees, asked bound to the member who opened it, checked against the question and shown read-only.
// The last choice wins: every load, a session change and closing move the load counter, and an answer for
// an older counter is dropped.
#include "ui/servers/server_workspace_access.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ServerRolePreviewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the server screens.")
    // Maps: value, label ("Membre ordinaire" first, then the roles above 0 by name).
    Q_PROPERTY(QVariantList roleOptions READ roleOptions NOTIFY changed)
    Q_PROPERTY(qint64 roleId READ roleId NOTIFY changed)
    // "session" (the session changed), "loading", "failed" or "loaded".
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(bool selectorEnabled READ selectorEnabled NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
    // Chips: label, granted.
    Q_PROPERTY(QVariantList basePermissions READ basePermissions NOTIFY changed)
    // Maps: name, channels (maps: name, voice, chips).
    Q_PROPERTY(QVariantList categories READ categories NOTIFY changed)
    Q_PROPERTY(bool noChannel READ noChannel NOTIFY changed)

public:
    // `stillValid` holds while the opener is shown, the same member is signed in in the same session and
    // may still preview roles.
    ServerRolePreviewModel(std::shared_ptr<const ServerWorkspaceAccess> access, qint64 serverId,
                           std::vector<qv::Json> roles, qint64 initialRoleId, qint64 memberId,
                           std::function<bool()> stillValid, QObject* parent = nullptr);

    QVariantList roleOptions() const;
    qint64 roleId() const { return _roleId; }
    QString state() const;
    bool selectorEnabled() const { return _stillValid(); }
    QString errorText() const { return _errorText.value_or(QString()); }
    QString notice() const;
    QVariantList basePermissions() const;
    QVariantList categories() const;
    bool noChannel() const;

    Q_INVOKABLE void chooseRole(qint64 roleId);
    Q_INVOKABLE void retry() { startLoad(); }
    // Called on every change of the controller: a session that no longer holds empties the dialog.
    void sessionChanged();
    Q_INVOKABLE void close();

signals:
    void changed();

private:
    void startLoad();
    QCoro::Task<void> load();

    std::shared_ptr<const ServerWorkspaceAccess> _access;
    qint64 _serverId;
    std::vector<qv::Json> _roles;
    qint64 _roleId;
    qint64 _memberId;
    std::function<bool()> _stillValid;
    qint64 _loadSerial = 0;
    bool _loading = true;
    bool _shown = true;
    std::optional<qv::Json> _preview;
    std::optional<QString> _errorText;
};
