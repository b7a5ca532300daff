// A member's community features on the stand-in: the entrance sound heard by the members already in a voice
// channel (its settings, its audio uploads under uploads/voice-entrance/), and advertisements published to
// friends, to the members of chosen servers or to both, with their icon and banner uploads and view counts.
#include "standin_server/standin_service.h"

#include "standin_server/field_readers.h"
#include "standin_server/password_hash.h"
#include "standin_server/standin_database.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <set>

namespace qv::standin {

namespace {

// The view action gives this reply both for an unknown id and for an advertisement the member may
// not see, so the two cases look the same to the client there.
const QString kAdvertisementMissing = QStringLiteral("Publicité introuvable.");
const QString kAdvertisementFileMissing = QStringLiteral("Fichier introuvable.");

// The pattern is compiled on the first call and kept for the life of the process; callers share
// the one object by reference.
const QRegularExpression& entranceFilePattern()
{
    // \A and \z tie the match to the whole string, where $ would also accept a trailing newline.
    // The name part takes only 48 hex digits and a known extension, so no further slash or ".."
    // can fit. Keep it in step with the names and the audio table in storeFeatureUpload, or a
    // stored sound can no longer be chosen.
    static const QRegularExpression pattern(QStringLiteral(R"(\Auploads/voice-entrance/[a-f0-9]{48}\.(aac|m4a|mp3|ogg|opus|wav|webm)\z)"));
    return pattern;
}

const QRegularExpression& advertisementFilePattern()
{
    // There is no "jpeg" here because storeFeatureUpload stores such pictures as "jpg". A new
    // image format has to be added in both places.
    static const QRegularExpression pattern(QStringLiteral(R"(\Auploads/advertisements/[a-f0-9]{48}\.(jpg|png|gif|webp)\z)"));
    return pattern;
}

// Code points, as the client counts them.
int codePoints(const QString& text)
{
    // QString::size() counts UTF-16 units, so an emoji outside the basic plane would count as 2;
    // converted to UCS-4 it counts as 1.
    return int(text.toUcs4().size());
}

QString textField(const Json& body, const char* key, int maxPoints, bool required)
{
    const auto value = body.find(key);
    if (value == body.end() || value->is_null())
        return QString();
    if (!value->is_string())
        throw ApiError{422, invalidFieldText(key)};
    const QString text = toQString(*value);
    // The upper limit is inclusive and counts surrounding spaces, while the lower one looks at the
    // trimmed text: with a limit of 120, 120 points pass and 121 fail, and a required " a " fails
    // because one point is left. The text is returned untrimmed.
    if (codePoints(text) > maxPoints || (required && codePoints(text.trimmed()) < 2))
        throw ApiError{422, invalidFieldText(key)};
    return text;
}

} // namespace

void StandinService::ensureFeatureTables()
{
    // user_id as the primary key is what lets actionSetVoiceEntrance use INSERT OR REPLACE and
    // keep one row per member. IF NOT EXISTS leaves an existing table as it is, so a column added
    // to this text does not reach a database that already has the table.
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS voice_entrance_settings (user_id INTEGER PRIMARY KEY, file_path TEXT NOT NULL, "
                             "enabled INTEGER NOT NULL, duration_ms INTEGER NOT NULL, volume INTEGER NOT NULL)"));
    // audience_server_ids holds a JSON array as text, such as "[4,9]". The default on views
    // matters because actionCreateAdvertisement leaves that column out of its insert.
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS advertisements (id INTEGER PRIMARY KEY AUTOINCREMENT, author_id INTEGER NOT NULL, "
                             "title TEXT NOT NULL, description TEXT NOT NULL, body TEXT NOT NULL, link_url TEXT NOT NULL, "
                             "icon_path TEXT NOT NULL, banner_path TEXT NOT NULL, visibility TEXT NOT NULL, "
                             "audience_server_ids TEXT NOT NULL, views INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL)"));
    // QSaveFile does not create folders, so this one must exist before the first picture is
    // stored. mkpath also creates the parents and succeeds when the folder is already there.
    QDir(_options.dataDir).mkpath(QStringLiteral("uploads/advertisements"));
}

// ---------------------------------------------------------------------------------------------------------
// Entrance sound

