// A conversation's media library on the stand-in: the files and GIFs of a room's messages (by their stored
// uploads) and the web links of their bodies, newest message first, in pages behind an opaque cursor. Only members
// who can read the room get it; masked images are listed without their address.
#include "standin_server/standin_service.h"

#include "standin_server/field_readers.h"
#include "standin_server/standin_database.h"

#include <QFile>
#include <QRegularExpression>

namespace qv::standin {

namespace {

// Page sizes in items, not messages: one message can give several items.
constexpr qint64 kLibraryDefaultPage = 30;
constexpr qint64 kLibraryLargestPage = 50;

// Trusts the stored image flag first and the text after the last dot second. "clip.WEBM" is a
// video and "a.ogg" audio; whatever is not in these lists, "mp4" included, counts as a document.
QString libraryKindOf(bool image, const QString& path)
{
    if (image)
        return QStringLiteral("image");
    const QString extension = path.section(QLatin1Char('.'), -1).toLower();
    if (extension == u"webm")
        return QStringLiteral("video");
    static const QStringList audio{QStringLiteral("aac"), QStringLiteral("mp3"), QStringLiteral("m4a"),
                                   QStringLiteral("ogg"), QStringLiteral("opus"), QStringLiteral("wav")};
    return audio.contains(extension) ? QStringLiteral("audio") : QStringLiteral("document");
}

// The last line serves the "documents" filter, which takes in audio as well. An unknown filter
// would end there too, so the action checks the name against its list before calling this.
bool libraryFilterKeeps(const QString& filter, const QString& kind)
{
    if (filter == u"all")
        return true;
    if (filter == u"images")
        return kind == u"image";
    if (filter == u"videos")
        return kind == u"video";
    if (filter == u"links")
        return kind == u"link";
    return kind == u"document" || kind == u"audio";
}

} // namespace

// Gathers the matching items of the whole room in memory and then cuts out one page, so the work
// grows with the room and not with the page. Within a message the order is files by position, then
// its GIF, then its links.
void StandinService::actionConversationMediaLibrary(ActionContext& ctx)
{
    const QString type = requireRoomType(ctx.body);
    const Room room = requireRoom(type, requireInt(ctx.body, "room_id"), ctx.session->userId);
    const QString filter = requireText(ctx.body, "filter");
    static const QStringList filters{QStringLiteral("all"), QStringLiteral("images"), QStringLiteral("videos"),
                                     QStringLiteral("documents"), QStringLiteral("links")};
    if (!filters.contains(filter))
        throw ApiError{422, invalidFieldText("filter")};
    // A missing limit gives 30, 0 is raised to 1 and 500 is lowered to 50, so a page has room for
    // at least one item and the cursor moves forward.
    const qint64 limit = std::clamp<qint64>(optionalInt(ctx.body, "limit").value_or(kLibraryDefaultPage), 1, kLibraryLargestPage);
    qint64 offset = 0;
    // The cursor is the number of items already passed, counted after filtering, so it only makes
    // sense with the filter it was handed out for. Nine digits at most rule out signs and keep the
    // later sum far from overflowing.
    if (const std::optional<QString> cursor = optionalText(ctx.body, "cursor")) {
        static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,9}")));
        if (!digits.match(*cursor).hasMatch())
            throw ApiError{422, invalidFieldText("cursor")};
        offset = cursor->toLongLong();
    }

