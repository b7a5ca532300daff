#pragma once
// One chat message, with the author's profile fields as the server copies them in, its media lists,
// reactions, mentions, reply, poll, server tag and call event.
#include "core/json.h"

#include <QHash>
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

// The author's profile fields a message carries (the server copies them into each message).
struct QvMessageAuthor
{
    QString author;
    qint64 authorId = 0;
    std::optional<QString> avatarPath;
    QString profileColor;
    QString messageFontFamily;
    QString presenceStatus;
    std::optional<QString> gameActivity;
    std::optional<QString> discordId;
    std::optional<QString> discordUsername;
    std::optional<QString> stoatHandle;
    std::optional<QString> role;
    std::optional<QString> teamId;
    std::optional<QString> teamIconPath;
    bool isFounder = false;
    std::optional<qv::Json> serverTag;
    bool operator==(const QvMessageAuthor&) const = default;
};

// The author records of one reading of many messages: the messages whose author fields read the same share one
// record (a room of thousands of messages has a handful of authors), a message whose fields differ in anything
// gets its own. Used on one thread at a time.
class QvMessageAuthors
{
public:
    std::shared_ptr<const QvMessageAuthor> share(QvMessageAuthor author);

private:
    QHash<qint64, std::vector<std::shared_ptr<const QvMessageAuthor>>> _byId;
};

class QvMessage
{
public:
    // Throws QvTypeError; a bad poll or reply fails the whole message. With `authors`, the message shares its
    // author record with the messages read before it through the same pool.
    static QvMessage fromJson(const qv::Json& map, QvMessageAuthors* authors = nullptr);
    // The same record read straight from the fast reader's document. Throws QvTypeError or qv::DocNotExact.
    static QvMessage fromDocument(const qv::models::DocMap& map, QvMessageAuthors* authors = nullptr);
    // The same record (a copy) at once, else field by field: lets a list tell a message it shows from a
    // changed one without reading it again.
    bool operator==(const QvMessage& other) const { return _fields == other._fields || fields() == other.fields(); }

    bool isCall() const;
    bool isEmptyLegacyCall() const;
    // The call card's lines as French keys with the author as {name} ("Appel manqué de {name}"), for the
    // screens to translate; callTitle() and callDetail() are those lines in French.
    QString callTitleKey() const;
    QString callDetailKey() const;
    QString callTitle() const;
    QString callDetail() const;

    qint64 id() const { return fields().id; }
    const QString& author() const { return authorFields().author; }
    qint64 authorId() const { return authorFields().authorId; }
    const QString& body() const { return fields().body; }
    const QString& createdAt() const { return fields().createdAt; }
    const std::optional<QString>& updatedAt() const { return rareFields().updatedAt; }
    bool own() const { return fields().own; }
    const std::optional<QString>& avatarPath() const { return authorFields().avatarPath; }
    const QString& profileColor() const { return authorFields().profileColor; }
    const QString& messageFontFamily() const { return authorFields().messageFontFamily; }
    const QString& presenceStatus() const { return authorFields().presenceStatus; }
    const std::optional<QString>& gameActivity() const { return authorFields().gameActivity; }
    const std::optional<QString>& discordId() const { return authorFields().discordId; }
    const std::optional<QString>& discordUsername() const { return authorFields().discordUsername; }
    const std::optional<QString>& stoatHandle() const { return authorFields().stoatHandle; }
    const std::optional<QString>& role() const { return authorFields().role; }
    const std::optional<QString>& teamId() const { return authorFields().teamId; }
    const std::optional<QString>& teamIconPath() const { return authorFields().teamIconPath; }
    bool isFounder() const { return authorFields().isFounder; }
    const std::optional<QString>& gifPath() const { return rareFields().gifPath; }
    const std::vector<qv::Json>& images() const { return fields().images.get(); }
    const std::vector<qv::Json>& attachments() const { return fields().attachments.get(); }
    const std::vector<qv::Json>& reactions() const { return fields().reactions.get(); }
    const std::optional<QvPoll>& poll() const { return rareFields().poll; }
    bool pinned() const { return fields().pinned; }
    const std::optional<QvMessageReply>& replyTo() const { return rareFields().replyTo; }
    bool savedByMe() const { return fields().savedByMe; }
    const QString& messageKind() const { return fields().messageKind; }
    const std::optional<QString>& callEvent() const { return rareFields().callEvent; }
    const std::vector<qv::Json>& mentions() const { return fields().mentions.get(); }
    const std::optional<qv::Json>& serverTag() const { return authorFields().serverTag; }
    // Both messages hold the one author record (read through one QvMessageAuthors), not two equal ones.
    bool sharesAuthorWith(const QvMessage& other) const { return fields().author.get() == other.fields().author.get(); }

private:
    // A message never changes once read, and it is copied often (the open room's list, the models that show
    // it, the alerts that read it): copies share one record instead of copying its thirty-odd fields.
    struct RareFields
    {
        std::optional<QString> updatedAt;
        std::optional<QString> gifPath;
        std::optional<QvPoll> poll;
        std::optional<QvMessageReply> replyTo;
        std::optional<QString> callEvent;
        bool operator==(const RareFields&) const = default;
    };
    struct Fields
    {
        qint64 id = 0;
        // Shared with the other messages of its reading that carry the same author fields.
        std::shared_ptr<const QvMessageAuthor> author;
        QString body;
        QString createdAt;
        // What few messages have (an edit, a GIF, a poll, a reply, a call), none when it has nothing of it.
        std::shared_ptr<const RareFields> rare;
        QvMapList images;
        QvMapList attachments;
        QvMapList reactions;
        QvMapList mentions;
        QString messageKind;
        bool own = false;
        bool pinned = false;
        bool savedByMe = false;
        // Field by field, the author's fields by value.
        bool operator==(const Fields& other) const;
    };

    template <class Map>
    static QvMessage read(const Map& map, QvMessageAuthors* authors);
    // The record, or an empty one for a message made by the default constructor.
    const Fields& fields() const { return _fields ? *_fields : empty(); }
    static const Fields& empty();
    const QvMessageAuthor& authorFields() const;
    const RareFields& rareFields() const;

    std::shared_ptr<const Fields> _fields;
};
