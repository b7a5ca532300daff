// A server's roles on the stand-in: listed from the highest to the lowest with their colour and permission
// map, the default role (every member's) last; created, changed, reordered and deleted by members who manage
// roles, each only below their own highest role and without granting a key they do not hold
// (standin_server_permissions.cpp holds the hierarchy and the rights).
#include "standin_server/standin_service.h"

#include "standin_server/field_readers.h"
#include "standin_server/standin_database.h"

#include <QRegularExpression>

namespace qv::standin {

namespace {

const QString kRoleNotFound = QStringLiteral("Rôle introuvable.");
const QString kRoleAboveYou = QStringLiteral("Ce rôle est au-dessus du vôtre dans la hiérarchie.");
const QString kBeyondYourRights = QStringLiteral("Vous ne pouvez pas accorder une permission que vous n’avez pas.");

// The name is trimmed before it is measured, so one made of spaces is refused as empty. The limit
// counts code points and not UTF-16 units: fifty emoji of two units each still pass.
QString checkedRoleName(const Json& body)
{
    const QString name = requireText(body, "name").trimmed();
    if (name.isEmpty() || name.toUcs4().size() > 50)
        throw ApiError{422, QStringLiteral("Vérifiez le nom et la couleur du rôle.")};
    return name;
}

// Accepts exactly "#" and six hex digits, so "#fff" is refused, and returns lower case, so
// "#7C8CFF" is stored as "#7c8cff".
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

// The defaults here are the same as the fallbacks in the query of actionServerRoles, so a role
// without a settings row is listed like one with the default settings. Change both together.
void StandinService::ensureServerRoleTables()
{
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS server_role_settings (role_id INTEGER PRIMARY KEY, color TEXT NOT "
                             "NULL DEFAULT '#7c8cff', permissions TEXT NOT NULL DEFAULT '{}')"));
}

// Returns the map as text ready to store, after checking that each key is known and each value a
// boolean. It says nothing about whether the caller may grant those keys; grantablePermissions
// adds that.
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

// Tests the right alone, not the caller's place in the hierarchy, so it is enough for creating a
// role. Changing an existing one goes through requireEditableRole.
void StandinService::requireRoleManager(qint64 serverId, qint64 userId)
{
    if (!serverGrants(serverId, userId, "can_manage_roles"))
        throw ApiError{403, kNotAllowed};
}

void StandinService::actionServerRoles(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 server = requireInt(ctx.body, "server_id");
    // Asked for before the list is read, because the first call creates the default role, which
    // must then appear in the list.
    const qint64 everyone = everyoneRoleOf(server);
    Json roles = Json::array();
    // The comparison r.id = ? gives 0 for custom roles and 1 for the default one, so the default
    // sorts last whatever its position. The left join keeps roles that have no settings row.
    QSqlQuery rows = _db->exec(QStringLiteral("SELECT r.id, r.name, COALESCE(s.color, '#7c8cff'), COALESCE(s.permissions, '{}') "
                                              "FROM server_roles r LEFT JOIN server_role_settings s ON s.role_id = r.id "
                                              "WHERE r.server_id = ? ORDER BY r.id = ?, r.position, r.id"),
                               {server, everyone});
    while (rows.next()) {
        const qint64 id = rows.value(0).toLongLong();
        // Worked out for the caller, so two members may receive different flags for the same role.
        // The default role can be editable but not assignable, since every member has it already.
        const bool editable = mayEditRole(server, self, id);
        roles.push_back(Json{{"id", id},
                             {"name", toStd(rows.value(1).toString())},
                             {"color", toStd(rows.value(2).toString())},
                             {"permissions", Json::parse(rows.value(3).toString().toStdString(), nullptr, false)},
                             {"is_default", id == everyone},
                             {"can_edit", editable},
                             {"can_assign", editable && id != everyone}});
    }
    ctx.reply.body["roles"] = std::move(roles);
}

// The gate for changing or deleting one role. The existence check must come before mayEditRole,
// which answers yes to the founder and the administrators without looking the role up.
void StandinService::requireEditableRole(qint64 server, qint64 userId, qint64 role)
{
    requireRoleManager(server, userId);
    if (!_db->one(QStringLiteral("SELECT 1 FROM server_roles WHERE id = ? AND server_id = ?"), {role, server}))
        throw ApiError{404, kRoleNotFound};
    if (!mayEditRole(server, userId, role))
        throw ApiError{403, kRoleAboveYou};
}

// The role's new permission map, refused when it switches on a key the member does not hold (a key already on
// may stay on).
QString StandinService::grantablePermissions(qint64 server, qint64 userId, const Json& body, qint64 role)
{
    // Must come first: it ensures that permissions is an object of booleans, which the loop below
    // relies on when it calls at() and get<bool>().
    const QString permissions = checkedRolePermissions(body);
    const Json rights = serverRightsOf(server, userId);
    // Stays empty for a new role, passed as 0, so each key switched on counts as newly granted.
    Json before = Json::object();
    if (role > 0)
        if (const auto row = _db->one(QStringLiteral("SELECT permissions FROM server_role_settings WHERE role_id = ?"), {role}))
            before = Json::parse(row->value(0).toString().toStdString(), nullptr, false);
    for (const auto& [key, value] : body.at("permissions").items()) {
        const bool wasOn = before.is_object() && before.value(key, false);
        // Only a change from off to on is tested. If the role already has can_ban_members and the
        // caller lacks it, saving it still on passes. If it was off, the same map is refused.
        // Switching a key off needs no right to that key.
        if (value.get<bool>() && !wasOn && !rights.value(key, false))
            throw ApiError{403, kBeyondYourRights};
    }
    return permissions;
}

void StandinService::actionCreateServerRole(ActionContext& ctx)
{
    const qint64 server = requireInt(ctx.body, "server_id");
    requireRoleManager(server, ctx.session->userId);
    const QString name = checkedRoleName(ctx.body);
    const QString color = checkedRoleColor(ctx.body);
    const QString permissions = grantablePermissions(server, ctx.session->userId, ctx.body, 0);
    // A new role comes last, just above the default one.
    const qint64 role = _db->insert(QStringLiteral("INSERT INTO server_roles (server_id, name, position) VALUES (?, ?, (SELECT "
                                                   "COALESCE(MAX(position), 0) + 1 FROM server_roles WHERE server_id = ? AND "
                                                   "id != ?))"),
                                    {server, name, server, everyoneRoleOf(server)});
    _db->exec(QStringLiteral("INSERT INTO server_role_settings (role_id, color, permissions) VALUES (?, ?, ?)"),
              {role, color, permissions});
    ctx.reply.body["role_id"] = role;
}

// Needs the name, the colour and the full permission map each time, and checks them all before the
// first write. The position is left alone; actionReorderServerRoles changes it.
void StandinService::actionUpdateServerRole(ActionContext& ctx)
{
    const qint64 server = requireInt(ctx.body, "server_id");
    const qint64 role = requireInt(ctx.body, "role_id");
    requireEditableRole(server, ctx.session->userId, role);
    const QString name = checkedRoleName(ctx.body);
    const QString color = checkedRoleColor(ctx.body);
    const QString permissions = grantablePermissions(server, ctx.session->userId, ctx.body, role);
    _db->exec(QStringLiteral("UPDATE server_roles SET name = ? WHERE id = ?"), {name, role});
    // INSERT OR REPLACE rather than UPDATE, so a role that had no settings row gets one.
    _db->exec(QStringLiteral("INSERT OR REPLACE INTO server_role_settings (role_id, color, permissions) VALUES (?, ?, ?)"),
              {role, color, permissions});
    ctx.reply.body["ok"] = true;
}

// The whole order of the custom roles (never the default one); only roles below the member's own may move.
void StandinService::actionReorderServerRoles(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 server = requireInt(ctx.body, "server_id");
    requireRoleManager(server, self);
    const Json* ids = ctx.body.contains("role_ids") ? &ctx.body.at("role_ids") : nullptr;
    if (!ids || !ids->is_array())
        throw ApiError{422, invalidFieldText("role_ids")};
    QList<qint64> order;
    for (const Json& id : *ids) {
        if (!id.is_number_integer())
            throw ApiError{422, invalidFieldText("role_ids")};
        order.append(id.get<qint64>());
    }
    // The current order, sorted like the list the client receives but without the default role. It
    // serves both to check that the request is complete and to find which roles moved.
    QList<qint64> held;
    QSqlQuery rows = _db->exec(QStringLiteral("SELECT id FROM server_roles WHERE server_id = ? AND id != ? ORDER BY position, id"),
                               {server, everyoneRoleOf(server)});
    while (rows.next())
        held.append(rows.value(0).toLongLong());
    QList<qint64> sorted = order;
    QList<qint64> heldSorted = held;
    std::sort(sorted.begin(), sorted.end());
    std::sort(heldSorted.begin(), heldSorted.end());
    // Comparing sorted copies proves that the request is a rearrangement of the held roles. With
    // [3, 5, 8] held, [8, 3, 5] passes, while [3, 5], [3, 5, 5] and [3, 5, 9] are refused. It also
    // makes both lists the same length, so held[i] below stays in range.
    if (sorted != heldSorted)
        throw ApiError{422, invalidFieldText("role_ids")};
    // A role counts as moved when its index changes. From [3, 5, 8] to [3, 8, 5], role 3 stays and
    // is not tested, but 5 and 8 must both be editable. A protected role pushed aside by another
    // also changes index, so it is caught too.
    for (int i = 0; i < order.size(); ++i)
        if (order[i] != held[i] && !mayEditRole(server, self, order[i]))
            throw ApiError{403, QStringLiteral("Les rôles protégés par la hiérarchie ne peuvent pas être déplacés.")};
    // Writing starts only after every check, because mayEditRole reads the stored positions and
    // would otherwise judge by a half-changed order. Positions become 1, 2, 3 and so on, which
    // closes the gaps left by deleted roles.
    for (int i = 0; i < order.size(); ++i)
        _db->exec(QStringLiteral("UPDATE server_roles SET position = ? WHERE id = ?"), {i + 1, order[i]});
    ctx.reply.body["ok"] = true;
}

void StandinService::actionDeleteServerRole(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 server = requireInt(ctx.body, "server_id");
    const qint64 role = requireInt(ctx.body, "role_id");
    requireEditableRole(server, self, role);
    // requireEditableRole lets the default role through, since role managers may edit it, so its
    // deletion has to be refused here.
    if (role == everyoneRoleOf(server))
        throw ApiError{422, QStringLiteral("Le rôle par défaut ne peut pas être supprimé.")};
    _db->exec(QStringLiteral("DELETE FROM server_role_settings WHERE role_id = ?"), {role});
    // The target type is part of the condition because a member's exception may carry the same
    // number and must stay.
    _db->exec(QStringLiteral("DELETE FROM server_permission_overrides WHERE server_id = ? AND target_type = 'role' AND "
                             "target_id = ?"),
              {server, role});
    // Takes the role away from its holders, so their highest position is worked out from the roles
    // they have left.
    _db->exec(QStringLiteral("DELETE FROM server_member_roles WHERE role_id = ?"), {role});
    _db->exec(QStringLiteral("DELETE FROM server_roles WHERE id = ?"), {role});
    addServerWorkspace(ctx.reply.body, self);
}

// The server as a member holding one role (0: none) would see it: the default role's values with the role's
// own added, and the channels open to everyone that such a member may view, each with its main actions after
// the exceptions of the default role and of that role.
void StandinService::actionServerRolePreview(ActionContext& ctx)
{
    const qint64 server = requireInt(ctx.body, "server_id");
    // Leaving role_id out is the same as sending 0: the preview of a member with no custom role.
    const qint64 role = optionalInt(ctx.body, "role_id").value_or(0);
    requireRoleManager(server, ctx.session->userId);
    // A second right on top of can_manage_roles: the preview lists the server's channels as
    // another member would see them, so both are needed.
    if (!serverGrants(server, ctx.session->userId, "can_manage_server"))
        throw ApiError{403, kNotAllowed};
    QString roleName = QStringLiteral("Membre ordinaire");
    if (role != 0) {
        const auto row = _db->one(QStringLiteral("SELECT name FROM server_roles WHERE id = ? AND server_id = ?"), {role, server});
        if (!row)
            throw ApiError{404, kRoleNotFound};
        roleName = row->value(0).toString();
    }
    // All the rights below come from this one object, so the server map and the channels describe
    // the same imaginary member.
    const StandinRightsPreview simulated = previewRights(server, role);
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
        // Channels on a whitelist are left out whatever the role allows, as the imaginary member
        // is on no list. A channel without settings counts as public.
        if (rows.value(5).toString() == u"whitelist")
            continue;
        // An empty category_id reads as 0, which the calculation takes as "no category".
        const Json all = simulated.channel(rows.value(0).toString(), rows.value(1).toLongLong(), rows.value(4).toLongLong());
        if (!all.value("can_view", false))
            continue;
        Json permissions = Json::object();
        for (const char* key : {"can_view", "can_send", "can_create_threads", "can_connect", "can_speak", "can_share_screen"})
            permissions[key] = all.value(key, false);
        // The names shift here: "type" carries the channel_type column, text or voice, while
        // "channel_type" carries the kind column.
        channels.push_back(Json{{"name", toStd(rows.value(3).toString())},
                                {"type", toStd(rows.value(0).toString())},
                                {"channel_type", toStd(rows.value(2).toString())},
                                {"category_id", rows.value(4).toLongLong()},
                                {"permissions", std::move(permissions)}});
    }
    Json preview = Json::object();
    preview["server"] = Json{{"id", server}};
    preview["role"] = Json{{"id", role}, {"name", toStd(roleName)}};
    preview["notice"] = "Simulation du serveur de démonstration : base du serveur et rôle choisi.";
    // The server-wide rights before any exception, so they may differ from the permissions given
    // with each channel.
    preview["base_permissions"] = simulated.server;
    preview["categories"] = std::move(categories);
    preview["channels"] = std::move(channels);
    ctx.reply.body["preview"] = std::move(preview);
}

} // namespace qv::standin
