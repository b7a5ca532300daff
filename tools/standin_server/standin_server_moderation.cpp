// Moderation of servers on the stand-in: members' custom roles and functions, removals, bans, warnings and
// the infraction record, the server's action log, invitations with their limits, and the transfer of
// ownership. Every action checks the acting member's function on the server and their rank over the target
// (owner above administrators above moderators above members); a banned member leaves the server, cannot
// read its channels and is listed among its bans until lifted.
#include "standin_server/standin_service.h"

#include "standin_server/field_readers.h"
#include "standin_server/password_hash.h"
#include "standin_server/standin_database.h"

#include <QUrlQuery>

namespace qv::standin {

namespace {

// Page size shared by the infraction list and the action log. Both queries ask for one row more,
// 51, so that the extra row tells whether another page follows without a separate count.
constexpr int kModerationPage = 50;
const QString kMemberNotFound = QStringLiteral("Membre introuvable.");
const QString kOutranked = QStringLiteral("Vous ne pouvez pas agir sur ce membre.");

// Turns a function into a number so that two can be compared. Text that matches none of the three
// names, an empty one included, ranks 0 like a plain member, so a rank of 0 does not prove that
// someone belongs to the server.
int functionRank(const QString& function)
{
    if (function == QLatin1String("owner"))
        return 3;
    if (function == QLatin1String("admin"))
        return 2;
    if (function == QLatin1String("moderator"))
        return 1;
    return 0;
}

} // namespace

// Can be run repeatedly, since each statement leaves an existing table alone. Both demo seeds call
// it as well as the registration, so neither depends on the other having run first.
void StandinService::ensureModerationTables()
{
    // The three-column key lets a member hold a given role once per server; the demo's INSERT OR
    // IGNORE relies on it.
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS server_member_roles (server_id INTEGER NOT NULL, user_id INTEGER "
                             "NOT NULL, role_id INTEGER NOT NULL, PRIMARY KEY (server_id, user_id, role_id))"));
    // One ban per user and server. The key is what makes INSERT OR REPLACE overwrite an earlier
    // ban instead of adding a second one.
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS server_bans (server_id INTEGER NOT NULL, user_id INTEGER NOT NULL, "
                             "reason TEXT NOT NULL, banned_by INTEGER NOT NULL, created_at TEXT NOT NULL, "
                             "PRIMARY KEY (server_id, user_id))"));
    // An infraction is live while deleted_at is NULL; removing one fills that column and keeps the
    // row. The reason may be NULL, as it is for a removal from the server.
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS server_infractions (id INTEGER PRIMARY KEY AUTOINCREMENT, server_id "
                             "INTEGER NOT NULL, user_id INTEGER NOT NULL, kind TEXT NOT NULL, reason TEXT, actor_id INTEGER "
                             "NOT NULL, created_at TEXT NOT NULL, deleted_at TEXT)"));
    // target_id is NULL for actions that concern no member, such as creating an invitation, and
    // details holds a JSON object as text.
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS server_audit_log (id INTEGER PRIMARY KEY AUTOINCREMENT, server_id "
                             "INTEGER NOT NULL, actor_id INTEGER NOT NULL, target_id INTEGER, action TEXT NOT NULL, "
                             "details TEXT NOT NULL, created_at TEXT NOT NULL)"));
    // A side table to server_invites whose row is optional: an invitation without one counts as
    // unlimited, unused, unexpired and not revoked. A max_uses of 0 also means no limit.
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS server_invite_limits (invite_id INTEGER PRIMARY KEY, max_uses "
                             "INTEGER NOT NULL, uses_count INTEGER NOT NULL DEFAULT 0, expires_at TEXT, revoked_at TEXT)"));
}

void StandinService::registerModerationActions()
{
    // The tables must exist before a handler can run, because the handlers query them without
    // checking.
    ensureModerationTables();
    const QList<std::pair<QString, Handler>> actions = {
        {QStringLiteral("server_members"), &StandinService::actionModerationMembers},
        {QStringLiteral("update_server_member_role"), &StandinService::actionUpdateServerMemberRole},
        {QStringLiteral("set_server_member_roles"), &StandinService::actionSetServerMemberRoles},
        {QStringLiteral("remove_server_member"), &StandinService::actionRemoveServerMember},
        {QStringLiteral("ban_server_member"), &StandinService::actionBanServerMember},
        {QStringLiteral("unban_server_member"), &StandinService::actionUnbanServerMember},
        {QStringLiteral("server_bans"), &StandinService::actionServerBans},
        {QStringLiteral("server_infractions"), &StandinService::actionServerInfractions},
        {QStringLiteral("create_server_infraction"), &StandinService::actionCreateServerInfraction},
        {QStringLiteral("delete_server_infraction"), &StandinService::actionDeleteServerInfraction},
        {QStringLiteral("server_audit_log"), &StandinService::actionServerAuditLog},
        {QStringLiteral("server_invites"), &StandinService::actionServerInvites},
        {QStringLiteral("create_server_invite"), &StandinService::actionCreateLimitedServerInvite},
        {QStringLiteral("revoke_server_invite"), &StandinService::actionRevokeServerInvite},
        {QStringLiteral("server_invite_preview"), &StandinService::actionServerInvitePreview},
        {QStringLiteral("join_server_invite"), &StandinService::actionJoinServerInvite},
        {QStringLiteral("transfer_server_ownership"), &StandinService::actionTransferServerOwnership},
    };
    // The whole list gets the same two flags, so an action that needs different ones has to be
    // inserted outside this loop.
    for (const auto& [name, handler] : actions)
        _actions.insert(name, {handler, true, true});
}

bool StandinService::serverChannelReadable(qint64 roomId, qint64 userId)
{
    // Members only, and among them those who may view the channel.
    return serverChannelRoomGrants(roomId, userId, "can_view");
}

