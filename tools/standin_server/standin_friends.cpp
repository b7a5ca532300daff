// Friends and the member's own room order on the stand-in: friend requests (sent, accepted, refused or
// cancelled), blocked members, each member's relationship in the directory, and the order each member gave
// the rooms of a section, applied to the "rooms" reply. Kept in the database, in tables of their own.
#include "standin_server/standin_service.h"

#include "standin_server/field_readers.h"
#include "standin_server/password_hash.h"
#include "standin_server/standin_database.h"

#include <QHash>
#include <algorithm>
#include <limits>

namespace qv::standin {

namespace {

// Builds two tables of pair rows, friendships and member_blocks, and one of room positions, and
// answers requests from them. The request handlers read relationship() first where the current
// state matters, then write through addFriendRequest or addBlock, which keep rows in the right
// direction. The "rooms" and "directory" handlers run the plain action, then amend the reply it
// left in ctx. A failed check leaves by throwing ApiError with an HTTP status, ahead of the
// handler's own writes.
const QString kMemberNotFound = QStringLiteral("Aucun membre ne porte ce pseudo.");
const QString kRequestNotFound = QStringLiteral("Demande d’ami introuvable.");
const QString kMemberUnavailable = QStringLiteral("Ce membre n’est pas disponible.");
// Upper bound on one reorder request: a list of 500 ids is accepted, one of 501 is refused with
// 422.
constexpr std::size_t kMaxOrdered = 500;

} // namespace

void StandinService::registerFriendActions()
{
    // "block_member" and "unblock_member" share one handler, which reads the action name back from
    // the request body to tell them apart. A new name added here needs the same care if it reuses
    // a handler.
    const QList<std::pair<QString, Handler>> actions = {
        {QStringLiteral("rooms"), &StandinService::actionRoomsInOrder},
        {QStringLiteral("directory"), &StandinService::actionFriendsDirectory},
        {QStringLiteral("friend_request"), &StandinService::actionFriendRequest},
        {QStringLiteral("accept_friend"), &StandinService::actionAcceptFriend},
        {QStringLiteral("remove_friend"), &StandinService::actionRemoveFriend},
        {QStringLiteral("block_member"), &StandinService::actionBlockMember},
        {QStringLiteral("unblock_member"), &StandinService::actionBlockMember},
        {QStringLiteral("reorder_channel"), &StandinService::actionReorderChannel},
    };
    for (const auto& [name, handler] : actions)
        _actions.insert(name, {handler, true, true});
}

void StandinService::ensureFriendTables()
{
    // The key is the ordered pair, so the table itself would accept both (3, 7) and (7, 3).
    // Keeping one row per pair is up to the callers, which look up the relationship before they
    // insert.
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS friendships (requester_id INTEGER NOT NULL, "
                             "addressee_id INTEGER NOT NULL, accepted INTEGER NOT NULL DEFAULT 0, "
                             "PRIMARY KEY (requester_id, addressee_id))"));
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS member_blocks (blocker_id INTEGER NOT NULL, "
                             "blocked_id INTEGER NOT NULL, PRIMARY KEY (blocker_id, blocked_id))"));
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS channel_order (user_id INTEGER NOT NULL, "
                             "channel_type TEXT NOT NULL, channel_id INTEGER NOT NULL, position INTEGER NOT NULL, "
                             "PRIMARY KEY (user_id, channel_type, channel_id))"));
}

// Gives the state as seen by `viewer`, so the argument order matters. With a pending row (3, 7,
// 0), relationship(3, 7) is "outgoing" and relationship(7, 3) is "incoming". Blocks are tested
// before friendships and the viewer's own block first, so two members who blocked each other each
// read "blocked".
QString StandinService::relationship(qint64 viewer, qint64 other)
{
    ensureFriendTables();
    if (_db->one(QStringLiteral("SELECT 1 FROM member_blocks WHERE blocker_id = ? AND blocked_id = ?"), {viewer, other}))
        return QStringLiteral("blocked");
    if (_db->one(QStringLiteral("SELECT 1 FROM member_blocks WHERE blocker_id = ? AND blocked_id = ?"), {other, viewer}))
        return QStringLiteral("blocked_by");
    // Both directions are searched because an accepted friendship keeps the direction of its
    // original request.
    if (const auto row = _db->one(QStringLiteral("SELECT requester_id, accepted FROM friendships WHERE "
                                                 "(requester_id = ? AND addressee_id = ?) OR (requester_id = ? AND addressee_id = ?)"),
                                  {viewer, other, other, viewer})) {
        if (row->value(1).toInt() != 0)
            return QStringLiteral("friends");
        return row->value(0).toLongLong() == viewer ? QStringLiteral("outgoing") : QStringLiteral("incoming");
    }
    return QStringLiteral("none");
}

