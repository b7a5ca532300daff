// Scheduled messages and community events on the stand-in.
// Community events: dated gatherings of a server (or of no server without the workspace), with an optional
// place, voice channel, icon and banner; members sign up with a reminder, which reaches their notification
// centre when it falls due; those who may manage the server's events (or made one) change and delete them.
// Scheduled messages: a member's text for one room, sent by the server at its time (from one minute to 30 days
// ahead), the right to write checked again when it goes out; a retry with the same client request id answers
// the entry already stored. Due messages go out before any action is answered, so a client that polls sees them
// arrive as it would from the real server's worker.
#include "standin_server/standin_service.h"

#include "standin_server/field_readers.h"
#include "standin_server/standin_database.h"

#include <QRegularExpression>

namespace qv::standin {

namespace {

const QString kScheduledBodyText = QStringLiteral("Saisissez un message de 1 à 2 000 caractères.");
const QString kScheduledTimeText = QStringLiteral("Choisissez un envoi entre une minute et 30 jours à l’avance.");
// Also the answer for an entry that belongs to another member, so its existence does not show.
const QString kScheduledMissing = QStringLiteral("Envoi programmé introuvable.");
// Counted in code points, as the length test goes through toUcs4.
constexpr int kScheduledBodyMax = 2000;
// The client checks the same bounds against its own clock a moment earlier: a little slack on both ends.
constexpr qint64 kScheduledMinSeconds = 50;
// 30 days are 2,592,000 seconds, and two minutes are added. The lower bound gives ten seconds: 50
// instead of 60.
constexpr qint64 kScheduledMaxSeconds = 30 * 24 * 3600 + 120;

// An ISO-8601 instant; a value without a zone is UTC, as every date of this server.
std::optional<QDateTime> instantOf(const QString& text)
{
    // The shape is checked first because the next step writes at a fixed index. \A and \z tie the
    // pattern to the whole text, so a trailing line break is refused too. Seconds, fraction and
    // zone may be missing.
    static const QRegularExpression shape(QStringLiteral(
        R"(\A\d{4}-\d{2}-\d{2}[T ]\d{2}:\d{2}(:\d{2}(\.\d{1,6})?)?(Z|[+-]\d{2}:\d{2})?\z)"));
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    QString value = text;
    // Index 10 is the separator, T or a space, since the shape puts ten characters of date before
    // it.
    value[10] = u'T';
    static const QRegularExpression zone(QStringLiteral(R"((Z|[+-]\d{2}:\d{2})\z)"));
    // Without a zone Qt would read the text as the machine's local time.
    if (!zone.match(value).hasMatch())
        value += u'Z';
    // The shape accepts impossible values such as month 13; parsing turns those away. A time of
    // 18:30+02:00 comes back as 16:30 UTC.
    QDateTime at = QDateTime::fromString(value, Qt::ISODateWithMs);
    if (!at.isValid())
        return std::nullopt;
    return at.toUTC();
}

// Fixed width, UTC and milliseconds, so comparing two of these texts as strings compares the
// instants. The SQL below relies on it for send_at <= ?, starts_at > ? and ORDER BY; a date stored
// in another form would sort wrongly.
QString instantText(const QDateTime& at)
{
    return at.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

} // namespace

void StandinService::ensureEventTables()
{
    // server_id and voice_channel_id use 0 for none, and ends_at is NULL for an event without an
    // end. The UNIQUE pair stops one member from storing two events under the same request id,
    // while NULL ids do not collide, so events may go without one.
    _db->exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS community_events (id INTEGER PRIMARY KEY AUTOINCREMENT, server_id INTEGER NOT NULL DEFAULT 0, "
        "title TEXT NOT NULL, description TEXT NOT NULL DEFAULT '', location TEXT NOT NULL DEFAULT '', starts_at TEXT NOT NULL, "
        "ends_at TEXT, voice_channel_id INTEGER NOT NULL DEFAULT 0, icon_path TEXT NOT NULL DEFAULT '', "
        "banner_path TEXT NOT NULL DEFAULT '', created_by INTEGER NOT NULL, client_request_id TEXT, created_at TEXT NOT NULL, "
        "UNIQUE (created_by, client_request_id))"));
    // One row per member and event: joining again relies on this key for its ON CONFLICT update.
    // No foreign key points at the events, so deleting an event has to remove these rows itself.
    _db->exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS community_event_members (event_id INTEGER NOT NULL, user_id INTEGER NOT NULL, "
        "reminder_minutes INTEGER NOT NULL DEFAULT 15, joined_at TEXT NOT NULL, PRIMARY KEY (event_id, user_id))"));
    // status starts as pending and moves once, to sent, failed or cancelled. The request id is
    // required here, unlike for events.
    _db->exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS scheduled_messages (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER NOT NULL, "
        "room_type TEXT NOT NULL, room_id INTEGER NOT NULL, body TEXT NOT NULL, send_at TEXT NOT NULL, "
        "status TEXT NOT NULL DEFAULT 'pending', last_error TEXT, client_request_id TEXT NOT NULL, "
        "message_id INTEGER, created_at TEXT NOT NULL, UNIQUE (user_id, client_request_id))"));
}

