/*
 * Lets a viewer tick and untick the roles of one member and sends the resulting set to the server.
 * The constructor copies the member's role ids into _selected; toggle() edits that list, rows()
 * derives the ticks from it, and saveRoles() sends it whole. Ticking alone sends no request. While
 * a save runs, _busy turns canSave() false, which disables the rows and blocks a second save.
 */
#include "ui/servers/members/server_member_roles_dialog_model.h"

#include "core/detached_task.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "services/api/qv_api_exception.h"
#include "ui/servers/members/server_moderation_dialog.h"

#include <QPointer>

using qv::Json;
using qv::models::field;

namespace {
qint64 memberRoleIdOf(const Json& role) { return qvInt(field(role, "id")); }
} // namespace

ServerMemberRolesDialogModel::ServerMemberRolesDialogModel(std::shared_ptr<const ServerModerationAccess> access,
                                                           qint64 serverId, Json member, std::vector<Json> roles,
                                                           QObject* parent)
    : QObject(parent), _access(std::move(access)), _serverId(serverId), _member(std::move(member)), _roles(std::move(roles))
{
    const Json& held = field(_member, "role_ids");
    if (held.is_array())
        for (const Json& id : held) {
            // Each id is kept once, so role_ids of 4, 7, 4 give a selection of 4 and 7.
            const qint64 value = qvInt(id);
            if (!_selected.contains(value))
                _selected.append(value);
        }
    connect(&AppLanguage::current(), &AppLanguage::changed, this, &ServerMemberRolesDialogModel::changed);
}

QString ServerMemberRolesDialogModel::title() const
{
    return qv::servers::moderationText(QStringLiteral(QV_TR_KEY("Rôles de {name}")),
                                       {{QStringLiteral("name"), qv::models::textOf(_member, "username")}});
}

bool ServerMemberRolesDialogModel::canSave() const
{
    return !_busy && qvBool(field(_member, "can_assign_roles"));
}

bool ServerMemberRolesDialogModel::rowEnabled(const Json& role) const
{
    if (!canSave())
        return false;
    // A ticked role needs can_edit to be unticked, an unticked one needs can_assign to be ticked;
    // the current selection decides which is read.
    return qvBool(field(role, _selected.contains(memberRoleIdOf(role)) ? "can_edit" : "can_assign"));
}

QVariantList ServerMemberRolesDialogModel::rows() const
{
    QVariantList rows;
    for (const Json& role : _roles) {
        // The default role is not offered, but if its id came with the member it stays in
        // _selected and is sent back on save.
        if (qvBool(field(role, "is_default")))
            continue;
        const Json& name = field(role, "name");
        rows.append(QVariantMap{{QStringLiteral("id"), memberRoleIdOf(role)},
                                {QStringLiteral("name"), name.is_null() ? qv::servers::moderationText(QStringLiteral(QV_TR_KEY("Rôle"))) : qvTextForm(name)},
                                {QStringLiteral("ticked"), _selected.contains(memberRoleIdOf(role))},
                                {QStringLiteral("enabled"), rowEnabled(role)}});
    }
    return rows;
}

void ServerMemberRolesDialogModel::toggle(qint64 roleId, bool ticked)
{
    for (const Json& role : _roles) {
        // The conditions of rows() are tested again, so a call for a default, disabled or unknown
        // role changes nothing and emits nothing.
        if (memberRoleIdOf(role) != roleId || qvBool(field(role, "is_default")) || !rowEnabled(role))
            continue;
        if (ticked && !_selected.contains(roleId))
            _selected.append(roleId);
        else if (!ticked)
            _selected.removeAll(roleId);
        emit changed();
        return;
    }
}

void ServerMemberRolesDialogModel::save()
{
    if (canSave())
        qv::startDetached(saveRoles());
}

QCoro::Task<void> ServerMemberRolesDialogModel::saveRoles()
{
    QPointer<ServerMemberRolesDialogModel> self(this);
    // This local owner keeps the access object alive through both waits, even if the dialog is
    // destroyed meanwhile.
    const std::shared_ptr<const ServerModerationAccess> access = _access;
    _busy = true;
    _errorText.clear();
    emit changed();
    Json ids = Json::array();
    for (qint64 id : _selected)
        ids.push_back(id);
    Json fields{{"server_id", _serverId}, {"user_id", qv::servers::moderationMemberId(_member)}, {"role_ids", ids}};
    QString failure;
    bool saved = false;
    try {
        co_await access->action(QStringLiteral("set_server_member_roles"), std::move(fields));
        co_await access->refreshAll();
        // Reached only when the change and the refresh have both succeeded, so finished is not
        // emitted after an error.
        saved = true;
    } catch (const QvApiException& error) {
        failure = error.message();
    } catch (const std::exception&) {
        failure = qv::servers::moderationText(QStringLiteral(QV_TR_KEY("Impossible de modifier les rôles. Réessayez.")));
    }
    if (!self || !self->_shown)
        co_return;
    self->_busy = false;
    self->_errorText = failure;
    emit self->changed();
    if (saved)
        emit self->finished();
}
