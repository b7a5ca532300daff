// What the message replies tell of each message besides its own row: media, the quoted message, the last
// edit, pins, saves, reactions, polls, GIFs, mentions and the author's picture, game and server tag. Read for
// a run of one room's messages with one statement per kind, the run's ids bound as a range, then joined in
// memory by message id: a room of ten thousand messages answers in a few statements.
#include "standin_server/standin_service.h"

#include "standin_server/field_readers.h"
#include "standin_server/standin_database.h"

#include <QRegularExpression>

namespace qv::standin {

namespace {

// The run's messages, for the statements below: `room` then the first and last ids are bound after it.
const QString kRun = QStringLiteral(" IN (SELECT id FROM messages WHERE room_id = ? AND id BETWEEN ? AND ?)");

} // namespace

StandinService::MessageRow StandinService::messageRowFrom(const QSqlQuery& row)
{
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
    return message;
}

StandinService::MessageFacts StandinService::messageFacts(qint64 roomId, qint64 firstId, qint64 lastId, qint64 viewerId)
{
    MessageFacts facts;
    const QVariantList run{roomId, firstId, lastId};

    QSqlQuery media = _db->exec(
        QStringLiteral("SELECT mm.message_id, mm.id, mm.path, mm.is_image, mm.is_spoiler, up.original_name, up.mime_type, "
                       "up.size FROM message_media mm JOIN uploads up ON up.path = mm.path WHERE mm.message_id")
            + kRun + QStringLiteral(" ORDER BY mm.message_id, mm.position"),
        run);
    while (media.next()) {
        facts.media[media.value(0).toLongLong()].append(
            MessageFacts::Media{media.value(1).toLongLong(), media.value(2).toString(), media.value(3).toBool(),
                                media.value(4).toBool(), media.value(5).toString(), media.value(6).toString(),
                                media.value(7).toLongLong()});
    }

    QSqlQuery quoted = _db->exec(
        QStringLiteral("SELECT q.id, u.username, q.body FROM messages q JOIN users u ON u.id = q.author_id WHERE q.id IN "
                       "(SELECT reply_to_id FROM messages WHERE room_id = ? AND id BETWEEN ? AND ?)"),
        run);
    while (quoted.next()) {
        const qint64 id = quoted.value(0).toLongLong();
        facts.quoted.insert(id, MessageFacts::Quoted{id, quoted.value(1).toString(), quoted.value(2).toString()});
    }

    QSqlQuery edits = _db->exec(QStringLiteral("SELECT message_id, updated_at FROM message_edits WHERE message_id") + kRun, run);
    while (edits.next())
        facts.editedAt.insert(edits.value(0).toLongLong(), edits.value(1).toString());

    QSqlQuery pins = _db->exec(QStringLiteral("SELECT message_id FROM message_pins WHERE message_id") + kRun, run);
    while (pins.next())
        facts.pinned.insert(pins.value(0).toLongLong());

    QSqlQuery saves = _db->exec(QStringLiteral("SELECT message_id FROM message_saves WHERE user_id = ? AND message_id") + kRun,
                                {viewerId, roomId, firstId, lastId});
    while (saves.next())
        facts.saved.insert(saves.value(0).toLongLong());

    // Each message's emojis in the order they were first given.
    QSqlQuery reactions = _db->exec(
        QStringLiteral("SELECT message_id, emoji, COUNT(*), SUM(user_id = ?), MIN(seq) FROM message_reactions WHERE message_id")
            + kRun + QStringLiteral(" GROUP BY message_id, emoji ORDER BY message_id, MIN(seq)"),
        {viewerId, roomId, firstId, lastId});
    while (reactions.next()) {
        Json& list = facts.reactions[reactions.value(0).toLongLong()];
        if (list.is_null())
            list = Json::array();
        list.push_back(Json{{"emoji", toStd(reactions.value(1).toString())},
                            {"total", reactions.value(2).toLongLong()},
                            {"reacted_by_me", reactions.value(3).toLongLong() > 0}});
    }

    QSqlQuery polls = _db->exec(QStringLiteral("SELECT message_id, id, question FROM polls WHERE message_id") + kRun, run);
    std::vector<std::tuple<qint64, qint64, QString>> pollRows;
    while (polls.next())
        pollRows.emplace_back(polls.value(0).toLongLong(), polls.value(1).toLongLong(), polls.value(2).toString());
    for (const auto& [messageId, pollId, question] : pollRows)
        facts.polls.insert(messageId, pollJson(pollId, question, viewerId));

    QSqlQuery catalogue = _db->exec(QStringLiteral("SELECT message_id, gif_id FROM message_catalogue_gifs WHERE message_id") + kRun, run);
    while (catalogue.next())
        facts.catalogueGifs.insert(catalogue.value(0).toLongLong(), catalogue.value(1).toString());

    QSqlQuery gifs = _db->exec(QStringLiteral("SELECT message_id, path FROM message_gifs WHERE message_id") + kRun, run);
    while (gifs.next())
        facts.gifs.insert(gifs.value(0).toLongLong(), gifs.value(1).toString());
    return facts;
}

Json StandinService::messageJson(const MessageRow& row, qint64 viewerId, MessageFacts& facts)
{
    auto author = facts.authors.find(row.authorId);
    if (author == facts.authors.end()) {
        author = facts.authors.insert(row.authorId, MessageFacts::Author{avatarPathOf(row.authorId),
                                                                         authorGameActivity(row.authorId, row.presence),
                                                                         memberServerTag(row.authorId)});
    }
    Json message = Json::object();
    message["id"] = row.id;
    message["author"] = toStd(row.author);
    message["author_id"] = row.authorId;
    message["body"] = toStd(row.body);
    message["created_at"] = toStd(row.createdAt);
    const auto edited = facts.editedAt.constFind(row.id);
    message["updated_at"] = edited != facts.editedAt.cend() ? Json(toStd(*edited)) : Json(nullptr);
    message["own"] = row.authorId == viewerId;
    message["avatar_path"] = author->avatarPath;
    message["profile_color"] = toStd(row.profileColor);
    message["message_font_family"] = "system";
    message["presence_status"] = toStd(row.presence);
    message["game_activity"] = author->gameActivity; // "Joue à …" on the card
    message["role"] = toStd(row.role);
    message["server_tag"] = author->serverTag;

    Json images = Json::array();
    Json attachments = Json::array();
    for (const MessageFacts::Media& media : facts.media.value(row.id)) {
        if (media.image) {
            Json image = Json::object();
            image["id"] = media.id;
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
    message["images"] = std::move(images);
    message["attachments"] = std::move(attachments);
    const auto reactions = facts.reactions.constFind(row.id);
    message["reactions"] = reactions != facts.reactions.cend() ? *reactions : Json::array();

    // Mentions: the members named with "@" in the body, each once.
    static const QRegularExpression named(QStringLiteral("@([A-Za-z0-9_.-]+)"));
    Json mentions = Json::array();
    QList<qint64> seen;
    auto found = named.globalMatch(row.body);
    while (found.hasNext()) {
        const QString name = found.next().captured(1);
        auto user = facts.mentioned.find(name);
        if (user == facts.mentioned.end()) {
            const auto read = _db->one(QStringLiteral("SELECT id, username FROM users WHERE username = ?"), {name});
            user = facts.mentioned.insert(name, read ? std::optional(std::pair(read->value(0).toLongLong(), read->value(1).toString()))
                                                     : std::nullopt);
        }
        if (!*user || seen.contains((*user)->first))
            continue;
        seen.append((*user)->first);
        mentions.push_back(Json{{"id", (*user)->first}, {"username", toStd((*user)->second)}});
    }
    message["mentions"] = std::move(mentions);
    const auto poll = facts.polls.constFind(row.id);
    message["poll"] = poll != facts.polls.cend() ? *poll : Json(nullptr);
    message["pinned"] = facts.pinned.contains(row.id);
    if (!row.replyToId) {
        message["reply_to"] = nullptr;
    } else {
        // A quoted message since deleted leaves an empty quote.
        Json reply = Json::object();
        const auto quoted = facts.quoted.constFind(*row.replyToId);
        if (quoted != facts.quoted.cend()) {
            reply["id"] = quoted->id;
            reply["author"] = toStd(quoted->author);
            reply["body"] = toStd(quoted->body);
            reply["kind"] = "user";
        }
        message["reply_to"] = std::move(reply);
    }
    message["saved_by_me"] = facts.saved.contains(row.id);
    message["message_kind"] = row.callEvent ? "call" : "user";
    message["call_event"] = row.callEvent ? Json(toStd(*row.callEvent)) : Json(nullptr);
    // An uploaded GIF, else one of the search's catalogue.
    if (const auto gif = facts.gifs.constFind(row.id); gif != facts.gifs.cend())
        message["gif_path"] = toStd(*gif);
    else if (const auto entry = facts.catalogueGifs.constFind(row.id); entry != facts.catalogueGifs.cend())
        message["gif_path"] = toStd(QStringLiteral("uploads/gifs/%1.gif").arg(*entry));
    else
        message["gif_path"] = nullptr;
    return message;
}

} // namespace qv::standin
