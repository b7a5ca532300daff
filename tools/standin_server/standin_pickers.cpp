// What the message pickers use on the stand-in: a GIF catalogue it serves itself (no outside service),
// GIF messages, polls, message edits with the personal-data check, who reacted to a message, a demo
// translation service that answers from a few seeded texts, and each member's private sticker packs.
#include "standin_server/standin_service.h"

#include "standin_server/field_readers.h"
#include "standin_server/multipart.h"
#include "standin_server/password_hash.h"
#include "standin_server/standin_database.h"

#include <QDir>

#include <QFile>
#include <QRegularExpression>

namespace qv::standin {

namespace {

// Serves the message pickers from local data: a fixed GIF table, seeded translations and database
// tables. A search gives catalogue ids; sendGiphyMessage stores such an id beside an empty
// message, and handleDemoGif serves the image under the matching path. The methods that write do
// their checks first and throw ApiError, so that a refused request changes no row. Changes to an
// existing sticker pack go through ownStickerPack, and each answers with the list from
// stickerPacksOf. The tables must have been created by ensurePickerTables and ensureStickerTables
// before the other methods use them.
struct StandinDemoGif
{
    // Doubles as the file name and as the last part of the path, so a new id must fit the pattern
    // of handleDemoGif: 1 to 32 lower-case letters or hyphens.
    const char* id;
    const char16_t* title;
    // Search words in lower case and without accents. The search folds case but not accents, so
    // "cafe" is found here and "café" in the title.
    const char* words;
};
// The demo catalogue; each image is ":/quorvane-standin/gifs/<id>.gif" (made by demo_gifs/make-demo-gifs.py).
constexpr StandinDemoGif kStandinDemoGifs[] = {
    {"chat-danse", u"Chat qui danse", "gif chat danse fete joie"},
    {"bravo", u"Bravo !", "gif bravo applaudir felicitations bien"},
    {"coeur", u"Cœur battant", "gif coeur amour merci"},
    {"fou-rire", u"Fou rire", "gif rire mdr lol drole"},
    {"cafe", u"Café du matin", "gif cafe matin bonjour pause"},
    {"decollage", u"Décollage", "gif fusee espace depart go"},
};

const char* standinGifWords(const QString& id)
{
    for (const StandinDemoGif& gif : kStandinDemoGifs)
        if (id == QLatin1String(gif.id))
            return gif.words;
    return nullptr;
}

const QString kStandinGifMissing = QStringLiteral("Fichier introuvable.");
// Sent to the client by actionMessageTools and compared letter for letter in
// actionMessageTranslate, so both must use this one constant.
const QString kStandinTranslationProvider = QStringLiteral("Traducteur de démonstration");
const QStringList kStandinTranslationLanguages = {QStringLiteral("fr"), QStringLiteral("en"), QStringLiteral("de"),
                                                  QStringLiteral("it"), QStringLiteral("es"), QStringLiteral("pt"),
                                                  QStringLiteral("nl"), QStringLiteral("pl")};

// Seeded translations of the demo's texts: (French text, language) → text. Other texts come back marked.
QString standinDemoTranslation(const QString& body, const QString& language)
{
    struct Row
    {
        const char16_t* french;
        const char* language;
        const char16_t* text;
    };
    static const Row rows[] = {
        {u"Bienvenue dans l’atelier ! Ici on essaie la mise en forme.", "en", u"Welcome to the workshop! We try out formatting here."},
        {u"Bienvenue dans l’atelier ! Ici on essaie la mise en forme.", "de", u"Willkommen in der Werkstatt! Hier probieren wir die Formatierung aus."},
        {u"À retenir : la réunion est jeudi à 18 h.", "en", u"Remember: the meeting is on Thursday at 6 pm."},
        {u"À retenir : la réunion est jeudi à 18 h.", "it", u"Da ricordare: la riunione è giovedì alle 18."},
        {u"Bonjour à tous", "en", u"Hello everyone"},
        {u"Bonjour à tous", "de", u"Hallo zusammen"},
    };
    // Texts are compared whole after trimming, down to the curly apostrophe in "l’atelier".
    // "Bonjour à tous" with "en" gives "Hello everyone"; with "it" no row fits, and the result is
    // "[it] Bonjour à tous".
    for (const Row& row : rows)
        if (body.trimmed() == QString::fromUtf16(row.french) && language == QLatin1String(row.language))
            return QString::fromUtf16(row.text);
    return QStringLiteral("[%1] %2").arg(language, body.trimmed());
}

} // namespace

// message_id is the primary key, so a message holds at most one catalogue GIF. messageFacts reads
// this table and sendGiphyMessage fills it, and neither creates it: this has to run before both.
void StandinService::ensurePickerTables()
{
    // GIFs sent from the search: an entry of the catalogue, not an upload (those are the message media's).
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS message_catalogue_gifs (message_id INTEGER PRIMARY KEY REFERENCES "
                             "messages(id) ON DELETE CASCADE, gif_id TEXT NOT NULL)"));
}

