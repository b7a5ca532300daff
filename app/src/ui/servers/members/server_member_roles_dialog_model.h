#pragma once
// The roles of one member of a server: the member's custom roles ticked, each row enabled only when the
// signed-in member may give (unticked) or take away (ticked) that role, and the whole set saved at once.
// Roles the dialog does not list (the default role) or may not change are sent back as they came.
#include "core/json.h"
#include "ui/servers/members/server_moderation_access.h"

#include <QList>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

class ServerMemberRolesDialogModel : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // Maps: id, name, ticked, enabled; the roles without `is_default`, in the given order.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

public:
    ServerMemberRolesDialogModel(std::shared_ptr<const ServerModerationAccess> access, qint64 serverId, qv::Json member,
                                 std::vector<qv::Json> roles, QObject* parent = nullptr);

    qint64 serverId() const { return _serverId; }
    QString title() const;
    QVariantList rows() const;
    bool busy() const { return _busy; }
    bool canSave() const;
    QString errorText() const { return _errorText; }
    const QList<qint64>& selected() const { return _selected; }

    Q_INVOKABLE void toggle(qint64 roleId, bool ticked);
    Q_INVOKABLE void save();
    Q_INVOKABLE void dismiss() { _shown = false; }

    QCoro::Task<void> saveRoles();

signals:
    void changed();
    // Saved: the dialog closes.
    void finished();

private:
    bool rowEnabled(const qv::Json& role) const;

    std::shared_ptr<const ServerModerationAccess> _access;
    qint64 _serverId;
    qv::Json _member;
    std::vector<qv::Json> _roles;
    QList<qint64> _selected;
    bool _busy = false;
    bool _shown = true;
    QString _errorText;
};