// Reads the stored row back, so the reply shows what was saved, column defaults included. It does
// not check whose entry it is: callers pass an id they have just inserted or found under the
// member's own user id. An unknown id gives null.
Json StandinService::scheduledMessageJson(qint64 id)
{
    const auto row = _db->one(QStringLiteral("SELECT id, room_type, room_id, body, send_at, status, last_error, created_at "
                                             "FROM scheduled_messages WHERE id = ?"),
                              {id});
    if (!row)
        return nullptr;
    Json entry = Json::object();
    entry["id"] = row->value(0).toLongLong();
    entry["type"] = toStd(row->value(1).toString());
    entry["room_id"] = row->value(2).toLongLong();
    entry["body"] = toStd(row->value(3).toString());
    entry["send_at"] = toStd(row->value(4).toString());
    entry["status"] = toStd(row->value(5).toString());
    entry["last_error"] = row->value(6).isNull() ? Json(nullptr) : Json(toStd(row->value(6).toString()));
    entry["created_at"] = toStd(row->value(7).toString());
    return entry;
}

// The body and time every scheduling request carries, checked as the client checks them.
std::pair<QString, QString> StandinService::scheduledContent(const Json& body)
{
    // Trimming serves only the emptiness test; the text is stored with its outer blanks. toUcs4
    // counts code points, so an emoji outside the basic plane is one character, not two as in
    // UTF-16.
    const QString text = optionalText(body, "body").value_or(QString());
    if (text.trimmed().isEmpty() || text.toUcs4().size() > kScheduledBodyMax)
        throw ApiError{422, kScheduledBodyText};
    const auto at = instantOf(requireText(body, "send_at").trimmed());
    if (!at)
        throw ApiError{422, invalidFieldText("send_at")};
    // Negative for an instant already past, so the lower bound refuses that as well. A time 45
    // seconds ahead is refused, one 55 seconds ahead passes.
    const qint64 ahead = now().secsTo(*at);
    if (ahead < kScheduledMinSeconds || ahead > kScheduledMaxSeconds)
        throw ApiError{422, kScheduledTimeText};
    return {text, instantText(*at)};
}