// Appends one line to the server's log. It checks no rights, so callers do that first and log
// after the change is made. A missing target is stored as NULL, and the details are written as
// JSON text that actionServerAuditLog parses back.
void StandinService::addAuditEntry(qint64 serverId, qint64 actorId, std::optional<qint64> targetId, const QString& action,
                                   const Json& details)
{
    _db->insert(QStringLiteral("INSERT INTO server_audit_log (server_id, actor_id, target_id, action, details, created_at) "
                               "VALUES (?, ?, ?, ?, ?, ?)"),
                {serverId, actorId, targetId ? QVariant(*targetId) : QVariant(), action, QString::fromStdString(details.dump()),
                 nowText()});
}

// Records a warning, removal or ban and returns the new row's id, which the warning action puts in
// its log entry. An empty reason is stored as NULL, so the list can give it back as null rather
// than as an empty text.
qint64 StandinService::addInfraction(qint64 serverId, qint64 userId, const QString& kind, const QString& reason, qint64 actorId)
{
    return _db->insert(QStringLiteral("INSERT INTO server_infractions (server_id, user_id, kind, reason, actor_id, created_at) "
                                      "VALUES (?, ?, ?, ?, ?, ?)"),
                       {serverId, userId, kind, reason.isEmpty() ? QVariant() : QVariant(reason), actorId, nowText()});
}

// The acting member's function, after checking the key it needs; with a target, also that the actor ranks
// above it on this server (a target that is not a member is refused).
QString StandinService::requireModerator(qint64 serverId, qint64 actorId, const char* key, std::optional<qint64> targetId)
{
    const QString function = serverFunction(serverId, actorId);
    // The right is checked before the target is looked up, so an actor without it gets 403 whether
    // or not the target is a member.
    if (!serverGrants(serverId, actorId, key))
        throw ApiError{403, kNotAllowed};
    if (targetId) {
        // Membership comes before rank, so that someone outside the server gives 404 and not a
        // refusal about hierarchy. Callers that delete the membership must therefore call this
        // first.
        if (!_db->one(QStringLiteral("SELECT 1 FROM server_members WHERE server_id = ? AND user_id = ?"), {serverId, *targetId}))
            throw ApiError{404, kMemberNotFound};
        if (!outranks(serverId, actorId, *targetId))
            throw ApiError{403, kOutranked};
    }
    // Handed back so that a caller that compares ranks, such as actionUpdateServerMemberRole, need
    // not read it again.
    return function;
}

// Builds the member list with, for each row, flags saying what the calling user may do to that
// member. The flags only describe; the actions check rights and rank again when they are called.
void StandinService::actionModerationMembers(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    Json members = Json::array();
    const std::optional<qint64> server = optionalInt(ctx.body, "server_id");
    // Without a server_id the reply is an empty list, not an error as in the other actions, which
    // require the field.
    if (!server) {
        ctx.reply.body["members"] = std::move(members);
        return;
    }
    const QString mine = serverFunction(*server, self);
    const int myRank = functionRank(mine);
    // The caller's function and rights do not change from row to row, so they are read once before
    // the loop. A key missing from the rights counts as not granted.
    const Json rights = serverRightsOf(*server, self);
    const auto allows = [&rights](const char* key) { return rights.value(key, false); };
    QSqlQuery rows = _db->exec(QStringLiteral("SELECT u.id, u.username, m.role FROM server_members m JOIN users u ON "
                                              "u.id = m.user_id WHERE m.server_id = ? ORDER BY m.joined_at, u.id"),
                               {*server});
    while (rows.next()) {
        const qint64 id = rows.value(0).toLongLong();
        const QString function = rows.value(2).toString();
        const bool above = outranks(*server, self, id);
        // A right alone is not enough: it also takes rank over this row's member. Someone holding
        // can_kick_members still gets can_kick false on the rows they do not outrank.
        const auto may = [&](const char* key) { return above && allows(key); };
        Json roles = Json::array();
        Json roleIds = Json::array();
        // Roles come highest position first, with the id settling ties. The LEFT JOIN keeps roles
        // that have no settings row, and COALESCE then supplies a default colour.
        QSqlQuery held = _db->exec(QStringLiteral("SELECT r.id, r.name, r.position, COALESCE(s.color, '#7c8cff') FROM "
                                                  "server_member_roles h JOIN server_roles r ON r.id = h.role_id LEFT JOIN "
                                                  "server_role_settings s ON s.role_id = r.id WHERE h.server_id = ? AND "
                                                  "h.user_id = ? ORDER BY r.position DESC, r.id"),
                                   {*server, id});
        while (held.next()) {
            roleIds.push_back(held.value(0).toLongLong());
            roles.push_back(Json{{"id", held.value(0).toLongLong()},
                                 {"name", toStd(held.value(1).toString())},
                                 {"position", held.value(2).toLongLong()},
                                 {"color", toStd(held.value(3).toString())}});
        }
        Json member = Json::object();
        member["id"] = id;
        member["username"] = toStd(rows.value(1).toString());
        member["avatar_path"] = avatarPathOf(id);
        member["role"] = toStd(function);
        member["server_roles"] = std::move(roles);
        member["role_ids"] = std::move(roleIds);
        // No voice presence gives channel 0 and both server flags false; the && tests the optional
        // before it is dereferenced.
        const auto voice = serverVoicePresence(*server, id);
        member["voice_channel_id"] = voice ? voice->channelId : 0;
        member["server_muted"] = voice && voice->serverMuted;
        member["server_deafened"] = voice && voice->serverDeafened;
        member["can_assign_roles"] = may("can_manage_roles");
        // Takes at least an administrator's rank, strictly above the member's function. An
        // administrator (2) gets true for a moderator (1) or a member (0) they outrank and false
        // for another administrator; a moderator gets false on each row.
        member["can_change_function"] = above && myRank >= 2 && myRank > functionRank(function);
        member["can_kick"] = may("can_kick_members");
        member["can_ban"] = may("can_ban_members");
        member["can_moderate"] = may("can_kick_members") || may("can_ban_members");
        // Reading infractions takes the right but no rank over the member, unlike the flags built
        // with may; one's own row is left out.
        member["can_view_infractions"] = id != self && allows("can_view_infractions");
        member["can_manage_infractions"] = may("can_manage_infractions");
        member["can_mute"] = may("can_mute_members");
        member["can_deafen"] = may("can_deafen_members");
        member["can_disconnect"] = may("can_disconnect_members");
        members.push_back(std::move(member));
    }
    ctx.reply.body["members"] = std::move(members);
}

