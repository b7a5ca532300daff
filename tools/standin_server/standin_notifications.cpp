// The notification centre on the stand-in: each member's entries (mentions, replies, friend requests,
// event reminders) with their read state, kept in the database. The demo seeds a few for the first member.
#include "standin_server/standin_service.h"

#include "standin_server/field_readers.h"
#include "standin_server/standin_database.h"

namespace qv::standin {

namespace {

// Keeps members' entries in one table and answers requests for a page of the newest entries, for
// marking entries read, and for opening one entry with the message it points to. Rows are written
// by addNotification and read back through kColumns and notificationItem, which must agree on the
// column order. The methods that use the table first call ensureNotificationTable, directly or
// through markNotifications, so no set-up call has to come before them. kMaxPage bounds both the
// page size and the number of ids in one request.
constexpr int kMaxPage = 100;

// The item the client reads, from a row of (id, kind, destination, title, body, created_at, read).
Json notificationItem(const QSqlQuery& row)
{
    Json item = Json::object();
    item["id"] = toStd(row.value(0).toString());
    item["kind"] = toStd(row.value(1).toString());
    // Stored as JSON text by addNotification, and parsed back so that the client gets an object
    // rather than a string.
    item["destination"] = Json::parse(row.value(2).toString().toStdString());
    item["created_at"] = toStd(row.value(5).toString());
    item["title"] = toStd(row.value(3).toString());
    item["body"] = toStd(row.value(4).toString());
    item["read"] = row.value(6).toInt() != 0;
    return item;
}

const QString kColumns = QStringLiteral("SELECT id, kind, destination, title, body, created_at, read FROM notifications ");

// The ids of a request: the texts of a list, each at most once.
QStringList requireIds(const Json& body)
{
    const auto it = body.find("notification_ids");
    if (it == body.end() || !it->is_array() || it->empty() || it->size() > kMaxPage)
        throw ApiError{422, invalidFieldText("notification_ids")};
    QStringList ids;
    for (const auto& id : *it) {
        if (!id.is_string())
            throw ApiError{422, invalidFieldText("notification_ids")};
        const QString text = QString::fromStdString(id.get<std::string>());
        if (!ids.contains(text))
            ids.append(text);
    }
    return ids;
}

} // namespace

void StandinService::ensureNotificationTable()
{
    // UNIQUE (user_id, id) is what lets addNotification skip a repeat, while two members can still
    // hold entries with the same id. seq grows with each new row and gives the newest-first order.
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS notifications (seq INTEGER PRIMARY KEY AUTOINCREMENT, "
                             "user_id INTEGER NOT NULL, id TEXT NOT NULL, kind TEXT NOT NULL, destination TEXT NOT NULL, "
                             "title TEXT NOT NULL, body TEXT NOT NULL, created_at TEXT NOT NULL, read INTEGER NOT NULL "
                             "DEFAULT 0, UNIQUE (user_id, id))"));
}

void StandinService::addNotification(qint64 userId, const QString& id, const QString& kind, const Json& destination,
                                     const QString& title, const QString& body)
{
    ensureNotificationTable();
    // A null text would be refused by the NOT NULL columns (and the refusal ignored).
    const auto text = [](const QString& value) { return value.isNull() ? QStringLiteral("") : value; };
    const QString created = _options.now().toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
    // OR IGNORE keeps the first entry when the same id is added again for a member: its text, time
    // and read state stay as they were.
    _db->exec(QStringLiteral("INSERT OR IGNORE INTO notifications (user_id, id, kind, destination, title, body, created_at) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?)"),
              {userId, id, kind, QString::fromStdString(destination.dump()), text(title), text(body), created});
}

void StandinService::actionNotificationCenter(ActionContext& ctx)
{
    ensureNotificationTable();
    const qint64 userId = ctx.session->userId;
    // A limit of 0 becomes 1 and one of 500 becomes 100, rather than being refused.
    const qint64 limit = std::clamp<qint64>(requireInt(ctx.body, "limit"), 1, kMaxPage);
    Json items = Json::array();
    // One row more than asked for tells whether older entries remain: with a limit of 20, a 21st
    // row sets has_more and is then dropped from the page.
    QSqlQuery rows = _db->exec(kColumns + QStringLiteral("WHERE user_id = ? ORDER BY seq DESC LIMIT ?"), {userId, limit + 1});
    while (rows.next())
        items.push_back(notificationItem(rows));
    const bool hasMore = static_cast<qint64>(items.size()) > limit;
    if (hasMore)
        items.erase(items.end() - 1);
    ctx.reply.body["available"] = true;
    ctx.reply.body["user_id"] = userId;
    ctx.reply.body["items"] = std::move(items);
    ctx.reply.body["has_more"] = hasMore;
}

void StandinService::markNotifications(ActionContext& ctx, const QStringList& ids)
{
    ensureNotificationTable();
    const qint64 userId = ctx.session->userId;
    qint64 marked = 0;
    for (const QString& id : ids) {
        // Ids the member does not have are passed over and not counted, while entries already read
        // are counted: of two ids with one unknown, marked_count is 1.
        if (!_db->one(QStringLiteral("SELECT id FROM notifications WHERE user_id = ? AND id = ?"), {userId, id}))
            continue;
        _db->exec(QStringLiteral("UPDATE notifications SET read = 1 WHERE user_id = ? AND id = ?"), {userId, id});
        ++marked;
    }
    ctx.reply.body["available"] = true;
    ctx.reply.body["user_id"] = userId;
    ctx.reply.body["marked_count"] = marked;
}

void StandinService::actionReadNotification(ActionContext& ctx)
{
    markNotifications(ctx, {requireText(ctx.body, "notification_id")});
}

void StandinService::actionReadAllNotifications(ActionContext& ctx)
{
    // Marks the ids listed in the request, not all of the member's entries.
    markNotifications(ctx, requireIds(ctx.body));
}

void StandinService::actionNotificationTarget(ActionContext& ctx)
{
    ensureNotificationTable();
    const qint64 userId = ctx.session->userId;
    const auto row = _db->one(kColumns + QStringLiteral("WHERE user_id = ? AND id = ?"),
                              {userId, requireText(ctx.body, "notification_id")});
    if (!row)
        throw ApiError{404, QStringLiteral("Notification introuvable.")};
    Json item = notificationItem(*row);
    ctx.reply.body["available"] = true;
    ctx.reply.body["user_id"] = userId;
    // A reference into item, so item may be moved into the reply only after the block below has
    // used it.
    const Json& destination = item["destination"];
    if (destination.value("type", std::string()) == "message") {
        // Only a message of a room the member still sees.
        const QString roomType = QString::fromStdString(destination.value("room_type", std::string()));
        try {
            // requireRoom comes first because its ApiError skips the message lookup. The catch
            // then leaves "message" out, and the entry itself is still answered.
            requireRoom(roomType, destination.value("room_id", qint64(0)), userId);
            ctx.reply.body["message"] = messageJsonById(destination.value("message_id", qint64(0)), userId);
        } catch (const ApiError&) {
        }
    }
    ctx.reply.body["item"] = std::move(item);
}

} // namespace qv::standin
