// What the composer asks of the stand-in: members to mention in a room, the message tools the server offers,
// and the transcriptions of voice notes (stored for the seeded notes; others are refused in French). The
// seed adds a voice note whose WAV is made at seed time.
#include "standin_server/standin_service.h"

#include "standin_server/field_readers.h"
#include "standin_server/password_hash.h"
#include "standin_server/standin_database.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <cmath>

namespace qv::standin {

namespace {

// Counts members kept after the canRead test, not rows fetched: the query asks for up to 50 names
// so that unreadable ones can be passed over.
constexpr int kMentionLimit = 8;

// A LIKE pattern that matches `text` at the start, with the pattern's own characters escaped by "\".
QString startsWithPattern(const QString& text)
{
    // The backslash must be escaped first: done last, it would double the backslashes just put
    // before % and _. The text a_b becomes a\_b and then gets a bare % at its end, the one
    // wildcard left.
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return escaped + QLatin1Char('%');
}

// One second and a half of a soft two-tone chime: 16-bit mono PCM at 48 kHz in a WAV container.
QByteArray demoVoiceNoteWav()
{
    // 72,000 samples of two bytes make 144,000 bytes of sound. The buffer starts uninitialized, so
    // the loop has to write every sample.
    constexpr int rate = 48'000;
    constexpr int samples = rate * 3 / 2;
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        const double t = double(i) / rate;
        // The pitch changes at sample 36,000, t = 0.75 s, where 440 Hz has made 330 whole cycles
        // and 660 Hz would have made 495. Both sines cross zero there, so the join makes no click.
        const double tone = i < samples / 2 ? 440.0 : 660.0;
        // Fades in over the first 0.05 s (t * 20 reaches 1 at sample 2,400) and out over the last
        // 0.05 s. The peak is a quarter of full scale, about 8,192, well inside qint16.
        const double envelope = std::min(1.0, std::min(t * 20, (double(samples - i) / rate) * 20));
        const auto value = qint16(std::lround(0.25 * envelope * 32767 * std::sin(2 * M_PI * tone * t)));
        qToLittleEndian(value, pcm.data() + 2 * i);
    }
    QByteArray wav;
    const auto u32 = [&wav](quint32 v) { char b[4]; qToLittleEndian(v, b); wav.append(b, 4); };
    const auto u16 = [&wav](quint16 v) { char b[2]; qToLittleEndian(v, b); wav.append(b, 2); };
    wav.append("RIFF");
    // The RIFF size counts what follows this field: 4 bytes of WAVE, 24 of the fmt chunk, 8 of the
    // data chunk's header, then the samples, here 144,036.
    u32(quint32(36 + pcm.size()));
    wav.append("WAVEfmt ");
    // The fmt chunk, 16 bytes long: format 1 (PCM), one channel, sample rate, bytes per second,
    // bytes per frame, bits per sample. Another sample width has to change the last three together
    // with the buffer above.
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    wav.append("data");
    u32(quint32(pcm.size()));
    return wav + pcm;
}

} // namespace

// The action and the seed both call this before touching the table, which createSchema does not
// make. The key pairs message and path, so the same file sent in two messages can have a
// transcription in each.
void StandinService::ensureVoiceNoteTranscriptTable()
{
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS voice_note_transcripts (message_id INTEGER NOT NULL, "
                             "file_path TEXT NOT NULL, transcription TEXT NOT NULL, PRIMARY KEY (message_id, file_path))"));
}

void StandinService::actionMentionSuggestions(ActionContext& ctx)
{
    const qint64 userId = ctx.session->userId;
    const Room room = requireRoom(requireRoomType(ctx.body), requireInt(ctx.body, "room_id"), userId);
    const QString query = optionalText(ctx.body, "query").value_or(QString()).trimmed();
    Json members = Json::array();
    // An empty query, or one over 40 UTF-16 units, answers an empty list rather than an error.
    // Without the first test the pattern would be a lone % and match every name.
    if (!query.isEmpty() && query.size() <= 40) {
        // Members who may read the room, whose name starts with the query; never the member asking.
        QSqlQuery rows = _db->exec(QStringLiteral("SELECT id, username, profile_color FROM users WHERE id <> ? AND "
                                                  "username LIKE ? ESCAPE '\\' ORDER BY username LIMIT 50"),
                                   {userId, startsWithPattern(query)});
        while (rows.next() && int(members.size()) < kMentionLimit) {
            const qint64 id = rows.value(0).toLongLong();
            if (!canRead(room, id))
                continue;
            members.push_back(Json{{"id", id},
                                   {"username", toStd(rows.value(1).toString())},
                                   {"profile_color", toStd(rows.value(2).toString())},
                                   {"avatar_path", avatarPathOf(id)}});
        }
    }
    ctx.reply.body["members"] = std::move(members);
}

