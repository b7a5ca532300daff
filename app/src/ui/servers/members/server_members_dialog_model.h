#pragma once
// The "Membres et rôles" dialog of one server: its members under their highest visible role, each with the
// label or menu the signed-in member's abilities towards them allow, and the menu's actions (roles,
// function, removal, ban, infraction record, voice moderation). The list reloads after every action and
// its rows are updated in place.
#include "state/list_models/keyed_list_model.h"
#include "ui/servers/members/server_moderation_dialog.h"

#include <vector>

// One line per heading or member of the dialog.
class ServerMemberRowsModel : public qv::KeyedListModel
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    explicit ServerMemberRowsModel(QObject* parent = nullptr);
    // `trailing` of a member row: "Créateur", "Vous", "menu" (the member menu) or "".
    void show(const std::vector<qv::Json>& rows, const std::function<QString(const qv::Json&)>& trailing,
              const std::function<QUrl(const QString&)>& pictureSource);
};

class ServerMembersDialogModel : public ServerModerationDialog
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(qint64 serverId READ serverId CONSTANT)
    // "loading" (no result yet), "failed" or "loaded"; a reload keeps the list shown until it ends.
    Q_PROPERTY(QString state READ state NOTIFY changed)
    // Roles: kind ("heading" or "member"), key, title, subtitle, chips, trailing, memberId, avatarName,
    // avatarColor, avatarSource.
    Q_PROPERTY(QObject* rows READ rows CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    ServerMembersDialogModel(std::shared_ptr<const ServerModerationAccess> access, qint64 serverId,
                             QObject* parent = nullptr);

    qint64 serverId() const { return _serverId; }
    QString state() const { return _state; }
    ServerMemberRowsModel* rows() { return &_rows; }
    bool busy() const { return _busy; }
    const std::vector<qv::Json>& members() const { return _members; }

    // The menu of a member's row: maps {value, label}, in order; empty when it does not open.
    Q_INVOKABLE QVariantList menuEntries(qint64 memberId) const;
    Q_INVOKABLE void choose(qint64 memberId, const QString& value);
    // The member's profile for this server.
    Q_INVOKABLE void openProfile(qint64 memberId);
    // After the member roles dialog it opened has closed.
    void memberRolesClosed();

    QCoro::Task<void> reload();

private:
    const qv::Json* memberById(qint64 id) const;
    bool may(const qv::Json& member, const char* key) const;
    QString trailing(const qv::Json& member) const;
    QVariantList entriesFor(const qv::Json& member) const;
    qv::Json serverEntry() const;
    void rebuild();
    QCoro::Task<void> changeFunction(qint64 memberId, QString role);
    QCoro::Task<void> editRoles(qv::Json member);
    // Removal, ban or voice action: busy, then a refresh and a reload on success.
    QCoro::Task<void> moderate(QString action, qv::Json fields, bool refusalShownWhenStale);
    void startVoice(const qv::Json& member, const QString& value);

    qint64 _serverId;
    QString _state = QStringLiteral("loading");
    std::vector<qv::Json> _members;
    ServerMemberRowsModel _rows;
    bool _busy = false;
    bool _rolesOpen = false;
    int _loads = 0;
};
