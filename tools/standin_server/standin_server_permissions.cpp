// Rights on the stand-in's servers, and the permission exceptions of channels and categories.
//
// A member's server-wide rights: the founder and the administrators hold every key; otherwise the keys of the
// default role (every member's), of each custom role held and of the moderators' function are added up.
// In a channel the exceptions then apply, the category's first and the channel's after it (so a channel's
// exception replaces its category's for the same key); at each level the default role's exception, then the
// custom roles' (an allow of one role wins over a deny of another), then the member's own. Without "can_view"
// a channel is hidden and allows nothing. The founder and the administrators are above every exception.
//
// The hierarchy: the founder, then the administrators, then the moderators, then the members; among equals
// the highest custom role held decides (the roles are listed from the highest, position 1, down; the default
// role is below them all). A member who manages roles edits only the roles below their own highest one and
// grants no key they do not hold.
//
// Exceptions: per role or member, a map of permission keys to allow (true) or deny (false), replaced whole by
// each save. Only members who manage the channel (or, for a category, the server's channels) change them.
#include "standin_server/standin_service.h"

#include "standin_server/field_readers.h"
#include "standin_server/standin_database.h"

namespace qv::standin {

namespace {

// Names one target of exceptions. Together with the server id, the three fields select rows of
// server_permission_overrides, so reading and saving must fill them the same way.
struct PermissionScope
{
    QString kind;  // "channel" or "category"
    qint64 id = 0;
    // Part of the key because a channel's id is its room_id or, failing that, its seq; the type
    // keeps a text and a voice channel with the same number apart.
    QString channelType;  // "" for a category
};

// The keys a channel's exceptions may change, and those the client reads on a channel.
const char* const kChannelKeys[] = {"can_view", "can_send", "can_connect", "can_speak", "can_share_screen",
                                    "can_mention_everyone", "can_manage_messages", "can_manage_channels",
                                    "can_mute_members", "can_deafen_members", "can_disconnect_members"};
// What the default role of a new server allows.
const char* const kEveryoneKeys[] = {"can_view", "can_send", "can_connect", "can_speak", "can_share_screen"};
// Below every custom role.
constexpr qint64 kEveryonePosition = 1000000;

// Turns a function into a number so that two members can be compared: 3 for the owner, 2 for an
// admin, 1 for a moderator. Any other text, the empty one included, ranks 0 like an ordinary
// member.
int rightsFunctionRank(const QString& function)
{
    if (function == QLatin1String("owner"))
        return 3;
    if (function == QLatin1String("admin"))
        return 2;
    return function == QLatin1String("moderator") ? 1 : 0;
}

// What a function gives by itself: the founder and the administrators everything, the moderators a few keys.
bool functionGrantsKey(const QString& function, const char* key)
{
    // Rank 2 and above answers yes to whatever key is passed, without looking it up in a list.
    if (rightsFunctionRank(function) >= 2)
        return true;
    static const char* const moderator[] = {"can_invite", "can_manage_messages", "can_mute_members", "can_kick_members",
                                            "can_view_infractions"};
    return function == QLatin1String("moderator")
        && std::any_of(std::begin(moderator), std::end(moderator), [key](const char* k) { return qstrcmp(k, key) == 0; });
}

// Reads a stored permission map leniently. With exceptions switched off, a text that is not JSON
// gives a discarded value, which is not an object, so the caller gets an empty map that allows
// nothing.
Json permissionObject(const QString& text)
{
    Json parsed = Json::parse(text.toStdString(), nullptr, false);
    return parsed.is_object() ? parsed : Json::object();
}

// A key counts as allowed only when it is present, boolean and true. An absent key, a null or a
// number such as 1 all read as refused.
bool allows(const Json& permissions, const char* key)
{
    const auto found = permissions.find(key);
    return found != permissions.end() && found->is_boolean() && found->get<bool>();
}

} // namespace

// Who holds rights: a member (or, for the role preview, nobody in particular: user 0 holding one role).
struct StandinRightsHolder
{
    QString function;
    qint64 userId = 0;
    qint64 everyone = 0;
    QList<qint64> roles;  // custom roles held
    // Smaller is higher. The largest qint64 stands for "no custom role", so such a holder loses
    // any comparison with a role's position and needs no special case.
    qint64 topPosition = std::numeric_limits<qint64>::max();
    // Rank 2 is the threshold: channelRightsFor then skips the exceptions, and mayEditRole skips
    // the comparison of positions.
    bool aboveAll() const { return rightsFunctionRank(function) >= 2; }
};

namespace {

// A role without a settings row contributes an empty map, so it adds no right and raises no error.
Json rolePermissionsOf(StandinDatabase& db, qint64 roleId)
{
    const auto row = db.one(QStringLiteral("SELECT permissions FROM server_role_settings WHERE role_id = ?"), {roleId});
    return row ? permissionObject(row->value(0).toString()) : Json::object();
}

// Builds the server-wide map as a union: a key is true if the function grants it or one of the
// roles has it on. A false in a role therefore takes nothing away. With can_invite false in the
// default role and true in a custom role, the result is true. Denials exist only in the channel
// exceptions.
Json serverRightsFor(StandinDatabase& db, const StandinRightsHolder& holder)
{
    std::vector<Json> roles{rolePermissionsOf(db, holder.everyone)};
    for (qint64 role : holder.roles)
        roles.push_back(rolePermissionsOf(db, role));
    Json rights = Json::object();
    // The result holds exactly these keys. A key left out of this list reads as refused through
    // allows(), even for the founder, so a new permission has to be added here to take effect.
    static const char* const all[] = {
        "can_view", "can_send", "can_connect", "can_speak", "can_share_screen", "can_invite", "can_mention_everyone",
        "can_manage_messages", "can_manage_channels", "can_manage_members", "can_manage_roles", "can_manage_server",
        "can_manage_events", "can_mute_members", "can_deafen_members", "can_disconnect_members", "can_kick_members",
        "can_ban_members", "can_view_infractions", "can_manage_infractions", "can_view_audit_log"};
    for (const char* key : all) {
        bool value = functionGrantsKey(holder.function, key);
        for (const Json& role : roles)
            value = value || allows(role, key);
        rights[key] = value;
    }
    return rights;
}

// The rights in one channel of `serverId` (`categoryId` 0: none).
Json channelRightsFor(StandinDatabase& db, qint64 serverId, const StandinRightsHolder& holder, const QString& channelType,
                      qint64 channelId, qint64 categoryId)
{
    const Json server = serverRightsFor(db, holder);
    Json rights = Json::object();
    // The starting point is the server-wide right, narrowed to the channel keys. Those above all
    // exceptions get true for each key and skip the queries below.
    for (const char* key : kChannelKeys)
        rights[key] = holder.aboveAll() || allows(server, key);
    if (!holder.aboveAll()) {
        // Applies one level of exceptions on top of what rights already holds. It captures rights
        // by reference, so the second call starts from the first one's result and changes only the
        // keys that its own exceptions name.
        const auto applyLevel = [&](const QString& scope, qint64 scopeId, const QString& type) {
            // The level's rows are loaded once and indexed by a text such as "role:12" or
            // "member:12". The prefix keeps a role and a member with the same number apart.
            QHash<QString, Json> overrides;
            QSqlQuery rows = db.exec(QStringLiteral("SELECT target_type, target_id, permissions FROM server_permission_overrides "
                                                    "WHERE server_id = ? AND scope = ? AND scope_id = ? AND channel_type = ?"),
                                     {serverId, scope, scopeId, type});
            while (rows.next())
                overrides.insert(rows.value(0).toString() + u':' + QString::number(rows.value(1).toLongLong()),
                                 permissionObject(rows.value(2).toString()));
            // A target without an exception gives an empty map, so the contains() tests below
            // simply leave the right as it was.
            const auto of = [&overrides](const char* type, qint64 id) {
                return overrides.value(QString::fromLatin1(type) + u':' + QString::number(id), Json::object());
            };
            const Json everyone = of("role", holder.everyone);
            // User 0 is the role preview, which has no member of its own and so takes no personal
            // exception.
            const Json member = holder.userId > 0 ? of("member", holder.userId) : Json::object();
            for (const char* key : kChannelKeys) {
                if (everyone.contains(key) && everyone[key].is_boolean())
                    rights[key] = everyone[key].get<bool>();
                // Both flags are gathered over all the custom roles before anything is written, so
                // the order of the roles does not matter. One deny and one allow set both flags,
                // and rights[key] becomes allowed, that is true. A deny alone leaves allowed false
                // and the key is refused. With neither, the default role's result stands.
                bool allowed = false;
                bool denied = false;
                for (qint64 role : holder.roles) {
                    const Json own = of("role", role);
                    if (own.contains(key) && own[key].is_boolean())
                        (own[key].get<bool>() ? allowed : denied) = true;
                }
                if (allowed || denied)
                    rights[key] = allowed;
                // Comes last, so the member's own exception replaces what the roles decided.
                // Suppose the server allows can_send, the default role denies it here and the
                // member is allowed it: the value goes true, false, true.
                if (member.contains(key) && member[key].is_boolean())
                    rights[key] = member[key].get<bool>();
            }
        };
        // The category must run before the channel, because the later level overwrites the earlier
        // one. The type passed is the same non-null empty text that was stored with the category's
        // exceptions, so that the comparison in the query matches.
        if (categoryId > 0)
            applyLevel(QStringLiteral("category"), categoryId, QStringLiteral(""));
        applyLevel(QStringLiteral("channel"), channelId, channelType);
        // This runs after both levels because the channel may give back a can_view that its
        // category denied. Once the view is refused the other keys go too, can_manage_channels
        // included, so a member who cannot see a channel cannot manage its exceptions either.
        if (!rights["can_view"].get<bool>())
            for (const char* key : kChannelKeys)
                rights[key] = false;
    }
    // This key has no exception of its own and copies can_send. It must be set after the clearing
    // above, or a hidden channel would still offer threads.
    rights["can_create_threads"] = rights["can_send"];
    return rights;
}

} // namespace

// Gathers what the rights and the hierarchy need to know about one member. Nothing is cached: each
// check reads the database again, so a changed role or function counts from the next check on.
StandinRightsHolder StandinService::rightsHolderOf(qint64 serverId, qint64 userId)
{
    StandinRightsHolder holder;
    holder.function = serverFunction(serverId, userId);
    holder.userId = userId;
    holder.everyone = everyoneRoleOf(serverId);
    // The default role is kept out of the list because it is applied separately as the base. Were
    // it counted here, its position would also pass for a custom role's and its exceptions would
    // be weighed twice.
    QSqlQuery rows = _db->exec(QStringLiteral("SELECT r.id, r.position FROM server_member_roles h JOIN server_roles r ON r.id = "
                                              "h.role_id WHERE h.server_id = ? AND h.user_id = ? AND r.server_id = ? AND r.id != ?"),
                               {serverId, userId, serverId, holder.everyone});
    while (rows.next()) {
        holder.roles.append(rows.value(0).toLongLong());
        // The smallest position is the highest role: a member holding the roles at positions 4 and
        // 2 ends with 2.
        holder.topPosition = std::min(holder.topPosition, rows.value(1).toLongLong());
    }
    return holder;
}

// Throws a 403 instead of returning an answer, so callers run it before they read or write
// exceptions. For a channel the right is taken after its exceptions, which can give or remove
// can_manage_channels for that channel alone.
void StandinService::requireScopeManager(qint64 serverId, qint64 userId, bool category, const QString& channelType, qint64 id)
{
    // A category's exceptions are changed by who manages the server's channels, a channel's by who manages it.
    if (category)
        requireChannelManager(serverId, userId);
    else if (!allows(channelRightsOf(serverId, userId, channelType, id), "can_manage_channels"))
        throw ApiError{403, kNotAllowed};
}

// Returns the server's default role and creates it on the first call. Methods that seem only to
// read, such as rightsHolderOf, may therefore write rows the first time, and the role and
// permission tables must exist beforehand.
qint64 StandinService::everyoneRoleOf(qint64 serverId)
{
    if (const auto row = _db->one(QStringLiteral("SELECT role_id FROM server_default_roles WHERE server_id = ?"), {serverId}))
        return row->value(0).toLongLong();
    // The high position keeps the default role after the custom ones, whose positions are counted
    // up from 1.
    const qint64 role = _db->insert(QStringLiteral("INSERT INTO server_roles (server_id, name, position) VALUES (?, '@everyone', ?)"),
                                    {serverId, kEveryonePosition});
    Json permissions = Json::object();
    for (const char* key : kEveryoneKeys)
        permissions[key] = true;
    _db->exec(QStringLiteral("INSERT INTO server_role_settings (role_id, color, permissions) VALUES (?, '#8e94ba', ?)"),
              {role, QString::fromStdString(permissions.dump())});
    // This row is what later calls look up. Without it, each call would create another default
    // role.
    _db->exec(QStringLiteral("INSERT INTO server_default_roles (server_id, role_id) VALUES (?, ?)"), {serverId, role});
    return role;
}

Json StandinService::serverRightsOf(qint64 serverId, qint64 userId)
{
    return serverRightsFor(*_db, rightsHolderOf(serverId, userId));
}

bool StandinService::serverGrants(qint64 serverId, qint64 userId, const char* key)
{
    return allows(serverRightsOf(serverId, userId), key);
}

// Looks up the channel's category, then works out the rights with both levels. The id is matched
// against room_id, or against seq when the channel has no room. An empty category_id reads as 0,
// which skips the category level.
Json StandinService::channelRightsOf(qint64 serverId, qint64 userId, const QString& channelType, qint64 channelId)
{
    const auto row = _db->one(QStringLiteral("SELECT category_id FROM server_channels WHERE server_id = ? AND channel_type = ? "
                                             "AND COALESCE(room_id, seq) = ?"),
                              {serverId, channelType, channelId});
    return channelRightsFor(*_db, serverId, rightsHolderOf(serverId, userId), channelType, channelId,
                            row ? row->value(0).toLongLong() : 0);
}

// Answers for a chat room known only by its id. A room that belongs to no server channel is not
// governed by server rights, hence the true.
bool StandinService::serverChannelRoomGrants(qint64 roomId, qint64 userId, const char* key)
{
    const auto server = _db->one(QStringLiteral("SELECT server_id FROM server_channels WHERE room_id = ?"), {roomId});
    if (!server)
        return true;
    try {
        return allows(channelRightsOf(server->value(0).toLongLong(), userId, QStringLiteral("text"), roomId), key);
    } catch (const ApiError&) {
        // An ApiError raised while the rights are worked out counts as a refusal, so the caller
        // gets a plain yes or no.
        return false;
    }
}

// Builds an imaginary ordinary member with at most one custom role, then runs the same calculation
// as for real members. The server rights are computed at once, the channel rights on demand
// through the returned function.
StandinRightsPreview StandinService::previewRights(qint64 serverId, qint64 roleId)
{
    StandinRightsHolder holder;
    holder.function = QStringLiteral("member");
    holder.everyone = everyoneRoleOf(serverId);
    // The default role is already the base, so choosing it gives the same preview as choosing no
    // role.
    if (roleId > 0 && roleId != holder.everyone)
        holder.roles.append(roleId);
    StandinDatabase* db = _db.get();
    // The holder is copied into the function because the local one ends with this call. The
    // database is held by a plain pointer, so the preview must not be used after the service's
    // database is gone.
    return {serverRightsFor(*db, holder), [db, serverId, holder](const QString& type, qint64 channelId, qint64 categoryId) {
                return channelRightsFor(*db, serverId, holder, type, channelId, categoryId);
            }};
}

// Strict on purpose: equals do not outrank each other, and nobody outranks themselves. A moderator
// outranks an ordinary member whatever their roles. Between two ordinary members, top positions 2
// and 5 give true to the first; two members without custom roles compare equal and give false.
bool StandinService::outranks(qint64 serverId, qint64 actorId, qint64 targetId)
{
    if (actorId == targetId)
        return false;
    const StandinRightsHolder actor = rightsHolderOf(serverId, actorId);
    const StandinRightsHolder target = rightsHolderOf(serverId, targetId);
    const int actorRank = rightsFunctionRank(actor.function);
    const int targetRank = rightsFunctionRank(target.function);
    return actorRank != targetRank ? actorRank > targetRank : actor.topPosition < target.topPosition;
}

// Needs can_manage_roles first, then a place above the role. With a top position of 2, the role at
// 3 may be edited, but the one at 2 may not. A member who gets the right from the default role
// alone has no custom position and can edit only the default role.
bool StandinService::mayEditRole(qint64 serverId, qint64 actorId, qint64 roleId)
{
    const StandinRightsHolder actor = rightsHolderOf(serverId, actorId);
    if (!allows(serverRightsFor(*_db, actor), "can_manage_roles"))
        return false;
    // Returns before any lookup, so a true here does not prove that the role exists in this
    // server. requireEditableRole checks that beforehand.
    if (actor.aboveAll() || roleId == actor.everyone)
        return true;
    const auto role = _db->one(QStringLiteral("SELECT position FROM server_roles WHERE id = ? AND server_id = ?"), {roleId, serverId});
    return role && role->value(0).toLongLong() > actor.topPosition;
}

void StandinService::ensureServerPermissionTables()
{
    // The primary key covers the whole target, so each role or member has at most one row per
    // channel or category. The INSERT OR REPLACE in saveScopePermission depends on it to replace a
    // map instead of adding a second one.
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS server_permission_overrides (server_id INTEGER NOT NULL, scope TEXT "
                             "NOT NULL, scope_id INTEGER NOT NULL, channel_type TEXT NOT NULL, target_type TEXT NOT NULL, "
                             "target_id INTEGER NOT NULL, permissions TEXT NOT NULL, PRIMARY KEY (server_id, scope, scope_id, "
                             "channel_type, target_type, target_id))"));
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS server_default_roles (server_id INTEGER PRIMARY KEY, role_id INTEGER "
                             "NOT NULL)"));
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
    // The server is part of the condition, so a channel of another server is answered as not
    // found, even though its id exists.
    if (!db.one(QStringLiteral("SELECT 1 FROM server_channels WHERE server_id = ? AND channel_type = ? AND "
                               "COALESCE(room_id, seq) = ?"),
                {server, scope.channelType, scope.id}))
        throw ApiError{404, QStringLiteral("Salon introuvable.")};
    return scope;
}

