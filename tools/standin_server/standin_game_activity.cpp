// Members' game activity: "set_game_activity" keeps what a member plays and answers their record with the
// artwork resolved; every user record carries the activity. The artwork catalogue is a small fixed list of
// demo games (search and resolve); members upload their own artwork (at most 5, an icon and/or a banner of
// at most 3 MiB each) through api/game-artwork-upload.php, list and delete it.
#include "standin_server/standin_service.h"

#include "standin_server/field_readers.h"
#include "standin_server/multipart.h"
#include "standin_server/password_hash.h"
#include "standin_server/standin_database.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>

namespace qv::standin {

namespace {

const QString kSearchLength = QStringLiteral("Saisissez entre 2 et 100 caractères.");
const QString kInvalidAssociation = QStringLiteral("Association de jeu invalide.");
const QString kInvalidSteamId = QStringLiteral("Identifiant de jeu Steam invalide.");
const QString kUnknownArtwork = QStringLiteral("Visuels du jeu invalides.");
const QString kNeedsNameAndImage = QStringLiteral("Ajoutez un nom et au moins une image.");
const QString kImageTooLarge = QStringLiteral("Chaque image doit faire au maximum 3 Mio.");
const QString kTooManyArtworks = QStringLiteral("Vous avez déjà 5 jeux avec des visuels personnels.");
// That is 3145728 bytes; the upload compares with "greater than", so an image of exactly 3 MiB
// still passes.
constexpr qint64 kArtworkImageBytes = 3 * 1024 * 1024;
constexpr int kCustomArtworksPerMember = 5;

// The id is what the artwork key carries after its prefix, and it may sit in stored activities:
// giving an id to another game changes the artwork those rows resolve to.
struct CatalogueGame
{
    qint64 id;
    const char* name;
};

// The demo catalogue.
const std::vector<CatalogueGame>& catalogue()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers that loop over it.
    static const std::vector<CatalogueGame> games = {
        {1, "Celeste"},        {2, "Hollow Knight"}, {3, "Stardew Valley"},  {4, "Factorio"},
        {5, "Chess Masters"},  {6, "Outer Wilds"},   {7, "Hades"},           {8, "Celeste Classic"},
    };
    return games;
}

// MD5 only serves to make a stable file name here: the same seed gives the same 32 lower-case hex
// digits on every run.
QString hexOf(const QByteArray& seed)
{
    return QString::fromLatin1(QCryptographicHash::hash(seed, QCryptographicHash::Md5).toHex());
}

// Accepts the id as a JSON integer or as a string of digits, in the range 1 to 2147483647; a value
// of another type, such as a boolean or a decimal number, gives nullopt.
std::optional<qint64> steamAppIdOf(const Json& value)
{
    if (value.is_number_integer()) {
        const qint64 id = value.get<qint64>();
        if (id >= 1 && id <= 2147483647)
            return id;
        return std::nullopt;
    }
    if (value.is_string()) {
        // \A and \z tie the match to the whole text, where $ would let a final line break through.
        // "413150" passes and "0413150" does not, because of its leading zero. Ten digits at most
        // keep toLongLong from overflowing, but "9999999999" still matches, so the upper limit is
        // tested after the conversion.
        static const QRegularExpression digits(QStringLiteral("\\A[1-9][0-9]{0,9}\\z"));
        const QString text = QString::fromStdString(value.get<std::string>());
        if (!digits.match(text).hasMatch())
            return std::nullopt;
        const qint64 id = text.toLongLong();
        if (id <= 2147483647)
            return id;
    }
    return std::nullopt;
}

// Builds the addresses from the id alone. Nothing checks that the game exists, so this gives an
// answer for whatever id it gets, unlike catalogueArtwork, which can fail.
Json steamArtwork(qint64 appId)
{
    const std::string base = "https://cdn.akamai.steamstatic.com/steam/apps/" + std::to_string(appId) + "/";
    return Json{{"steam_app_id", appId},
                {"icon_url", base + "capsule_231x87.jpg"},
                {"banner_url", base + "library_hero.jpg"},
                {"banner_fallback_url", base + "header.jpg"}};
}

// Searches the fixed list and gives nullopt for an unknown id. The addresses come from hashes: id
// 7 hashes the text "7" for the icon and the banner, and "-7" for the fallback, which gives the
// fallback a different name.
std::optional<Json> catalogueArtwork(qint64 id)
{
    for (const CatalogueGame& game : catalogue()) {
        if (game.id != id)
            continue;
        const std::string hex = hexOf(QByteArray::number(id)).toStdString();
        return Json{{"provider", "steamgriddb"},
                    {"artwork_key", "steamgriddb:" + std::to_string(id)},
                    {"game_id", id},
                    {"game_name", game.name},
                    {"icon_url", "https://cdn2.steamgriddb.com/icon/" + hex + ".png"},
                    {"banner_url", "https://cdn2.steamgriddb.com/hero/" + hex + ".png"},
                    {"banner_fallback_url", "https://cdn2.steamgriddb.com/hero/" + hexOf(QByteArray::number(-id)).toStdString() + ".jpg"}};
    }
    return std::nullopt;
}

} // namespace