// A member's function: administrators are named by the founder only, and only below the actor.
void StandinService::actionUpdateServerMemberRole(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 server = requireInt(ctx.body, "server_id");
    const qint64 target = requireInt(ctx.body, "user_id");
    const QString role = requireText(ctx.body, "role");
    // The name owner is refused here: ownership changes hands through
    // actionTransferServerOwnership, which also updates the servers table.
    if (role != u"admin" && role != u"moderator" && role != u"member")
        throw ApiError{422, invalidFieldText("role")};
    const QString mine = requireModerator(server, self, "can_manage_roles", target);
    // Both the new function and the current one must rank below the actor's. An administrator (2)
    // can make a member (0) a moderator (1), but cannot name an administrator (2 >= 2) nor demote
    // one. The owner (3) can do both.
    if (functionRank(role) >= functionRank(mine) || functionRank(serverFunction(server, target)) >= functionRank(mine))
        throw ApiError{403, kOutranked};
    _db->exec(QStringLiteral("UPDATE server_members SET role = ? WHERE server_id = ? AND user_id = ?"), {role, server, target});
    addAuditEntry(server, self, target, QStringLiteral("member_function"), Json{{"role", toStd(role)}});
    // The reply is filled with the actor's workspace in place of the success flag most other
    // actions send.
    addServerWorkspace(ctx.reply.body, self);
}

// Replaces the member's whole set of custom roles by the list sent; an empty array takes them all
// away. The checks come before the first write, so a refused request leaves the roles as they
// were.
void StandinService::actionSetServerMemberRoles(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 server = requireInt(ctx.body, "server_id");
    const qint64 target = requireInt(ctx.body, "user_id");
    const auto ids = ctx.body.find("role_ids");
    if (ids == ctx.body.end() || !ids->is_array())
        throw ApiError{422, invalidFieldText("role_ids")};
    QList<qint64> roles;
    // The default role is looked up once so that the loop can drop it from the list.
    const qint64 everyone = everyoneRoleOf(server);
    for (const Json& id : *ids) {
        // The type test must come first: it short-circuits, so get<qint64> is not tried on a text
        // or an object. The query then makes sure the role belongs to this server and not to
        // another one.
        if (!id.is_number_integer()
            || !_db->one(QStringLiteral("SELECT 1 FROM server_roles WHERE id = ? AND server_id = ?"), {id.get<qint64>(), server}))
            throw ApiError{422, invalidFieldText("role_ids")};
        // Every member holds the default role: sending it back changes nothing.
        if (!roles.contains(id.get<qint64>()) && id.get<qint64>() != everyone)
            roles.append(id.get<qint64>());
    }
    requireModerator(server, self, "can_manage_roles", target);
    // Only the roles below the member's own are given or taken; the others must stay as they are.
    QList<qint64> held;
    QSqlQuery heldRows = _db->exec(QStringLiteral("SELECT role_id FROM server_member_roles WHERE server_id = ? AND user_id = ?"),
                                   {server, target});
    while (heldRows.next())
        held.append(heldRows.value(0).toLongLong());
    // Walks the requested and the held roles together and checks those found in just one of the
    // two lists, that is, the ones being given or taken. With 4 and 7 held and 7 and 9 requested,
    // 4 and 9 need mayEditRole, while 7 passes even if it is above the actor. A role in both lists
    // is visited twice without effect.
    for (qint64 role : roles + held)
        if (roles.contains(role) != held.contains(role) && !mayEditRole(server, self, role))
            throw ApiError{403, QStringLiteral("Ce rôle est au-dessus du vôtre dans la hiérarchie.")};
    // Clearing and writing again avoids working out the difference. The list holds no duplicates
    // by now, so the inserts cannot collide on the table's key.
    _db->exec(QStringLiteral("DELETE FROM server_member_roles WHERE server_id = ? AND user_id = ?"), {server, target});
    for (qint64 role : roles)
        _db->exec(QStringLiteral("INSERT INTO server_member_roles (server_id, user_id, role_id) VALUES (?, ?, ?)"),
                  {server, target, role});
    // The log keeps how many roles the member ends up with, not which ones.
    addAuditEntry(server, self, target, QStringLiteral("member_roles"), Json{{"roles", qint64(roles.size())}});
    ctx.reply.body["success"] = true;
}

// The part that removal and ban share. Deleting the custom roles along with the membership means
// that someone who comes back does not find their old roles again. Infractions stay. It checks
// nothing itself: rights and rank must have been verified before.
void StandinService::leaveServerAsModerated(qint64 serverId, qint64 userId)
{
    _db->exec(QStringLiteral("DELETE FROM server_members WHERE server_id = ? AND user_id = ?"), {serverId, userId});
    _db->exec(QStringLiteral("DELETE FROM server_member_roles WHERE server_id = ? AND user_id = ?"), {serverId, userId});
}

void StandinService::actionRemoveServerMember(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 server = requireInt(ctx.body, "server_id");
    const qint64 target = requireInt(ctx.body, "user_id");
    // Has to run before the membership is deleted, since it answers 404 for a target that is no
    // longer a member.
    requireModerator(server, self, "can_kick_members", target);
    leaveServerAsModerated(server, target);
    // A removal carries no reason, so it is stored as NULL. No ban is written, so the person can
    // join again with a valid invitation.
    addInfraction(server, target, QStringLiteral("kick"), QString(), self);
    addAuditEntry(server, self, target, QStringLiteral("member_kick"), Json::object());
    ctx.reply.body["success"] = true;
}

