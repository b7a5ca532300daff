#pragma once
// The "Invitations et modération" dialog of one server: the shortcuts to the whole record and to a warning,
// the invitations (copy, revoke, create), the banned members, the server's log with its older pages, and
// the founder's ownership transfer; each section only under the permission that shows it.
#include "state/list_models/keyed_list_model.h"
#include "ui/servers/members/server_moderation_dialog.h"

#include <QStringList>

class ServerAdministrationRowsModel : public qv::KeyedListModel
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    ServerAdministrationRowsModel(QList<QByteArray> roles, QObject* parent = nullptr) : KeyedListModel(std::move(roles), parent) {}
    using KeyedListModel::applyRows;
};

class ServerAdministrationDialogModel : public ServerModerationDialog
{
    Q_OBJECT
    QML_ANONYMOUS
    // "loading" (no result yet), "failed" or "loaded"; a reload keeps the shown sections until it ends.
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(bool showRecordShortcut READ showRecordShortcut CONSTANT)
    Q_PROPERTY(bool showWarningShortcut READ showWarningShortcut CONSTANT)
    Q_PROPERTY(bool canCreateInvite READ canCreateInvite CONSTANT)
    Q_PROPERTY(bool canTransfer READ canTransfer CONSTANT)
    Q_PROPERTY(bool hasInvites READ hasInvites NOTIFY changed)
    Q_PROPERTY(bool hasBans READ hasBans NOTIFY changed)
    Q_PROPERTY(bool hasLog READ hasLog NOTIFY changed)
    Q_PROPERTY(bool auditHasMore READ auditHasMore NOTIFY changed)
    Q_PROPERTY(bool invitesMasked READ invitesMasked NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // Invitations: inviteId, code, subtitle, revocable. Bans: userId, title, subtitle. Log: entryId, title,
    // subtitle.
    Q_PROPERTY(QObject* invites READ invites CONSTANT)
    Q_PROPERTY(QObject* bans READ bans CONSTANT)
    Q_PROPERTY(QObject* log READ log CONSTANT)

public:
    ServerAdministrationDialogModel(std::shared_ptr<const ServerModerationAccess> access, qv::Json server,
                                    QObject* parent = nullptr);

    QString state() const { return _state; }
    bool showRecordShortcut() const;
    bool showWarningShortcut() const;
    bool canCreateInvite() const;
    bool canTransfer() const;
    bool hasInvites() const { return _data.contains("invites"); }
    bool hasBans() const { return _data.contains("bans"); }
    bool hasLog() const { return _data.contains("entries"); }
    bool auditHasMore() const;
    bool invitesMasked() const;
    bool busy() const { return _busy; }
    QObject* invites() { return &_invites; }
    QObject* bans() { return &_bans; }
    QObject* log() { return &_log; }
    const qv::Json& sections() const { return _data; }
    // The requests `load` sends, in order, under the permissions of the server entry.
    QStringList sectionActions() const;

    Q_INVOKABLE void openRecord();
    Q_INVOKABLE void openWarning();
    Q_INVOKABLE void createInvite();
    Q_INVOKABLE void copyInvite(qint64 inviteId);
    Q_INVOKABLE void revokeInvite(qint64 inviteId);
    Q_INVOKABLE void unban(qint64 userId);
    Q_INVOKABLE void loadOlderAudit();
    Q_INVOKABLE void transfer();

    QCoro::Task<void> reload();

private:
    bool granted(const char* key) const;
    qint64 serverId() const;
    void rebuild();
    QCoro::Task<void> act(QString action, qv::Json fields);
    QCoro::Task<void> olderAudit();
    QCoro::Task<void> pickNewOwner();

    qv::Json _server;
    bool _moderation;
    QString _state = QStringLiteral("loading");
    qv::Json _data = qv::Json::object();
    ServerAdministrationRowsModel _invites;
    ServerAdministrationRowsModel _bans;
    ServerAdministrationRowsModel _log;
    bool _busy = false;
    int _loads = 0;
};
