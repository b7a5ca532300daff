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
    const QString& author() const { return fields().author; }
    qint64 authorId() const { return fields().authorId; }
    const QString& body() const { return fields().body; }
    const QString& createdAt() const { return fields().createdAt; }
    const std::optional<QString>& updatedAt() const { return fields().updatedAt; }
    bool own() const { return fields().own; }
    const std::optional<QString>& avatarPath() const { return fields().avatarPath; }
    const QString& profileColor() const { return fields().profileColor; }
    const QString& messageFontFamily() const { return fields().messageFontFamily; }
    const QString& presenceStatus() const { return fields().presenceStatus; }
    const std::optional<QString>& gameActivity() const { return fields().gameActivity; }
    const std::optional<QString>& discordId() const { return fields().discordId; }
    const std::optional<QString>& discordUsername() const { return fields().discordUsername; }
    const std::optional<QString>& stoatHandle() const { return fields().stoatHandle; }
    const std::optional<QString>& role() const { return fields().role; }
    const std::optional<QString>& teamId() const { return fields().teamId; }
    const std::optional<QString>& teamIconPath() const { return fields().teamIconPath; }
    bool isFounder() const { return fields().isFounder; }
    const std::optional<QString>& gifPath() const { return fields().gifPath; }
    const std::vector<qv::Json>& images() const { return fields().images.get(); }
    const std::vector<qv::Json>& attachments() const { return fields().attachments.get(); }
    const std::vector<qv::Json>& reactions() const { return fields().reactions.get(); }
    const std::optional<QvPoll>& poll() const { return fields().poll; }
    bool pinned() const { return fields().pinned; }
    const std::optional<QvMessageReply>& replyTo() const { return fields().replyTo; }
    bool savedByMe() const { return fields().savedByMe; }
    const QString& messageKind() const { return fields().messageKind; }
    const std::optional<QString>& callEvent() const { return fields().callEvent; }
    const std::vector<qv::Json>& mentions() const { return fields().mentions.get(); }
    const std::optional<qv::Json>& serverTag() const { return fields().serverTag; }

private:
    // A message never changes once read, and it is copied often (the open room's list, the models that show
    // it, the alerts that read it): copies share one record instead of copying its thirty-odd fields.
    struct Fields
    {
        qint64 id = 0;
        QString author;
        qint64 authorId = 0;
        QString body;
        QString createdAt;
        std::optional<QString> updatedAt;
        bool own = false;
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
        std::optional<QString> gifPath;
        QvMapList images;
        QvMapList attachments;
        QvMapList reactions;
        std::optional<QvPoll> poll;
        bool pinned = false;
        std::optional<QvMessageReply> replyTo;
        bool savedByMe = false;
        QString messageKind;
        std::optional<QString> callEvent;
        QvMapList mentions;
        std::optional<qv::Json> serverTag;
        bool operator==(const Fields&) const = default;
    };

    template <class Map>
    static QvMessage read(const Map& map);
    // The record, or an empty one for a message made by the default constructor.
    const Fields& fields() const { return _fields ? *_fields : empty(); }
    static const Fields& empty();

    std::shared_ptr<const Fields> _fields;
};