// The steps run in this order: request id, retry, room, right to write, content. Because the retry
// test comes so early, a repeated request is answered even when its time is now too near or the
// member has since lost the room.
void StandinService::actionScheduleMessage(ActionContext& ctx)
{
    const qint64 userId = ctx.session->userId;
    const QString requestId = requireText(ctx.body, "client_request_id");
    if (requestId.isEmpty() || requestId.size() > 64)
        throw ApiError{422, invalidFieldText("client_request_id")};
    // A retry of a request already stored answers that entry.
    if (const auto existing = _db->one(QStringLiteral("SELECT id FROM scheduled_messages WHERE user_id = ? AND client_request_id = ?"),
                                       {userId, requestId})) {
        ctx.reply.body["scheduled_message"] = scheduledMessageJson(existing->value(0).toLongLong());
        return;
    }
    const QString type = requireRoomType(ctx.body);
    const Room room = requireRoom(type, requireInt(ctx.body, "room_id"), userId);
    if (!serverChannelRoomGrants(room.id, userId, "can_send"))
        throw ApiError{403, QStringLiteral("Vous ne pouvez pas écrire dans ce salon.")};
    const auto [text, sendAt] = scheduledContent(ctx.body);
    // status, last_error and message_id are left out, so the entry starts as pending with no error
    // and no message.
    const qint64 id = _db->insert(QStringLiteral("INSERT INTO scheduled_messages (user_id, room_type, room_id, body, send_at, "
                                                 "client_request_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                                  {userId, type, room.id, text, sendAt, requestId, nowText()});
    ctx.reply.body["scheduled_message"] = scheduledMessageJson(id);
}

// Changes body and time together: scheduledContent demands both, even when one stays the same. The
// room and the request id cannot change. The right to write is not tested here; delivery does
// that.
void StandinService::actionUpdateScheduledMessage(ActionContext& ctx)
{
    const qint64 userId = ctx.session->userId;
    const qint64 id = requireInt(ctx.body, "scheduled_id");
    const auto row = _db->one(QStringLiteral("SELECT status FROM scheduled_messages WHERE id = ? AND user_id = ?"), {id, userId});
    if (!row)
        throw ApiError{404, kScheduledMissing};
    // Delivery picks up pending entries alone, so editing a sent, failed or cancelled one would
    // have no effect.
    if (row->value(0).toString() != u"pending")
        throw ApiError{409, QStringLiteral("Cet envoi n’est plus modifiable.")};
    const auto [text, sendAt] = scheduledContent(ctx.body);
    _db->exec(QStringLiteral("UPDATE scheduled_messages SET body = ?, send_at = ? WHERE id = ?"), {text, sendAt, id});
    ctx.reply.body["scheduled_message"] = scheduledMessageJson(id);
}

// Cancelling keeps the row: the entry still appears in the member's list, and a retry of the
// original scheduling request answers the cancelled entry instead of storing a new one.
void StandinService::actionCancelScheduledMessage(ActionContext& ctx)
{
    const qint64 id = requireInt(ctx.body, "scheduled_id");
    const auto row = _db->one(QStringLiteral("SELECT status FROM scheduled_messages WHERE id = ? AND user_id = ?"),
                              {id, ctx.session->userId});
    if (!row)
        throw ApiError{404, kScheduledMissing};
    if (row->value(0).toString() != u"pending")
        throw ApiError{409, QStringLiteral("Cet envoi n’est plus annulable.")};
    _db->exec(QStringLiteral("UPDATE scheduled_messages SET status = 'cancelled' WHERE id = ?"), {id});
    ctx.reply.body["scheduled_message"] = scheduledMessageJson(id);
}

// Lists entries of every status, not just pending ones, by send time and then id. Each entry is
// built by a query of its own while this one is still being read, which works because
// scheduledMessageJson only reads.
void StandinService::actionScheduledMessages(ActionContext& ctx)
{
    Json messages = Json::array();
    QSqlQuery rows = _db->exec(QStringLiteral("SELECT id FROM scheduled_messages WHERE user_id = ? ORDER BY send_at, id"),
                               {ctx.session->userId});
    while (rows.next())
        messages.push_back(scheduledMessageJson(rows.value(0).toLongLong()));
    ctx.reply.body["messages"] = std::move(messages);
}

// Reminders go first, then the messages due by now. Each entry is settled on its own: the rights
// are tested, the message stored, the author's read mark moved and the entry closed as sent, or
// else closed as failed with the reason.
void StandinService::deliverDueScheduledMessages()
{
    deliverDueEventReminders();
    // Taken once, so a run has a single cut-off; an entry falling due during the loop waits for
    // the next run.
    const QString due = instantText(now());
    QSqlQuery rows = _db->exec(QStringLiteral("SELECT id, user_id, room_type, room_id, body FROM scheduled_messages "
                                              "WHERE status = 'pending' AND send_at <= ? ORDER BY send_at, id"),
                               {due});
    struct Due
    {
        qint64 id, userId;
        QString type;
        qint64 roomId;
        QString body;
    };
    // The rows are copied out before the loop, because it updates the status that the query
    // filters on, and SQLite does not define what an open SELECT sees of such changes.
    std::vector<Due> list;
    while (rows.next())
        list.push_back({rows.value(0).toLongLong(), rows.value(1).toLongLong(), rows.value(2).toString(),
                        rows.value(3).toLongLong(), rows.value(4).toString()});
    for (const Due& item : list) {
        // The author's rights as they are now: one who left the room or lost the right to write fails.
        try {
            // The room is asked for with the author's id, since a run may be set off by someone
            // else's request.
            const Room room = requireRoom(item.type, item.roomId, item.userId);
            if (!serverChannelRoomGrants(room.id, item.userId, "can_send"))
                throw ApiError{403, QStringLiteral("Vous ne pouvez pas écrire dans ce salon.")};
            // client_message_id stays NULL, so the UNIQUE pair in messages never blocks a
            // scheduled text.
            const qint64 messageId = _db->insert(
                QStringLiteral("INSERT INTO messages (room_id, author_id, body, created_at) VALUES (?, ?, ?, ?)"),
                {room.id, item.userId, item.body, nowText()});
            // Moves the author's read mark up to the new message. MAX keeps it from going back:
            // for message 57, a stored 40 becomes 57 and a stored 60 stays 60.
            _db->exec(QStringLiteral("INSERT INTO room_reads (user_id, room_id, last_read_id) VALUES (?, ?, ?) "
                                     "ON CONFLICT (user_id, room_id) DO UPDATE SET last_read_id = MAX(last_read_id, excluded.last_read_id)"),
                      {item.userId, room.id, messageId});
            // Leaving pending is what keeps the next run from sending the text again.
            _db->exec(QStringLiteral("UPDATE scheduled_messages SET status = 'sent', message_id = ?, last_error = NULL WHERE id = ?"),
                      {messageId, item.id});
        } catch (const ApiError& error) {
            // A failed entry is not tried again, since the query takes pending ones. The error's
            // text is what the client later receives as last_error, and the loop goes on with the
            // next entry.
            _db->exec(QStringLiteral("UPDATE scheduled_messages SET status = 'failed', last_error = ? WHERE id = ?"),
                      {error.message, item.id});
        }
    }
}

// --- community events

namespace {

// Used both for an event that does not exist and for one the member may not see, so the two cannot
// be told apart.
const QString kEventMissing = QStringLiteral("Événement introuvable.");
const QString kEventRight = QStringLiteral("Vous ne pouvez pas gérer les événements de ce serveur.");

} // namespace

// An event of no server (0) is open to every member; any other needs a row in server_members.
bool StandinService::eventVisible(qint64 serverId, qint64 userId)
{
    return serverId <= 0
        || _db->one(QStringLiteral("SELECT 1 FROM server_members WHERE server_id = ? AND user_id = ?"), {serverId, userId});
}

// For an event of no server, the creator alone qualifies. Membership is not tested for a creator,
// so callers check eventVisible first: a creator who has left the server gets the missing-event
// answer.
bool StandinService::eventManageable(qint64 eventId, qint64 userId)
{
    const auto row = _db->one(QStringLiteral("SELECT server_id, created_by FROM community_events WHERE id = ?"), {eventId});
    if (!row)
        return false;
    const qint64 serverId = row->value(0).toLongLong();
    return row->value(1).toLongLong() == userId || (serverId > 0 && serverGrants(serverId, userId, "can_manage_events"));
}

Json StandinService::communityEventsFor(qint64 userId)
{
    // Upcoming and running events (an event without an end runs three hours), soonest first.
    const QString from = instantText(now().addSecs(-3 * 3600));
    // Events with an end are held against the present, those without against three hours ago. At
    // 20:00, an event without an end that began at 17:30 is still listed, one that began at 16:30
    // is not.
    const QString current = instantText(now());
    // Left joins keep events that have no server or voice channel, with empty names. The second
    // subquery yields the member's own reminder, NULL when they have not signed up. The binds
    // follow the ? marks in the text: the member comes first, as that subquery stands ahead of
    // WHERE.
    QSqlQuery rows = _db->exec(
        QStringLiteral("SELECT e.id, e.server_id, COALESCE(s.name, ''), e.title, e.description, e.location, e.starts_at, "
                       "e.ends_at, e.voice_channel_id, COALESCE(c.name, ''), e.icon_path, e.banner_path, "
                       "(SELECT COUNT(*) FROM community_event_members m WHERE m.event_id = e.id), "
                       "(SELECT reminder_minutes FROM community_event_members m WHERE m.event_id = e.id AND m.user_id = ?) "
                       "FROM community_events e LEFT JOIN servers s ON s.id = e.server_id "
                       "LEFT JOIN server_channels c ON c.seq = e.voice_channel_id AND c.channel_type = 'voice' "
                       "WHERE (e.ends_at IS NOT NULL AND e.ends_at > ?) OR (e.ends_at IS NULL AND e.starts_at > ?) "
                       "ORDER BY e.starts_at, e.id"),
        {userId, current, from});
    Json events = Json::array();
    while (rows.next()) {
        const qint64 id = rows.value(0).toLongLong();
        const qint64 serverId = rows.value(1).toLongLong();
        // The query takes the events of all servers; this test drops those of servers the member
        // is not in.
        if (!eventVisible(serverId, userId))
            continue;
        Json event = Json::object();
        event["id"] = id;
        event["server_id"] = serverId;
        event["server_name"] = toStd(rows.value(2).toString());
        event["title"] = toStd(rows.value(3).toString());
        event["description"] = toStd(rows.value(4).toString());
        event["location"] = toStd(rows.value(5).toString());
        event["starts_at"] = toStd(rows.value(6).toString());
        event["ends_at"] = rows.value(7).isNull() ? Json(nullptr) : Json(toStd(rows.value(7).toString()));
        event["voice_channel_id"] = rows.value(8).toLongLong();
        event["voice_channel_name"] = toStd(rows.value(9).toString());
        event["icon_path"] = toStd(rows.value(10).toString());
        event["banner_path"] = toStd(rows.value(11).toString());
        event["participant_count"] = rows.value(12).toLongLong();
        // Tested for NULL and not for zero, since 0 minutes is a valid sign-up. A member who has
        // not joined is shown 15, the column's own default.
        event["joined"] = !rows.value(13).isNull();
        event["reminder_minutes"] = rows.value(13).isNull() ? 15 : rows.value(13).toLongLong();
        event["can_manage"] = eventManageable(id, userId);
        events.push_back(std::move(event));
    }
    return events;
}

void StandinService::actionCommunityEvents(ActionContext& ctx)
{
    ctx.reply.body["events"] = communityEventsFor(ctx.session->userId);
}

// Returns the id once the event exists and the member may see it. The right to manage is a further
// test, left to the caller.
qint64 StandinService::requireVisibleEvent(const Json& body, qint64 userId)
{
    const qint64 id = requireInt(body, "event_id");
    const auto row = _db->one(QStringLiteral("SELECT server_id FROM community_events WHERE id = ?"), {id});
    if (!row || !eventVisible(row->value(0).toLongLong(), userId))
        throw ApiError{404, kEventMissing};
    return id;
}

// Serves creation (no id) and update alike. Rights come first, then the fields, then the pictures;
// nothing is written until these have passed. The reply is the member's whole list, not the one
// event.
void StandinService::saveCommunityEvent(ActionContext& ctx, std::optional<qint64> eventId)
{
    const qint64 userId = ctx.session->userId;
    qint64 serverId = 0;
    QString keptIcon, keptBanner;
    if (eventId) {
        // Visibility is tested before rights: a member outside the server gets 404, one inside it
        // without the right gets 403.
        const auto row = _db->one(QStringLiteral("SELECT server_id, icon_path, banner_path FROM community_events WHERE id = ?"), {*eventId});
        if (!row || !eventVisible(row->value(0).toLongLong(), userId))
            throw ApiError{404, kEventMissing};
        if (!eventManageable(*eventId, userId))
            throw ApiError{403, kEventRight};
        // An event's organiser never changes.
        serverId = row->value(0).toLongLong();
        // Kept for the picture test further down, so a manager can save an event whose pictures
        // someone else uploaded.
        keptIcon = row->value(1).toString();
        keptBanner = row->value(2).toString();
    } else {
        // A missing server_id counts as 0, no server, which is refused when workspaces are on. A
        // negative id passes by the rights test and is refused just after it.
        serverId = optionalInt(ctx.body, "server_id").value_or(0);
        if (serverId > 0 && !serverGrants(serverId, userId, "can_manage_events"))
            throw ApiError{403, kEventRight};
        if (serverId < 0 || (_options.serverWorkspaces && serverId == 0))
            throw ApiError{422, QStringLiteral("Choisissez le serveur organisateur.")};
    }
    // A missing title and a blank one end the same way. The lengths in this method are in code
    // points, measured after trimming.
    const QString title = optionalText(ctx.body, "title").value_or(QString()).trimmed();
    if (title.isEmpty())
        throw ApiError{422, QStringLiteral("Indiquez le titre de l’événement.")};
    if (title.toUcs4().size() > 120)
        throw ApiError{422, QStringLiteral("Le titre compte au plus 120 caractères.")};
    const QString description = optionalText(ctx.body, "description").value_or(QString()).trimmed();
    const QString location = optionalText(ctx.body, "location").value_or(QString()).trimmed();
    if (description.toUcs4().size() > 3000 || location.toUcs4().size() > 255)
        throw ApiError{422, QStringLiteral("Le texte est trop long.")};
    // A missing start becomes an empty text, which instantOf cannot read, so one test covers both
    // cases.
    const auto start = instantOf(optionalText(ctx.body, "starts_at").value_or(QString()).trimmed());
    if (!start)
        throw ApiError{422, QStringLiteral("Indiquez une date de début valide.")};
    // Empty or missing means no end. An end equal to the start is refused: with a start at 18:30,
    // an end at 18:30 fails and 18:31 passes.
    const QString endText = optionalText(ctx.body, "ends_at").value_or(QString()).trimmed();
    std::optional<QDateTime> end;
    if (!endText.isEmpty()) {
        end = instantOf(endText);
        if (!end || *end <= *start)
            throw ApiError{422, QStringLiteral("La fin doit suivre le début.")};
    }
    // 0 stands for no channel. For a server's event the number must be the seq of a voice channel
    // in that same server, the column communityEventsFor joins on to find the name.
    const qint64 voice = optionalInt(ctx.body, "voice_channel_id").value_or(0);
    if (voice < 0 || (voice > 0 && serverId > 0
                      && !_db->one(QStringLiteral("SELECT 1 FROM server_channels WHERE seq = ? AND server_id = ? AND channel_type = 'voice'"),
                                   {voice, serverId})))
        throw ApiError{422, invalidFieldText("voice_channel_id")};
    // A picture is the one already there, or one of the member's own uploads of that kind.
    const auto picture = [&](const char* key, const char* kind, const QString& kept) {
        // A missing key gives an empty path, which clears the picture; to keep it, an update must
        // send the current path again. On creation nothing is kept, so a path given must be an
        // upload of this member.
        const QString path = optionalText(ctx.body, key).value_or(QString());
        if (!path.isEmpty() && path != kept
            && !_db->one(QStringLiteral("SELECT 1 FROM uploads WHERE path = ? AND owner_id = ? AND kind = ?"),
                         {path, userId, QString::fromLatin1(kind)}))
            throw ApiError{422, invalidFieldText(key)};
        return path;
    };
    const QString icon = picture("icon_path", "event_icon", keptIcon);
    const QString banner = picture("banner_path", "event_banner", keptBanner);
    // An empty QVariant is bound as NULL, which puts the event under the three-hour rule of the
    // list.
    const QVariant endValue = end ? QVariant(instantText(*end)) : QVariant();
    if (eventId) {
        // server_id, created_by and client_request_id stay as created, so a retry of the creation
        // still finds the event.
        _db->exec(QStringLiteral("UPDATE community_events SET title = ?, description = ?, location = ?, starts_at = ?, ends_at = ?, "
                                 "voice_channel_id = ?, icon_path = ?, banner_path = ? WHERE id = ?"),
                  {title, description, location, instantText(*start), endValue, voice, icon, banner, *eventId});
    } else {
        // Without an id a repeated creation cannot be recognised and makes another event; the
        // column is then NULL, which UNIQUE lets repeat.
        const auto requestId = optionalText(ctx.body, "client_request_id");
        // A retried creation answers the list with the event already made.
        if (!requestId || !_db->one(QStringLiteral("SELECT 1 FROM community_events WHERE created_by = ? AND client_request_id = ?"),
                                    {userId, *requestId}))
            _db->insert(QStringLiteral("INSERT INTO community_events (server_id, title, description, location, starts_at, ends_at, "
                                       "voice_channel_id, icon_path, banner_path, created_by, client_request_id, created_at) "
                                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                        {serverId, title, description, location, instantText(*start), endValue, voice, icon, banner, userId,
                         requestId ? QVariant(*requestId) : QVariant(), nowText()});
    }
    ctx.reply.body["events"] = communityEventsFor(userId);
}

void StandinService::actionCreateCommunityEvent(ActionContext& ctx)
{
    saveCommunityEvent(ctx, std::nullopt);
}

void StandinService::actionUpdateCommunityEvent(ActionContext& ctx)
{
    // The optional holds a value on this path, so an update cannot slip into the creation branch.
    saveCommunityEvent(ctx, requireInt(ctx.body, "event_id"));
}

void StandinService::actionDeleteCommunityEvent(ActionContext& ctx)
{
    const qint64 id = requireVisibleEvent(ctx.body, ctx.session->userId);
    if (!eventManageable(id, ctx.session->userId))
        throw ApiError{403, kEventRight};
    // The sign-ups go as well, since no foreign key would remove them; left behind, they would
    // belong to no event.
    _db->exec(QStringLiteral("DELETE FROM community_event_members WHERE event_id = ?"), {id});
    _db->exec(QStringLiteral("DELETE FROM community_events WHERE id = ?"), {id});
    ctx.reply.body["events"] = communityEventsFor(ctx.session->userId);
}

void StandinService::actionJoinCommunityEvent(ActionContext& ctx)
{
    const qint64 id = requireVisibleEvent(ctx.body, ctx.session->userId);
    const qint64 minutes = requireInt(ctx.body, "reminder_minutes");
    // 10,080 minutes are seven days. Values in the range are stored as given, but
    // deliverDueEventReminders picks only 5, 15, 30, 60 and 1440, so 0 signs a member up without a
    // reminder.
    if (minutes < 0 || minutes > 10080)
        throw ApiError{422, invalidFieldText("reminder_minutes")};
    // Joining again changes the reminder and keeps the first joined_at.
    _db->exec(QStringLiteral("INSERT INTO community_event_members (event_id, user_id, reminder_minutes, joined_at) VALUES (?, ?, ?, ?) "
                             "ON CONFLICT (event_id, user_id) DO UPDATE SET reminder_minutes = excluded.reminder_minutes"),
              {id, ctx.session->userId, minutes, nowText()});
    ctx.reply.body["events"] = communityEventsFor(ctx.session->userId);
}

void StandinService::actionLeaveCommunityEvent(ActionContext& ctx)
{
    // Leaving an event never joined deletes nothing and still answers the list.
    const qint64 id = requireVisibleEvent(ctx.body, ctx.session->userId);
    _db->exec(QStringLiteral("DELETE FROM community_event_members WHERE event_id = ? AND user_id = ?"), {id, ctx.session->userId});
    ctx.reply.body["events"] = communityEventsFor(ctx.session->userId);
}

// One visible event using the path is enough, as several may share a picture. Past events count
// too, since there is no test on dates.
bool StandinService::eventMediaReadable(const QString& path, qint64 userId)
{
    QSqlQuery rows = _db->exec(QStringLiteral("SELECT server_id FROM community_events WHERE icon_path = ? OR banner_path = ?"), {path, path});
    while (rows.next()) {
        if (eventVisible(rows.value(0).toLongLong(), userId))
            return true;
    }
    return false;
}

void StandinService::deliverDueEventReminders()
{
    // A reminder of the menu's values reaches the member once, from its time until the event starts.
    const QDateTime current = now();
    // Takes the sign-ups of events still ahead; whether each reminder's own time has come is
    // tested below, from the row's minutes.
    QSqlQuery rows = _db->exec(QStringLiteral("SELECT e.id, e.server_id, e.voice_channel_id, e.title, e.starts_at, m.user_id, "
                                              "m.reminder_minutes FROM community_event_members m JOIN community_events e "
                                              "ON e.id = m.event_id WHERE m.reminder_minutes IN (5, 15, 30, 60, 1440) AND e.starts_at > ?"),
                               {instantText(current)});
    struct Due
    {
        qint64 eventId, serverId, voice;
        QString title;
        QDateTime start;
        qint64 userId, minutes;
    };
    std::vector<Due> due;
    while (rows.next()) {
        const auto start = instantOf(rows.value(4).toString());
        // A start at 18:30 with 60 minutes falls due at 17:30 and stays due on each run until
        // 18:30, when the query drops the event.
        if (start && start->addSecs(-60 * rows.value(6).toLongLong()) <= current)
            due.push_back({rows.value(0).toLongLong(), rows.value(1).toLongLong(), rows.value(2).toLongLong(),
                           rows.value(3).toString(), *start, rows.value(5).toLongLong(), rows.value(6).toLongLong()});
    }
    for (const Due& item : due) {
        // The server and channel are added only when set, so a missing key, not a 0, means there
        // is none.
        Json destination{{"type", "event"}, {"event_id", item.eventId}};
        if (item.serverId > 0)
            destination["server_id"] = item.serverId;
        if (item.voice > 0)
            destination["voice_channel_id"] = item.voice;
        // Nothing here marks a reminder as delivered, and the same sign-up comes up again on each
        // run. The key identifies it: event 7, member 3 and 60 minutes give e:7:3:60 each time,
        // while a change to 30 minutes gives a new key. The text can say UTC because instantOf
        // returns UTC.
        addNotification(item.userId, QStringLiteral("e:%1:%2:%3").arg(item.eventId).arg(item.userId).arg(item.minutes),
                        QStringLiteral("event_reminder"), destination, item.title,
                        QStringLiteral("Commence le %1.").arg(item.start.toString(QStringLiteral("dd/MM/yyyy à HH:mm 'UTC'"))));
    }
}

// Does nothing once an event exists, or when the server it looks up by name is not there, so the
// server, its channels and its members have to be stored first.
void StandinService::seedCommunityEventsDemo()
{
    // Three events of the workshop server, one in its first voice channel, the first one joined by every member.
    if (_db->scalarInt(QStringLiteral("SELECT COUNT(*) FROM community_events")) > 0)
        return;
    const auto studio = _db->one(QStringLiteral("SELECT id, owner_id FROM servers WHERE name = 'Atelier Quorvane'"));
    if (!studio)
        return;
    const qint64 serverId = studio->value(0).toLongLong();
    const qint64 owner = studio->value(1).toLongLong();
    const auto voice = _db->one(QStringLiteral("SELECT seq FROM server_channels WHERE server_id = ? AND channel_type = 'voice' "
                                               "ORDER BY position LIMIT 1"),
                                {serverId});
    // The base is 18:30 UTC of the current day; each demo adds its number of days and lasts two
    // hours.
    const QDateTime today = QDateTime(now().date(), QTime(18, 30), Qt::UTC);
    struct Demo
    {
        const char* title;
        const char* description;
        const char* location;
        int days;
        // Also picks the demo that the members join, even when the server has no voice channel to
        // give it.
        bool voice;
    };
    const Demo demos[] = {
        {"Soirée démo de la semaine", "On montre ce qu’on a construit, puis questions libres.", "", 2, true},
        {"Atelier accessibilité", "Lecteurs d’écran, contrastes et navigation au clavier.", "Salle 2, Maison des associations", 5, false},
        {"Apéro de fin de mois", "", "Café du port", 12, false},
    };
    for (const Demo& demo : demos) {
        const qint64 id = _db->insert(
            QStringLiteral("INSERT INTO community_events (server_id, title, description, location, starts_at, ends_at, voice_channel_id, "
                           "created_by, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {serverId, QString::fromUtf8(demo.title), QString::fromUtf8(demo.description), QString::fromUtf8(demo.location),
             instantText(today.addDays(demo.days)), instantText(today.addDays(demo.days).addSecs(2 * 3600)),
             demo.voice && voice ? voice->value(0).toLongLong() : 0, owner, nowText()});
        if (demo.voice) {
            // The inserts go into another table than the one being read, so the open query is not
            // disturbed. OR IGNORE passes over a member already signed up.
            QSqlQuery members = _db->exec(QStringLiteral("SELECT user_id FROM server_members WHERE server_id = ?"), {serverId});
            while (members.next())
                _db->exec(QStringLiteral("INSERT OR IGNORE INTO community_event_members (event_id, user_id, reminder_minutes, joined_at) "
                                         "VALUES (?, ?, 60, ?)"),
                          {id, members.value(0).toLongLong(), nowText()});
        }
    }
}

} // namespace qv::standin