HttpReply StandinService::handleDemoGif(const HttpRequest& request)
{
    // The path carries no leading slash. \z ends the match at the very last character, where $
    // would also accept a newline after "gif".
    static const QRegularExpression pattern(QStringLiteral(R"(^uploads/gifs/([a-z-]{1,32})\.gif\z)"));
    const auto match = pattern.match(request.path);
    // A well-formed name is not enough: the id must also be in the catalogue, and each refusal
    // gives the same 404.
    if (request.method != "GET" || !match.hasMatch() || !standinGifWords(match.captured(1)))
        throw ApiError{404, kStandinGifMissing};
    QFile file(QStringLiteral(":/quorvane-standin/gifs/%1.gif").arg(match.captured(1)));
    if (!file.open(QIODevice::ReadOnly))
        throw ApiError{404, kStandinGifMissing};
    HttpReply reply;
    reply.contentType = "image/gif";
    reply.body = file.readAll();
    reply.headers.append(qMakePair(QByteArray("X-Content-Type-Options"), QByteArray("nosniff")));
    return reply;
}

// The catalogue's GIFs whose title or words hold every word of the query (at least two characters).
void StandinService::actionGiphySearch(ActionContext& ctx)
{
    const QString query = requireText(ctx.body, "query").trimmed().toLower();
    if (query.size() < 2 || query.size() > 100)
        throw ApiError{422, QStringLiteral("Saisissez au moins deux caractères.")};
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = query.split(blanks, Qt::SkipEmptyParts);
    Json gifs = Json::array();
    for (const StandinDemoGif& gif : kStandinDemoGifs) {
        // Words are matched as substrings, in any order: "joie chat" finds chat-danse, "gif" finds
        // the whole catalogue, and "chat rire" finds nothing since no entry holds both.
        const QString haystack = QString::fromUtf16(gif.title).toLower() + u' ' + QLatin1String(gif.words);
        bool all = true;
        for (const QString& word : words)
            all = all && haystack.contains(word);
        if (!all)
            continue;
        // The same relative path that messageJson gives as gif_path; here it is resolved against
        // _baseUrl, so the preview has a full address.
        const QString path = QStringLiteral("uploads/gifs/%1.gif").arg(QLatin1String(gif.id));
        gifs.push_back(Json{{"id", gif.id},
                            {"title", toStd(QString::fromUtf16(gif.title))},
                            {"preview_url", toStd(_baseUrl.resolved(QUrl(path)).toString(QUrl::FullyEncoded))}});
    }
    ctx.reply.body["gifs"] = std::move(gifs);
}

// "send_message" with a GIF of the catalogue: a message without text that shows the GIF.
void StandinService::sendGiphyMessage(ActionContext& ctx, const Room& room)
{
    // The caller must have obtained room through the member's access check, since only the GIF id
    // is tested here.
    const QString gif = requireText(ctx.body, "giphy_id");
    if (!standinGifWords(gif))
        throw ApiError{422, QStringLiteral("Ce GIF est introuvable.")};
    const qint64 userId = ctx.session->userId;
    // The message row comes first because its new id is the key of the GIF row. messageJsonById is
    // called after both, so that the reply can carry the GIF.
    const qint64 id = _db->insert(QStringLiteral("INSERT INTO messages (room_id, author_id, body, created_at) VALUES (?, ?, '', ?)"),
                                  {room.id, userId, nowText()});
    _db->exec(QStringLiteral("INSERT INTO message_catalogue_gifs (message_id, gif_id) VALUES (?, ?)"), {id, gif});
    // The sender has read up to their own message. MAX keeps the marker from moving back: a stored
    // 40 with a new 38 stays 40.
    _db->exec(QStringLiteral("INSERT INTO room_reads (user_id, room_id, last_read_id) VALUES (?, ?, ?) "
                             "ON CONFLICT (user_id, room_id) DO UPDATE SET last_read_id = MAX(last_read_id, excluded.last_read_id)"),
              {userId, room.id, id});
    ctx.reply.body["message_id"] = id;
    ctx.reply.body["message"] = messageJsonById(id, userId);
}

