#pragma once
// A room the member can open: a public room, a server's text channel or a private conversation.
#include "core/json.h"
#include "models/game_activity_artwork.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace qv::models {
class DocMap;
}

class QvRoom
{
public:
    // `type` is "public" or "private": the reply's list tells it, not the room map. Throws QvTypeError.
    static QvRoom fromJson(const qv::Json& map, const QString& type);
    // The same record read straight from the fast reader's document. Throws QvTypeError or qv::DocNotExact.
    static QvRoom fromDocument(const qv::models::DocMap& map, const QString& type);
    QvRoom copyWith(std::optional<qint64> unreadCount) const;
    // The name of a room the server gave none: a French key the screens translate.
    static QString defaultName();

    // Field by field: a room read again from an unchanged reply is equal to the one read before.
    bool operator==(const QvRoom&) const = default;

    bool isForum() const { return _serverId.has_value() && _channelKind == u"forum"; }
    bool canSend() const;

    qint64 id() const { return _id; }
    const QString& name() const { return _name; }
    const QString& type() const { return _type; }
    bool isGroup() const { return _isGroup; }
    bool isWhitelist() const { return _isWhitelist; }
    qint64 unreadCount() const { return _unreadCount; }
    const std::optional<QString>& lastMessage() const { return _lastMessage; }
    qint64 lastMessageId() const { return _lastMessageId; }
    const std::optional<QDateTime>& lastMessageAt() const { return _lastMessageAt; }
    const std::optional<QDateTime>& createdAt() const { return _createdAt; }
    std::optional<qint64> userId() const { return _userId; }
    const std::optional<QString>& avatarPath() const { return _avatarPath; }
    const QString& profileColor() const { return _profileColor; }
    const QString& presenceStatus() const { return _presenceStatus; }
    const std::optional<QString>& customStatus() const { return _customStatus; }
    const std::optional<QString>& gameActivity() const { return _gameActivity; }
    std::optional<qint64> gameActivitySteamAppId() const { return _gameActivitySteamAppId; }
    const std::optional<QString>& gameActivityArtworkKey() const { return _gameActivityArtworkKey; }
    const std::optional<GameActivityArtwork>& gameActivityArtwork() const { return _gameActivityArtwork; }
    bool notificationsMuted() const { return _notificationsMuted; }
    std::optional<qint64> createdBy() const { return _createdBy; }
    bool canManage() const { return _canManage; }
    bool isDefault() const { return _isDefault; }
    qint64 memberCount() const { return _memberCount; }
    std::optional<qint64> serverId() const { return _serverId; }
    std::optional<qint64> categoryId() const { return _categoryId; }
    const std::optional<QString>& icon() const { return _icon; }
    const qv::Json& permissions() const { return _permissions; }
    const QString& channelKind() const { return _channelKind; }
    bool canPostForum() const { return _canPostForum; }
    bool isNsfw() const { return _isNsfw; }

private:
    template <class Map>
    static QvRoom read(const Map& map, const QString& type);

    qint64 _id = 0;
    QString _name;
    QString _type;
    bool _isGroup = false;
    bool _isWhitelist = false;
    qint64 _unreadCount = 0;
    std::optional<QString> _lastMessage;
    qint64 _lastMessageId = 0;
    std::optional<QDateTime> _lastMessageAt;
    std::optional<QDateTime> _createdAt;
    std::optional<qint64> _userId;
    std::optional<QString> _avatarPath;
    QString _profileColor;
    QString _presenceStatus;
    std::optional<QString> _customStatus;
    std::optional<QString> _gameActivity;
    std::optional<qint64> _gameActivitySteamAppId;
    std::optional<QString> _gameActivityArtworkKey;
    std::optional<GameActivityArtwork> _gameActivityArtwork;
    bool _notificationsMuted = false;
    std::optional<qint64> _createdBy;
    bool _canManage = false;
    bool _isDefault = false;
    qint64 _memberCount = 0;
    std::optional<qint64> _serverId;
    std::optional<qint64> _categoryId;
    std::optional<QString> _icon;
    qv::Json _permissions = qv::Json::object();
    QString _channelKind;
    bool _canPostForum = false;
    bool _isNsfw = false;
};