// Both the registration of the actions and the demo seed call this, so neither depends on the
// other having run first; IF NOT EXISTS makes the second call harmless to existing rows.
void StandinService::ensureGameActivityTables()
{
    // The member's id is the primary key, so a member has at most one activity, and
    // setGameActivity relies on this to replace it. The artwork_key column has no foreign key,
    // since it may hold a catalogue key that has no row in game_artworks; deleting an artwork
    // therefore has to clear it by hand.
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS game_activities (user_id INTEGER PRIMARY KEY REFERENCES users(id) "
                             "ON DELETE CASCADE, activity TEXT NOT NULL, steam_app_id INTEGER, artwork_key TEXT, "
                             "started_at TEXT NOT NULL)"));
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS game_artworks (artwork_key TEXT PRIMARY KEY, user_id INTEGER NOT NULL "
                             "REFERENCES users(id) ON DELETE CASCADE, name TEXT NOT NULL, has_icon INTEGER NOT NULL, "
                             "has_banner INTEGER NOT NULL, created_at TEXT NOT NULL)"));
}

void StandinService::registerGameActivityActions()
{
    ensureGameActivityTables();
    // The upload handler opens its files in this folder without creating it, so it has to exist
    // before the first upload. mkpath also creates missing parents and accepts a folder that is
    // already there.
    QDir(_options.dataDir).mkpath(QStringLiteral("uploads/game-activity"));
    _actions.insert(QStringLiteral("set_game_activity"), {&StandinService::actionSetGameActivity, true, true});
    _actions.insert(QStringLiteral("search_game_artwork"), {&StandinService::actionSearchGameArtwork, true, true});
    _actions.insert(QStringLiteral("resolve_game_artwork"), {&StandinService::actionResolveGameArtwork, true, true});
    _actions.insert(QStringLiteral("list_game_artwork"), {&StandinService::actionListGameArtwork, true, true});
    _actions.insert(QStringLiteral("delete_game_artwork"), {&StandinService::actionDeleteGameArtwork, true, true});
}

// The prefix of the key picks the source: catalogue keys resolve alike for everybody, other keys
// are looked up together with their owner. A member who sends another member's custom key
// therefore gets nullopt, the same as for an unknown key, and the actions below use this as their
// ownership check.
std::optional<Json> StandinService::gameArtworkFor(qint64 ownerId, const QString& key)
{
    // The prefix is 12 characters long, so "steamgriddb:7" gives id 7, Hades. Text that is not a
    // number converts to 0, which is not in the catalogue, and ends as nullopt.
    if (key.startsWith(QLatin1String("steamgriddb:")))
        return catalogueArtwork(key.mid(12).toLongLong());
    const auto row = _db->one(QStringLiteral("SELECT name, has_icon, has_banner FROM game_artworks WHERE artwork_key = ? AND user_id = ?"),
                              {key, ownerId});
    if (!row)
        return std::nullopt;
    // Skips the 7 characters of "custom:"; what remains is the common stem of the image files that
    // the upload wrote.
    const std::string hex = toStd(key.mid(7));
    const std::string base = "https://" + toStd(QStringLiteral(QUORVANE_WEB_HOST)) + "/uploads/game-activity/" + hex;
    Json artwork{{"provider", "custom"}, {"artwork_key", toStd(key)}, {"game_name", toStd(row->value(0).toString())}};
    // An address is added only for an image that was uploaded, so a reader must expect one of the
    // two to be absent.
    if (row->value(1).toInt())
        artwork["icon_url"] = base + "-icon.png";
    if (row->value(2).toInt())
        artwork["banner_url"] = base + "-banner.jpg";
    return artwork;
}