void StandinService::actionVoiceEntranceSettings(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    // These values are the answer for a member who has neither a settings row nor an entrance
    // sound.
    Json settings{{"file_path", ""}, {"enabled", false}, {"duration_ms", 0}, {"volume", 70}};
    // The settings row wins whenever it exists, even when the sound is off, so the chosen file
    // stays known. Only without one is entrance_sounds read, whose volume is a fraction: it is
    // multiplied by 100 and rounded, since 0.29 * 100 comes out just under 29 and plain truncation
    // would give 28.
    if (const auto row = _db->one(QStringLiteral("SELECT file_path, enabled, duration_ms, volume FROM voice_entrance_settings "
                                                 "WHERE user_id = ?"),
                                  {self})) {
        settings = Json{{"file_path", toStd(row->value(0).toString())}, {"enabled", row->value(1).toInt() != 0},
                        {"duration_ms", row->value(2).toLongLong()}, {"volume", row->value(3).toLongLong()}};
    } else if (const auto sound = _db->one(QStringLiteral("SELECT path, volume, duration_ms FROM entrance_sounds WHERE user_id = ?"),
                                           {self})) {
        // A sound given before the settings existed (the demo's).
        settings = Json{{"file_path", toStd(sound->value(0).toString())}, {"enabled", true},
                        {"duration_ms", sound->value(2).toLongLong()}, {"volume", qRound(sound->value(1).toDouble() * 100)}};
    }
    ctx.reply.body["settings"] = std::move(settings);
}

void StandinService::actionSetVoiceEntrance(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    // The flag must be present and a real JSON boolean, so 0, 1 or "true" is refused. The other
    // fields fall back to defaults when absent.
    const auto enabledField = ctx.body.find("enabled");
    if (enabledField == ctx.body.end() || !enabledField->is_boolean())
        throw ApiError{422, invalidFieldText("enabled")};
    const bool enabled = enabledField->get<bool>();
    const QString path = optionalText(ctx.body, "file_path").value_or(QString());
    const qint64 duration = optionalInt(ctx.body, "duration_ms").value_or(0);
    const qint64 volume = optionalInt(ctx.body, "volume").value_or(70);
    if (volume < 0 || volume > 100)
        throw ApiError{422, invalidFieldText("volume")};
    // An empty path is accepted only with the sound off, which clears the member's choice. The
    // lookup in uploads ties the path to this member and to the kind storeFeatureUpload records
    // for sounds.
    if (!path.isEmpty()) {
        // One of the member's own entrance uploads, no longer than 7 seconds.
        if (!entranceFilePattern().match(path).hasMatch()
            || !_db->one(QStringLiteral("SELECT 1 FROM uploads WHERE path = ? AND owner_id = ? AND kind = 'voice_entrance'"), {path, self}))
            throw ApiError{422, invalidFieldText("file_path")};
        // Both ends count as valid: 1 and 7000 ms pass, 7001 does not. A request with a path but
        // no duration arrives here as 0 and is refused.
        if (duration < 1 || duration > 7000)
            throw ApiError{422, QStringLiteral("Choisissez un son de 7 secondes maximum.")};
    } else if (enabled) {
        throw ApiError{422, QStringLiteral("Choisissez d’abord un son.")};
    }
    // Actions run in a transaction of their own already.
    {
        // The whole row is replaced, so a request that turns the sound off must send file_path
        // again if the choice is to be kept. The same call then brings entrance_sounds in line: a
        // row exists there only while the sound is on, with the volume as a fraction, so 35
        // becomes 0.35.
        _db->exec(QStringLiteral("INSERT OR REPLACE INTO voice_entrance_settings (user_id, file_path, enabled, duration_ms, volume) "
                                 "VALUES (?, ?, ?, ?, ?)"),
                  {self, path, enabled ? 1 : 0, path.isEmpty() ? 0 : duration, volume});
        // What the voice channels play: the sound while it is on.
        if (enabled && !path.isEmpty())
            _db->exec(QStringLiteral("INSERT OR REPLACE INTO entrance_sounds (user_id, path, volume, duration_ms) VALUES (?, ?, ?, ?)"),
                      {self, path, double(volume) / 100.0, duration});
        else
            _db->exec(QStringLiteral("DELETE FROM entrance_sounds WHERE user_id = ?"), {self});
    }
    ctx.reply.body["ok"] = true;
}

