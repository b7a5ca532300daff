#pragma once
// Opens and closes the members, member roles, infraction record and administration dialogs by their names
// (`_ServerMembersDialog`, `_ServerMemberRolesDialog`, `_ServerInfractionsDialog`,
// `_ServerAdministrationDialog`), one of each at a time, so that one may open another over itself. Every
// open dialog follows the controller's changes (an account switch shows at once).
#include "ui/servers/members/server_administration_dialog_model.h"
#include "ui/servers/members/server_infractions_dialog_model.h"
#include "ui/servers/members/server_member_roles_dialog_model.h"
#include "ui/servers/members/server_members_dialog_model.h"

#include <QPointer>

class ServerModerationDialogs : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QObject* members READ members NOTIFY dialogsChanged)
    Q_PROPERTY(QObject* memberRoles READ memberRoles NOTIFY dialogsChanged)
    Q_PROPERTY(QObject* infractions READ infractions NOTIFY dialogsChanged)
    Q_PROPERTY(QObject* administration READ administration NOTIFY dialogsChanged)

public:
    using QObject::QObject;
    ~ServerModerationDialogs() override;

    // `changes` (optional): the object whose `changed()` signal the open dialogs follow.
    void configure(std::shared_ptr<const ServerModerationAccess> access, QObject* changes = nullptr);

    ServerMembersDialogModel* members() const { return _members.data(); }
    ServerMemberRolesDialogModel* memberRoles() const { return _memberRoles.data(); }
    ServerInfractionsDialogModel* infractions() const { return _infractions.data(); }
    ServerAdministrationDialogModel* administration() const { return _administration.data(); }

    // Opens the dialog of that name with its arguments (serverId; server, member, roles where they apply);
    // false for a name that is not one of these dialogs.
    Q_INVOKABLE bool open(const QString& name, const QVariantMap& arguments);
    Q_INVOKABLE void close(const QString& name);
    // A member's visible roles as chips: maps id, name, color (best first).
    Q_INVOKABLE QVariantList roleChips(const QVariant& member) const;

signals:
    void dialogsChanged();
    void notice(const QString& text);
    // A dialog these do not own (the member profile), by name.
    void dialogRequested(const QString& name, const QVariantMap& arguments);
    // The member roles dialog closed, saved or not: its opener reloads.
    void memberRolesClosed(qint64 serverId);

private slots:
    void follow();

private:
    void adopt(ServerModerationDialog* dialog, const QString& name);
    qv::Json serverEntry(const QVariantMap& arguments) const;

    std::shared_ptr<const ServerModerationAccess> _access;
    QMetaObject::Connection _changes;
    QPointer<ServerMembersDialogModel> _members;
    QPointer<ServerMemberRolesDialogModel> _memberRoles;
    QPointer<ServerInfractionsDialogModel> _infractions;
    QPointer<ServerAdministrationDialogModel> _administration;
};