// A poll of 2 to 12 choices, its question 4 to 240 characters; question and choices pass the personal-data
// check as one text.
void StandinService::actionCreatePoll(ActionContext& ctx)
{
    const QString type = requireRoomType(ctx.body);
    const Room room = requireRoom(type, requireInt(ctx.body, "room_id"), ctx.session->userId);
    const QString question = requireText(ctx.body, "question").trimmed();
    const QStringList options = optionalTextList(ctx.body, "options");
    // The question is measured after trimming; the choices are only counted here, and their texts
    // are checked one by one below.
    if (question.size() < 4 || question.size() > 240 || options.size() < 2 || options.size() > 12)
        throw ApiError{422, QStringLiteral("Ajoutez une question et au moins deux choix.")};
    QStringList choices;
    for (const QString& option : options) {
        const QString choice = option.trimmed();
        if (choice.isEmpty() || choice.size() > 160)
            throw ApiError{422, invalidFieldText("options")};
        choices.push_back(choice);
    }
    // A false result ends the action before anything is stored. The question and the choices are
    // joined by newlines, and the key with "poll:" in front differs from the one
    // actionUpdateMessage uses for the same room.
    if (!requireKestriveConsent(ctx, QStringLiteral("poll:%1:%2").arg(type).arg(room.id),
                                question + QLatin1Char('\n') + choices.join(QLatin1Char('\n'))))
        return;
    const qint64 id = _db->insert(QStringLiteral("INSERT INTO messages (room_id, author_id, body, created_at) VALUES (?, ?, '', ?)"),
                                  {room.id, ctx.session->userId, nowText()});
    // addPoll needs the message id, so the message with an empty body is inserted first; the
    // question travels in the poll, not in the body.
    addPoll(id, question, choices);
    ctx.reply.body["message_id"] = id;
}

// The author changes their own message; the new text passes the personal-data check like a send.
void StandinService::actionUpdateMessage(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 id = requireInt(ctx.body, "message_id");
    const Room room = readableMessageRoom(id, self);
    // Reading the room does not give the right to edit: the stored author must be the member.
    if (_db->scalarInt(QStringLiteral("SELECT author_id FROM messages WHERE id = ?"), {id}, 0) != self)
        throw ApiError{403, kNotAllowed};
    const QString body = requireText(ctx.body, "body").trimmed();
    if (body.isEmpty())
        throw ApiError{422, QStringLiteral("Le message est vide.")};
    if (body.size() > 4000)
        throw ApiError{422, QStringLiteral("Le message est trop long.")};
    if (!requireKestriveConsent(ctx, room.type + QLatin1Char(':') + QString::number(room.id), body))
        return;
    // What is stored is the text returned by kestriveSoftened, which is given the same room key as
    // the consent check above, and not body itself.
    _db->exec(QStringLiteral("UPDATE messages SET body = ? WHERE id = ?"),
              {kestriveSoftened(room.type + QLatin1Char(':') + QString::number(room.id), body), id});
    // One row per message holds the last edit: a second edit replaces the time of the first.
    // messageFacts reads it for updated_at.
    _db->exec(QStringLiteral("INSERT INTO message_edits (message_id, updated_at) VALUES (?, ?) "
                             "ON CONFLICT (message_id) DO UPDATE SET updated_at = excluded.updated_at"),
              {id, nowText()});
    ctx.reply.body["ok"] = true;
}

// Who reacted to a message, in the order of the reactions.
void StandinService::actionMessageReactions(ActionContext& ctx)
{
    const qint64 id = requireInt(ctx.body, "message_id");
    readableMessageRoom(id, ctx.session->userId);
    Json reactions = Json::array();
    // One entry per stored reaction, where messageJson gives totals per emoji. The join leaves out
    // a reaction whose user has no row.
    QSqlQuery rows = _db->exec(QStringLiteral("SELECT r.emoji, r.user_id, u.username, u.profile_color FROM message_reactions r "
                                              "JOIN users u ON u.id = r.user_id WHERE r.message_id = ? ORDER BY r.seq"),
                               {id});
    while (rows.next()) {
        const qint64 userId = rows.value(1).toLongLong();
        Json row = Json{{"emoji", toStd(rows.value(0).toString())},
                        {"user_id", userId},
                        {"username", toStd(rows.value(2).toString())},
                        {"profile_color", toStd(rows.value(3).toString())}};
        row["avatar_path"] = avatarPathOf(userId);
        reactions.push_back(std::move(row));
    }
    ctx.reply.body["reactions"] = std::move(reactions);
}