    Json all = Json::array();
    QSqlQuery messages = _db->exec(
        QStringLiteral("SELECT m.id, m.body, m.created_at, u.username FROM messages m JOIN users u ON u.id = m.author_id "
                       "WHERE m.room_id = ? ORDER BY m.id DESC"),
        {room.id});
    // An address runs up to the next white space, angle bracket or double quote.
    static const QRegularExpression links(QStringLiteral(R"(https?://[^\s<>"]+)"));
    while (messages.next()) {
        const qint64 messageId = messages.value(0).toLongLong();
        // Fills the fields that files, GIFs and links share. It captures by reference and reads
        // the current row of messages, so it must be called before the outer loop moves on.
        const auto base = [&](const QString& id, const QString& kind) {
            Json item = Json::object();
            item["id"] = toStd(id);
            item["message_id"] = messageId;
            item["kind"] = toStd(kind);
            item["author"] = toStd(messages.value(3).toString());
            item["created_at"] = toStd(messages.value(2).toString());
            return item;
        };
        // The join takes the name and size from uploads; a media row without its upload row is
        // left out.
        QSqlQuery media = _db->exec(
            QStringLiteral("SELECT mm.id, mm.path, mm.is_image, mm.is_spoiler, up.original_name, up.size "
                           "FROM message_media mm JOIN uploads up ON up.path = mm.path WHERE mm.message_id = ? ORDER BY mm.position"),
            {messageId});
        while (media.next()) {
            const QString path = media.value(1).toString();
            const QString kind = libraryKindOf(media.value(2).toBool(), path);
            if (!libraryFilterKeeps(filter, kind))
                continue;
            // The prefixes media-, gif- and link- keep ids apart that come from different
            // numberings; the row id 5 and the message id 5 would otherwise collide.
            Json item = base(QStringLiteral("media-%1").arg(media.value(0).toLongLong()), kind);
            item["title"] = toStd(media.value(4).toString());
            // A masked image shows its title and size but no address; the client gets that through
            // actionMessageImageReveal.
            if (media.value(3).toBool())
                item["is_spoiler"] = true;
            else
                item["url"] = toStd(QStringLiteral("api/message-media.php?path=") + path);
            item["size"] = media.value(5).toLongLong();
            all.push_back(std::move(item));
        }
        // The GIF of a message is one of its images.
        const auto gif = _db->one(QStringLiteral("SELECT g.path, up.original_name, up.size FROM message_gifs g JOIN uploads up "
                                                 "ON up.path = g.path WHERE g.message_id = ?"),
                                  {messageId});
        if (gif && libraryFilterKeeps(filter, QStringLiteral("image"))) {
            Json item = base(QStringLiteral("gif-%1").arg(messageId), QStringLiteral("image"));
            item["title"] = toStd(gif->value(1).toString());
            item["url"] = toStd(QStringLiteral("api/message-media.php?path=") + gif->value(0).toString());
            item["size"] = gif->value(2).toLongLong();
            all.push_back(std::move(item));
        }
        if (!libraryFilterKeeps(filter, QStringLiteral("link")))
            continue;
        // Numbers the links within their message, so message 12 gives link-12-0 and link-12-1. The
        // same address written twice gives two items with different ids.
        int n = 0;
        for (auto found = links.globalMatch(messages.value(1).toString()); found.hasNext();) {
            const QString url = found.next().captured(0);
            Json item = base(QStringLiteral("link-%1-%2").arg(messageId).arg(n++), QStringLiteral("link"));
            // The address must equal the stored one character for character. Without a preview, or
            // with an empty or null title, the address itself serves as title.
            const auto preview = _db->one(QStringLiteral("SELECT title FROM link_previews WHERE url = ?"), {url});
            item["title"] = toStd(preview && !preview->value(0).toString().isEmpty() ? preview->value(0).toString() : url);
            item["url"] = toStd(url);
            all.push_back(std::move(item));
        }
    }
    Json items = Json::array();
    // With 70 items, offset 30 and limit 30 this copies items 30 to 59; 60 is below 70, so the
    // next cursor is "60". That page copies 60 to 69 and reports no more. An offset past the end
    // gives an empty page, not an error.
    for (qint64 i = offset; i < static_cast<qint64>(all.size()) && i < offset + limit; ++i)
        items.push_back(all[static_cast<std::size_t>(i)]);
    const bool more = offset + limit < static_cast<qint64>(all.size());
    ctx.reply.body["items"] = std::move(items);
    ctx.reply.body["has_more"] = more;
    ctx.reply.body["next_cursor"] = more ? Json(toStd(QString::number(offset + limit))) : Json(nullptr);
}

// Adds to the room that seedMediaShowcase sets up, so that one has to run first; without the room
// this does nothing.
void StandinService::seedLibraryDemo(qint64 camille, qint64 noah)
{
    const std::optional<qint64> room = demoMediaRoom();
    // The marker is both the body of one of the messages below and the sign that they were already
    // added. Changing its text makes a database that was seeded before receive the messages a
    // second time.
    const QString marker = QStringLiteral("Les notes de la réunion de lundi");
    if (!room || _db->scalarInt(QStringLiteral("SELECT COUNT(*) FROM messages WHERE room_id = ? AND body = ?"),
                                {*room, marker}) > 0)
        return;
    const qint64 roomId = *room;
    // One transaction holds the four messages, because the marker is the second of them: stored
    // without the rest, it would make the next run skip what is missing.
    _db->transaction([&] {
        // Posts a message and, if there are bytes, attaches them at position 0 as a file that is
        // neither image nor masked. The library then finds the kind by extension: ogg is audio,
        // txt and csv are documents.
        const auto share = [&](qint64 author, const QString& body, const QByteArray& bytes, const QString& extension,
                               const QString& mime, const QString& name) {
            const qint64 message = addMessage(roomId, author, body);
            if (!bytes.isEmpty())
                _db->exec(QStringLiteral("INSERT INTO message_media (message_id, position, path, is_image, is_spoiler) VALUES (?, 0, ?, 0, 0)"),
                          {message, storeDemoUpload(author, bytes, extension, mime, name)});
        };
        QFile sound(QStringLiteral(":/quorvane-standin/demo_sounds/tada.ogg"));
        // If the sound resource cannot be opened, the empty array makes share post the message
        // without an attachment.
        share(noah, QStringLiteral("Le jingle de l’émission"), sound.open(QIODevice::ReadOnly) ? sound.readAll() : QByteArray(),
              QStringLiteral("ogg"), QStringLiteral("audio/ogg"), QStringLiteral("jingle.ogg"));
        share(camille, marker, QStringLiteral("Ordre du jour\n1. Sortie de samedi\n2. Budget\n").toUtf8(), QStringLiteral("txt"),
              QStringLiteral("text/plain"), QStringLiteral("notes-reunion.txt"));
        share(camille, QStringLiteral("Le budget de la sortie"), QStringLiteral("poste;montant\ncar;240\nrepas;180\n").toUtf8(),
              QStringLiteral("csv"), QStringLiteral("text/csv"), QStringLiteral("budget-sortie.csv"));
        // No file here: the two addresses in the text are what the library lists, as two link
        // items.
        share(noah, QStringLiteral("La carte du parcours : https://cartes.quorvane.example/parcours et la météo https://meteo.quorvane.example/samedi"),
              QByteArray(), QString(), QString(), QString());
    });
}

} // namespace qv::standin
