#pragma once
// What the composer keeps on the member's machine, per account: the unsent draft of each room and the
// outbox of messages queued for sending. Every record is a value; a change builds a new one. Texts are cut
// in code points, never inside a surrogate pair.
#include "core/json.h"
#include "models/qv_room.h"

#include <QDateTime>
#include <QString>

#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The one error of the composer's store and of the controller's own checks: a French sentence shown to the
// member as it stands.
class MessageStoreException : public std::exception
{
public:
    // A client key (QV_TR_KEY) is translated into the interface language here, where the error is made.
    explicit MessageStoreException(const QString& message);
    const QString& message() const { return _message; }
    const char* what() const noexcept override { return _what.c_str(); }

private:
    QString _message;
    std::string _what;
};

namespace composer_limits {
inline constexpr int drafts = 100;
inline constexpr int outbox = 50;
inline constexpr int imagesPerDraft = 4;
inline constexpr int attachmentsPerDraft = 5;
inline constexpr int mediaReadPerDraft = 9;
inline constexpr qint64 imageBytes = 8'388'608;
inline constexpr qint64 attachmentBytes = 15'728'640;
inline constexpr qint64 accountBytes = 268'435'456;
inline constexpr qint64 manifestBytes = 4'194'304;
inline constexpr qint64 legacyBytes = 1'048'576;
inline constexpr int text = 2000;
inline constexpr int roomName = 120;
inline constexpr int mediaName = 120;
inline constexpr int replyAuthor = 120;
inline constexpr int error = 400;
inline constexpr int uploadedPath = 2048;
} // namespace composer_limits

// The message a draft answers.
struct ComposerReply
{
    qint64 id = 0;
    QString author;
    QString body;

    qv::Json toJson() const;
    // A reply object whose "id" is an integer above 0; anything else gives none, without failure.
    static std::optional<ComposerReply> fromJson(const qv::Json& value);
    bool operator==(const ComposerReply&) const = default;
};

enum class ComposerMediaKind { image, attachment };
QString composerMediaKindName(ComposerMediaKind kind);

// One file of a draft, held as a private copy in the account's media folder.
struct ComposerMedia
{
    QString id;
    ComposerMediaKind kind = ComposerMediaKind::attachment;
    QString name;
    // Relative to the account folder: "media/<32 hex digits>.<extension>".
    QString path;
    qint64 size = 0;
    // What an upload of this file answered during an earlier attempt: sent again instead of the file.
    std::optional<QString> uploadedPath;
    bool spoiler = false;

    ComposerMedia withUploadedPath(const QString& serverPath) const;
    // Only an image can be hidden behind a spoiler.
    ComposerMedia withSpoiler(bool flag) const;
    qv::Json toJson() const;
    bool operator==(const ComposerMedia&) const = default;
};

class ComposerDraft
{
public:
    ComposerDraft() = default;
    ComposerDraft(QString text, std::vector<ComposerMedia> media, std::optional<ComposerReply> reply)
        : _text(std::move(text)), _media(std::move(media)), _reply(std::move(reply))
    {
    }

    const QString& text() const { return _text; }
    const std::vector<ComposerMedia>& media() const { return _media; }
    const std::optional<ComposerReply>& reply() const { return _reply; }
    bool isEmpty() const;

    struct Changes
    {
        std::optional<QString> text = std::nullopt;
        std::optional<std::vector<ComposerMedia>> media = std::nullopt;
        std::optional<ComposerReply> reply = std::nullopt;
        // The reply above (none included) replaces the current one only when this is set.
        bool replaceReply = false;
    };
    ComposerDraft copyWith(Changes changes) const;
    qv::Json toJson() const;
    bool operator==(const ComposerDraft&) const = default;

private:
    QString _text;
    std::vector<ComposerMedia> _media;
    std::optional<ComposerReply> _reply;
};

enum class OutboxStatus { sending, failed };
QString outboxStatusName(OutboxStatus status);

// One message queued on this machine.
struct OutboxMessage
{
    QString clientMessageId;
    QString roomType;
    qint64 roomId = 0;
    QString roomName;
    ComposerDraft draft;
    OutboxStatus status = OutboxStatus::sending;
    QDateTime createdAt;
    std::optional<QString> error;

    // The given error replaces the current one (none clears it); the draft only when given.
    OutboxMessage copyWith(std::optional<QString> newError, OutboxStatus newStatus,
                           std::optional<ComposerDraft> newDraft = std::nullopt) const;
    // The room the send and the delivery notice address.
    QvRoom room() const;
    qv::Json toJson() const;
};

// Type, ":" and id: the key of a room's draft.
QString composerRoomKey(const QString& type, qint64 id);
QString composerRoomKey(const QvRoom& room);
bool isValidComposerRoomKey(const QString& key);
// A version-4 UUID in lower case.
bool isClientMessageId(const QString& text);
// "media/<32 hex digits>.<extension>" with an image or document extension this store keeps.
bool isValidComposerMediaPath(const QString& path);
bool isComposerAttachmentExtension(const QString& extension);
// UTC, milliseconds always, microseconds when not zero, "Z".
QString composerTimestamp(const QDateTime& time);