void StandinService::actionMessageTools(ActionContext& ctx)
{
    ctx.reply.body["image_spoilers"] = true;
    ctx.reply.body["voice_note_transcription"] = true;
    ctx.reply.body["translation"] = Json{{"available", true}, {"provider", toStd(kStandinTranslationProvider)}};
}

// A translation is given only with the member's consent, to the provider the member was shown.
void StandinService::actionMessageTranslate(ActionContext& ctx)
{
    const qint64 id = requireInt(ctx.body, "message_id");
    readableMessageRoom(id, ctx.session->userId);
    const QString language = requireText(ctx.body, "target_language");
    if (!kStandinTranslationLanguages.contains(language))
        throw ApiError{422, invalidFieldText("target_language")};
    if (!optionalBool(ctx.body, "consent", false))
        throw ApiError{422, QStringLiteral("Votre accord est nécessaire pour traduire ce message.")};
    // The client sends back the provider name the member was shown. If it differs from the current
    // one, the consent was given for another service, and the request is refused although consent
    // is true.
    if (requireText(ctx.body, "expected_provider") != kStandinTranslationProvider)
        throw ApiError{409, QStringLiteral("Le service de traduction a changé. Réessayez.")};
    // The text comes from the database, not from the request; a GIF or poll message has an empty
    // body and ends in the 422 below.
    const auto row = _db->one(QStringLiteral("SELECT body FROM messages WHERE id = ?"), {id});
    const QString body = row ? row->value(0).toString() : QString();
    if (body.trimmed().isEmpty())
        throw ApiError{422, QStringLiteral("Ce message n’a pas de texte à traduire.")};
    ctx.reply.body["translation"] = toStd(standinDemoTranslation(body, language));
    ctx.reply.body["target_language"] = toStd(language);
}

} // namespace qv::standin

// ---------------------------------------------------------------------------------------------------------
// Private sticker packs: at most 10 packs of 20 stickers per member; each change answers the whole list.

namespace qv::standin {

namespace {

// The limits 10 and 20 are also written out in the French error texts, which have to change with
// them.
constexpr int kStandinMaxPacks = 10;
constexpr int kStandinMaxStickers = 20;
constexpr qsizetype kStandinStickerBytes = 1'048'576;
const QString kStandinPackGone = QStringLiteral("Pack introuvable.");

QString standinStickerName(const Json& body)
{
    const QString name = requireText(body, "name");
    static const QRegularExpression control(QStringLiteral("[\\x00-\\x1f\\x7f]"));
    // Length and control characters are tested on the untrimmed name, so a tab at the end is
    // refused instead of being cut off, and 60 letters followed by a blank are too long.
    if (name.trimmed().isEmpty() || name.size() > 60 || control.match(name).hasMatch())
        throw ApiError{422, QStringLiteral("Choisissez un nom sans caractère de contrôle.")};
    return name.trimmed();
}

// Stickers are real PNG, WebP or GIF images (no JPEG, no SVG): their extension and type by their first bytes.
std::optional<QPair<QString, QByteArray>> standinStickerType(const QByteArray& data)
{
    if (data.startsWith("\x89PNG\r\n\x1a\n"))
        return qMakePair(QStringLiteral("png"), QByteArray("image/png"));
    if (data.startsWith("GIF87a") || data.startsWith("GIF89a"))
        return qMakePair(QStringLiteral("gif"), QByteArray("image/gif"));
    // A WebP file starts with "RIFF", four bytes of size, then "WEBP" at offset 8; the size bytes
    // differ from file to file and are skipped. Twelve bytes are the least that can hold all
    // three.
    if (data.size() >= 12 && data.startsWith("RIFF") && data.mid(8, 4) == "WEBP")
        return qMakePair(QStringLiteral("webp"), QByteArray("image/webp"));
    return std::nullopt;
}

} // namespace

void StandinService::ensureStickerTables()
{
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS sticker_packs (id INTEGER PRIMARY KEY, owner_id INTEGER NOT NULL, "
                             "name TEXT NOT NULL)"));
    // Stickers carry no owner: whose they are follows from pack_id, which is why a sticker is
    // checked through its pack.
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS stickers (id INTEGER PRIMARY KEY, pack_id INTEGER NOT NULL "
                             "REFERENCES sticker_packs(id) ON DELETE CASCADE, name TEXT NOT NULL, file_path TEXT NOT NULL, "
                             "mime_type TEXT NOT NULL)"));
}