void StandinService::actionBanServerMember(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 server = requireInt(ctx.body, "server_id");
    const qint64 target = requireInt(ctx.body, "user_id");
    // The reason is optional: leaving it out is treated as an empty one.
    const QString reason = optionalText(ctx.body, "reason").value_or(QString());
    // The length is measured before trimming, so 250 letters followed by 6 spaces are refused
    // although the stored text would fit.
    if (reason.size() > 255)
        throw ApiError{422, invalidFieldText("reason")};
    // The target must still be a member at this point, which is why the check precedes
    // leaveServerAsModerated.
    requireModerator(server, self, "can_ban_members", target);
    leaveServerAsModerated(server, target);
    // An existing ban for the same user is overwritten with the new reason, author and time, where
    // a plain INSERT would fail on the key.
    _db->exec(QStringLiteral("INSERT OR REPLACE INTO server_bans (server_id, user_id, reason, banned_by, created_at) "
                             "VALUES (?, ?, ?, ?, ?)"),
              {server, target, reason.trimmed(), self, nowText()});
    // The ban is also kept as an infraction because lifting it deletes the row in server_bans; the
    // infraction remains as the record.
    addInfraction(server, target, QStringLiteral("ban"), reason.trimmed(), self);
    addAuditEntry(server, self, target, QStringLiteral("member_ban"), Json{{"reason", toStd(reason.trimmed())}});
    ctx.reply.body["success"] = true;
}

void StandinService::actionUnbanServerMember(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 server = requireInt(ctx.body, "server_id");
    const qint64 target = requireInt(ctx.body, "user_id");
    // No target is passed: a ban ended the membership, so the member check would answer 404 for
    // the very people this action is for.
    requireModerator(server, self, "can_ban_members", std::nullopt);
    if (!_db->one(QStringLiteral("SELECT 1 FROM server_bans WHERE server_id = ? AND user_id = ?"), {server, target}))
        throw ApiError{404, kMemberNotFound};
    // Lifting a ban does not bring the membership back. The person can join again through an
    // invitation, which usableInvite refuses while this row exists.
    _db->exec(QStringLiteral("DELETE FROM server_bans WHERE server_id = ? AND user_id = ?"), {server, target});
    addAuditEntry(server, self, target, QStringLiteral("member_unban"), Json::object());
    ctx.reply.body["success"] = true;
}

void StandinService::actionServerBans(ActionContext& ctx)
{
    const qint64 server = requireInt(ctx.body, "server_id");
    requireModerator(server, ctx.session->userId, "can_ban_members", std::nullopt);
    Json bans = Json::array();
    // Latest ban first, with the user id giving a fixed order to bans stored with the same time.
    // The inner join leaves out a ban whose user no longer has an account row.
    QSqlQuery rows = _db->exec(QStringLiteral("SELECT b.user_id, u.username, b.reason FROM server_bans b JOIN users u ON "
                                              "u.id = b.user_id WHERE b.server_id = ? ORDER BY b.created_at DESC, b.user_id"),
                               {server});
    while (rows.next())
        bans.push_back(Json{{"user_id", rows.value(0).toLongLong()},
                            {"username", toStd(rows.value(1).toString())},
                            {"reason", toStd(rows.value(2).toString())}});
    ctx.reply.body["bans"] = std::move(bans);
}

// Lists live infractions from the newest, a page at a time, for the whole server or for one user.
// The caller asks for the next page by sending the smallest id it has as before_id.
void StandinService::actionServerInfractions(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 server = requireInt(ctx.body, "server_id");
    const QString mine = requireModerator(server, self, "can_view_infractions", std::nullopt);
    const std::optional<qint64> user = optionalInt(ctx.body, "user_id");
    // Absent, zero or negative all mean the first page, since the filter is added only above 0.
    const qint64 before = optionalInt(ctx.body, "before_id").value_or(0);
    QString sql = QStringLiteral("SELECT i.id, i.kind, t.username, i.reason, a.username, i.created_at FROM server_infractions i "
                                 "JOIN users t ON t.id = i.user_id JOIN users a ON a.id = i.actor_id WHERE i.server_id = ? "
                                 "AND i.deleted_at IS NULL");
    // The placeholders are filled by position, so each condition added to the text must add its
    // value here in the same order.
    QVariantList values{server};
    if (user) {
        sql += QStringLiteral(" AND i.user_id = ?");
        values << *user;
    }
    if (before > 0) {
        sql += QStringLiteral(" AND i.id < ?");
        values << before;
    }
    sql += QStringLiteral(" ORDER BY i.id DESC LIMIT %1").arg(kModerationPage + 1);
    QSqlQuery rows = _db->exec(sql, values);
    // Looked up once, as it depends on the actor and not on the entry: can_delete is the same on
    // each row of the page.
    const bool manage = serverGrants(server, self, "can_manage_infractions");
    Json list = Json::array();
    // The order of the two tests matters. After 50 entries next() steps onto row 51 and only then
    // does the size stop the loop, so the query is still on a row and has_more is true. With
    // exactly 50 rows, next() runs past the end and has_more is false. Swapped, the query would
    // stay on row 50 and report a further page that does not exist.
    while (rows.next() && list.size() < std::size_t(kModerationPage)) {
        Json entry = Json::object();
        entry["id"] = rows.value(0).toLongLong();
        entry["kind"] = toStd(rows.value(1).toString());
        entry["username"] = toStd(rows.value(2).toString());
        // A NULL reason is sent as null, so the key is present on each entry.
        entry["reason"] = rows.value(3).isNull() ? Json() : Json(toStd(rows.value(3).toString()));
        entry["actor_username"] = toStd(rows.value(4).toString());
        entry["created_at"] = toStd(rows.value(5).toString());
        entry["can_delete"] = manage;
        list.push_back(std::move(entry));
    }
    ctx.reply.body["has_more"] = rows.isValid();
    ctx.reply.body["infractions"] = std::move(list);
}

