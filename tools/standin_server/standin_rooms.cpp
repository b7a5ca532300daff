// Rooms the member makes and removes on the stand-in, and the changes to their own messages: private
// conversations (one per pair of members), groups, public rooms (at most 3 of one's own that are not
// official), closing, leaving and deleting them, muting a room's notifications, editing and deleting a message.
#include "standin_server/standin_service.h"

#include "standin_server/field_readers.h"
#include "standin_server/standin_database.h"

namespace qv::standin {

namespace {

// A room counts toward this limit when it is public, created by the member, not default and not
// tied to a server channel. With two such rooms a third is accepted; with three the next is
// refused.
constexpr int kOwnPublicRoomLimit = 3;
constexpr int kRoomMessageMaxLength = 4000;

const QString kRoomGone = QStringLiteral("Discussion introuvable.");
const QString kMemberGone = QStringLiteral("Membre introuvable.");

// Reads an optional list of ids. A missing key or a null gives an empty list, while any other
// value that is not an array fails the request with 422. Duplicates stay in the list, because
// createRoom copes with them when it inserts the members.
QList<qint64> requireIds(const Json& body, const char* key)
{
    QList<qint64> ids;
    const auto found = body.find(key);
    if (found == body.end() || found->is_null())
        return ids;
    if (!found->is_array())
        throw ApiError{422, invalidFieldText(key)};
    for (const Json& id : *found) {
        // The integer test comes first, so a string "3" or a fraction never reaches the
        // conversion. One bad entry refuses the whole list instead of being skipped.
        if (!id.is_number_integer() || id.get<qint64>() < 1)
            throw ApiError{422, invalidFieldText(key)};
        ids.append(id.get<qint64>());
    }
    return ids;
}

QString requireName(const Json& body)
{
    const QString name = requireText(body, "name").trimmed();
    // The length is checked after trimming, so a name of spaces alone is refused and surrounding
    // spaces do not count toward the 80. QString::size() counts UTF-16 units, so an emoji outside
    // the basic plane takes two.
    if (name.isEmpty() || name.size() > 80)
        throw ApiError{422, invalidFieldText("name")};
    return name;
}

} // namespace

// Inserts the room, then one membership row for the creator and each listed member, and returns
// the new id. It opens no transaction itself: an unknown member throws after the room row is
// already written, so the caller's transaction has to undo that row.
qint64 StandinService::createRoom(const QString& type, const QString& name, bool group, const QString& accessMode,
                                  qint64 creator, const QList<qint64>& members)
{
    // The action's own transaction holds every row of it.
    const qint64 id = _db->insert(
        QStringLiteral("INSERT INTO rooms (type, name, is_group, access_mode, is_default, created_by, created_at) "
                       "VALUES (?, ?, ?, ?, 0, ?, ?)"),
        {type, name, group ? 1 : 0, accessMode, creator, nowText()});
    // The creator is added here, so callers pass only the other members. For creator 7 and members
    // 9 and 7 the list becomes 7, 9, 7, and OR IGNORE below lets the second 7 pass without an
    // error.
    QList<qint64> all = members;
    all.prepend(creator);
    for (const qint64 member : all) {
        if (!_db->one(QStringLiteral("SELECT 1 FROM users WHERE id = ?"), {member}))
            throw ApiError{404, kMemberGone};
        _db->exec(QStringLiteral("INSERT OR IGNORE INTO room_members (room_id, user_id) VALUES (?, ?)"), {id, member});
    }
    return id;
}

// Finds or creates the two-person conversation between the caller and the recipient. Both paths
// end with an id, and the reply is built from the stored row, so a found room and a new one are
// answered alike.
void StandinService::actionCreatePrivate(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 recipient = requireInt(ctx.body, "recipient_id");
    // Writing to oneself gets the same 404 as an unknown recipient. The test also guards the
    // lookup below, where two equal ids would match any non-group private room of the caller.
    if (recipient == self || !_db->one(QStringLiteral("SELECT 1 FROM users WHERE id = ?"), {recipient}))
        throw ApiError{404, kMemberGone};
    // One conversation per pair: the existing one comes back (and reappears for a member who closed it).
    const auto existing = _db->one(
        QStringLiteral("SELECT r.id FROM rooms r WHERE r.type = 'private' AND r.is_group = 0 AND "
                       "EXISTS (SELECT 1 FROM room_members WHERE room_id = r.id AND user_id = ?) AND "
                       "EXISTS (SELECT 1 FROM room_members WHERE room_id = r.id AND user_id = ?) ORDER BY r.id LIMIT 1"),
        {self, recipient});
    qint64 id = 0;
    if (existing) {
        id = existing->value(0).toLongLong();
        // Only the caller's own entry is removed. If the other member has closed the conversation
        // too, it stays closed for them.
        _closedRooms.remove({self, id});
    } else {
        // The stored name is a fixed placeholder; roomTitleFor shows each viewer the other
        // member's name instead.
        id = createRoom(QStringLiteral("private"), QStringLiteral("Discussion"), false, QStringLiteral("private"), self,
                        {recipient});
    }
    ctx.reply.body["room"] = roomJson(*roomById(id), self);
}

void StandinService::actionCreateGroup(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const QString name = requireName(ctx.body);
    const qint64 id = createRoom(QStringLiteral("private"), name, true, QStringLiteral("private"), self,
                                 requireIds(ctx.body, "member_ids"));
    ctx.reply.body["room"] = roomJson(*roomById(id), self);
}

void StandinService::actionCreatePublic(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const QString name = requireName(ctx.body);
    const QString access = optionalText(ctx.body, "access_mode").value_or(QStringLiteral("public"));
    if (access != QLatin1String("public") && access != QLatin1String("whitelist"))
        throw ApiError{422, invalidFieldText("access_mode")};
    const bool official = optionalBool(ctx.body, "official", false);
    // Default rooms and rooms used as server channels are left out of the count. The NOT NULL
    // filter matters: in SQL, NOT IN over a list holding a NULL is never true, so a single channel
    // without a room would bring the count to 0.
    const qint64 own = _db->scalarInt(
        QStringLiteral("SELECT COUNT(*) FROM rooms WHERE type = 'public' AND created_by = ? AND is_default = 0 AND id NOT IN "
                       "(SELECT room_id FROM server_channels WHERE room_id IS NOT NULL)"),
        {self});
    if (!official && own >= kOwnPublicRoomLimit)
        throw ApiError{422, QStringLiteral("Vous avez atteint la limite de 3 salons créés. Supprimez un de vos salons "
                                           "pour en créer un autre.")};
    // The member list is read only for a whitelist room. For a public one member_ids is ignored,
    // even if malformed, and only the creator gets a membership row.
    const QList<qint64> members = access == QLatin1String("whitelist") ? requireIds(ctx.body, "member_ids") : QList<qint64>();
    const qint64 id = createRoom(QStringLiteral("public"), name, false, access, self, members);
    ctx.reply.body["room"] = roomJson(*roomById(id), self);
}

// Serves several actions that take a room away, told apart by the action text. That text also
// decides which key holds the id and which room type is looked up, so a new action added here has
// to fit both choices.
void StandinService::actionRemoveRoom(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const QString action = requireText(ctx.body, "action");
    const bool isPublic = action == QLatin1String("delete_public_channel");
    const qint64 id = requireInt(ctx.body, isPublic ? "channel_id" : "conversation_id");
    const Room room = requireRoom(isPublic ? QStringLiteral("public") : QStringLiteral("private"), id, self);
    if (action == QLatin1String("close_private_room")) {
        // Closing hides the conversation from this member's list only; starting it again shows it.
        _closedRooms.insert({self, id});
    } else if (action == QLatin1String("leave_group")) {
        if (!room.isGroup)
            throw ApiError{422, kNotAllowed};
        // Only the caller's membership row goes; the group, its messages and its other members
        // stay.
        _db->exec(QStringLiteral("DELETE FROM room_members WHERE room_id = ? AND user_id = ?"), {id, self});
    } else {
        // Deleting a group or a public room: its creator only, never a default room.
        if ((action == QLatin1String("delete_group")) != room.isGroup || room.createdBy != self || room.isDefault)
            throw ApiError{403, kNotAllowed};
        _db->exec(QStringLiteral("DELETE FROM rooms WHERE id = ?"), {id});
    }
    ctx.reply.body["ok"] = true;
}

void StandinService::actionSetRoomNotifications(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const Room room = requireRoom(requireRoomType(ctx.body), requireInt(ctx.body, "room_id"), self);
    // A request without "muted" counts as false and so turns notifications back on. Setting the
    // same state twice changes nothing, since the pair is either in the set or not.
    if (optionalBool(ctx.body, "muted", false))
        _mutedRooms.insert({self, room.id});
    else
        _mutedRooms.remove({self, room.id});
    ctx.reply.body["ok"] = true;
}

// Edits or deletes one message, for its author only. Any action text other than delete_message is
// handled as an edit and needs a body.
void StandinService::actionChangeMessage(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 id = requireInt(ctx.body, "message_id");
    const auto row = _db->one(QStringLiteral("SELECT author_id, room_id FROM messages WHERE id = ?"), {id});
    // A missing message and one in a room the member cannot read give the same 404, so the reply
    // does not reveal that a hidden message exists. The 403 below is for messages the member can
    // read but did not write.
    if (!row || !roomById(row->value(1).toLongLong()) || !canRead(*roomById(row->value(1).toLongLong()), self))
        throw ApiError{404, kMessageGone};
    if (row->value(0).toLongLong() != self)
        throw ApiError{403, kNotAllowed};
    if (requireText(ctx.body, "action") == QLatin1String("delete_message")) {
        _db->exec(QStringLiteral("DELETE FROM messages WHERE id = ?"), {id});
    } else {
        const QString body = requireText(ctx.body, "body").trimmed();
        // The trimmed text is both measured and stored, so an edit to blanks is refused rather
        // than leaving an empty message.
        if (body.isEmpty() || body.size() > kRoomMessageMaxLength)
            throw ApiError{422, invalidFieldText("body")};
        _db->exec(QStringLiteral("UPDATE messages SET body = ? WHERE id = ?"), {body, id});
    }
    ctx.reply.body["ok"] = true;
}

} // namespace qv::standin
