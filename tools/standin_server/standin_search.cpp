// What the room tools ask of the stand-in: a room's pinned messages, the member's saved ones, the global
// search over what the member may read, a group's or a community room's settings and a group's icon. Every
// query binds its values; search words are matched as literal text (LIKE with an escape character).
#include "standin_server/standin_service.h"

#include "standin_server/field_readers.h"
#include "standin_server/standin_database.h"

#include <QDir>
#include <QSaveFile>

namespace qv::standin {

namespace {

const QString kSearchRoomNotFound = QStringLiteral("Discussion introuvable.");

// A LIKE pattern that finds `text` anywhere, with %, _ and the escape character taken literally.
QString searchPattern(const QString& text)
{
    QString escaped;
    for (const QChar c : text) {
        // The backslash must be escaped along with the wildcards, or one typed by the user would
        // change the meaning of the next character. For example 50%_a becomes %50\%\_a%, where
        // only the outer percent signs are wildcards. Queries using the pattern must declare
        // ESCAPE '\'.
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// Unlike requireIds in the rooms code, this needs the key to be present and to hold an array. Its
// callers replace the whole membership with the result, so a forgotten field is an error rather
// than an order to remove everyone; an explicit empty array is accepted.
QList<qint64> searchMemberIds(const Json& body)
{
    const auto found = body.find("member_ids");
    if (found == body.end() || !found->is_array())
        throw ApiError{422, invalidFieldText("member_ids")};
    QList<qint64> ids;
    for (const Json& id : *found) {
        if (!id.is_number_integer() || id.get<qint64>() < 1)
            throw ApiError{422, invalidFieldText("member_ids")};
        // Repeated ids are dropped and the first occurrence keeps its place: 4, 9, 4 gives 4, 9.
        if (!ids.contains(id.get<qint64>()))
            ids.append(id.get<qint64>());
    }
    return ids;
}

// Trims first, then checks, so the limit applies to the name as it will be stored. The caller sets
// the limit: 80 for a group, 40 for a public room.
QString searchRoomName(const Json& body, int limit)
{
    const QString name = requireText(body, "name").trimmed();
    if (name.isEmpty())
        throw ApiError{422, QStringLiteral("Donnez un nom à cette discussion.")};
    if (name.size() > limit)
        throw ApiError{422, QStringLiteral("Ce nom est trop long.")};
    return name;
}

} // namespace

// The table is made on demand, so code that touches group_icons calls this first; repeating the
// call is harmless. The primary key on room_id allows one icon per group. SQLite applies the
// cascade that removes an icon with its room only while foreign keys are enabled on the
// connection.
void StandinService::ensureRoomToolTables()
{
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS group_icons (room_id INTEGER PRIMARY KEY REFERENCES rooms(id) "
                             "ON DELETE CASCADE, path TEXT NOT NULL)"));
}

// Gives nullopt for a group without an icon. It checks no access right: groupIconReadable answers
// whether a given member may see an icon.
std::optional<QString> StandinService::groupIconOf(qint64 roomId)
{
    ensureRoomToolTables();
    const auto row = _db->one(QStringLiteral("SELECT path FROM group_icons WHERE room_id = ?"), {roomId});
    if (!row)
        return std::nullopt;
    return row->value(0).toString();
}

void StandinService::actionPinnedMessages(ActionContext& ctx)
{
    const Room room = requireRoom(requireRoomType(ctx.body), requireInt(ctx.body, "room_id"), ctx.session->userId);
    Json messages = Json::array();
    // The author is an inner join, so a message without a matching user is left out. The pinner is
    // a left join, so a pin whose user is unknown still shows, with pinned_by sent as null. The
    // message id settles the order of pins made at the same time.
    QSqlQuery rows = _db->exec(
        QStringLiteral("SELECT m.id, a.username, m.body, p.username, m.created_at FROM message_pins mp "
                       "JOIN messages m ON m.id = mp.message_id JOIN users a ON a.id = m.author_id "
                       "LEFT JOIN users p ON p.id = mp.pinned_by WHERE m.room_id = ? ORDER BY mp.pinned_at DESC, m.id DESC"),
        {room.id});
    while (rows.next()) {
        Json row = Json::object();
        row["id"] = rows.value(0).toLongLong();
        row["author"] = toStd(rows.value(1).toString());
        row["body"] = toStd(rows.value(2).toString());
        row["pinned_by"] = rows.value(3).isNull() ? Json(nullptr) : Json(toStd(rows.value(3).toString()));
        row["created_at"] = toStd(rows.value(4).toString());
        messages.push_back(std::move(row));
    }
    ctx.reply.body["messages"] = std::move(messages);
}

// Lists the member's saved messages from every room, latest save first. The query selects by owner
// of the save only, so the right to read each room is checked row by row afterwards.
void StandinService::actionSavedMessages(ActionContext& ctx)
{
    const qint64 me = ctx.session->userId;
    Json messages = Json::array();
    QSqlQuery rows = _db->exec(
        QStringLiteral("SELECT m.id, a.username, m.body, m.room_id, m.created_at FROM message_saves s "
                       "JOIN messages m ON m.id = s.message_id JOIN users a ON a.id = m.author_id "
                       "WHERE s.user_id = ? ORDER BY s.saved_at DESC, m.id DESC"),
        {me});
    while (rows.next()) {
        const auto room = roomById(rows.value(3).toLongLong());
        // A message of a room the member can no longer read stays hidden.
        if (!room || !canRead(*room, me))
            continue;
        Json row = Json::object();
        row["id"] = rows.value(0).toLongLong();
        row["author"] = toStd(rows.value(1).toString());
        row["body"] = toStd(rows.value(2).toString());
        row["room_id"] = room->id;
        row["room_type"] = toStd(room->type);
        row["room_name"] = toStd(roomTitleFor(*room, me));
        row["created_at"] = toStd(rows.value(4).toString());
        messages.push_back(std::move(row));
    }
    ctx.reply.body["messages"] = std::move(messages);
}

// The title depends on the viewer. Public rooms and groups show their stored name; in a
// conversation between Ana and Ben, Ana sees Ben and Ben sees Ana. When no other member is left, a
// fixed word is used.
QString StandinService::roomTitleFor(const Room& room, qint64 viewerId)
{
    if (room.type == QLatin1String("public") || room.isGroup)
        return room.name;
    const auto other = _db->one(QStringLiteral("SELECT u.username FROM room_members rm JOIN users u ON u.id = rm.user_id "
                                               "WHERE rm.room_id = ? AND rm.user_id <> ? LIMIT 1"),
                                {room.id, viewerId});
    return other ? other->value(0).toString() : QStringLiteral("Discussion");
}

// Searches messages, then other members, then the member's own servers with one shared pattern.
// Each part has its own size limit, and the server matches are returned under "posts".
void StandinService::actionGlobalSearch(ActionContext& ctx)
{
    const qint64 me = ctx.session->userId;
    const QString query = requireText(ctx.body, "query").trimmed();
    // The length is taken after trimming, so one letter followed by a space is refused.
    if (query.size() < 2)
        throw ApiError{422, QStringLiteral("Saisissez au moins deux caractères.")};
    const QString pattern = searchPattern(query);

    // With server workspaces the client holds only the text channels of the member's servers as public rooms,
    // so those are the public rooms searched (a room elsewhere would open, then vanish at the next refresh);
    // without them, the community rooms outside any server.
    QSet<qint64> channelRooms;
    // The set is filled only in workspace mode. Without it the set stays empty and is not
    // consulted, because the filter below then asks isServerChannelRoom instead.
    if (_options.serverWorkspaces) {
        for (const Json& server : serverList(me))
            for (const Json& channel : server.value("text_channels", Json::array()))
                channelRooms.insert(channel.value("id", qint64(0)));
    }
    Json messages = Json::array();
    // SQLite's LIKE ignores case for ASCII letters only by default, so "photo" finds "Photo" but
    // "été" does not find "Été". Newest messages come first by id.
    QSqlQuery rows = _db->exec(
        QStringLiteral("SELECT m.id, m.body, a.username, m.room_id, m.created_at, "
                       "EXISTS (SELECT 1 FROM message_media WHERE message_id = m.id) FROM messages m "
                       "JOIN users a ON a.id = m.author_id WHERE m.body LIKE ? ESCAPE '\\' ORDER BY m.id DESC LIMIT 200"),
        {pattern});
    // The query cannot apply the read rules, so it fetches up to 200 matches and this loop keeps
    // the first 30 that pass. If 180 of the 200 are in rooms the member cannot read, at most 20
    // are returned, and older matches are not looked at.
    while (rows.next() && messages.size() < 30) {
        const auto room = roomById(rows.value(3).toLongLong());
        // Only what the member may read, and only public rooms the member's client lists.
        if (!room || !canRead(*room, me))
            continue;
        // Private rooms skip this test, since canRead has already settled them. A public room must
        // be in the collected channels in workspace mode, and must not be a server channel
        // otherwise.
        if (room->type == QLatin1String("public") &&
            (_options.serverWorkspaces ? !channelRooms.contains(room->id) : isServerChannelRoom(room->id)))
            continue;
        Json row = Json::object();
        row["id"] = rows.value(0).toLongLong();
        row["body"] = toStd(rows.value(1).toString());
        row["author"] = toStd(rows.value(2).toString());
        row["room_id"] = room->id;
        row["room_type"] = toStd(room->type);
        row["room_name"] = toStd(roomTitleFor(*room, me));
        row["has_attachment"] = rows.value(5).toBool();
        row["created_at"] = toStd(rows.value(4).toString());
        messages.push_back(std::move(row));
    }

    Json members = Json::array();
    // The searching member is left out of their own results.
    QSqlQuery people = _db->exec(
        QStringLiteral("SELECT id FROM users WHERE id <> ? AND username LIKE ? ESCAPE '\\' ORDER BY username LIMIT 20"),
        {me, pattern});
    while (people.next())
        members.push_back(userJson(people.value(0).toLongLong(), false));

    Json posts = Json::array();
    // The join on server_members limits the search to servers the member belongs to. The
    // parentheses around the OR are needed: without them a match on the description would bypass
    // that limit. A server with a NULL description can still match by its name.
    QSqlQuery servers = _db->exec(
        QStringLiteral("SELECT s.name, s.description FROM servers s JOIN server_members sm ON sm.server_id = s.id "
                       "WHERE sm.user_id = ? AND (s.name LIKE ? ESCAPE '\\' OR s.description LIKE ? ESCAPE '\\') "
                       "ORDER BY s.id LIMIT 20"),
        {me, pattern, pattern});
    while (servers.next())
        posts.push_back(Json{{"title", toStd(servers.value(0).toString())},
                             {"description", toStd(servers.value(1).toString())}});

    ctx.reply.body["messages"] = std::move(messages);
    ctx.reply.body["members"] = std::move(members);
    ctx.reply.body["posts"] = std::move(posts);
    // Nothing fills this part, but the key is sent as an empty array so the reply keeps the same
    // four lists.
    ctx.reply.body["gallery"] = Json::array();
}

// Renames a group and replaces its members with the list sent. Rights and input are all checked
// before the first write, so a refused request has changed nothing.
void StandinService::actionUpdateGroup(ActionContext& ctx)
{
    const qint64 me = ctx.session->userId;
    const Room room = requireRoom(QStringLiteral("private"), requireInt(ctx.body, "conversation_id"), me);
    // A conversation between two members is also of type private, so it gets past the lookup and
    // has to be turned away here.
    if (!room.isGroup)
        throw ApiError{404, kSearchRoomNotFound};
    if (room.createdBy != me)
        throw ApiError{403, QStringLiteral("Seul le créateur du groupe peut le modifier.")};
    const QString name = searchRoomName(ctx.body, 80);
    const QList<qint64> ids = searchMemberIds(ctx.body);
    // The action runs inside the request's transaction.
    _db->exec(QStringLiteral("UPDATE rooms SET name = ? WHERE id = ?"), {name, room.id});
    // The caller's row is spared, so the creator stays in the group even when the list omits them.
    // If members 1, 2 and 3 exist and creator 1 sends 3 and 4, the group ends with 1, 3 and 4.
    _db->exec(QStringLiteral("DELETE FROM room_members WHERE room_id = ? AND user_id <> ?"), {room.id, me});
    for (const qint64 id : ids) {
        // Unknown ids are skipped here, whereas createRoom fails with 404 on one. When the list
        // includes the creator, OR IGNORE passes over the row that was kept.
        if (_db->one(QStringLiteral("SELECT 1 FROM users WHERE id = ?"), {id}))
            _db->exec(QStringLiteral("INSERT OR IGNORE INTO room_members (room_id, user_id) VALUES (?, ?)"), {room.id, id});
    }
    ctx.reply.body["ok"] = true;
}

void StandinService::actionUpdatePublicChannelAccess(ActionContext& ctx)
{
    const qint64 me = ctx.session->userId;
    const Room room = requireRoom(QStringLiteral("public"), requireInt(ctx.body, "channel_id"), me);
    const bool admin = _db->scalarInt(QStringLiteral("SELECT COUNT(*) FROM users WHERE id = ? AND role = 'admin'"), {me}) > 0;
    // Server channels are refused to everyone here, admins included. A default room may be changed
    // by an admin only, any other room by its creator or an admin. In the last branch && binds
    // tighter than ||, so it reads as "neither creator nor admin".
    if (isServerChannelRoom(room.id) || (room.isDefault ? !admin : room.createdBy != me && !admin))
        throw ApiError{403, QStringLiteral("Vous ne pouvez pas modifier ce salon.")};
    const QString name = searchRoomName(ctx.body, 40);
    const QString mode = requireText(ctx.body, "access_mode");
    if (mode != QLatin1String("public") && mode != QLatin1String("whitelist"))
        throw ApiError{422, invalidFieldText("access_mode")};
    // The list is required in both modes, so a request that makes the room public must still send
    // member_ids, if only as an empty array.
    const QList<qint64> ids = searchMemberIds(ctx.body);
    // The action runs inside the request's transaction.
    _db->exec(QStringLiteral("UPDATE rooms SET name = ?, access_mode = ? WHERE id = ?"),
              {name, room.isDefault ? QStringLiteral("public") : mode, room.id});
    // All rows are removed, the caller's too, so the membership afterwards is exactly the existing
    // users among the ids sent. This differs from actionUpdateGroup, which keeps the creator.
    _db->exec(QStringLiteral("DELETE FROM room_members WHERE room_id = ?"), {room.id});
    for (const qint64 id : ids) {
        if (_db->one(QStringLiteral("SELECT 1 FROM users WHERE id = ?"), {id}))
            _db->exec(QStringLiteral("INSERT OR IGNORE INTO room_members (room_id, user_id) VALUES (?, ?)"), {room.id, id});
    }
    ctx.reply.body["ok"] = true;
}

// Returns normally when the member may change the icon and throws otherwise, so it must run before
// anything is stored.
void StandinService::requireGroupIconRight(qint64 userId, qint64 conversationId)
{
    const Room room = requireRoom(QStringLiteral("private"), conversationId, userId);
    if (!room.isGroup || room.createdBy != userId)
        throw ApiError{403, QStringLiteral("Seul le créateur du groupe peut changer son icône.")};
}

void StandinService::setGroupIcon(qint64 userId, qint64 conversationId, const QString& path)
{
    // The right is checked here as well, so the path is not recorded on the strength of an earlier
    // check by the caller.
    requireGroupIconRight(userId, conversationId);
    ensureRoomToolTables();
    // REPLACE works through the primary key: a second icon for the same group takes the place of
    // the first row. Only the path is changed; the file it named before is not touched here.
    _db->exec(QStringLiteral("INSERT OR REPLACE INTO group_icons (room_id, path) VALUES (?, ?)"), {conversationId, path});
}

bool StandinService::groupIconReadable(const QString& path, qint64 userId)
{
    // A group's icon is seen by whoever may read the group, as its tiles show it to every member.
    ensureRoomToolTables();
    // The path is not unique in the table, so several groups may share one. The loop goes through
    // them all, and one group the member can read is enough. A path that no group uses gives
    // false.
    QSqlQuery rows = _db->exec(QStringLiteral("SELECT room_id FROM group_icons WHERE path = ?"), {path});
    while (rows.next()) {
        const auto room = roomById(rows.value(0).toLongLong());
        if (room && canRead(*room, userId))
            return true;
    }
    return false;
}

// Adds sample content for the room tools: a group with a pinned message, a direct conversation
// with a saved one, and a pin in the default public room.
void StandinService::seedRoomToolsDemo(qint64 firstId, qint64 secondId)
{
    ensureRoomToolTables();
    // The group's name marks the demo as already present, so a second run adds nothing. Renaming
    // that group makes the next run create everything again.
    if (_db->one(QStringLiteral("SELECT 1 FROM rooms WHERE type = 'private' AND is_group = 1 AND name = ?"),
                 {QStringLiteral("Atelier photo")}))
        return;
    _db->transaction([&] {
        // The friends' demo may have made lea already.
        const std::optional<qint64> known = userIdByUsername(QStringLiteral("lea"));
        const qint64 third = known ? *known
                                   : createUser({QStringLiteral("lea"), QStringLiteral("lea@demo.quorvane.example"),
                                                 randomHex(12)});
        const qint64 workshop = createPrivateRoom({secondId, firstId, third}, QStringLiteral("Atelier photo"));
        addMessage(workshop, secondId, QStringLiteral("Les tirages de samedi sont prêts."));
        // The ids of this message and of the saved one below are kept because the pin and save
        // rows refer to them.
        const qint64 pinned = addMessage(workshop, third, QStringLiteral("Rendez-vous samedi à 10 h devant la galerie."));
        addMessage(workshop, third, QStringLiteral("J’apporte le trépied."));
        const qint64 direct = createPrivateRoom({firstId, third});
        const qint64 saved = addMessage(direct, third, QStringLiteral("Voici le plan de l’exposition, garde-le."));
        addMessage(direct, third, QStringLiteral("Tu as vu mon message ?"));
        _db->exec(QStringLiteral("INSERT OR IGNORE INTO message_pins (message_id, pinned_by, pinned_at) VALUES (?, ?, ?)"),
                  {pinned, secondId, nowText()});
        _db->exec(QStringLiteral("INSERT OR IGNORE INTO message_saves (user_id, message_id, saved_at) VALUES (?, ?, ?)"),
                  {firstId, saved, nowText()});
        const qint64 general = _db->scalarInt(
            QStringLiteral("SELECT id FROM rooms WHERE type = 'public' AND is_default = 1 ORDER BY id LIMIT 1"));
        // Takes the oldest message of the first default public room. The pin is added only if a
        // real id came back, so a room without messages gets none.
        const qint64 welcome = _db->scalarInt(QStringLiteral("SELECT id FROM messages WHERE room_id = ? ORDER BY id LIMIT 1"), {general});
        if (welcome > 0)
            _db->exec(QStringLiteral("INSERT OR IGNORE INTO message_pins (message_id, pinned_by, pinned_at) VALUES (?, ?, ?)"),
                      {welcome, firstId, nowText()});
    });
}

} // namespace qv::standin
