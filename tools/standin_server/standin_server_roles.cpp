// A server's roles on the stand-in: listed from the highest to the lowest with their colour and permission
// map, created, changed, reordered and deleted by members whose function manages roles. Only the founder
// and the administrators manage roles here, so every role is below them and `can_edit` is theirs.
#include "standin_server/standin_service.h"

#include "standin_server/field_readers.h"
#include "standin_server/standin_database.h"

#include <QRegularExpression>

namespace qv::standin {

namespace {

const QString kRoleNotFound = QStringLiteral("Rôle introuvable.");

QString checkedRoleName(const Json& body)
{
    const QString name = requireText(body, "name").trimmed();
    if (name.isEmpty() || name.size() > 50)
        throw ApiError{422, QStringLiteral("Vérifiez le nom et la couleur du rôle.")};
    return name;
}

QString checkedRoleColor(const Json& body)
{
    // The stand-in does not link the client's core: the pattern is anchored at both ends of the text here.
    static const QRegularExpression hex(QRegularExpression::anchoredPattern(QStringLiteral("#[0-9a-fA-F]{6}")));
    const QString color = requireText(body, "color");
    if (!hex.match(color).hasMatch())
        throw ApiError{422, QStringLiteral("Vérifiez le nom et la couleur du rôle.")};
    return color.toLower();
}

} // namespace

void StandinService::ensureServerRoleTables()
{
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS server_role_settings (role_id INTEGER PRIMARY KEY, color TEXT NOT "
                             "NULL DEFAULT '#7c8cff', permissions TEXT NOT NULL DEFAULT '{}')"));
}

QString StandinService::checkedRolePermissions(const Json& body)
{
    const Json* permissions = body.contains("permissions") ? &body.at("permissions") : nullptr;
    if (!permissions || !permissions->is_object())
        throw ApiError{422, invalidFieldText("permissions")};
    for (const auto& [key, value] : permissions->items())
        if (!value.is_boolean() || !serverPermissionKey(QString::fromStdString(key)))
            throw ApiError{422, invalidFieldText("permissions")};
    return QString::fromStdString(permissions->dump());
}

void StandinService::requireRoleManager(qint64 serverId, qint64 userId)
{
    if (!serverFunctionGrants(serverFunction(serverId, userId), "can_manage_roles"))
        throw ApiError{403, kNotAllowed};
}

void StandinService::actionServerRoles(ActionContext& ctx)
{
    const qint64 server = requireInt(ctx.body, "server_id");
    const bool manager = serverFunctionGrants(serverFunction(server, ctx.session->userId), "can_manage_roles");
    Json roles = Json::array();
    QSqlQuery rows = _db->exec(QStringLiteral("SELECT r.id, r.name, COALESCE(s.color, '#7c8cff'), COALESCE(s.permissions, '{}') "
                                              "FROM server_roles r LEFT JOIN server_role_settings s ON s.role_id = r.id "
                                              "WHERE r.server_id = ? ORDER BY r.position, r.id"),
                               {server});
    while (rows.next())
        roles.push_back(Json{{"id", rows.value(0).toLongLong()},
                             {"name", toStd(rows.value(1).toString())},
                             {"color", toStd(rows.value(2).toString())},
                             {"permissions", Json::parse(rows.value(3).toString().toStdString(), nullptr, false)},
                             {"is_default", false},
                             {"can_edit", manager},
                             {"can_assign", manager}});
    ctx.reply.body["roles"] = std::move(roles);
}

void StandinService::actionCreateServerRole(ActionContext& ctx)
{
    const qint64 server = requireInt(ctx.body, "server_id");
    requireRoleManager(server, ctx.session->userId);
    const QString name = checkedRoleName(ctx.body);
    const QString color = checkedRoleColor(ctx.body);
    const QString permissions = checkedRolePermissions(ctx.body);
    // A new role comes last, just above the default one.
    const qint64 role = _db->insert(QStringLiteral("INSERT INTO server_roles (server_id, name, position) VALUES (?, ?, (SELECT "
                                                   "COALESCE(MAX(position), 0) + 1 FROM server_roles WHERE server_id = ?))"),
                                    {server, name, server});
    _db->exec(QStringLiteral("INSERT INTO server_role_settings (role_id, color, permissions) VALUES (?, ?, ?)"),
              {role, color, permissions});
    ctx.reply.body["role_id"] = role;
}

void StandinService::actionUpdateServerRole(ActionContext& ctx)
{
    const qint64 server = requireInt(ctx.body, "server_id");
    requireRoleManager(server, ctx.session->userId);
    const qint64 role = requireInt(ctx.body, "role_id");
    if (!_db->one(QStringLiteral("SELECT 1 FROM server_roles WHERE id = ? AND server_id = ?"), {role, server}))
        throw ApiError{404, kRoleNotFound};
    const QString name = checkedRoleName(ctx.body);
    const QString color = checkedRoleColor(ctx.body);
    const QString permissions = checkedRolePermissions(ctx.body);
    _db->exec(QStringLiteral("UPDATE server_roles SET name = ? WHERE id = ?"), {name, role});
    _db->exec(QStringLiteral("INSERT OR REPLACE INTO server_role_settings (role_id, color, permissions) VALUES (?, ?, ?)"),
              {role, color, permissions});
    ctx.reply.body["ok"] = true;
}

void StandinService::actionReorderServerRoles(ActionContext& ctx)
{
    const qint64 server = requireInt(ctx.body, "server_id");
    requireRoleManager(server, ctx.session->userId);
    const Json* ids = ctx.body.contains("role_ids") ? &ctx.body.at("role_ids") : nullptr;
    if (!ids || !ids->is_array())
        throw ApiError{422, invalidFieldText("role_ids")};
    QList<qint64> order;
    for (const Json& id : *ids) {
        if (!id.is_number_integer())
            throw ApiError{422, invalidFieldText("role_ids")};
        order.append(id.get<qint64>());
    }
    QList<qint64> held;
    QSqlQuery rows = _db->exec(QStringLiteral("SELECT id FROM server_roles WHERE server_id = ?"), {server});
    while (rows.next())
        held.append(rows.value(0).toLongLong());
    QList<qint64> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    std::sort(held.begin(), held.end());
    if (sorted != held)
        throw ApiError{422, invalidFieldText("role_ids")};
    for (int i = 0; i < order.size(); ++i)
        _db->exec(QStringLiteral("UPDATE server_roles SET position = ? WHERE id = ?"), {i + 1, order[i]});
    ctx.reply.body["ok"] = true;
}

void StandinService::actionDeleteServerRole(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 server = requireInt(ctx.body, "server_id");
    requireRoleManager(server, self);
    const qint64 role = requireInt(ctx.body, "role_id");
    if (!_db->one(QStringLiteral("SELECT 1 FROM server_roles WHERE id = ? AND server_id = ?"), {role, server}))
        throw ApiError{404, kRoleNotFound};
    _db->exec(QStringLiteral("DELETE FROM server_role_settings WHERE role_id = ?"), {role});
    _db->exec(QStringLiteral("DELETE FROM server_permission_overrides WHERE server_id = ? AND target_type = 'role' AND "
                             "target_id = ?"),
              {server, role});
    _db->exec(QStringLiteral("DELETE FROM server_roles WHERE id = ?"), {role});
    addServerWorkspace(ctx.reply.body, self);
}

} // namespace qv::standin