void StandinService::actionCreateServerInfraction(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 server = requireInt(ctx.body, "server_id");
    const qint64 target = requireInt(ctx.body, "user_id");
    // Trimmed before the checks, so a reason made of spaces counts as empty and the limit of 1000
    // applies to the text that is stored.
    const QString reason = requireText(ctx.body, "reason").trimmed();
    if (reason.isEmpty())
        throw ApiError{422, QStringLiteral("Indiquez le motif de l’avertissement.")};
    if (reason.size() > 1000)
        throw ApiError{422, invalidFieldText("reason")};
    // Warning someone takes rank over them as well as the right, and they must still be a member.
    requireModerator(server, self, "can_manage_infractions", target);
    const qint64 id = addInfraction(server, target, QStringLiteral("warning"), reason, self);
    // The id ties the log entry to the infraction, as the entry for its removal does too.
    addAuditEntry(server, self, target, QStringLiteral("member_warning"), Json{{"infraction_id", id}});
    ctx.reply.body["success"] = true;
}

void StandinService::actionDeleteServerInfraction(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 server = requireInt(ctx.body, "server_id");
    const qint64 infraction = requireInt(ctx.body, "infraction_id");
    // No target is given, so an infraction can also be removed after the person has left or been
    // banned.
    requireModerator(server, self, "can_manage_infractions", std::nullopt);
    // The server is part of the condition because the right was checked for that server alone: an
    // id from another one is not found. Neither is an infraction already removed, so a second
    // request gets 404.
    const auto row = _db->one(QStringLiteral("SELECT user_id FROM server_infractions WHERE id = ? AND server_id = ? AND "
                                             "deleted_at IS NULL"),
                              {infraction, server});
    if (!row)
        throw ApiError{404, QStringLiteral("Entrée introuvable.")};
    // Marked, not deleted: the list skips the row from now on, while the id mentioned in the log
    // still leads to it.
    _db->exec(QStringLiteral("UPDATE server_infractions SET deleted_at = ? WHERE id = ?"), {nowText(), infraction});
    addAuditEntry(server, self, row->value(0).toLongLong(), QStringLiteral("infraction_removed"),
                  Json{{"infraction_id", infraction}});
    ctx.reply.body["success"] = true;
}

// Reads the log from the newest entry, with the same one-row-more paging as the infractions, but
// hands the caller the cursor for the next page.
void StandinService::actionServerAuditLog(ActionContext& ctx)
{
    const qint64 server = requireInt(ctx.body, "server_id");
    requireModerator(server, ctx.session->userId, "can_view_audit_log", std::nullopt);
    const qint64 before = optionalInt(ctx.body, "before_id").value_or(0);
    // The cursor is bound twice: 0 makes the first half true and lets each entry through, any
    // other value keeps the older ones. The LEFT JOIN on the target keeps entries that have none,
    // such as those about invitations.
    QSqlQuery rows = _db->exec(
        QStringLiteral("SELECT l.id, l.action, a.username, t.username, l.created_at, l.details FROM server_audit_log l JOIN "
                       "users a ON a.id = l.actor_id LEFT JOIN users t ON t.id = l.target_id WHERE l.server_id = ? AND "
                       "(? = 0 OR l.id < ?) ORDER BY l.id DESC LIMIT %1")
            .arg(kModerationPage + 1),
        {server, before, before});
    Json entries = Json::array();
    qint64 oldest = 0;
    // As in the infraction list, next() must be tested before the size for isValid() to mean that
    // another page exists.
    while (rows.next() && entries.size() < std::size_t(kModerationPage)) {
        Json entry = Json::object();
        entry["id"] = rows.value(0).toLongLong();
        entry["action"] = toStd(rows.value(1).toString());
        entry["actor_username"] = toStd(rows.value(2).toString());
        if (!rows.value(3).isNull())
            entry["target_username"] = toStd(rows.value(3).toString());
        entry["created_at"] = toStd(rows.value(4).toString());
        // The last argument turns exceptions off, so text that does not parse gives a discarded
        // value here instead of ending the request.
        entry["details"] = Json::parse(rows.value(5).toString().toStdString(), nullptr, false);
        // Ends up as the id of the last entry listed. With ids 120 down to 70 fetched, 120 to 71
        // are listed, oldest is 71, and the next request for ids below 71 starts at 70.
        oldest = rows.value(0).toLongLong();
        entries.push_back(std::move(entry));
    }
    const bool more = rows.isValid();
    ctx.reply.body["entries"] = std::move(entries);
    ctx.reply.body["has_more"] = more;
    // 0 tells the caller that there is nothing older; sent back as before_id it would return the
    // first page.
    ctx.reply.body["before_id"] = more ? oldest : 0;
}

// The one place that builds an invitation's JSON and link, used by the list and by the creation.
// An unknown id gives an empty object, not an error.
Json StandinService::serverInviteJson(qint64 inviteId)
{
    // COALESCE makes a missing limits row read as no uses and no limit.
    const auto row = _db->one(QStringLiteral("SELECT i.id, i.code, COALESCE(l.uses_count, 0), COALESCE(l.max_uses, 0), "
                                             "l.expires_at, l.revoked_at FROM server_invites i LEFT JOIN server_invite_limits "
                                             "l ON l.invite_id = i.id WHERE i.id = ?"),
                              {inviteId});
    Json invite = Json::object();
    if (!row)
        return invite;
    const QString code = row->value(1).toString();
    // Resolving follows the rules for relative links: a base path ending in a slash keeps its last
    // folder, while without the slash the last segment is replaced by app.html.
    QUrl page = _baseUrl.resolved(QUrl(QStringLiteral("app.html")));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("invite"), code);
    page.setQuery(query);
    invite["id"] = row->value(0).toLongLong();
    invite["code"] = toStd(code);
    invite["uses_count"] = row->value(2).toLongLong();
    invite["max_uses"] = row->value(3).toLongLong();
    // The expiry and revocation keys are left out when there is none, so readers must test for
    // them, as actionCreateLimitedServerInvite does with contains.
    if (!row->value(4).isNull())
        invite["expires_at"] = toStd(row->value(4).toString());
    if (!row->value(5).isNull())
        invite["revoked_at"] = toStd(row->value(5).toString());
    invite["url"] = toStd(page.toString(QUrl::FullyEncoded));
    return invite;
}