// Replies with the raw exceptions of one scope, not the resulting rights, plus the server's roles
// and members so that the numeric targets can be shown by name. A role or member without a row in
// overrides has no exception here.
void StandinService::replyScopePermissions(ActionContext& ctx, bool category)
{
    const qint64 server = requireInt(ctx.body, "server_id");
    const PermissionScope scope = permissionScopeOf(*_db, server, ctx.body, category);
    requireScopeManager(server, ctx.session->userId, category, scope.channelType, scope.id);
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

// Checks the scope, the caller's right, the target and the map in that order, and writes only once
// all of them have passed, so a refused request changes nothing.
void StandinService::saveScopePermission(ActionContext& ctx, bool category)
{
    const qint64 server = requireInt(ctx.body, "server_id");
    const PermissionScope scope = permissionScopeOf(*_db, server, ctx.body, category);
    requireScopeManager(server, ctx.session->userId, category, scope.channelType, scope.id);
    const QString targetType = requireText(ctx.body, "target_type");
    const qint64 targetId = requireInt(ctx.body, "target_id");
    // The target must belong to this server. The default role passes as a "role", since it has a
    // row in server_roles. Any target type other than the two leaves known false and is refused.
    const bool known = targetType == u"role"
        ? _db->one(QStringLiteral("SELECT 1 FROM server_roles WHERE id = ? AND server_id = ?"), {targetId, server}).has_value()
        : targetType == u"member"
            && _db->one(QStringLiteral("SELECT 1 FROM server_members WHERE user_id = ? AND server_id = ?"), {targetId, server}).has_value();
    if (!known)
        throw ApiError{422, invalidFieldText("target_id")};
    const Json* permissions = ctx.body.contains("permissions") ? &ctx.body.at("permissions") : nullptr;
    if (!permissions || !permissions->is_object())
        throw ApiError{422, invalidFieldText("permissions")};
    // One bad entry refuses the whole map. An empty map passes and is stored, which leaves every
    // key to the levels before it.
    for (const auto& [key, value] : permissions->items())
        if (!value.is_boolean() || !serverPermissionKey(QString::fromStdString(key)))
            throw ApiError{422, invalidFieldText("permissions")};
    // Replaces the row as a whole. After {"can_send": false}, saving {"can_view": true} leaves
    // can_send without an exception; the two maps are not merged.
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

// The caller supplies the category, which spares the lookup that channelRightsOf makes. It must be
// the channel's real one, with 0 for none, or the wrong exceptions apply.
bool StandinService::channelHiddenFrom(qint64 serverId, const QString& channelType, qint64 channelId, qint64 categoryId,
                                       qint64 viewerId)
{
    const Json rights = channelRightsFor(*_db, serverId, rightsHolderOf(serverId, viewerId), channelType,
                                         channelId, categoryId);
    return !allows(rights, "can_view");
}

} // namespace qv::standin