Json StandinService::stickerPacksOf(qint64 userId)
{
    Json packs = Json::array();
    QSqlQuery rows = _db->exec(QStringLiteral("SELECT id, name FROM sticker_packs WHERE owner_id = ? ORDER BY id"), {userId});
    while (rows.next()) {
        const qint64 packId = rows.value(0).toLongLong();
        Json stickers = Json::array();
        QSqlQuery items = _db->exec(QStringLiteral("SELECT id, name, file_path FROM stickers WHERE pack_id = ? ORDER BY id"), {packId});
        while (items.next())
            stickers.push_back(Json{{"id", items.value(0).toLongLong()},
                                    {"name", toStd(items.value(1).toString())},
                                    {"file_path", toStd(items.value(2).toString())}});
        packs.push_back(Json{{"id", packId}, {"name", toStd(rows.value(1).toString())}, {"stickers", std::move(stickers)}});
    }
    return Json{{"packs", std::move(packs)}};
}

qint64 StandinService::ownStickerPack(qint64 userId, qint64 packId)
{
    // An absent pack and another member's pack give the same 404. The id is handed back so that a
    // caller can check and use it in one expression.
    if (_db->scalarInt(QStringLiteral("SELECT COUNT(*) FROM sticker_packs WHERE id = ? AND owner_id = ?"), {packId, userId}) == 0)
        throw ApiError{404, kStandinPackGone};
    return packId;
}

void StandinService::actionStickerPacks(ActionContext& ctx)
{
    ctx.reply.body = stickerPacksOf(ctx.session->userId);
}

void StandinService::actionCreateStickerPack(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const QString name = standinStickerName(ctx.body);
    if (_db->scalarInt(QStringLiteral("SELECT COUNT(*) FROM sticker_packs WHERE owner_id = ?"), {self}) >= kStandinMaxPacks)
        throw ApiError{422, QStringLiteral("Vous avez déjà 10 packs.")};
    _db->insert(QStringLiteral("INSERT INTO sticker_packs (owner_id, name) VALUES (?, ?)"), {self, name});
    ctx.reply.body = stickerPacksOf(self);
}

void StandinService::actionRenameStickerPack(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 pack = ownStickerPack(self, requireInt(ctx.body, "pack_id"));
    _db->exec(QStringLiteral("UPDATE sticker_packs SET name = ? WHERE id = ?"), {standinStickerName(ctx.body), pack});
    ctx.reply.body = stickerPacksOf(self);
}

void StandinService::actionDeleteStickerPack(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 pack = ownStickerPack(self, requireInt(ctx.body, "pack_id"));
    // Deleted by hand before the pack, so no sticker row is left behind even when SQLite does not
    // enforce foreign keys, which is its usual default.
    _db->exec(QStringLiteral("DELETE FROM stickers WHERE pack_id = ?"), {pack});
    _db->exec(QStringLiteral("DELETE FROM sticker_packs WHERE id = ?"), {pack});
    ctx.reply.body = stickerPacksOf(self);
}

void StandinService::actionDeleteSticker(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 sticker = requireInt(ctx.body, "sticker_id");
    // An unknown sticker gives pack 0. SQLite numbers the packs from 1, so ownStickerPack answers
    // 404, as it does for another member's sticker.
    const qint64 pack = _db->scalarInt(QStringLiteral("SELECT pack_id FROM stickers WHERE id = ?"), {sticker}, 0);
    ownStickerPack(self, pack);
    _db->exec(QStringLiteral("DELETE FROM stickers WHERE id = ?"), {sticker});
    ctx.reply.body = stickerPacksOf(self);
}