void StandinService::actionServerInvites(ActionContext& ctx)
{
    const qint64 server = requireInt(ctx.body, "server_id");
    // Either right is enough, which requireModerator cannot express with its single key.
    if (!serverGrants(server, ctx.session->userId, "can_invite") && !serverGrants(server, ctx.session->userId, "can_manage_server"))
        throw ApiError{403, kNotAllowed};
    Json invites = Json::array();
    // Nothing is filtered: expired, used up and revoked invitations are listed too, with the
    // fields that tell them apart.
    QSqlQuery rows = _db->exec(QStringLiteral("SELECT id FROM server_invites WHERE server_id = ? ORDER BY id DESC"), {server});
    while (rows.next())
        invites.push_back(serverInviteJson(rows.value(0).toLongLong()));
    ctx.reply.body["invites"] = std::move(invites);
}

// An invitation with a use limit and a validity (0: none); the menus' copy asks for an unlimited one.
void StandinService::actionCreateLimitedServerInvite(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 server = requireInt(ctx.body, "server_id");
    const qint64 maxUses = optionalInt(ctx.body, "max_uses").value_or(0);
    const qint64 hours = optionalInt(ctx.body, "expires_hours").value_or(0);
    // The bounds are checked before anything is written; a negative limit would otherwise read as
    // no limit, because usableInvite compares uses only when max_uses is above 0.
    if (maxUses < 0 || maxUses > 1000000)
        throw ApiError{422, invalidFieldText("max_uses")};
    // Ten years of 365 days, or 87600 hours, which also keeps the multiplication by 3600 below far
    // from overflowing.
    if (hours < 0 || hours > 24 * 365 * 10)
        throw ApiError{422, invalidFieldText("expires_hours")};
    requireModerator(server, self, "can_invite", std::nullopt);
    const qint64 invite = _db->insert(
        QStringLiteral("INSERT INTO server_invites (server_id, code, created_by, created_at) VALUES (?, ?, ?, ?)"),
        {server, randomHex(5), self, nowText()});
    // The expiry is stored as text and usableInvite compares it as text with nowText(). Fields run
    // from the largest unit to the smallest and are padded with zeros, so that 09:59:59 sorts
    // before 10:00:00. Another format here would break the comparison.
    const QVariant expires = hours > 0 ? QVariant(now().addSecs(hours * 3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                                       : QVariant();
    // uses_count is left to its default of 0, and a NULL expiry means the invitation does not
    // lapse.
    _db->exec(QStringLiteral("INSERT INTO server_invite_limits (invite_id, max_uses, expires_at) VALUES (?, ?, ?)"),
              {invite, maxUses, expires});
    addAuditEntry(server, self, std::nullopt, QStringLiteral("invite_created"),
                  Json{{"max_uses", maxUses}, {"expires_hours", hours}});
    // Read back from the tables so that the code and link match what actionServerInvites will
    // show.
    const Json created = serverInviteJson(invite);
    ctx.reply.body["code"] = created["code"];
    ctx.reply.body["url"] = created["url"];
    ctx.reply.body["max_uses"] = maxUses;
    // Unlike the list, this reply always has the key, with null when there is no expiry.
    ctx.reply.body["expires_at"] = created.contains("expires_at") ? created["expires_at"] : Json();
}

void StandinService::actionRevokeServerInvite(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 server = requireInt(ctx.body, "server_id");
    const qint64 invite = requireInt(ctx.body, "invite_id");
    requireModerator(server, self, "can_invite", std::nullopt);
    // The right was checked for this server, so the invitation must belong to it.
    if (!_db->one(QStringLiteral("SELECT 1 FROM server_invites WHERE id = ? AND server_id = ?"), {invite, server}))
        throw ApiError{404, QStringLiteral("Invitation introuvable.")};
    // An invitation may have no limits row, as the one from seedInvitationDemo does, and the
    // UPDATE would then change nothing. The row is created with 0, no limit; an existing one keeps
    // its limits.
    _db->exec(QStringLiteral("INSERT OR IGNORE INTO server_invite_limits (invite_id, max_uses) VALUES (?, 0)"), {invite});
    // COALESCE keeps the first revocation time when the action is repeated. The repeat still
    // succeeds and adds another log entry.
    _db->exec(QStringLiteral("UPDATE server_invite_limits SET revoked_at = COALESCE(revoked_at, ?) WHERE invite_id = ?"),
              {nowText(), invite});
    addAuditEntry(server, self, std::nullopt, QStringLiteral("invite_revoked"), Json{{"invite_id", invite}});
    ctx.reply.body["success"] = true;
}

void StandinService::actionTransferServerOwnership(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 server = requireInt(ctx.body, "server_id");
    const qint64 target = requireInt(ctx.body, "user_id");
    // Tests the function itself and not a right, so no combination of granted rights lets anyone
    // but the owner hand the server over.
    if (serverFunction(server, self) != u"owner")
        throw ApiError{403, kNotAllowed};
    // The new owner must already be a member: for anyone else the UPDATE below would match no row,
    // leaving a server without a member whose function is owner. Choosing oneself gets the same
    // answer.
    if (target == self || !_db->one(QStringLiteral("SELECT 1 FROM server_members WHERE server_id = ? AND user_id = ?"),
                                    {server, target}))
        throw ApiError{404, kMemberNotFound};
    // Ownership is recorded twice, as a member's function and in servers.owner_id, so the three
    // updates belong together. The former owner stays on as an administrator.
    _db->exec(QStringLiteral("UPDATE server_members SET role = 'admin' WHERE server_id = ? AND user_id = ?"), {server, self});
    _db->exec(QStringLiteral("UPDATE server_members SET role = 'owner' WHERE server_id = ? AND user_id = ?"), {server, target});
    _db->exec(QStringLiteral("UPDATE servers SET owner_id = ? WHERE id = ?"), {target, server});
    addAuditEntry(server, self, target, QStringLiteral("ownership_transferred"), Json::object());
    ctx.reply.body["success"] = true;
}

// The demo's moderation in camille's server: one more member, roles, warnings, a ban, invitations and the
// log of it all. Added once.
void StandinService::seedModerationDemo(qint64 ownerId, qint64 moderatorId)
{
    ensureModerationTables();
    const auto server = _db->one(QStringLiteral("SELECT id FROM servers WHERE name = 'Atelier Quorvane' AND owner_id = ?"),
                                 {ownerId});
    // Any log entry for the server counts as a sign that the demo was added, or that the server
    // has been used, and stops the seed. A missing server stops it too, before its id is read.
    if (!server || _db->one(QStringLiteral("SELECT 1 FROM server_audit_log WHERE server_id = ?"), {server->value(0)}))
        return;
    const qint64 id = server->value(0).toLongLong();
    // Reuses an account with this name and creates one only if there is none, so accounts from
    // another seed are not duplicated.
    const auto member = [this](const QString& name) {
        if (const auto known = userIdByUsername(name))
            return *known;
        return createUser({name, name + QStringLiteral("@demo.quorvane.example"), randomHex(9)});
    };
    const qint64 lea = member(QStringLiteral("lea"));
    // sami gets an account but is not added to the server, which matches the state a ban leaves
    // behind.
    const qint64 sami = member(QStringLiteral("sami"));
    if (!_db->one(QStringLiteral("SELECT 1 FROM server_members WHERE server_id = ? AND user_id = ?"), {id, lea}))
        addServerMember(id, lea, QStringLiteral("member"));
    // Finds a role by its name on this server. If the server has no such role, the assignment that
    // depends on it is skipped.
    const auto role = [&](const char* name) {
        return _db->one(QStringLiteral("SELECT id FROM server_roles WHERE server_id = ? AND name = ?"), {id, QString::fromUtf8(name)});
    };
    if (const auto moderation = role("Modération"))
        _db->exec(QStringLiteral("INSERT OR IGNORE INTO server_member_roles (server_id, user_id, role_id) VALUES (?, ?, ?)"),
                  {id, moderatorId, moderation->value(0)});
    if (const auto members = role("Membre"))
        _db->exec(QStringLiteral("INSERT OR IGNORE INTO server_member_roles (server_id, user_id, role_id) VALUES (?, ?, ?)"),
                  {id, lea, members->value(0)});
    // lea was warned once; sami was warned, then banned.
    addInfraction(id, lea, QStringLiteral("warning"), QStringLiteral("Lien hors sujet dans #annonces."), moderatorId);
    // The demo's warnings carry empty details, whereas actionCreateServerInfraction logs an
    // infraction_id, so a reader of the log cannot count on that key.
    addAuditEntry(id, moderatorId, lea, QStringLiteral("member_warning"), Json::object());
    addInfraction(id, sami, QStringLiteral("warning"), QStringLiteral("Messages répétés dans #général."), ownerId);
    addAuditEntry(id, ownerId, sami, QStringLiteral("member_warning"), Json::object());
    // The ban, its infraction and its log entry are written directly, repeating what
    // actionBanServerMember does: that action works on a request and expects the target to be a
    // member.
    _db->exec(QStringLiteral("INSERT OR REPLACE INTO server_bans (server_id, user_id, reason, banned_by, created_at) VALUES "
                             "(?, ?, ?, ?, ?)"),
              {id, sami, QStringLiteral("Publicité non sollicitée."), ownerId, nowText()});
    addInfraction(id, sami, QStringLiteral("ban"), QStringLiteral("Publicité non sollicitée."), ownerId);
    addAuditEntry(id, ownerId, sami, QStringLiteral("member_ban"), Json{{"reason", "Publicité non sollicitée."}});
    // Writes an invitation with its limits and its log entry, already partly used: 2 uses when
    // there is a limit, 5 when there is none. With 10 and 24 it shows 2 of 10 uses and expires a
    // day later.
    const auto invite = [&](qint64 maxUses, qint64 hours, bool revoked) {
        const qint64 row = _db->insert(
            QStringLiteral("INSERT INTO server_invites (server_id, code, created_by, created_at) VALUES (?, ?, ?, ?)"),
            {id, randomHex(5), ownerId, nowText()});
        _db->exec(QStringLiteral("INSERT INTO server_invite_limits (invite_id, max_uses, uses_count, expires_at, revoked_at) "
                                 "VALUES (?, ?, ?, ?, ?)"),
                  {row, maxUses, maxUses > 0 ? 2 : 5,
                   hours > 0 ? QVariant(now().addSecs(hours * 3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) : QVariant(),
                   revoked ? QVariant(nowText()) : QVariant()});
        addAuditEntry(id, ownerId, std::nullopt, QStringLiteral("invite_created"),
                      Json{{"max_uses", maxUses}, {"expires_hours", hours}});
    };
    // Three states to show: without limits, limited in uses and time, and revoked.
    invite(0, 0, false);
    invite(10, 24, false);
    invite(5, 0, true);
}

// Finds the invitation for a code and decides whether this user may use it, for both the preview
// and the joining. It returns only for a member or for a usable invitation; each refusal is thrown
// as an ApiError. It changes nothing, so counting a use is left to the caller.
StandinService::UsableInvite StandinService::usableInvite(const QString& code, qint64 userId)
{
    // Spaces around a pasted code are dropped. The join on servers makes an invitation whose
    // server is gone look unknown, and the limits row may be missing.
    const auto row = _db->one(QStringLiteral("SELECT i.id, i.server_id, COALESCE(l.uses_count, 0), COALESCE(l.max_uses, 0), "
                                             "l.expires_at, l.revoked_at FROM server_invites i LEFT JOIN server_invite_limits l "
                                             "ON l.invite_id = i.id JOIN servers s ON s.id = i.server_id WHERE i.code = ?"),
                              {code.trimmed()});
    if (!row)
        throw ApiError{404, QStringLiteral("Invitation introuvable.")};
    UsableInvite usable;
    usable.inviteId = row->value(0).toLongLong();
    usable.serverId = row->value(1).toLongLong();
    // Settled before the other checks because membership overrides them, and passed on so that
    // callers can tell a newcomer from a member.
    usable.member = _db->one(QStringLiteral("SELECT 1 FROM server_members WHERE server_id = ? AND user_id = ?"),
                             {usable.serverId, userId})
                        .has_value();
    if (usable.member)
        return usable; // a member opens the server whatever became of the invitation
    // The refusals go from revoked to expired, used up and banned, and the first that applies is
    // reported: a banned user with a revoked code is told about the revocation.
    if (!row->value(5).isNull())
        throw ApiError{410, QStringLiteral("Cette invitation a été révoquée.")};
    // The comparison includes equality, so the invitation has already lapsed at the very second of
    // its expiry.
    if (!row->value(4).isNull() && row->value(4).toString() <= nowText())
        throw ApiError{410, QStringLiteral("Cette invitation a expiré.")};
    // The first test lets a limit of 0 through as unlimited. With a limit of 10, a count of 9
    // still admits one more person and a count of 10 refuses.
    if (row->value(3).toLongLong() > 0 && row->value(2).toLongLong() >= row->value(3).toLongLong())
        throw ApiError{410, QStringLiteral("Cette invitation a atteint son nombre maximal d’utilisations.")};
    // This is what keeps a banned user from coming back with an invitation, until
    // actionUnbanServerMember deletes the row.
    if (_db->one(QStringLiteral("SELECT 1 FROM server_bans WHERE server_id = ? AND user_id = ?"), {usable.serverId, userId}))
        throw ApiError{403, QStringLiteral("Vous avez été banni de ce serveur.")};
    return usable;
}

// Shows the server before joining. It goes through the same checks as the joining, so a dead code
// fails here already, and it does not count as a use.
void StandinService::actionServerInvitePreview(ActionContext& ctx)
{
    const UsableInvite usable = usableInvite(requireText(ctx.body, "code"), ctx.session->userId);
    const auto row = _db->one(QStringLiteral("SELECT name, description, icon_path, banner_path, is_official, (SELECT COUNT(*) "
                                             "FROM server_members WHERE server_id = servers.id) FROM servers WHERE id = ?"),
                              {usable.serverId});
    if (!row)
        throw ApiError{404, QStringLiteral("Invitation introuvable.")};
    Json invitation = Json{{"server_id", usable.serverId},
                           {"name", toStd(row->value(0).toString())},
                           {"description", toStd(row->value(1).toString())},
                           {"member_count", row->value(5).toLongLong()},
                           {"is_official", row->value(4).toLongLong() != 0},
                           {"already_member", usable.member}};
    // The icon and the banner are sent only when there is one; a NULL column reads as an empty
    // text and is left out as well.
    if (!row->value(2).toString().isEmpty())
        invitation["icon_path"] = toStd(row->value(2).toString());
    if (!row->value(3).toString().isEmpty())
        invitation["banner_path"] = toStd(row->value(3).toString());
    ctx.reply.body["invitation"] = std::move(invitation);
}

void StandinService::actionJoinServerInvite(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const UsableInvite usable = usableInvite(requireText(ctx.body, "code"), self);
    // A member who follows an invitation again is simply sent to the server: no second membership
    // and no use counted.
    if (!usable.member) {
        addServerMember(usable.serverId, self, QStringLiteral("member"));
        // The count needs a row to be kept in. For an invitation without one, this creates it with
        // no limit and a count of 0, which the UPDATE then raises to 1; reversed, the first use
        // would be lost.
        _db->exec(QStringLiteral("INSERT OR IGNORE INTO server_invite_limits (invite_id, max_uses) VALUES (?, 0)"), {usable.inviteId});
        _db->exec(QStringLiteral("UPDATE server_invite_limits SET uses_count = uses_count + 1 WHERE invite_id = ?"), {usable.inviteId});
    }
    ctx.reply.body["ok"] = true;
    ctx.reply.body["server_id"] = usable.serverId;
}

// Adds a second server reachable by a fixed code, for trying the preview and the joining.
void StandinService::seedInvitationDemo(qint64 ownerId)
{
    ensureModerationTables();
    // The fixed code doubles as the mark that this seed has run; without the test, each run would
    // create another server.
    if (_db->one(QStringLiteral("SELECT 1 FROM server_invites WHERE code = 'randos-du-dimanche'")))
        return;
    const qint64 server = createServer(ownerId, QStringLiteral("Randos du dimanche"),
                                       QStringLiteral("Sorties à pied le dimanche matin : itinéraires, covoiturage et photos."),
                                       QStringLiteral("friends"), {}, {});
    // No limits row is written, so the invitation is unlimited; the first person to join creates
    // the row.
    _db->insert(QStringLiteral("INSERT INTO server_invites (server_id, code, created_by, created_at) VALUES (?, ?, ?, ?)"),
                {server, QStringLiteral("randos-du-dimanche"), ownerId, nowText()});
}

} // namespace qv::standin
