#pragma once
// One chat message, with the author's profile fields as the server copies them in, its media lists,
// reactions, mentions, reply, poll, server tag and call event.
#include "core/json.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace qv::models {
class DocMap;
}
// A message's list of maps (images, attachments, reactions, mentions), shared between copies: a message is
// copied often (the store, the lists that show it) and its maps never change once read.
class QvMapList
{
public:
    QvMapList& operator=(std::vector<qv::Json> items)
    {
        _items = items.empty() ? nullptr : std::make_shared<const std::vector<qv::Json>>(std::move(items));
        return *this;
    }
    const std::vector<qv::Json>& get() const
    {
        static const std::vector<qv::Json> none;
        return _items ? *_items : none;
    }
    bool empty() const { return !_items; }
    bool operator==(const QvMapList& other) const { return _items == other._items || get() == other.get(); }

private:
    std::shared_ptr<const std::vector<qv::Json>> _items;
};

struct QvMessageReply
{
    QString author;
    QString body;
    QString kind;
    static QvMessageReply fromJson(const qv::Json& map); // throws QvTypeError
    bool operator==(const QvMessageReply&) const = default;
};

struct QvPollOption
{
    qint64 id = 0;
    QString label;
    qint64 total = 0;
    bool votedByMe = false;
    static QvPollOption fromJson(const qv::Json& map); // throws QvTypeError
    bool operator==(const QvPollOption&) const = default;
};

struct QvPoll
{
    qint64 id = 0;
    QString question;
    std::vector<QvPollOption> options;
    static QvPoll fromJson(const qv::Json& map); // throws QvTypeError
    bool operator==(const QvPoll&) const = default;
};

class QvMessage
{
public:
    // Throws QvTypeError; a bad poll or reply fails the whole message.
    static QvMessage fromJson(const qv::Json& map);
    // The same record read straight from the fast reader's document. Throws QvTypeError or qv::DocNotExact.
    static QvMessage fromDocument(const qv::models::DocMap& map);
    // Field by field: lets a list tell a message it shows from a changed one without reading it again.
    bool operator==(const QvMessage&) const = default;

    bool isCall() const;
    bool isEmptyLegacyCall() const;
    QString callTitle() const;
    QString callDetail() const;

    qint64 id() const { return _id; }
    const QString& author() const { return _author; }
    qint64 authorId() const { return _authorId; }
    const QString& body() const { return _body; }
    const QString& createdAt() const { return _createdAt; }
    const std::optional<QString>& updatedAt() const { return _updatedAt; }
    bool own() const { return _own; }
    const std::optional<QString>& avatarPath() const { return _avatarPath; }
    const QString& profileColor() const { return _profileColor; }
    const QString& messageFontFamily() const { return _messageFontFamily; }
    const QString& presenceStatus() const { return _presenceStatus; }
    const std::optional<QString>& gameActivity() const { return _gameActivity; }
    const std::optional<QString>& discordId() const { return _discordId; }
    const std::optional<QString>& discordUsername() const { return _discordUsername; }
    const std::optional<QString>& stoatHandle() const { return _stoatHandle; }
    const std::optional<QString>& role() const { return _role; }
    const std::optional<QString>& teamId() const { return _teamId; }
    const std::optional<QString>& teamIconPath() const { return _teamIconPath; }
    bool isFounder() const { return _isFounder; }
    const std::optional<QString>& gifPath() const { return _gifPath; }
    const std::vector<qv::Json>& images() const { return _images.get(); }
    const std::vector<qv::Json>& attachments() const { return _attachments.get(); }
    const std::vector<qv::Json>& reactions() const { return _reactions.get(); }
    const std::optional<QvPoll>& poll() const { return _poll; }
    bool pinned() const { return _pinned; }
    const std::optional<QvMessageReply>& replyTo() const { return _replyTo; }
    bool savedByMe() const { return _savedByMe; }
    const QString& messageKind() const { return _messageKind; }
    const std::optional<QString>& callEvent() const { return _callEvent; }
    const std::vector<qv::Json>& mentions() const { return _mentions.get(); }
    const std::optional<qv::Json>& serverTag() const { return _serverTag; }

private:
    template <class Map>
    static QvMessage read(const Map& map);

    qint64 _id = 0;
    QString _author;
    qint64 _authorId = 0;
    QString _body;
    QString _createdAt;
    std::optional<QString> _updatedAt;
    bool _own = false;
    std::optional<QString> _avatarPath;
    QString _profileColor;
    QString _messageFontFamily;
    QString _presenceStatus;
    std::optional<QString> _gameActivity;
    std::optional<QString> _discordId;
    std::optional<QString> _discordUsername;
    std::optional<QString> _stoatHandle;
    std::optional<QString> _role;
    std::optional<QString> _teamId;
    std::optional<QString> _teamIconPath;
    bool _isFounder = false;
    std::optional<QString> _gifPath;
    QvMapList _images;
    QvMapList _attachments;
    QvMapList _reactions;
    std::optional<QvPoll> _poll;
    bool _pinned = false;
    std::optional<QvMessageReply> _replyTo;
    bool _savedByMe = false;
    QString _messageKind;
    std::optional<QString> _callEvent;
    QvMapList _mentions;
    std::optional<qv::Json> _serverTag;
};
