// The member's soundboard on the stand-in: at most 5 sounds per member, each an uploaded audio file of the
// member's own with its played part and volume; the files are served without a session (their names are
// random), since a call's players fetch them without the member's cookies.
#include "standin_server/standin_service.h"

#include "standin_server/field_readers.h"
#include "standin_server/password_hash.h"
#include "standin_server/standin_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace qv::standin {

namespace {

// The refusal text in actionCreateSoundboardSound spells this number out in words, so change both
// together.
constexpr int kMaxSounds = 5;

const QString kSoundNotFound = QStringLiteral("Son introuvable.");
const QString kMissingFile = QStringLiteral("Fichier introuvable.");

// The played part of a sound: a source of at most 60 s, a part of at most 7 s inside it, a volume 0 to 1.
void requireClip(qint64 source, qint64 start, qint64 end, double volume)
{
    // This check comes first because the next one measures the part against the source.
    if (source < 1 || source > 60'000)
        throw ApiError{422, QStringLiteral("Choisissez un fichier source de 60 secondes maximum.")};
    // With a source of 10000 ms, 2000 to 9000 passes at exactly 7000 ms, while 2000 to 9001 is too
    // long and 2000 to 2000 is empty.
    if (start < 0 || end <= start || end > source || end - start > 7'000)
        throw ApiError{422, QStringLiteral("La partie jouée doit durer 7 secondes au plus.")};
    // NaN compares false with both bounds and would slip through them, hence the isfinite() test.
    if (!std::isfinite(volume) || volume < 0 || volume > 1)
        throw ApiError{422, invalidFieldText("volume")};
}

QString requireLabel(const Json& body)
{
    // Trimming comes before the checks, so a label of spaces counts as empty and outer spaces
    // don't use up the 40. size() counts UTF-16 units, so most emoji take two or more.
    const QString label = requireText(body, "label").trimmed();
    if (label.isEmpty() || label.size() > 40)
        throw ApiError{422, QStringLiteral("Donnez un nom de 40 caractères au plus à ce son.")};
    return label;
}

double requireVolume(const Json& body)
{
    const auto it = body.find("volume");
    // Integers and fractions both pass, a string such as "0.5" does not. The 0 to 1 range is left
    // to requireClip.
    if (it == body.end() || !it->is_number())
        throw ApiError{422, invalidFieldText("volume")};
    return it->get<double>();
}

} // namespace

// Returns the member's whole list in id order. The create, update and delete actions answer with
// it too, so a client can replace its copy instead of patching it.
Json StandinService::soundboardList(qint64 userId)
{
    // Starting from an explicit array makes a member without sounds get [] rather than null.
    Json sounds = Json::array();
    QSqlQuery rows = _db->exec(QStringLiteral("SELECT id, label, file_path, mime_type, source_duration_ms, start_ms, end_ms, "
                                              "volume FROM soundboard_sounds WHERE owner_id = ? ORDER BY id"),
                               {userId});
    while (rows.next()) {
        Json sound = Json::object();
        sound["id"] = rows.value(0).toLongLong();
        sound["label"] = toStd(rows.value(1).toString());
        sound["file_path"] = toStd(rows.value(2).toString());
        sound["mime_type"] = toStd(rows.value(3).toString());
        sound["source_duration_ms"] = rows.value(4).toLongLong();
        sound["start_ms"] = rows.value(5).toLongLong();
        sound["end_ms"] = rows.value(6).toLongLong();
        // The length is derived, not stored: a part from 2000 to 9000 gives 7000.
        sound["duration_ms"] = rows.value(6).toLongLong() - rows.value(5).toLongLong();
        sound["volume"] = rows.value(7).toDouble();
        sounds.push_back(std::move(sound));
    }
    return sounds;
}

void StandinService::actionSoundboardSounds(ActionContext& ctx)
{
    ctx.reply.body["sounds"] = soundboardList(ctx.session->userId);
}

// The checks run from the body alone to the database: fields, clip limits, ownership of the
// upload, then the count. The row is inserted once they have all passed.
void StandinService::actionCreateSoundboardSound(ActionContext& ctx)
{
    const qint64 userId = ctx.session->userId;
    const QString label = requireLabel(ctx.body);
    const QString path = requireText(ctx.body, "file_path");
    const qint64 source = requireInt(ctx.body, "source_duration_ms");
    const qint64 start = requireInt(ctx.body, "start_ms");
    const qint64 end = requireInt(ctx.body, "end_ms");
    const double volume = requireVolume(ctx.body);
    requireClip(source, start, end, volume);
    // The path must belong to this member and have been uploaded as soundboard audio, so knowing
    // another member's path is not enough. The MIME type is taken from this row, not from the
    // request.
    const auto upload = _db->one(QStringLiteral("SELECT mime_type FROM uploads WHERE path = ? AND owner_id = ? AND kind = ?"),
                                 {path, userId, QStringLiteral("soundboard_audio")});
    if (!upload)
        throw ApiError{422, QStringLiteral("Fichier audio introuvable.")};
    // With four sounds stored the insert below makes the fifth; with five the request is refused.
    if (_db->scalarInt(QStringLiteral("SELECT COUNT(*) FROM soundboard_sounds WHERE owner_id = ?"), {userId}) >= kMaxSounds)
        throw ApiError{422, QStringLiteral("Vous avez déjà cinq sons.")};
    _db->insert(QStringLiteral("INSERT INTO soundboard_sounds (owner_id, label, file_path, mime_type, source_duration_ms, "
                               "start_ms, end_ms, volume, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {userId, label, path, upload->value(0).toString(), source, start, end, volume, nowText()});
    ctx.reply.body["sounds"] = soundboardList(userId);
}

// Only the label, the played part and the volume can change. The file and its source length stay,
// so another recording means creating another sound.
void StandinService::actionUpdateSoundboardSound(ActionContext& ctx)
{
    const qint64 userId = ctx.session->userId;
    const qint64 id = requireInt(ctx.body, "sound_id");
    // Filtering on the owner makes another member's sound look the same as a missing one: both
    // give 404.
    const auto sound = _db->one(QStringLiteral("SELECT source_duration_ms FROM soundboard_sounds WHERE id = ? AND owner_id = ?"),
                                {id, userId});
    if (!sound)
        throw ApiError{404, kSoundNotFound};
    const QString label = requireLabel(ctx.body);
    const qint64 start = requireInt(ctx.body, "start_ms");
    const qint64 end = requireInt(ctx.body, "end_ms");
    const double volume = requireVolume(ctx.body);
    // The part is measured against the stored source length, so the request cannot stretch it.
    requireClip(sound->value(0).toLongLong(), start, end, volume);
    // The id alone is enough here because the SELECT above has already tied it to this member.
    _db->exec(QStringLiteral("UPDATE soundboard_sounds SET label = ?, start_ms = ?, end_ms = ?, volume = ? WHERE id = ?"),
              {label, start, end, volume, id});
    ctx.reply.body["sounds"] = soundboardList(userId);
}

void StandinService::actionDeleteSoundboardSound(ActionContext& ctx)
{
    const qint64 userId = ctx.session->userId;
    const qint64 id = requireInt(ctx.body, "sound_id");
    if (!_db->one(QStringLiteral("SELECT id FROM soundboard_sounds WHERE id = ? AND owner_id = ?"), {id, userId}))
        throw ApiError{404, kSoundNotFound};
    // Only the sound's row goes. The uploads row and the file stay, so a url already sent out by
    // soundboardSignal still answers.
    _db->exec(QStringLiteral("DELETE FROM soundboard_sounds WHERE id = ?"), {id});
    ctx.reply.body["sounds"] = soundboardList(userId);
}

// Builds the signal anew from the stored row: the sender's JSON supplies nothing but the sound_id,
// and any url, part or volume it carries is ignored. The sound must belong to the sender.
Json StandinService::soundboardSignal(qint64 senderId, const Json& signal)
{
    const auto id = signal.find("sound_id");
    // A JSON 3 is accepted, while 3.0 and "3" are refused.
    if (id == signal.end() || !id->is_number_integer())
        throw ApiError{422, invalidFieldText("sound_id")};
    const auto sound = _db->one(QStringLiteral("SELECT file_path, source_duration_ms, start_ms, end_ms, volume FROM "
                                               "soundboard_sounds WHERE id = ? AND owner_id = ?"),
                                {id->get<qint64>(), senderId});
    if (!sound)
        throw ApiError{404, kSoundNotFound};
    Json filled = Json::object();
    filled["type"] = "soundboard";
    filled["sound_id"] = id->get<qint64>();
    filled["url"] = toStd(sound->value(0).toString());
    filled["source_duration_ms"] = sound->value(1).toLongLong();
    filled["start_ms"] = sound->value(2).toLongLong();
    filled["end_ms"] = sound->value(3).toLongLong();
    filled["duration_ms"] = sound->value(3).toLongLong() - sound->value(2).toLongLong();
    filled["volume"] = sound->value(4).toDouble();
    return filled;
}

HttpReply StandinService::handleSoundboardFile(const HttpRequest& request)
{
    if (request.method != "GET")
        throw ApiError{405, QStringLiteral("Méthode non autorisée.")};
    // The whole path must match, which keeps ".." and other folders out before the database or
    // disk is touched. \z is used because $ would also accept a trailing newline.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^uploads/(soundboard|voice-entrance)/[a-f0-9]{48}\.[a-z0-9]{1,8}\z)"));
    if (!pattern.match(request.path).hasMatch())
        throw ApiError{404, kMissingFile};
    // A well-formed name is not enough: the file must also be recorded as one of the two audio
    // kinds, so other uploads are not served here.
    const auto upload = _db->one(QStringLiteral("SELECT path, mime_type FROM uploads WHERE path = ? AND kind IN (?, ?)"),
                                 {request.path, QStringLiteral("soundboard_audio"), QStringLiteral("voice_entrance")});
    if (!upload)
        throw ApiError{404, kMissingFile};
    QFile file(QDir(_options.dataDir).filePath(upload->value(0).toString()));
    if (!file.open(QIODevice::ReadOnly))
        throw ApiError{404, kMissingFile};
    HttpReply reply;
    reply.contentType = upload->value(1).toString().toLatin1();
    reply.body = file.readAll();
    // Holds the browser to the recorded MIME type instead of letting it guess one from the bytes.
    reply.headers.append(qMakePair(QByteArray("X-Content-Type-Options"), QByteArray("nosniff")));
    reply.headers.append(qMakePair(QByteArray("Accept-Ranges"), QByteArray("bytes")));
    // A player reads a compressed file's end before it plays (to learn its length), then seeks back: one
    // byte range per request is enough for it.
    const QByteArray range = request.header("range");
    if (range.isEmpty())
        return reply;
    // Fifteen digits at most keep toLongLong() from overflowing. A list such as "bytes=0-1,5-6"
    // does not match and gets the whole file.
    static const QRegularExpression rangePattern(QStringLiteral(R"(^bytes=(\d{0,15})-(\d{0,15})\z)"));
    const QRegularExpressionMatch match = rangePattern.match(QString::fromLatin1(range));
    if (!match.hasMatch() || (match.capturedLength(1) == 0 && match.capturedLength(2) == 0))
        return reply; // a form this server does not read: the whole file, as if no range were asked
    // Taken before the body is cut, since Content-Range has to report the full size.
    const qint64 size = reply.body.size();
    qint64 first = 0;
    qint64 last = size - 1;
    // No first number means a suffix: for 1000 bytes, "bytes=-200" gives 800 to 999, and
    // "bytes=-5000" starts at 0.
    if (match.capturedLength(1) == 0) {
        first = std::max<qint64>(0, size - match.captured(2).toLongLong()); // the last N bytes
    } else {
        // For 1000 bytes, "bytes=200-" runs to 999, and "bytes=200-5000" is clamped to 999 as
        // well.
        first = match.captured(1).toLongLong();
        if (match.capturedLength(2) > 0)
            last = std::min(last, match.captured(2).toLongLong());
    }
    // Catches a start at or past the end, a reversed range such as "bytes=500-400", the empty
    // suffix "bytes=-0", and any range on an empty file. The 416 still carries the size so that
    // the client can ask again.
    if (first >= size || first > last || (match.capturedLength(1) == 0 && match.captured(2).toLongLong() == 0)) {
        reply.status = 416;
        reply.body.clear();
        reply.headers.append(qMakePair(QByteArray("Content-Range"), "bytes */" + QByteArray::number(size)));
        return reply;
    }
    reply.status = 206;
    // Both ends are inclusive, hence the + 1: 0 to 499 is 500 bytes.
    reply.body = reply.body.mid(first, last - first + 1);
    reply.headers.append(qMakePair(QByteArray("Content-Range"), "bytes " + QByteArray::number(first) + '-' +
                                                                    QByteArray::number(last) + '/' +
                                                                    QByteArray::number(size)));
    return reply;
}

namespace {

// Writes the file first and its uploads row second, so a failed write leaves no row pointing at
// it. The folder must end with a slash, because the name is appended directly, and must already
// exist under dataDir, because QFile creates no directories.
QString storeDemoAudio(StandinDatabase& db, const QString& dataDir, const QString& folder, const QString& kind,
                       qint64 userId, const QByteArray& audio, const QString& createdAt)
{
    // handleSoundboardFile serves only names of 48 lowercase hex digits, so the length asked for
    // here and its pattern must change together.
    const QString path = folder + randomHex(24) + QStringLiteral(".ogg");
    QFile file(QDir(dataDir).filePath(path));
    // A short write counts as a failure, just like an error.
    if (!file.open(QIODevice::WriteOnly) || file.write(audio) != audio.size())
        throw ApiError{500, QStringLiteral("Le fichier n’a pas pu être enregistré.")};
    db.insert(QStringLiteral("INSERT INTO uploads (path, file_name, owner_id, kind, original_name, mime_type, size, created_at) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
              {path, QFileInfo(path).fileName(), userId, kind, QFileInfo(path).fileName(), QStringLiteral("audio/ogg"),
               audio.size(), createdAt});
    return path;
}

} // namespace

// The played part is the whole recording at full volume, from 0 to durationMs. requireClip and the
// kMaxSounds count are not applied here, so the caller chooses values that fit them.
void StandinService::addSoundboardSound(qint64 userId, const QString& label, const QByteArray& audio, qint64 durationMs)
{
    const QString path = storeDemoAudio(*_db, _options.dataDir, QStringLiteral("uploads/soundboard/"),
                                        QStringLiteral("soundboard_audio"), userId, audio, nowText());
    _db->insert(QStringLiteral("INSERT INTO soundboard_sounds (owner_id, label, file_path, mime_type, source_duration_ms, "
                               "start_ms, end_ms, volume, created_at) VALUES (?, ?, ?, ?, ?, 0, ?, 1.0, ?)"),
                {userId, label, path, QStringLiteral("audio/ogg"), durationMs, durationMs, nowText()});
}

void StandinService::setEntranceSound(qint64 userId, const QByteArray& audio, qint64 durationMs, double volume)
{
    const QString path = storeDemoAudio(*_db, _options.dataDir, QStringLiteral("uploads/voice-entrance/"),
                                        QStringLiteral("voice_entrance"), userId, audio, nowText());
    // The replacement depends on user_id being unique in entrance_sounds. An earlier file and its
    // uploads row are left in place.
    _db->exec(QStringLiteral("INSERT OR REPLACE INTO entrance_sounds (user_id, path, volume, duration_ms) VALUES (?, ?, ?, ?)"),
              {userId, path, volume, durationMs});
}

Json StandinService::entranceSound(qint64 userId)
{
    const auto row = _db->one(QStringLiteral("SELECT path, volume, duration_ms FROM entrance_sounds WHERE user_id = ?"), {userId});
    // A member without an entrance sound gives a JSON null, which callers must expect instead of
    // an object.
    if (!row)
        return nullptr;
    Json sound = Json::object();
    sound["type"] = "voice_entrance";
    sound["url"] = toStd(row->value(0).toString());
    sound["volume"] = row->value(1).toDouble();
    sound["duration_ms"] = row->value(2).toLongLong();
    return sound;
}

} // namespace qv::standin
