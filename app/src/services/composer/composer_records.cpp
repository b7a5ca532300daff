/*
 * Turns the composer's drafts, replies, attachments and queued messages into JSON, and checks the
 * ids, room keys and media paths used with them. Records are plain values: the with... and
 * copyWith methods leave the original untouched and return an altered copy. The toJson of a queued
 * message calls that of its draft, which in turn calls those of its media and reply. Optional
 * parts get a key only when they are set. The reply is the one record read back here, through
 * ComposerReply::fromJson.
 */
#include "services/composer/composer_records.h"

#include "core/text_cut.h"
#include "core/whole_match.h"
#include "l10n/app_language.h"

#include <QTimeZone>

using qv::Json;

namespace {

const QStringList& attachmentExtensions()
{
    static const QStringList list = {
        QStringLiteral("pdf"),  QStringLiteral("txt"), QStringLiteral("rtf"),  QStringLiteral("doc"),
        QStringLiteral("docx"), QStringLiteral("xls"), QStringLiteral("xlsx"), QStringLiteral("ppt"),
        QStringLiteral("pptx"), QStringLiteral("csv"), QStringLiteral("zip"),  QStringLiteral("aac"),
        QStringLiteral("m4a"),  QStringLiteral("mp3"), QStringLiteral("ogg"),  QStringLiteral("opus"),
        QStringLiteral("wav"),  QStringLiteral("webm")};
    return list;
}

// A value of another type counts as missing, so a number or null under the key gives the fallback
// instead of an exception.
QString jsonText(const Json& object, const char* key, const QString& fallback = QString())
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? qv::toQString(*it) : fallback;
}

} // namespace

qv::Json ComposerReply::toJson() const
{
    Json json = Json::object();
    json["id"] = id;
    json["author"] = qv::toStd(author);
    json["body"] = qv::toStd(body);
    return json;
}

