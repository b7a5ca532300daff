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

namespace qv::standin {

// The server as a member holding one role (0: none) would see it: the server-wide values of an ordinary
// member with the role's own values added, and the channels open to everyone that the role may view, each
// with its main actions after the role's exceptions (a channel's exception wins over its category's).
void StandinService::actionServerRolePreview(ActionContext& ctx)
{
    const qint64 server = requireInt(ctx.body, "server_id");
    const qint64 role = optionalInt(ctx.body, "role_id").value_or(0);
    requireRoleManager(server, ctx.session->userId);
    if (!serverFunctionGrants(serverFunction(server, ctx.session->userId), "can_manage_server"))
        throw ApiError{403, kNotAllowed};
    Json rolePermissions = Json::object();
    QString roleName = QStringLiteral("Membre ordinaire");
    if (role != 0) {
        const auto row = _db->one(QStringLiteral("SELECT r.name, COALESCE(s.permissions, '{}') FROM server_roles r LEFT JOIN "
                                                 "server_role_settings s ON s.role_id = r.id WHERE r.id = ? AND r.server_id = ?"),
                                  {role, server});
        if (!row)
            throw ApiError{404, kRoleNotFound};
        roleName = row->value(0).toString();
        rolePermissions = Json::parse(row->value(1).toString().toStdString(), nullptr, false);
        if (!rolePermissions.is_object())
            rolePermissions = Json::object();
    }
    static const char* const channelKeys[] = {"can_view", "can_send", "can_create_threads", "can_connect", "can_speak",
                                              "can_share_screen"};
    Json base = Json::object();
    for (const char* key : {"can_view", "can_send", "can_invite", "can_connect", "can_speak", "can_share_screen"})
        base[key] = serverFunctionGrants(QStringLiteral("member"), key);
    for (const auto& [key, value] : rolePermissions.items())
        if (value.is_boolean())
            base[key] = (base.contains(key) && base[key].get<bool>()) || value.get<bool>();

    const auto exceptionOf = [this, server, role](const char* scope, qint64 scopeId, const QString& channelType) {
        const auto row = _db->one(QStringLiteral("SELECT permissions FROM server_permission_overrides WHERE server_id = ? AND "
                                                 "scope = ? AND scope_id = ? AND channel_type = ? AND target_type = 'role' "
                                                 "AND target_id = ?"),
                                  {server, QString::fromLatin1(scope), scopeId, channelType, role});
        Json permissions = row ? Json::parse(row->value(0).toString().toStdString(), nullptr, false) : Json::object();
        return permissions.is_object() ? permissions : Json::object();
    };
    Json categories = Json::array();
    QSqlQuery cats = _db->exec(QStringLiteral("SELECT id, name FROM server_categories WHERE server_id = ? ORDER BY position, id"),
                               {server});
    while (cats.next())
        categories.push_back(Json{{"id", cats.value(0).toLongLong()}, {"name", toStd(cats.value(1).toString())}});
    Json channels = Json::array();
    QSqlQuery rows = _db->exec(QStringLiteral("SELECT c.channel_type, COALESCE(c.room_id, c.seq), c.kind, c.name, c.category_id, "
                                              "COALESCE(s.access_mode, 'public') FROM server_channels c LEFT JOIN "
                                              "server_channel_settings s ON s.seq = c.seq WHERE c.server_id = ? "
                                              "ORDER BY c.position, c.seq"),
                               {server});
    while (rows.next()) {
        if (rows.value(5).toString() == u"whitelist")
            continue;
        const QString type = rows.value(0).toString();
        const Json category = rows.value(4).toLongLong() > 0 ? exceptionOf("category", rows.value(4).toLongLong(), QString())
                                                             : Json::object();
        const Json own = exceptionOf("channel", rows.value(1).toLongLong(), type);
        Json permissions = Json::object();
        for (const char* key : channelKeys) {
            bool value = base.contains(key) && base[key].is_boolean() && base[key].get<bool>();
            if (category.contains(key) && category[key].is_boolean())
                value = category[key].get<bool>();
            if (own.contains(key) && own[key].is_boolean())
                value = own[key].get<bool>();
            permissions[key] = value;
        }
        if (!permissions["can_view"].get<bool>())
            continue;
        channels.push_back(Json{{"name", toStd(rows.value(3).toString())},
                                {"type", toStd(type)},
                                {"channel_type", toStd(rows.value(2).toString())},
                                {"category_id", rows.value(4).toLongLong()},
                                {"permissions", std::move(permissions)}});
    }
    Json preview = Json::object();
    preview["server"] = Json{{"id", server}};
    preview["role"] = Json{{"id", role}, {"name", toStd(roleName)}};
    preview["notice"] = "Simulation du serveur de démonstration : base du serveur et rôle choisi.";
    preview["base_permissions"] = std::move(base);
    preview["categories"] = std::move(categories);
    preview["channels"] = std::move(channels);
    ctx.reply.body["preview"] = std::move(preview);
}

} // namespace qv::standin