Json StandinService::storeFeatureUpload(qint64 userId, const QString& kind, const QByteArray& bytes, const QString& fileName,
                                        const std::optional<QPair<QString, QByteArray>>& image)
{
    // The two branches check the upload and fill in extension, MIME type and folder; the common
    // end writes the file and records it. A kind other than the audio one is treated as a picture
    // and stored unchanged, and checkAdvertisementMedia later compares that stored kind.
    QString extension;
    QByteArray mime;
    QString folder;
    QString storedKind = kind;
    if (kind == QLatin1String("voice_entrance_audio")) {
        // The limit is 2,097,152 bytes, and a file of exactly that size passes.
        if (bytes.size() > 2 * 1024 * 1024)
            throw ApiError{413, QStringLiteral("Maximum 2 Mo.")};
        // The keys are also the extensions entranceFilePattern accepts. An extension present only
        // here would upload but then be refused by actionSetVoiceEntrance.
        static const QHash<QString, QByteArray> audio = {
            {QStringLiteral("aac"), "audio/aac"},  {QStringLiteral("m4a"), "audio/mp4"}, {QStringLiteral("mp3"), "audio/mpeg"},
            {QStringLiteral("ogg"), "audio/ogg"},  {QStringLiteral("opus"), "audio/ogg"}, {QStringLiteral("wav"), "audio/wav"},
            {QStringLiteral("webm"), "audio/webm"},
        };
        // suffix() takes what follows the last dot, so "jingle.final.MP3" gives "mp3". A name
        // without a dot gives an empty extension, which the table does not hold.
        extension = QFileInfo(fileName).suffix().toLower();
        if (!audio.contains(extension))
            throw ApiError{422, QStringLiteral("Format audio non pris en charge.")};
        mime = audio.value(extension);
        folder = QStringLiteral("uploads/voice-entrance/");
        // The kind the sound files are served under.
        storedKind = QStringLiteral("voice_entrance");
    } else {
        // The caller passes the picture's format name and MIME type as a pair; an empty optional
        // is answered as an unsupported format.
        if (!image)
            throw ApiError{422, QStringLiteral("Format d’image non pris en charge.")};
        if (bytes.size() > _options.chatImageMaxBytes)
            throw ApiError{413, QStringLiteral("Fichier trop volumineux.")};
        // Both spellings end up as "jpg", the only one that the list below and
        // advertisementFilePattern know.
        extension = image->first == u"jpeg" ? QStringLiteral("jpg") : image->first;
        if (!QStringList{QStringLiteral("jpg"), QStringLiteral("png"), QStringLiteral("gif"), QStringLiteral("webp")}.contains(extension))
            throw ApiError{422, QStringLiteral("Format d’image non pris en charge.")};
        mime = image->second;
        folder = QStringLiteral("uploads/advertisements/");
    }
    // The stored name is the server's own random choice.
    const QString stored = randomHex(24) + QLatin1Char('.') + extension;
    // The path kept in the database is relative to the data folder and is also the url sent back.
    // It is joined to dataDir only to reach the disk.
    const QString path = folder + stored;
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves no partial file under the final name. The row is inserted only after the commit and
    // therefore never describes a file that failed to be written.
    QSaveFile out(QDir(_options.dataDir).filePath(path));
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw ApiError{500, QStringLiteral("Le fichier n’a pas pu être enregistré.")};
    // owner_id and kind are what the later checks rely on when a member names this path in a
    // request.
    _db->insert(QStringLiteral("INSERT INTO uploads (path, file_name, owner_id, kind, original_name, mime_type, size, created_at) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                {path, stored, userId, storedKind, fileName, QString::fromLatin1(mime), bytes.size(), nowText()});
    Json media = Json::object();
    media["url"] = toStd(path);
    media["mime_type"] = mime.toStdString();
    media["size"] = bytes.size();
    return Json{{"media", media}};
}

// ---------------------------------------------------------------------------------------------------------
// Advertisements

bool StandinService::advertisementVisible(qint64 viewerId, qint64 authorId, const QString& visibility, const Json& serverIds)
{
    // The author is admitted whatever the audience says; the other rules are tried in turn and the
    // first that fits ends the search.
    if (viewerId == authorId)
        return true;
    // This covers "friends" and "friends_and_servers". A friendship is one row with a requester
    // and an addressee, so both directions are tried, and it counts only once accepted.
    if (visibility != u"servers") {
        if (_db->one(QStringLiteral("SELECT 1 FROM friendships WHERE accepted = 1 AND ((requester_id = ? AND addressee_id = ?) OR "
                                    "(requester_id = ? AND addressee_id = ?))"),
                     {viewerId, authorId, authorId, viewerId}))
            return true;
    }
    // Stored text that does not parse reaches this point as a discarded value, which is not an
    // array, so it admits nobody through servers instead of raising an error.
    if (visibility == u"friends" || !serverIds.is_array())
        return false;
    // Membership of one listed server is enough. Entries that are not integers are skipped before
    // get<qint64>() is called on them.
    for (const Json& id : serverIds) {
        if (id.is_number_integer()
            && _db->one(QStringLiteral("SELECT 1 FROM server_members WHERE server_id = ? AND user_id = ?"), {id.get<qint64>(), viewerId}))
            return true;
    }
    return false;
}

Json StandinService::advertisementList(qint64 viewerId)
{
    // A site administrator receives all the posts, whatever their audience.
    const bool admin = _db->one(QStringLiteral("SELECT 1 FROM users WHERE id = ? AND role = 'admin'"), {viewerId}).has_value();
    // Newest come first, by id. The inner join leaves out an advertisement whose author has no row
    // in users.
    QSqlQuery rows = _db->exec(QStringLiteral("SELECT a.id, a.author_id, u.username, a.title, a.description, a.body, a.link_url, "
                                              "a.icon_path, a.banner_path, a.visibility, a.audience_server_ids, a.views FROM "
                                              "advertisements a JOIN users u ON u.id = a.author_id ORDER BY a.id DESC"));
    Json posts = Json::array();
    while (rows.next()) {
        const qint64 author = rows.value(1).toLongLong();
        const QString visibility = rows.value(9).toString();
        // The last argument turns parse exceptions off, so one unreadable row cannot make the
        // whole list fail.
        const Json ids = Json::parse(rows.value(10).toString().toStdString(), nullptr, false);
        if (!admin && !advertisementVisible(viewerId, author, visibility, ids))
            continue;
        // The numbers passed to value() follow the column order of the SELECT above, so both must
        // change together. can_manage applies the same rule as managedAdvertisement, and an
        // audience that is not an array is sent as an empty one.
        posts.push_back(Json{{"id", rows.value(0).toLongLong()},
                             {"author_id", author},
                             {"author", toStd(rows.value(2).toString())},
                             {"title", toStd(rows.value(3).toString())},
                             {"description", toStd(rows.value(4).toString())},
                             {"body", toStd(rows.value(5).toString())},
                             {"link_url", toStd(rows.value(6).toString())},
                             {"icon_path", toStd(rows.value(7).toString())},
                             {"banner_path", toStd(rows.value(8).toString())},
                             {"visibility", toStd(visibility)},
                             {"audience_server_ids", ids.is_array() ? ids : Json::array()},
                             {"views", rows.value(11).toLongLong()},
                             {"can_manage", admin || author == viewerId}});
    }
    return posts;
}

void StandinService::actionAdvertisements(ActionContext& ctx)
{
    ctx.reply.body["posts"] = advertisementList(ctx.session->userId);
}

// The audience a request names: a known visibility, and for servers at least one server of the author's.
std::pair<QString, Json> StandinService::advertisementAudience(qint64 authorId, const Json& body)
{
    // A request without a visibility is meant for friends.
    const QString visibility = optionalText(body, "visibility").value_or(QStringLiteral("friends"));
    if (visibility != u"friends" && visibility != u"servers" && visibility != u"friends_and_servers")
        throw ApiError{422, invalidFieldText("visibility")};
    // For "friends" the list stays empty and any audience_server_ids sent is ignored without being
    // checked.
    Json ids = Json::array();
    const auto list = body.find("audience_server_ids");
    if (visibility != u"friends" && list != body.end()) {
        if (!list->is_array())
            throw ApiError{422, invalidFieldText("audience_server_ids")};
        std::set<qint64> seen;
        for (const Json& id : *list) {
            // A fractional number such as 4.0 is refused too, as JSON keeps it as a float.
            if (!id.is_number_integer() || id.get<qint64>() <= 0)
                throw ApiError{422, invalidFieldText("audience_server_ids")};
            // Repeated ids are dropped and the order of first appearance is kept: [4, 4, 9]
            // becomes [4, 9].
            if (!seen.insert(id.get<qint64>()).second)
                continue;
            // One server the author does not belong to refuses the whole request instead of being
            // left out.
            if (!_db->one(QStringLiteral("SELECT 1 FROM server_members WHERE server_id = ? AND user_id = ?"), {id.get<qint64>(), authorId}))
                throw ApiError{403, QStringLiteral("Vous ne faites pas partie de ce serveur.")};
            ids.push_back(id.get<qint64>());
        }
    }
    // This also catches a request that names servers as its audience but sends no list at all.
    if (visibility != u"friends" && ids.empty())
        throw ApiError{422, QStringLiteral("Sélectionnez au moins un serveur.")};
    return {visibility, ids};
}

void StandinService::checkAdvertisementMedia(qint64 userId, const QString& path, const QString& kind, const QString& kept)
{
    // An empty path means no picture. An unchanged one passes without a lookup, which lets an
    // administrator save someone else's advertisement with the pictures its author uploaded.
    if (path.isEmpty() || path == kept)
        return;
    // The kind must match as well as the owner, so a file uploaded as an icon cannot serve as a
    // banner. The refusal names the field the path came from.
    if (!advertisementFilePattern().match(path).hasMatch()
        || !_db->one(QStringLiteral("SELECT 1 FROM uploads WHERE path = ? AND owner_id = ? AND kind = ?"), {path, userId, kind}))
        throw ApiError{422, invalidFieldText(kind == u"advertisement_icon" ? "icon_path" : "banner_path")};
}

void StandinService::actionCreateAdvertisement(ActionContext& ctx)
{
    // Each check leaves by throwing, and the insert comes last, so a refused request adds no
    // advertisement.
    const qint64 self = ctx.session->userId;
    const QString title = textField(ctx.body, "title", 120, true);
    const QString description = textField(ctx.body, "description", 1000, true);
    const QString body = textField(ctx.body, "body", 5000, false);
    // The 2000-point limit is applied before trimming, so surrounding spaces count towards it
    // though they are not stored.
    const QString link = textField(ctx.body, "link_url", 2000, false).trimmed();
    const QString icon = optionalText(ctx.body, "icon_path").value_or(QString()).trimmed();
    const QString banner = optionalText(ctx.body, "banner_path").value_or(QString()).trimmed();
    checkAdvertisementMedia(self, icon, QStringLiteral("advertisement_icon"), QString());
    checkAdvertisementMedia(self, banner, QStringLiteral("advertisement_banner"), QString());
    const auto [visibility, ids] = advertisementAudience(self, ctx.body);
    // The audience is stored as compact JSON text, such as "[4,9]", or "[]" for friends only. The
    // readers parse it back from that form.
    _db->insert(QStringLiteral("INSERT INTO advertisements (author_id, title, description, body, link_url, icon_path, banner_path, "
                               "visibility, audience_server_ids, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {self, title, description, body, link, icon, banner, visibility, QString::fromStdString(ids.dump()), nowText()});
    ctx.reply.body["ok"] = true;
}

// The advertisement the member may change: its author's, or any for a site administrator.
std::optional<StandinService::ManagedAdvertisement> StandinService::managedAdvertisement(qint64 userId, qint64 id)
{
    // Refusals leave by exception, 404 for an unknown id and 403 for someone else's advertisement,
    // so an optional that is returned holds a value. The two paths go along so that an update can
    // tell unchanged pictures from new ones.
    const auto row = _db->one(QStringLiteral("SELECT author_id, icon_path, banner_path FROM advertisements WHERE id = ?"), {id});
    if (!row)
        throw ApiError{404, kAdvertisementMissing};
    const bool admin = _db->one(QStringLiteral("SELECT 1 FROM users WHERE id = ? AND role = 'admin'"), {userId}).has_value();
    if (!admin && row->value(0).toLongLong() != userId)
        throw ApiError{403, QStringLiteral("Vous ne pouvez pas modifier cette publicité.")};
    return ManagedAdvertisement{row->value(0).toLongLong(), row->value(1).toString(), row->value(2).toString()};
}

void StandinService::actionUpdateAdvertisement(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 id = requireInt(ctx.body, "advertisement_id");
    // Dereferencing without a test relies on managedAdvertisement throwing instead of returning an
    // empty optional.
    const ManagedAdvertisement managed = *managedAdvertisement(self, id);
    const QString title = textField(ctx.body, "title", 120, true);
    const QString description = textField(ctx.body, "description", 1000, true);
    const QString body = textField(ctx.body, "body", 5000, false);
    const QString link = textField(ctx.body, "link_url", 2000, false).trimmed();
    const QString icon = optionalText(ctx.body, "icon_path").value_or(QString()).trimmed();
    const QString banner = optionalText(ctx.body, "banner_path").value_or(QString()).trimmed();
    // A new picture must be an upload of whoever sends the request, even when an administrator
    // edits another member's advertisement; the current picture is accepted as it is.
    checkAdvertisementMedia(self, icon, QStringLiteral("advertisement_icon"), managed.iconPath);
    checkAdvertisementMedia(self, banner, QStringLiteral("advertisement_banner"), managed.bannerPath);
    // Only the author chooses who sees it; without the keys the audience stays.
    std::optional<std::pair<QString, Json>> audience;
    // The presence of "visibility" decides; audience_server_ids without it changes nothing. The
    // audience is worked out before the first UPDATE, so a refusal here comes before any column is
    // written.
    if (ctx.body.contains("visibility")) {
        if (managed.authorId != self)
            throw ApiError{403, QStringLiteral("Seul l’auteur peut changer l’audience.")};
        audience = advertisementAudience(self, ctx.body);
    }
    // All six columns are written each time, so an absent body, link or picture key empties that
    // column instead of keeping its old value. Views and creation date stay as they were.
    _db->exec(QStringLiteral("UPDATE advertisements SET title = ?, description = ?, body = ?, link_url = ?, icon_path = ?, "
                             "banner_path = ? WHERE id = ?"),
              {title, description, body, link, icon, banner, id});
    // The audience has its own statement so that an edit without the key leaves both columns
    // untouched. They are written together because the id list only has meaning with its
    // visibility.
    if (audience)
        _db->exec(QStringLiteral("UPDATE advertisements SET visibility = ?, audience_server_ids = ? WHERE id = ?"),
                  {audience->first, QString::fromStdString(audience->second.dump()), id});
    ctx.reply.body["ok"] = true;
}

void StandinService::actionDeleteAdvertisement(ActionContext& ctx)
{
    const qint64 id = requireInt(ctx.body, "advertisement_id");
    // Called for its exceptions alone: it stops the action for an unknown id or a member without
    // the right to delete.
    managedAdvertisement(ctx.session->userId, id);
    // Only the advertisement's row is removed; the uploads rows and the picture files are left in
    // place.
    _db->exec(QStringLiteral("DELETE FROM advertisements WHERE id = ?"), {id});
    ctx.reply.body["ok"] = true;
}

void StandinService::actionAdvertisementView(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 id = requireInt(ctx.body, "advertisement_id");
    // The stored audience is tested again here, so knowing an id is not enough to add a view.
    const auto row = _db->one(QStringLiteral("SELECT author_id, visibility, audience_server_ids FROM advertisements WHERE id = ?"), {id});
    if (!row || !advertisementVisible(self, row->value(0).toLongLong(), row->value(1).toString(),
                                      Json::parse(row->value(2).toString().toStdString(), nullptr, false)))
        throw ApiError{404, kAdvertisementMissing};
    // The addition is done inside the database, so no count read earlier can overwrite a newer
    // one. Each accepted request adds one, including repeats and the author's own.
    _db->exec(QStringLiteral("UPDATE advertisements SET views = views + 1 WHERE id = ?"), {id});
    ctx.reply.body["ok"] = true;
}

HttpReply StandinService::handleAdvertisementFile(const HttpRequest& request)
{
    // Any signed-in member who may see an advertisement may see its pictures.
    const Session session = mediaReader(request, advertisementFilePattern(), kAdvertisementFileMissing);
    // The kind filter keeps this handler to advertisement pictures; a path recorded under another
    // kind is answered as not found.
    const auto upload = _db->one(QStringLiteral("SELECT mime_type, owner_id FROM uploads WHERE path = ? AND kind IN "
                                                "('advertisement_icon', 'advertisement_banner')"),
                                 {request.path});
    QFile file(QDir(_options.dataDir).filePath(request.path));
    // The row is tested first, so a file without a matching upload record is not even opened.
    if (!upload || !file.open(QIODevice::ReadOnly))
        throw ApiError{404, kAdvertisementFileMissing};
    // The uploader can fetch the picture before an advertisement uses it.
    bool allowed = upload->value(1).toLongLong() == session.userId;
    if (!allowed) {
        // Several advertisements may use the same picture, and one that the reader may see is
        // enough, so the loop stops at the first.
        QSqlQuery rows = _db->exec(QStringLiteral("SELECT author_id, visibility, audience_server_ids FROM advertisements WHERE "
                                                  "icon_path = ? OR banner_path = ?"),
                                   {request.path, request.path});
        while (!allowed && rows.next())
            allowed = advertisementVisible(session.userId, rows.value(0).toLongLong(), rows.value(1).toString(),
                                           Json::parse(rows.value(2).toString().toStdString(), nullptr, false));
    }
    // The reply is the same as for a missing file, so it does not tell the reader that the picture
    // exists.
    if (!allowed)
        throw ApiError{404, kAdvertisementFileMissing};
    HttpReply reply;
    // The type is the one recorded at upload, not worked out again from the file.
    reply.contentType = upload->value(0).toString().toLatin1();
    reply.body = file.readAll();
    // Browsers are told to keep to the declared type instead of guessing one from the content.
    reply.headers.append(qMakePair(QByteArray("X-Content-Type-Options"), QByteArray("nosniff")));
    return reply;
}

void StandinService::seedFeaturesDemo()
{
    // Two advertisements of the workshop's owner (once): one for the workshop's members, one for friends.
    if (_db->scalarInt(QStringLiteral("SELECT COUNT(*) FROM advertisements")) > 0)
        return;
    // When several servers have this name, the lowest id is taken. The join needs a member with
    // the owner role, so a server without one gives no row.
    const auto workshop = _db->one(QStringLiteral("SELECT s.id, m.user_id FROM servers s JOIN server_members m ON m.server_id = s.id "
                                                  "AND m.role = 'owner' WHERE s.name = 'Atelier Quorvane' ORDER BY s.id LIMIT 1"));
    // Nothing is inserted in this case, so the table stays empty and a later call can still add
    // the demo.
    if (!workshop)
        return;
    const qint64 server = workshop->value(0).toLongLong();
    const qint64 owner = workshop->value(1).toLongLong();
    // These inserts bypass advertisementAudience, so the JSON list is built here by hand in the
    // same form, with the workshop's id as its only entry.
    _db->insert(QStringLiteral("INSERT INTO advertisements (author_id, title, description, body, link_url, icon_path, banner_path, "
                               "visibility, audience_server_ids, views, created_at) VALUES (?, ?, ?, ?, ?, '', '', 'servers', ?, 3, ?)"),
                {owner, QStringLiteral("Atelier du jeudi"),
                 QStringLiteral("Chaque jeudi soir, on construit ensemble un petit projet en direct."),
                 QStringLiteral("Apportez vos idées : débutants bienvenus, le salon vocal ouvre à 20 h."),
                 QStringLiteral("https://example.org/atelier"), QString::fromStdString(Json::array({server}).dump()), nowText()});
    // '[]' is what advertisementAudience would yield for "friends", so the readers see the same
    // form as for a member's own post.
    _db->insert(QStringLiteral("INSERT INTO advertisements (author_id, title, description, body, link_url, icon_path, banner_path, "
                               "visibility, audience_server_ids, views, created_at) VALUES (?, ?, ?, '', '', '', '', 'friends', '[]', 0, ?)"),
                {owner, QStringLiteral("Cherche testeurs"), QStringLiteral("Un nouveau thème sombre à essayer avant sa sortie."),
                 nowText()});
}

} // namespace qv::standin
