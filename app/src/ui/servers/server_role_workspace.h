#pragma once
// The role workspace of one server: the roles from the highest to the lowest, the edited copy of one role
// (name, colour, permissions) with its dirty state, and the requests that create, change, reorder and delete
// roles. Every change is sent at once; after a success the workspace loads its data again and selects the
// first role.
#include "ui/servers/server_workspace_access.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Dragging a role within the movable roles (those without `is_default`, from the highest): the ids to send
// after moving the role at `oldIndex` to the drop position `newIndex` (which counts the dragged row, as the
// toolkit reports it), or the refusal to show. Neither when nothing moves (the same place, a position out of
// range).
struct ServerRoleMove
{
    std::optional<QList<qint64>> ids;
    QString refusal;
};
ServerRoleMove serverRoleMove(const std::vector<qv::Json>& movable, int oldIndex, int newIndex);

class ServerRoleWorkspaceModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the server screens.")
    // "loading", "failed" or "loaded".
    Q_PROPERTY(QString state READ state NOTIFY changed)
    // Maps: id, name, color, isDefault, movable (draggable now), selected.
    Q_PROPERTY(QVariantList roles READ roles NOTIFY changed)
    Q_PROPERTY(qint64 selectedRoleId READ selectedRoleId NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(bool editable READ editable NOTIFY changed)
    // A role is selected, editable and not the default role: "Supprimer le rôle" is offered.
    Q_PROPERTY(bool deletable READ deletable NOTIFY changed)
    // The "Affichage" tab's last line (a translation key): what the default role is, or how roles add up.
    Q_PROPERTY(QString roleNote READ roleNote NOTIFY changed)
    Q_PROPERTY(bool dirty READ dirty NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // Maps: title, alert, rows [{key, label, hint, value, enabled}], groups with an available key only.
    Q_PROPERTY(QVariantList permissionCards READ permissionCards NOTIFY changed)
    // "Voir comme un membre ordinaire" / "Voir comme ce rôle (enregistré)"; empty when the member may not
    // preview roles.
    Q_PROPERTY(QString previewLabel READ previewLabel NOTIFY changed)
    // The "Membres" tab: the search text, the note instead of the list (no role selected, the default role)
    // and the members whose name holds the search (maps: index, username, holds, canAssign).
    Q_PROPERTY(QString memberQuery READ memberQuery WRITE setMemberQuery NOTIFY changed)
    Q_PROPERTY(QString membersNote READ membersNote NOTIFY changed)
    Q_PROPERTY(QVariantList memberRows READ memberRows NOTIFY changed)

public:
    ServerRoleWorkspaceModel(std::shared_ptr<const ServerWorkspaceAccess> access, qint64 serverId,
                             QObject* parent = nullptr);

    QString state() const { return _state; }
    QVariantList roles() const;
    qint64 selectedRoleId() const;
    QString title() const;
    QString name() const { return _name; }
    void setName(const QString& name);
    QString color() const { return _color; }
    void setColor(const QString& color);
    // No role selected (a new one), or the selected role's `can_edit` reads true.
    bool editable() const;
    bool deletable() const;
    QString roleNote() const;
    bool dirty() const { return _dirty; }
    bool busy() const { return _busy; }
    QString errorText() const { return _errorText; }
    QVariantList permissionCards() const;
    const std::vector<std::pair<QString, bool>>& editedPermissions() const { return _permissions; }

    Q_INVOKABLE void setPermission(const QString& key, bool on);
    // Chooses a role (0: a new role). False when unsaved edits must be abandoned first: ask "Abandonner les
    // modifications ?" and call again with `discard` on yes.
    Q_INVOKABLE bool choose(qint64 roleId, bool discard = false);
    // Fills the editor again from the selected role ("Annuler les changements").
    Q_INVOKABLE void revert();
    Q_INVOKABLE void save();
    // Positions in the list of movable roles (those without `is_default`); the drop position counts the
    // dragged row.
    Q_INVOKABLE void reorder(int oldIndex, int newIndex);
    // Runs after the member answered "Supprimer".
    Q_INVOKABLE void remove();
    Q_INVOKABLE void reload();
    Q_INVOKABLE void dismiss() { _shown = false; }
    QString previewLabel() const;
    // Opens the view as the selected role (an ordinary member when none is selected): through `openPreview`
    // with the role id, the member who asks and a test that holds while this workspace is shown, that member
    // is signed in in the same session and may still preview roles.
    Q_INVOKABLE void previewRole();
    std::function<void(qint64 roleId, qint64 memberId, std::function<bool()> stillValid)> openPreview;
    QString memberQuery() const { return _memberQuery; }
    void setMemberQuery(const QString& query);
    QString membersNote() const;
    QVariantList memberRows() const;
    // Opens the member's roles (the member-roles dialog, by name); the workspace loads again once the
    // controller changes after it.
    Q_INVOKABLE void assign(int memberIndex);
    void controllerChanged();
    // The member-roles dialog opened from the "Membres" tab closed, saved or not: the members load again.
    void memberRolesClosed();
    const std::vector<qv::Json>& loadedRoles() const { return _roles; }

    QCoro::Task<void> load();

signals:
    void changed();
    // A transient bar (4 seconds).
    void notice(const QString& text);
    // A dialog of another server screen, by name.
    void dialogRequested(const QString& name, const QVariantMap& arguments);

private:
    const qv::Json* selectedRole() const;
    std::vector<qv::Json> movableRoles() const;
    void populate(const qv::Json* role);
    // Sends a change with the busy flag on, then reloads and selects the first role; a refusal shows.
    QCoro::Task<void> change(QCoro::Task<void> call, QString otherFailure);

    std::shared_ptr<const ServerWorkspaceAccess> _access;
    qint64 _serverId;
    bool _moderation;
    QString _state = QStringLiteral("loading");
    std::vector<qv::Json> _roles;
    std::vector<qv::Json> _members;
    QString _memberQuery;
    bool _assignPending = false;
    std::optional<qint64> _selected;
    bool _populated = false;
    QString _name;
    QString _color = QStringLiteral("#7c8cff");
    std::vector<std::pair<QString, bool>> _permissions;
    bool _dirty = false;
    bool _busy = false;
    QString _errorText;
    bool _shown = true;
};