// Adds the activity fields to a user record that is already being built. Without a stored activity
// the record is left as it was, with none of these fields, not even as null.
void StandinService::addGameActivity(Json& user, qint64 userId)
{
    const auto row = _db->one(QStringLiteral("SELECT activity, steam_app_id, artwork_key, started_at FROM game_activities WHERE user_id = ?"),
                              {userId});
    if (!row)
        return;
    user["game_activity"] = toStd(row->value(0).toString());
    // The stored text has no zone, so it is parsed as local time and printed without an offset;
    // the digits stay the same and "Z" marks them as UTC. A stored 18:30:00 comes out as
    // T18:30:00Z.
    user["game_activity_started_at"] =
        toStd(QDateTime::fromString(row->value(3).toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss")).toString(Qt::ISODate) + QStringLiteral("Z"));
    std::optional<Json> artwork;
    // The artwork key comes before the Steam id. If the key no longer resolves, the record still
    // names it but the artwork below becomes null.
    if (!row->value(2).isNull()) {
        user["game_activity_artwork_key"] = toStd(row->value(2).toString());
        artwork = gameArtworkFor(userId, row->value(2).toString());
    } else if (!row->value(1).isNull()) {
        user["game_activity_steam_app_id"] = row->value(1).toLongLong();
        artwork = steamArtwork(row->value(1).toLongLong());
    }
    user["game_activity_artwork"] = artwork ? *artwork : Json(nullptr);
}

// Gives the bare activity text for an author. An invisible author and one who plays nothing both
// give null, so the answer does not reveal which of the two it is.
Json StandinService::authorGameActivity(qint64 authorId, const QString& presence)
{
    if (presence == QLatin1String("invisible"))
        return nullptr;
    const auto row = _db->one(QStringLiteral("SELECT activity FROM game_activities WHERE user_id = ?"), {authorId});
    return row ? Json(toStd(row->value(0).toString())) : Json(nullptr);
}

// An empty activity removes the row; otherwise the row is replaced whole, so an association not
// passed in is lost. It checks neither the key nor the id: actionSetGameActivity does that before
// calling.
void StandinService::setGameActivity(qint64 userId, const QString& activity, std::optional<qint64> steamAppId,
                                     std::optional<QString> artworkKey)
{
    if (activity.isEmpty()) {
        _db->exec(QStringLiteral("DELETE FROM game_activities WHERE user_id = ?"), {userId});
        return;
    }
    const auto previous = _db->one(QStringLiteral("SELECT activity, started_at FROM game_activities WHERE user_id = ?"), {userId});
    // Sending the same text again keeps the first start time. "Celeste" set at 18:00 and sent
    // again at 18:20 with other artwork still counts from 18:00, while a change to "Hades" starts
    // at the current time. The old row has to be read before the replacement below removes it.
    const QString started = previous && previous->value(0).toString() == activity ? previous->value(1).toString() : nowText();
    // The null QVariants carry a type and are bound as SQL NULL, which addGameActivity tests with
    // isNull to choose between key, Steam id and no artwork.
    _db->exec(QStringLiteral("INSERT OR REPLACE INTO game_activities (user_id, activity, steam_app_id, artwork_key, started_at) "
                             "VALUES (?, ?, ?, ?, ?)"),
              {userId, activity, steamAppId ? QVariant(*steamAppId) : QVariant(QMetaType(QMetaType::LongLong)),
               artworkKey ? QVariant(*artworkKey) : QVariant(QMetaType(QMetaType::QString)), started});
}

// Sets or clears the caller's activity. A missing or blank text clears it, and then the
// associations are not even checked. When both associations are sent, artwork_key wins and
// steam_app_id is ignored; a JSON null counts as not sent.
void StandinService::actionSetGameActivity(ActionContext& ctx)
{
    const qint64 me = ctx.session->userId;
    const QString activity = optionalText(ctx.body, "activity").value_or(QString()).trimmed();
    // Tested after trimming, so line breaks at the ends do no harm but one inside the text is
    // refused. The size counts UTF-16 units, and 120 of them still pass.
    if (activity.size() > 120 || activity.contains(QLatin1Char('\n')))
        throw ApiError{422, invalidFieldText("activity")};
    std::optional<QString> key;
    std::optional<qint64> steam;
    if (!activity.isEmpty()) {
        if (ctx.body.contains("artwork_key") && !ctx.body.at("artwork_key").is_null()) {
            key = optionalText(ctx.body, "artwork_key");
            // Resolving the key under the caller's own id refuses unknown keys and other members'
            // uploads with the same answer.
            if (!key || !gameArtworkFor(me, *key))
                throw ApiError{422, kInvalidAssociation};
        } else if (ctx.body.contains("steam_app_id") && !ctx.body.at("steam_app_id").is_null()) {
            steam = steamAppIdOf(ctx.body.at("steam_app_id"));
            if (!steam)
                throw ApiError{422, kInvalidSteamId};
        }
    }
    setGameActivity(me, activity, steam, key);
    // Has to follow the write, since the record is meant to show the activity just stored.
    ctx.reply.body["user"] = userJson(me, true);
}

void StandinService::actionSearchGameArtwork(ActionContext& ctx)
{
    const QString query = optionalText(ctx.body, "query").value_or(QString()).trimmed();
    if (query.size() < 2 || query.size() > 100)
        throw ApiError{422, kSearchLength};
    Json games = Json::array();
    // Matches the text anywhere in the name, ignoring case: "cel" finds Celeste and Celeste
    // Classic. No match leaves an empty array, which is a normal answer and not an error.
    for (const CatalogueGame& game : catalogue())
        if (QString::fromUtf8(game.name).contains(query, Qt::CaseInsensitive))
            games.push_back(Json{{"id", game.id}, {"name", game.name}, {"artwork_key", "steamgriddb:" + std::to_string(game.id)}});
    ctx.reply.body["games"] = std::move(games);
}

void StandinService::actionResolveGameArtwork(ActionContext& ctx)
{
    const QString key = requireText(ctx.body, "artwork_key");
    // Uses the caller's id as owner, so another member's custom artwork ends in the same 404 as a
    // key that does not exist.
    const auto artwork = gameArtworkFor(ctx.session->userId, key);
    if (!artwork)
        throw ApiError{404, kUnknownArtwork};
    ctx.reply.body["artwork"] = *artwork;
}

void StandinService::actionListGameArtwork(ActionContext& ctx)
{
    Json artworks = Json::array();
    // The key as second sort column gives uploads with the same creation time a fixed order
    // between calls.
    QSqlQuery rows = _db->exec(QStringLiteral("SELECT artwork_key FROM game_artworks WHERE user_id = ? ORDER BY created_at, artwork_key"),
                               {ctx.session->userId});
    while (rows.next())
        if (auto artwork = gameArtworkFor(ctx.session->userId, rows.value(0).toString()))
            artworks.push_back(*artwork);
    ctx.reply.body["artworks"] = std::move(artworks);
}

// Removes an uploaded artwork in three steps: its row, the references from activities, then its
// files. Catalogue keys would resolve too, so the prefix is tested first to keep them out.
void StandinService::actionDeleteGameArtwork(ActionContext& ctx)
{
    const QString key = requireText(ctx.body, "artwork_key");
    const qint64 me = ctx.session->userId;
    if (!key.startsWith(QLatin1String("custom:")) || !gameArtworkFor(me, key))
        throw ApiError{404, kUnknownArtwork};
    _db->exec(QStringLiteral("DELETE FROM game_artworks WHERE artwork_key = ? AND user_id = ?"), {key, me});
    // The activity keeps its text and start time but loses its picture. Without this its row would
    // go on naming a key that resolves to nothing.
    _db->exec(QStringLiteral("UPDATE game_activities SET artwork_key = NULL WHERE artwork_key = ?"), {key});
    const QString hex = key.mid(7);
    // Both names are tried whatever was uploaded; QFile::remove just returns false for a missing
    // file, and the result is ignored.
    for (const char* suffix : {"-icon.png", "-banner.jpg"})
        QFile::remove(QDir(_options.dataDir).filePath(QStringLiteral("uploads/game-activity/") + hex + QLatin1String(suffix)));
    ctx.reply.body["ok"] = true;
}

// Reads the whole form first, because the CSRF token and the expected account arrive as form
// fields, then checks session, token, account, fields and quota in that order. Nothing is written
// until all of these have passed.
HttpReply StandinService::handleGameArtworkUpload(const HttpRequest& request)
{
    if (request.method != "POST")
        throw ApiError{405, QStringLiteral("Méthode non autorisée.")};
    const auto parts = parseMultipart(request.header("content-type"), request.body);
    if (!parts)
        throw ApiError{400, kInvalidRequest};
    const FormPart* icon = nullptr;
    const FormPart* banner = nullptr;
    QByteArray csrf;
    QString title;
    std::optional<qint64> expected;
    for (const FormPart& part : *parts) {
        // An image counts only if its part has a file name; an "icon" field without one matches no
        // branch and is ignored. The pointers refer into parts, which must outlive them. If a
        // field is repeated, the last one wins.
        if (part.name == QLatin1String("icon") && part.filename)
            icon = &part;
        else if (part.name == QLatin1String("banner") && part.filename)
            banner = &part;
        else if (part.name == QLatin1String("csrf"))
            csrf = part.data;
        else if (part.name == QLatin1String("title"))
            title = QString::fromUtf8(part.data).trimmed();
        else if (part.name == QLatin1String("expected_user_id"))
            expected = part.data.toLongLong();
    }
    const auto session = sessionOf(request);
    if (!session)
        throw ApiError{401, kSignedOut};
    if (!constantTimeEquals(csrf, session->csrf.toUtf8()))
        throw ApiError{419, kCsrfExpired};
    // This check is skipped when the form does not name an expected account.
    if (expected && *expected != session->userId)
        throw ApiError{409, kOtherAccount};
    if (title.isEmpty() || title.size() > 80 || (!icon && !banner))
        throw ApiError{422, kNeedsNameAndImage};
    // A missing image is a null pointer and is passed over; an empty file is refused with the same
    // message as one that is too large.
    for (const FormPart* image : {icon, banner})
        if (image && (image->data.isEmpty() || image->data.size() > kArtworkImageBytes))
            throw ApiError{422, kImageTooLarge};
    const auto count = _db->one(QStringLiteral("SELECT COUNT(*) FROM game_artworks WHERE user_id = ?"), {session->userId});
    // With 4 artworks stored a fifth is accepted; with 5 the upload is refused before a file is
    // written.
    if (count && count->value(0).toInt() >= kCustomArtworksPerMember)
        throw ApiError{422, kTooManyArtworks};
    // One random stem ties everything together: it names both files and ends the artwork key, from
    // which gameArtworkFor and the delete action rebuild the file names.
    const QString hex = randomHex(16).toLower();
    const QString folder = QDir(_options.dataDir).filePath(QStringLiteral("uploads/game-activity"));
    const std::pair<const FormPart*, const char*> files[] = {{icon, "-icon.png"}, {banner, "-banner.jpg"}};
    // The files are written before the row is inserted, so a failed write throws while there is
    // still no row that would point to a missing image.
    for (const auto& [image, suffix] : files) {
        if (!image)
            continue;
        QFile out(QDir(folder).filePath(hex + QLatin1String(suffix)));
        if (!out.open(QIODevice::WriteOnly) || out.write(image->data) != image->data.size())
            throw ApiError{500, QStringLiteral("Impossible d’envoyer les visuels.")};
    }
    const QString key = QStringLiteral("custom:") + hex;
    _db->exec(QStringLiteral("INSERT INTO game_artworks (artwork_key, user_id, name, has_icon, has_banner, created_at) VALUES (?, ?, ?, ?, ?, ?)"),
              {key, session->userId, title, icon ? 1 : 0, banner ? 1 : 0, nowText()});
    HttpReply reply;
    // The dereference relies on the row inserted just above with this same key and owner. Going
    // through gameArtworkFor gives the reply the same form as the list and resolve actions.
    reply.body = QByteArray::fromStdString(Json{{"artwork", *gameArtworkFor(session->userId, key)}}.dump());
    return reply;
}

// Can run repeatedly: a demo member who does not exist is skipped, and one who already has an
// activity keeps it.
void StandinService::seedGameActivityDemo()
{
    ensureGameActivityTables();
    // Only the first entry spells out its tuple type; the list takes its element type from it, so
    // the second can stay a plain braced list.
    for (const auto& [name, activity, steam, key] :
         {std::tuple<const char*, const char*, std::optional<qint64>, std::optional<QString>>{"camille", "Celeste", std::nullopt,
                                                                                              QStringLiteral("steamgriddb:1")},
          {"noah", "Stardew Valley", 413150, std::nullopt}}) {
        const std::optional<qint64> id = userIdByUsername(QString::fromLatin1(name));
        if (id && !_db->one(QStringLiteral("SELECT 1 FROM game_activities WHERE user_id = ?"), {*id}))
            setGameActivity(*id, QString::fromUtf8(activity), steam, key);
    }
}

} // namespace qv::standin