// Writes exactly the direction given. To accept a request, `from` must remain the member who sent
// it: the row then replaces the pending one, whereas swapped arguments would add a second row for
// the pair.
void StandinService::addFriendRequest(qint64 from, qint64 to, bool accepted)
{
    ensureFriendTables();
    _db->exec(QStringLiteral("INSERT OR REPLACE INTO friendships (requester_id, addressee_id, accepted) VALUES (?, ?, ?)"),
              {from, to, accepted ? 1 : 0});
}

void StandinService::addBlock(qint64 blocker, qint64 blocked)
{
    // Any request or friendship between the two is dropped, whoever sent it, before the block is
    // stored. Lifting the block later does not bring it back. Blocking the same member twice
    // leaves a single row.
    ensureFriendTables();
    _db->exec(QStringLiteral("DELETE FROM friendships WHERE (requester_id = ? AND addressee_id = ?) OR "
                             "(requester_id = ? AND addressee_id = ?)"),
              {blocker, blocked, blocked, blocker});
    _db->exec(QStringLiteral("INSERT OR IGNORE INTO member_blocks (blocker_id, blocked_id) VALUES (?, ?)"), {blocker, blocked});
}

// The directory with each member's relationship to the one asking.
void StandinService::actionFriendsDirectory(ActionContext& ctx)
{
    // The plain directory has to run first, since the loop edits the "members" it put in the
    // reply. Each member costs up to three queries in relationship().
    actionDirectory(ctx);
    for (Json& member : ctx.reply.body["members"])
        member["relationship"] = toStd(relationship(ctx.session->userId, member.at("id").get<qint64>()));
}

void StandinService::actionFriendRequest(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    // The client sends the field as typed (trimmed): an empty name is judged here.
    const QString username = optionalText(ctx.body, "username").value_or(QString()).trimmed();
    if (username.isEmpty())
        throw ApiError{422, QStringLiteral("Indiquez le pseudo du membre.")};
    const auto other = userIdByUsername(username);
    if (!other)
        throw ApiError{404, kMemberNotFound};
    // Must come before the lookup below: with no row for the pair, relationship(self, self) is
    // "none" and a request to oneself would be stored.
    if (*other == self)
        throw ApiError{422, QStringLiteral("Vous ne pouvez pas vous ajouter vous-même.")};
    // Blocks in either direction give the same 403 text, so the reply does not tell which side
    // blocked. "outgoing" and "none" both reach the last branch; sending again just rewrites the
    // same pending row and answers ok.
    const QString current = relationship(self, *other);
    if (current == u"blocked" || current == u"blocked_by")
        throw ApiError{403, kMemberUnavailable};
    if (current == u"friends")
        throw ApiError{409, QStringLiteral("Vous êtes déjà amis.")};
    // A request the other member already sent is accepted by this one.
    if (current == u"incoming")
        addFriendRequest(*other, self, true);
    else
        addFriendRequest(self, *other, false);
    ctx.reply.body["ok"] = true;
}

void StandinService::actionAcceptFriend(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 other = requireInt(ctx.body, "user_id");
    // Only a request received from `other` can be accepted. One's own sent request, an existing
    // friendship, a block or no row at all give 404.
    if (relationship(self, other) != u"incoming")
        throw ApiError{404, kRequestNotFound};
    // The other member stays the requester, so the pending row is replaced by the accepted one.
    addFriendRequest(other, self, true);
    ctx.reply.body["ok"] = true;
}

// Refuses a received request, cancels a sent one or ends a friendship.
void StandinService::actionRemoveFriend(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 other = requireInt(ctx.body, "user_id");
    ensureFriendTables();
    // One statement covers all three cases because they differ only in direction and in the
    // accepted flag. With no matching row nothing is deleted and the reply is still ok.
    _db->exec(QStringLiteral("DELETE FROM friendships WHERE (requester_id = ? AND addressee_id = ?) OR "
                             "(requester_id = ? AND addressee_id = ?)"),
              {self, other, other, self});
    ctx.reply.body["ok"] = true;
}

void StandinService::actionBlockMember(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 other = requireInt(ctx.body, "user_id");
    if (other == self || !_db->one(QStringLiteral("SELECT 1 FROM users WHERE id = ?"), {other}))
        throw ApiError{422, invalidFieldText("user_id")};
    if (toQString(ctx.body.at("action")) == QLatin1String("block_member")) {
        addBlock(self, other);
    } else {
        // Removes only the caller's own block. If the other member also blocked the caller, that
        // row stays and the relationship becomes "blocked_by".
        ensureFriendTables();
        _db->exec(QStringLiteral("DELETE FROM member_blocks WHERE blocker_id = ? AND blocked_id = ?"), {self, other});
    }
    ctx.reply.body["ok"] = true;
}

