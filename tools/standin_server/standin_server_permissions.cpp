// Permission exceptions of a server's channels and categories on the stand-in: per role or member, a map of
// permission keys to allow (true) or deny (false), replaced whole by each save. Only members who manage the
// server's channels read or change them. A member's own denial of "can_view" on a channel, or else on its
// category, hides that channel from the member's list.
#include "standin_server/standin_service.h"

#include "standin_server/field_readers.h"
#include "standin_server/standin_database.h"

namespace qv::standin {

namespace {

struct PermissionScope
{
    QString kind;  // "channel" or "category"
    qint64 id = 0;
    QString channelType;  // "" for a category
};

} // namespace

void StandinService::ensureServerPermissionTables()
{
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS server_permission_overrides (server_id INTEGER NOT NULL, scope TEXT "
                             "NOT NULL, scope_id INTEGER NOT NULL, channel_type TEXT NOT NULL, target_type TEXT NOT NULL, "
                             "target_id INTEGER NOT NULL, permissions TEXT NOT NULL, PRIMARY KEY (server_id, scope, scope_id, "
                             "channel_type, target_type, target_id))"));
}

// The channel or category a request names, checked to belong to the server.
static PermissionScope permissionScopeOf(StandinDatabase& db, qint64 server, const Json& body, bool category)
{
    PermissionScope scope;
    if (category) {
        scope.kind = QStringLiteral("category");
        // Stored as an empty text, never as null.
        scope.channelType = QStringLiteral("");
        scope.id = requireInt(body, "category_id");
        if (!db.one(QStringLiteral("SELECT 1 FROM server_categories WHERE id = ? AND server_id = ?"), {scope.id, server}))
            throw ApiError{404, QStringLiteral("Catégorie introuvable.")};
        return scope;
    }
    scope.kind = QStringLiteral("channel");
    scope.id = requireInt(body, "channel_id");
    scope.channelType = requireText(body, "type");
    if (scope.channelType != u"text" && scope.channelType != u"voice")
        throw ApiError{422, invalidFieldText("type")};
    if (!db.one(QStringLiteral("SELECT 1 FROM server_channels WHERE server_id = ? AND channel_type = ? AND "
                               "COALESCE(room_id, seq) = ?"),
                {server, scope.channelType, scope.id}))
        throw ApiError{404, QStringLiteral("Salon introuvable.")};
    return scope;
}

void StandinService::replyScopePermissions(ActionContext& ctx, bool category)
{
    const qint64 server = requireInt(ctx.body, "server_id");
    requireChannelManager(server, ctx.session->userId);
    const PermissionScope scope = permissionScopeOf(*_db, server, ctx.body, category);
    Json roles = Json::array();
    QSqlQuery roleRows = _db->exec(QStringLiteral("SELECT id, name FROM server_roles WHERE server_id = ? ORDER BY position, id"), {server});
    while (roleRows.next())
        roles.push_back(Json{{"id", roleRows.value(0).toLongLong()}, {"name", toStd(roleRows.value(1).toString())}});
    Json members = Json::array();
    QSqlQuery memberRows = _db->exec(QStringLiteral("SELECT u.id, u.username FROM server_members m JOIN users u ON u.id = "
                                                    "m.user_id WHERE m.server_id = ? ORDER BY m.joined_at, u.id"),
                                     {server});
    while (memberRows.next())
        members.push_back(Json{{"id", memberRows.value(0).toLongLong()}, {"username", toStd(memberRows.value(1).toString())}});
    Json overrides = Json::array();
    QSqlQuery rows = _db->exec(QStringLiteral("SELECT target_type, target_id, permissions FROM server_permission_overrides WHERE "
                                              "server_id = ? AND scope = ? AND scope_id = ? AND channel_type = ?"),
                               {server, scope.kind, scope.id, scope.channelType});
    while (rows.next())
        overrides.push_back(Json{{"target_type", toStd(rows.value(0).toString())},
                                 {"target_id", rows.value(1).toLongLong()},
                                 {"permissions", Json::parse(rows.value(2).toString().toStdString())}});
    ctx.reply.body["roles"] = std::move(roles);
    ctx.reply.body["members"] = std::move(members);
    ctx.reply.body["overrides"] = std::move(overrides);
}

void StandinService::saveScopePermission(ActionContext& ctx, bool category)
{
    const qint64 server = requireInt(ctx.body, "server_id");
    requireChannelManager(server, ctx.session->userId);
    const PermissionScope scope = permissionScopeOf(*_db, server, ctx.body, category);
    const QString targetType = requireText(ctx.body, "target_type");
    const qint64 targetId = requireInt(ctx.body, "target_id");
    const bool known = targetType == u"role"
        ? _db->one(QStringLiteral("SELECT 1 FROM server_roles WHERE id = ? AND server_id = ?"), {targetId, server}).has_value()
        : targetType == u"member"
            && _db->one(QStringLiteral("SELECT 1 FROM server_members WHERE user_id = ? AND server_id = ?"), {targetId, server}).has_value();
    if (!known)
        throw ApiError{422, invalidFieldText("target_id")};
    const Json* permissions = ctx.body.contains("permissions") ? &ctx.body.at("permissions") : nullptr;
    if (!permissions || !permissions->is_object())
        throw ApiError{422, invalidFieldText("permissions")};
    for (const auto& [key, value] : permissions->items())
        if (!value.is_boolean() || !serverPermissionKey(QString::fromStdString(key)))
            throw ApiError{422, invalidFieldText("permissions")};
    _db->exec(QStringLiteral("INSERT OR REPLACE INTO server_permission_overrides (server_id, scope, scope_id, channel_type, "
                             "target_type, target_id, permissions) VALUES (?, ?, ?, ?, ?, ?, ?)"),
              {server, scope.kind, scope.id, scope.channelType, targetType, targetId,
               QString::fromStdString(permissions->dump())});
    ctx.reply.body["ok"] = true;
}

void StandinService::actionServerChannelPermissions(ActionContext& ctx) { replyScopePermissions(ctx, false); }
void StandinService::actionServerCategoryPermissions(ActionContext& ctx) { replyScopePermissions(ctx, true); }
void StandinService::actionSetServerChannelPermission(ActionContext& ctx) { saveScopePermission(ctx, false); }
void StandinService::actionSetServerCategoryPermission(ActionContext& ctx) { saveScopePermission(ctx, true); }

bool StandinService::channelHiddenFrom(qint64 serverId, const QString& channelType, qint64 channelId, qint64 categoryId,
                                       qint64 viewerId)
{
    const auto ownValue = [&](const QString& scope, qint64 id, const QString& type) -> std::optional<bool> {
        const auto row = _db->one(QStringLiteral("SELECT permissions FROM server_permission_overrides WHERE server_id = ? AND "
                                                 "scope = ? AND scope_id = ? AND channel_type = ? AND target_type = 'member' "
                                                 "AND target_id = ?"),
                                  {serverId, scope, id, type, viewerId});
        if (!row)
            return std::nullopt;
        const Json permissions = Json::parse(row->value(0).toString().toStdString(), nullptr, false);
        if (!permissions.is_object() || !permissions.contains("can_view"))
            return std::nullopt;
        return permissions.at("can_view").get<bool>();
    };
    // The channel's own exception replaces its category's.
    std::optional<bool> view = ownValue(QStringLiteral("channel"), channelId, channelType);
    if (!view && categoryId > 0)
        view = ownValue(QStringLiteral("category"), categoryId, QStringLiteral(""));
    return view == false;
}

} // namespace qv::standin