std::optional<ComposerReply> ComposerReply::fromJson(const qv::Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto id = value.find("id");
    if (id == value.end() || !id->is_number_integer())
        return std::nullopt;
    // An unsigned integer beyond the signed range is no message id either.
    if (id->is_number_unsigned() && id->get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    // The checks above must come first: is_number_integer also accepts unsigned values, and one
    // above 9223372036854775807 does not fit a qint64.
    const qint64 number = id->get<qint64>();
    if (number <= 0)
        return std::nullopt;
    return ComposerReply{number, qv::cutCodePoints(jsonText(value, "author"), composer_limits::replyAuthor),
                         qv::cutCodePoints(jsonText(value, "body"), composer_limits::text)};
}

QString composerMediaKindName(ComposerMediaKind kind)
{
    return kind == ComposerMediaKind::image ? QStringLiteral("image") : QStringLiteral("attachment");
}

ComposerMedia ComposerMedia::withUploadedPath(const QString& serverPath) const
{
    ComposerMedia copy = *this;
    copy.uploadedPath = serverPath;
    return copy;
}

ComposerMedia ComposerMedia::withSpoiler(bool flag) const
{
    ComposerMedia copy = *this;
    // Asking to hide an attachment is not an error here; the flag just stays false, which keeps
    // the rule decodeComposerDraft enforces on reading.
    copy.spoiler = kind == ComposerMediaKind::image && flag;
    return copy;
}

qv::Json ComposerMedia::toJson() const
{
    Json json = Json::object();
    json["id"] = qv::toStd(id);
    json["kind"] = qv::toStd(composerMediaKindName(kind));
    json["name"] = qv::toStd(name);
    json["path"] = qv::toStd(path);
    json["size"] = size;
    // Both keys below are left out when unset, and the reader takes a missing key as no uploaded
    // path and no spoiler.
    if (uploadedPath)
        json["uploaded_path"] = qv::toStd(*uploadedPath);
    if (spoiler)
        json["spoiler"] = true;
    return json;
}

bool ComposerDraft::isEmpty() const
{
    // A text of blanks alone counts as empty, but a chosen reply keeps the draft alive.
    // MessageComposerStore::commit drops the drafts for which this is true.
    return _text.trimmed().isEmpty() && _media.empty() && !_reply;
}

ComposerDraft ComposerDraft::copyWith(Changes changes) const
{
    // An unset text or media means keep the current one. For the reply an unset value can also
    // mean "no reply", hence the separate replaceReply flag.
    return ComposerDraft(changes.text ? *changes.text : _text, changes.media ? *changes.media : _media,
                         changes.replaceReply ? changes.reply : _reply);
}

qv::Json ComposerDraft::toJson() const
{
    Json json = Json::object();
    json["text"] = qv::toStd(_text);
    Json media = Json::array();
    for (const ComposerMedia& item : _media)
        media.push_back(item.toJson());
    json["media"] = std::move(media);
    if (_reply)
        json["reply"] = _reply->toJson();
    return json;
}

QString outboxStatusName(OutboxStatus status)
{
    return status == OutboxStatus::sending ? QStringLiteral("sending") : QStringLiteral("failed");
}

OutboxMessage OutboxMessage::copyWith(std::optional<QString> newError, OutboxStatus newStatus,
                                      std::optional<ComposerDraft> newDraft) const
{
    OutboxMessage copy = *this;
    copy.error = std::move(newError);
    copy.status = newStatus;
    if (newDraft)
        copy.draft = std::move(*newDraft);
    return copy;
}

QvRoom OutboxMessage::room() const
{
    // The room goes through QvRoom's own JSON reader, built from the stored id, name and type; the
    // message keeps nothing else about it.
    Json map = Json::object();
    map["id"] = roomId;
    map["name"] = qv::toStd(roomName);
    return QvRoom::fromJson(map, roomType);
}

qv::Json OutboxMessage::toJson() const
{
    Json json = Json::object();
    json["client_message_id"] = qv::toStd(clientMessageId);
    json["room_type"] = qv::toStd(roomType);
    json["room_id"] = roomId;
    json["room_name"] = qv::toStd(roomName);
    json["draft"] = draft.toJson();
    json["status"] = qv::toStd(outboxStatusName(status));
    json["created_at"] = qv::toStd(composerTimestamp(createdAt));
    if (error)
        json["error"] = qv::toStd(*error);
    return json;
}

QString composerRoomKey(const QString& type, qint64 id)
{
    return type + QLatin1Char(':') + QString::number(id);
}

QString composerRoomKey(const QvRoom& room)
{
    return composerRoomKey(room.type(), room.id());
}

bool isValidComposerRoomKey(const QString& key)
{
    static const QRegularExpression pattern = qv::wholeRegex(QStringLiteral("(public|private):[1-9][0-9]*"));
    if (!qv::wholeMatch(pattern, key))
        return false;
    // The id must also be a 64-bit integer.
    bool ok = false;
    // toLongLong reports overflow through ok: private:9223372036854775807 is accepted, while
    // private:9223372036854775808 passes the pattern and is refused here. A leading zero, as in
    // public:07, already failed the pattern.
    key.mid(key.indexOf(QLatin1Char(':')) + 1).toLongLong(&ok);
    return ok;
}

bool isClientMessageId(const QString& text)
{
    static const QRegularExpression pattern =
        qv::wholeRegex(QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
    return qv::wholeMatch(pattern, text);
}

bool isComposerAttachmentExtension(const QString& extension)
{
    return attachmentExtensions().contains(extension);
}

bool isValidComposerMediaPath(const QString& path)
{
    static const QRegularExpression pattern = qv::wholeRegex(QStringLiteral("media/[0-9a-f]{32}\\.[a-z0-9]{1,5}"));
    // The pattern admits a single slash, so an accepted path names a file directly in the media
    // folder. The extension is then checked against the lists: jpeg fits the pattern but is
    // refused, jpg is accepted.
    if (!qv::wholeMatch(pattern, path))
        return false;
    const QString extension = path.mid(path.lastIndexOf(QLatin1Char('.')) + 1);
    static const QStringList images = {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("gif"),
                                       QStringLiteral("webp")};
    return images.contains(extension) || isComposerAttachmentExtension(extension);
}

QString composerTimestamp(const QDateTime& time)
{
    // Converting to UTC first is what makes the appended Z true: 14:05:07.250 at two hours ahead
    // of UTC is written as 12:05:07.250Z.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

// The what() text is taken from the translated message, so _message must stay declared before
// _what: members are initialised in the order of declaration.
MessageStoreException::MessageStoreException(const QString& message)
    : _message(AppLanguage::current().text(message)), _what(_message.toStdString())
{
}