HttpReply StandinService::handleStickerUpload(const HttpRequest& request)
{
    if (request.method != "POST")
        throw ApiError{405, QStringLiteral("Méthode non autorisée.")};
    const auto parts = parseMultipart(request.header("content-type"), request.body);
    if (!parts)
        throw ApiError{400, kInvalidRequest};
    Json fields = Json::object();
    const FormPart* file = nullptr;
    QByteArray csrf;
    for (const FormPart& part : *parts) {
        // file points into parts, which therefore has to live as long as file is used. A "file"
        // part without a filename is ignored, and the last of several wins.
        if (part.name == QLatin1String("file") && part.filename)
            file = &part;
        else if (part.name == QLatin1String("csrf"))
            csrf = part.data;
        else if (part.name == QLatin1String("expected_user_id") || part.name == QLatin1String("pack_id"))
            fields[toStd(part.name)] = part.data.toLongLong();
        else if (part.name == QLatin1String("name"))
            fields["name"] = toStd(QString::fromUtf8(part.data));
    }
    // Session, token and account are checked in this order before any pack is looked up. An
    // expected_user_id that differs from the session's user gives the 409; left out, it is not
    // checked.
    const auto session = sessionOf(request);
    if (!session)
        throw ApiError{401, kSignedOut};
    if (!constantTimeEquals(csrf, session->csrf.toUtf8()))
        throw ApiError{419, kCsrfExpired};
    if (fields.contains("expected_user_id") && fields["expected_user_id"] != session->userId)
        throw ApiError{409, kOtherAccount};
    // A pack_id that is missing or not a number reaches this as 0 and ends in the 404.
    const qint64 pack = ownStickerPack(session->userId, fields.value("pack_id", qint64(0)));
    const QString name = standinStickerName(fields);
    if (!file || file->data.isEmpty() || file->data.size() > kStandinStickerBytes)
        throw ApiError{413, kFileTooLarge};
    const auto type = standinStickerType(file->data);
    if (!type)
        throw ApiError{422, QStringLiteral("Format d’image non pris en charge.")};
    if (_db->scalarInt(QStringLiteral("SELECT COUNT(*) FROM stickers WHERE pack_id = ?"), {pack}) >= kStandinMaxStickers)
        throw ApiError{422, QStringLiteral("Ce pack a déjà 20 stickers.")};
    // The name must keep to the pattern in handleStickerFile, 48 hexadecimal digits and one of
    // three extensions, or the stored sticker could not be fetched. The client's filename is not
    // used.
    const QString path = QStringLiteral("uploads/stickers/%1.%2").arg(randomHex(24), type->first);
    QDir(_options.dataDir).mkpath(QStringLiteral("uploads/stickers"));
    QFile out(QDir(_options.dataDir).filePath(path));
    // The row is inserted only after the write has reported the full size, so an upload that fails
    // here adds no sticker to the pack.
    if (!out.open(QIODevice::WriteOnly) || out.write(file->data) != file->data.size())
        throw ApiError{500, QStringLiteral("Envoi du fichier impossible.")};
    _db->insert(QStringLiteral("INSERT INTO stickers (pack_id, name, file_path, mime_type) VALUES (?, ?, ?, ?)"),
                {pack, name, path, QString::fromLatin1(type->second)});
    HttpReply reply;
    // The replace handler puts the replacement character in place of invalid UTF-8, where the
    // default would throw.
    const std::string text = stickerPacksOf(session->userId).dump(-1, ' ', false, Json::error_handler_t::replace);
    reply.body = QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    return reply;
}

HttpReply StandinService::handleStickerFile(const HttpRequest& request)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^uploads/stickers/[a-f0-9]{48}\.(png|webp|gif)\z)"));
    if (request.method != "GET" || !pattern.match(request.path).hasMatch())
        throw ApiError{404, kStandinGifMissing};
    // The picker's tiles load a sticker as a plain network image, without the member's session: a sticker
    // is reached only through its stored, server-chosen name of 48 random hexadecimal digits.
    const auto row = _db->one(QStringLiteral("SELECT mime_type FROM stickers WHERE file_path = ?"), {request.path});
    // A file without a row is not served, so deleting a sticker or its pack also ends access to
    // its path. The content type comes from the row, as found at upload.
    QFile file(QDir(_options.dataDir).filePath(request.path));
    if (!row || !file.open(QIODevice::ReadOnly))
        throw ApiError{404, kStandinGifMissing};
    HttpReply reply;
    reply.contentType = row->value(0).toString().toLatin1();
    reply.body = file.readAll();
    reply.headers.append(qMakePair(QByteArray("X-Content-Type-Options"), QByteArray("nosniff")));
    return reply;
}

} // namespace qv::standin
