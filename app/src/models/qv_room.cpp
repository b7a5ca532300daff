#include "models/qv_room.h"

#include "models/qv_readers.h"

using qv::Json;
using namespace qv::models;

QvRoom QvRoom::fromJson(const Json& map, const QString& type)
{
    QvRoom r;
    r._id = qvInt(field(map, "id"));
    r._name = text(map, "name", QStringLiteral("Discussion"));
    r._type = type;
    r._isGroup = qvBool(field(map, "is_group"));
    r._isWhitelist = field(map, "access_mode") == "whitelist";
    r._unreadCount = qvInt(field(map, "unread_count"));
    r._lastMessage = optText(map, "last_message");
    r._lastMessageId = qvInt(field(map, "last_message_id"));
    r._lastMessageAt = qvActivityDate(field(map, "last_message_at"));
    r._createdAt = qvActivityDate(field(map, "created_at"));
    r._userId = qvNullableInt(field(map, "user_id"));
    r._avatarPath = optText(map, "avatar_path");
    r._profileColor = text(map, "profile_color", QStringLiteral("#7c8cff"));
    r._presenceStatus = text(map, "presence_status", QStringLiteral("offline"));
    r._customStatus = optText(map, "custom_status");
    r._gameActivity = optText(map, "game_activity");
    r._gameActivitySteamAppId = GameActivityArtwork::steamAppIdFromPresenceJson(map);
    r._gameActivityArtwork = GameActivityArtwork::fromPresenceJson(map);
    r._gameActivityArtworkKey = GameActivityArtwork::artworkKeyFromPresenceJson(map);
    r._notificationsMuted = qvBool(field(map, "notifications_muted"));
    r._createdBy = qvNullableInt(field(map, "created_by"));
    r._canManage = qvBool(field(map, "can_manage"));
    r._isDefault = qvBool(field(map, "is_default"));
    r._memberCount = qvInt(field(map, "member_count"));
    r._serverId = qvNullableInt(field(map, "server_id"));
    r._categoryId = qvNullableInt(field(map, "category_id"));
    r._icon = optText(map, "icon");
    r._permissions = mapOrEmpty(field(map, "permissions"));
    r._channelKind = text(map, "channel_kind", QStringLiteral("text"));
    r._canPostForum = qvBool(field(map, "can_post_forum")) || qvBool(field(r._permissions, "can_create_threads"));
    r._isNsfw = qvBool(field(map, "is_nsfw"));
    return r;
}

QvRoom QvRoom::copyWith(std::optional<qint64> unreadCount) const
{
    QvRoom r = *this;
    if (unreadCount)
        r._unreadCount = *unreadCount;
    return r;
}

bool QvRoom::canSend() const
{
    return !_serverId || qvBool(field(_permissions, "can_send"));
}