// Stores the member's order of one section: the ids as given, each a room the member can read.
void StandinService::actionReorderChannel(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const QString type = requireText(ctx.body, "channel_type");
    if (type != u"public" && type != u"voice")
        throw ApiError{422, invalidFieldText("channel_type")};
    const auto list = ctx.body.find("channel_ids");
    if (list == ctx.body.end() || !list->is_array() || list->empty() || list->size() > kMaxOrdered)
        throw ApiError{422, invalidFieldText("channel_ids")};
    // The whole list is checked before anything is written. A repeated id is refused, not skipped,
    // because the second insert would replace the first and leave a gap in the positions.
    QList<qint64> ids;
    for (const Json& id : *list) {
        if (!id.is_number_integer() || id.get<qint64>() <= 0 || ids.contains(id.get<qint64>()))
            throw ApiError{422, invalidFieldText("channel_ids")};
        ids.append(id.get<qint64>());
    }
    if (type == u"public") {
        // A missing room, a room of another type and one the member cannot read give the same 404.
        for (const qint64 id : ids) {
            const auto room = roomById(id);
            if (!room || room->type != u"public" || !canRead(*room, self))
                throw ApiError{404, QStringLiteral("Salon introuvable.")};
        }
    }
    // A position is the index in the list: [12, 5, 9] stores 12 at 0, 5 at 1 and 9 at 2. A later
    // order overwrites the position of each id it names.
    ensureFriendTables();
    // Each action already runs in one transaction.
    for (qsizetype i = 0; i < ids.size(); ++i)
        _db->exec(QStringLiteral("INSERT OR REPLACE INTO channel_order (user_id, channel_type, channel_id, position) "
                                 "VALUES (?, ?, ?, ?)"),
                  {self, type, ids[i], i});
    ctx.reply.body["ok"] = true;
}

// Puts `list` (entries with an "id") in the member's stored order of that kind of channel; channels never
// ordered keep their place after the ordered ones.
void StandinService::applyChannelOrder(qint64 userId, const QString& type, Json& list)
{
    ensureFriendTables();
    QHash<qint64, qint64> positions;
    QSqlQuery rows = _db->exec(QStringLiteral("SELECT channel_id, position FROM channel_order WHERE user_id = ? AND "
                                              "channel_type = ?"),
                               {userId, type});
    while (rows.next())
        positions.insert(rows.value(0).toLongLong(), rows.value(1).toLongLong());
    // Without a stored order the list is left exactly as the caller built it.
    if (positions.isEmpty() || !list.is_array())
        return;
    std::vector<Json> entries(list.begin(), list.end());
    // Channels without a position get the largest qint64 and so sort last. The sort must be
    // stable, since those channels all compare equal: with 9 at 0 and 4 at 1, the list 4, 7, 9, 2
    // becomes 9, 4, 7, 2. Positions of channels missing from the list have no effect.
    std::stable_sort(entries.begin(), entries.end(), [&positions](const Json& a, const Json& b) {
        const qint64 none = std::numeric_limits<qint64>::max();
        return positions.value(a.at("id").get<qint64>(), none) < positions.value(b.at("id").get<qint64>(), none);
    });
    list = Json(entries);
}

// The "rooms" reply with the public rooms in the member's stored order.
void StandinService::actionRoomsInOrder(ActionContext& ctx)
{
    actionRooms(ctx);
    applyChannelOrder(ctx.session->userId, QStringLiteral("public"), ctx.reply.body["public"]);
}

void StandinService::seedFriendsDemo(qint64 camille, qint64 noah)
{
    ensureFriendTables();
    const auto member = [this](const char* name) {
        const QString username = QString::fromLatin1(name);
        return createUser({username, username + QStringLiteral("@demo.quorvane.example"), randomHex(12)});
    };
    // The members must exist before the relationships below can name their ids. Seen by camille,
    // the demo then has a friend (noah), a received request (lea), a sent one (sami) and a blocked
    // member (yanis).
    const qint64 lea = member("lea");
    const qint64 sami = member("sami");
    const qint64 yanis = member("yanis");
    addFriendRequest(camille, noah, true);
    addFriendRequest(lea, camille, false);
    addFriendRequest(camille, sami, false);
    addBlock(camille, yanis);
    // An official room open to a list of members, and a listed room of camille's.
    const qint64 team = createPublicRoom(QStringLiteral("Équipe"), 0, true);
    const qint64 secret = createPublicRoom(QStringLiteral("Projet secret"), camille);
    for (const qint64 room : {team, secret}) {
        // Only these two rooms are switched to the whitelist, with camille and noah as listed
        // members. The three rooms created afterwards keep the access mode that createPublicRoom
        // gives them.
        _db->exec(QStringLiteral("UPDATE rooms SET access_mode = 'whitelist' WHERE id = ?"), {room});
        for (const qint64 id : {camille, noah})
            _db->exec(QStringLiteral("INSERT OR IGNORE INTO room_members (room_id, user_id) VALUES (?, ?)"), {room, id});
    }
    createPublicRoom(QStringLiteral("Annonces"), 0, true);
    createPublicRoom(QStringLiteral("Cinéma"), noah);
    createPublicRoom(QStringLiteral("Musique"), noah);
}

} // namespace qv::standin
