// What the message replies tell of each message besides its row (which holds the message it quotes): media,
// the last edit, pins, saves, reactions, polls, GIFs, mentions and the author's picture, game and server tag.
// Read for a run of one room's messages with one statement per kind, the run's ids bound as a range, then
// joined in memory by message id: a room of ten thousand messages answers in a few statements.
#include "standin_server/standin_service.h"

#include "standin_server/field_readers.h"
#include "standin_server/standin_database.h"

#include <QRegularExpression>

namespace qv::standin {

namespace {

// Each kind of fact is read from its own table over the run's ids, then checked against the room: the work
// follows the facts there are, not the run's length (most messages have none).
QString factsOf(const char* columns, const char* table, const char* more = "")
{
    // CROSS JOIN makes SQLite keep the written order: the outer loop walks the fact rows in the id
    // range, and each looks up its message to test the room, since ids of other rooms can fall
    // inside the same range. The three texts go into one arg() call, so a "%1" inside one of them
    // is not replaced again. Placeholders run first id, last id, room id; one in columns comes
    // before these and one in more after them, and the bound values must follow.
    return QStringLiteral("SELECT %1 FROM %2 f CROSS JOIN messages m ON m.id = f.message_id WHERE f.message_id BETWEEN ? AND ? "
                          "AND m.room_id = ?%3")
        .arg(QLatin1String(columns), QLatin1String(table), QLatin1String(more));
}

} // namespace

StandinService::MessageRow StandinService::messageRowFrom(const QSqlQuery& row)
{
    // The columns are read by position, so the SELECT behind row must give them in this order: 0
    // to 10 for the message, its author and its room, then 11 to 13 for the id, author and body of
    // the quoted message.
    MessageRow message;
    message.id = row.value(0).toLongLong();
    message.authorId = row.value(1).toLongLong();
    message.body = row.value(2).toString();
    message.createdAt = row.value(3).toString();
    if (!row.value(4).isNull())
        message.replyToId = row.value(4).toLongLong();
    message.author = row.value(5).toString();
    message.profileColor = row.value(6).toString();
    message.presence = row.value(7).toString();
    message.role = row.value(8).toString();
    message.roomId = row.value(9).toLongLong();
    if (!row.value(10).isNull())
        message.callEvent = row.value(10).toString();
    // Whether there is a quote is judged by its author's name, column 12. A reply can thus have
    // replyToId set and quoted empty, a state messageJson turns into an empty object.
    if (!row.value(12).isNull())
        message.quoted = MessageRow::Quoted{row.value(11).toLongLong(), row.value(12).toString(), row.value(13).toString()};
    return message;
}

StandinService::MessageFacts StandinService::messageFacts(qint64 roomId, qint64 firstId, qint64 lastId, qint64 viewerId)
{
    MessageFacts facts;
    // Shared by the statements that add no placeholder of their own; saves and reactions need a
    // fourth value, placed where their extra "?" stands, and spell out their list.
    const QVariantList run{firstId, lastId, roomId};

    // Not built by factsOf because it joins a third table. The inner join on uploads drops a media
    // row whose path has no upload, and the order by position is the order in which messageJson
    // lists images and files.
    QSqlQuery media = _db->exec(
        QStringLiteral("SELECT f.message_id, f.id, f.path, f.is_image, f.is_spoiler, up.original_name, up.mime_type, up.size "
                       "FROM message_media f CROSS JOIN messages m ON m.id = f.message_id JOIN uploads up ON up.path = f.path "
                       "WHERE f.message_id BETWEEN ? AND ? AND m.room_id = ? ORDER BY f.message_id, f.position"),
        run);
    while (media.next()) {
        facts.media[media.value(0).toLongLong()].append(
            MessageFacts::Media{media.value(1).toLongLong(), media.value(2).toString(), media.value(3).toBool(),
                                media.value(4).toBool(), media.value(5).toString(), media.value(6).toString(),
                                media.value(7).toLongLong()});
    }

    QSqlQuery edits = _db->exec(factsOf("f.message_id, f.updated_at", "message_edits"), run);
    while (edits.next())
        facts.editedAt.insert(edits.value(0).toLongLong(), edits.value(1).toString());

    QSqlQuery pins = _db->exec(factsOf("f.message_id", "message_pins"), run);
    while (pins.next())
        facts.pinned.insert(pins.value(0).toLongLong());

    QSqlQuery saves = _db->exec(factsOf("f.message_id", "message_saves", " AND f.user_id = ?"), {firstId, lastId, roomId, viewerId});
    while (saves.next())
        facts.saved.insert(saves.value(0).toLongLong());

    // Each message's emojis in the order they were first given.
    QSqlQuery reactions = _db->exec(factsOf("f.message_id, f.emoji, COUNT(*), SUM(f.user_id = ?), MIN(f.seq)", "message_reactions",
                                            " GROUP BY f.message_id, f.emoji ORDER BY f.message_id, MIN(f.seq)"),
                                    {viewerId, firstId, lastId, roomId});
    // One row per message and emoji. viewerId is bound first because its placeholder stands in the
    // column list, ahead of the range. SUM(f.user_id = ?) counts the viewer's own rows: three
    // reactions, one of them the viewer's, give a total of 3 and a sum of 1, so reacted_by_me is
    // true.
    while (reactions.next()) {
        Json& list = facts.reactions[reactions.value(0).toLongLong()];
        if (list.is_null())
            list = Json::array();
        list.push_back(Json{{"emoji", toStd(reactions.value(1).toString())},
                            {"total", reactions.value(2).toLongLong()},
                            {"reacted_by_me", reactions.value(3).toLongLong() > 0}});
    }

    QSqlQuery polls = _db->exec(factsOf("f.message_id, f.id, f.question", "polls"), run);
    // The rows are copied out first, so that the poll statement has run to its end before pollJson
    // is called for each of them.
    std::vector<std::tuple<qint64, qint64, QString>> pollRows;
    while (polls.next())
        pollRows.emplace_back(polls.value(0).toLongLong(), polls.value(1).toLongLong(), polls.value(2).toString());
    for (const auto& [messageId, pollId, question] : pollRows)
        facts.polls.insert(messageId, pollJson(pollId, question, viewerId));

    // The table comes from ensurePickerTables, which must have run before this statement.
    QSqlQuery catalogue = _db->exec(factsOf("f.message_id, f.gif_id", "message_catalogue_gifs"), run);
    while (catalogue.next())
        facts.catalogueGifs.insert(catalogue.value(0).toLongLong(), catalogue.value(1).toString());

    QSqlQuery gifs = _db->exec(factsOf("f.message_id, f.path", "message_gifs"), run);
    while (gifs.next())
        facts.gifs.insert(gifs.value(0).toLongLong(), gifs.value(1).toString());
    return facts;
}

Json StandinService::messageJson(const MessageRow& row, qint64 viewerId, MessageFacts& facts)
{
    // Avatar, game activity and server tag are worked out once per author and kept in facts, so
    // the same facts object should serve a whole run. The presence handed to authorGameActivity is
    // that of the author's first message written with these facts.
    auto author = facts.authors.find(row.authorId);
    if (author == facts.authors.end()) {
        author = facts.authors.insert(row.authorId, MessageFacts::Author{avatarPathOf(row.authorId),
                                                                         authorGameActivity(row.authorId, row.presence),
                                                                         memberServerTag(row.authorId)});
    }
    // The entry's members in their order, each once: put in place rather than looked up by name.
    Json message = Json::object();
    // Writes straight to the object's ordered storage. emplace_back does no search for an equal
    // key, so a key put twice would appear twice in the reply.
    auto& fields = message.get_ref<Json::object_t&>();
    // 25 is the number of keys put below, counting each either-or branch once; a new key should
    // raise it, or the storage has to grow on the way.
    fields.reserve(25);
    const auto put = [&fields](const char* key, Json value) { fields.emplace_back(key, std::move(value)); };
    put("id", row.id);
    put("author", toStd(row.author));
    put("author_id", row.authorId);
    put("body", toStd(row.body));
    put("created_at", toStd(row.createdAt));
    const auto edited = facts.editedAt.constFind(row.id);
    put("updated_at", edited != facts.editedAt.cend() ? Json(toStd(*edited)) : Json(nullptr));
    put("own", row.authorId == viewerId);
    put("avatar_path", author->avatarPath);
    put("profile_color", toStd(row.profileColor));
    put("message_font_family", "system");
    put("presence_status", toStd(row.presence));
    put("game_activity", author->gameActivity); // "Joue à …" on the card
    put("role", toStd(row.role));
    put("server_tag", author->serverTag);

    Json images = Json::array();
    Json attachments = Json::array();
    for (const MessageFacts::Media& media : facts.media.value(row.id)) {
        if (media.image) {
            Json image = Json::object();
            image["id"] = media.id;
            // The path of a spoiler image goes only to its author. Another viewer gets the id and
            // is_spoiler true without a url, so the client can tell that an image is there but
            // cannot load it from this entry.
            if (!media.spoiler || row.authorId == viewerId)
                image["url"] = toStd(media.path);
            image["is_spoiler"] = media.spoiler;
            images.push_back(std::move(image));
        } else {
            Json file = Json::object();
            file["name"] = toStd(media.originalName);
            file["mime_type"] = toStd(media.mimeType);
            file["size"] = media.size;
            file["url"] = toStd(media.path);
            attachments.push_back(std::move(file));
        }
    }
    put("images", std::move(images));
    put("attachments", std::move(attachments));
    const auto reactions = facts.reactions.constFind(row.id);
    put("reactions", reactions != facts.reactions.cend() ? *reactions : Json::array());

    // Mentions: the members named with "@" in the body, each once.
    Json mentions = Json::array();
    if (row.body.contains(QLatin1Char('@'))) {
        static const QRegularExpression named(QStringLiteral("@([A-Za-z0-9_.-]+)"));
        // Ids already listed. Comparing ids, not written names, keeps one entry per member:
        // "@anna, @anna" gives a single mention.
        QList<qint64> seen;
        auto found = named.globalMatch(row.body);
        while (found.hasNext()) {
            const QString name = found.next().captured(1);
            // Lookups are kept in facts for later messages, misses included: an unknown name is
            // stored as an empty optional and costs one query, not one per use.
            auto user = facts.mentioned.find(name);
            if (user == facts.mentioned.end()) {
                const auto read = _db->one(QStringLiteral("SELECT id, username FROM users WHERE username = ?"), {name});
                user = facts.mentioned.insert(
                    name, read ? std::optional(std::pair(read->value(0).toLongLong(), read->value(1).toString())) : std::nullopt);
            }
            if (!*user || seen.contains((*user)->first))
                continue;
            seen.append((*user)->first);
            mentions.push_back(Json{{"id", (*user)->first}, {"username", toStd((*user)->second)}});
        }
    }
    put("mentions", std::move(mentions));
    const auto poll = facts.polls.constFind(row.id);
    put("poll", poll != facts.polls.cend() ? *poll : Json(nullptr));
    put("pinned", facts.pinned.contains(row.id));
    // reply_to has three forms: null for a message that is no reply, an empty object when there is
    // no quoted message to show, and four fields otherwise.
    if (!row.replyToId) {
        put("reply_to", nullptr);
    } else {
        // A quoted message since deleted leaves an empty quote.
        Json reply = Json::object();
        if (row.quoted) {
            reply["id"] = row.quoted->id;
            reply["author"] = toStd(row.quoted->author);
            reply["body"] = toStd(row.quoted->body);
            reply["kind"] = "user";
        }
        put("reply_to", std::move(reply));
    }
    put("saved_by_me", facts.saved.contains(row.id));
    put("message_kind", row.callEvent ? "call" : "user");
    put("call_event", row.callEvent ? Json(toStd(*row.callEvent)) : Json(nullptr));
    // An uploaded GIF, else one of the search's catalogue.
    if (const auto gif = facts.gifs.constFind(row.id); gif != facts.gifs.cend())
        put("gif_path", toStd(*gif));
    else if (const auto entry = facts.catalogueGifs.constFind(row.id); entry != facts.catalogueGifs.cend())
        put("gif_path", toStd(QStringLiteral("uploads/gifs/%1.gif").arg(*entry)));
    else
        put("gif_path", nullptr);
    return message;
}

} // namespace qv::standin