// Two refusals: 404 when the note is missing, belongs to another message or lies in a room closed
// to the member, all alike; 422 when the member may read the note but no transcription is stored.
void StandinService::actionVoiceNoteTranscription(ActionContext& ctx)
{
    ensureVoiceNoteTranscriptTable();
    const qint64 messageId = requireInt(ctx.body, "message_id");
    const QString filePath = requireText(ctx.body, "file_path");
    // The note must be an attachment of a message in a room the member may read.
    const auto message = _db->one(QStringLiteral("SELECT m.room_id FROM messages m JOIN message_media mm ON mm.message_id = m.id "
                                                 "WHERE m.id = ? AND mm.path = ? AND mm.is_image = 0"),
                                  {messageId, filePath});
    const auto room = message ? roomById(message->value(0).toLongLong()) : std::nullopt;
    if (!room || !canRead(*room, ctx.session->userId))
        throw ApiError{404, QStringLiteral("Note vocale introuvable.")};
    const auto stored = _db->one(QStringLiteral("SELECT transcription FROM voice_note_transcripts WHERE message_id = ? AND file_path = ?"),
                                 {messageId, filePath});
    if (!stored)
        throw ApiError{422, QStringLiteral("La transcription n’est pas disponible pour cette note vocale.")};
    ctx.reply.body["transcription"] = toStd(stored->value(0).toString());
}

void StandinService::seedVoiceNoteDemo(qint64 authorId, const QString& roomName, const QString& transcription)
{
    ensureVoiceNoteTranscriptTable();
    const qint64 room = _db->scalarInt(QStringLiteral("SELECT id FROM rooms WHERE type = 'public' AND name = ? ORDER BY id LIMIT 1"),
                                       {roomName});
    // scalarInt answers 0 when no room has that name. A transcription already stored means the
    // demo, or another note, is there, so a repeated seed adds nothing.
    if (room == 0 || _db->scalarInt(QStringLiteral("SELECT COUNT(*) FROM voice_note_transcripts")) > 0)
        return;
    const QByteArray wav = demoVoiceNoteWav();
    const QString fileName = randomHex(24) + QStringLiteral(".wav");
    const QString path = QStringLiteral("uploads/chat/") + fileName;
    QDir(_options.dataDir).mkpath(QStringLiteral("uploads/chat"));
    // QSaveFile puts the file in place only at commit, so a failed write leaves no partial WAV.
    // The file comes before the rows, so no row is made for a note that could not be written.
    QSaveFile out(QDir(_options.dataDir).filePath(path));
    if (!out.open(QIODevice::WriteOnly) || out.write(wav) != wav.size() || !out.commit())
        return;
    // The order follows the foreign keys: message_media refers to both uploads and messages, so
    // those rows go first. One transaction keeps a failure from leaving a message without its
    // attachment or transcription.
    _db->transaction([&] {
        _db->insert(QStringLiteral("INSERT INTO uploads (path, file_name, owner_id, kind, original_name, mime_type, size, created_at) "
                                   "VALUES (?, ?, ?, 'chat_attachment', ?, 'audio/wav', ?, ?)"),
                    {path, fileName, authorId, QStringLiteral("note-vocale-demo.wav"), wav.size(), nowText()});
        const qint64 message = addMessage(room, authorId, QStringLiteral(""));
        _db->exec(QStringLiteral("INSERT INTO message_media (message_id, position, path, is_image, is_spoiler) VALUES (?, 0, ?, 0, 0)"),
                  {message, path});
        _db->exec(QStringLiteral("INSERT INTO voice_note_transcripts (message_id, file_path, transcription) VALUES (?, ?, ?)"),
                  {message, path, transcription});
    });
}

} // namespace qv::standin
