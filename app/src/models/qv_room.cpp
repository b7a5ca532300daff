/*
 * Builds a room record from one map of the server's reply, held either as a Json tree or as the
 * fast reader's DocMap. Both entry points run the same template, and the overloads of
 * mayHaveActivity and roomPresence cover the places where the two sources differ. Flags, numbers
 * and dates that can't be read become a default or none, while a text field of the wrong type
 * throws, so no half-read room comes out.
 */
#include "models/qv_room.h"

#include "l10n/translation_key.h"
#include "models/qv_readers.h"

using qv::Json;
using namespace qv::models;

namespace {

// The artwork readers take a Json map, so the tree is handed on as it is, without a copy.
const Json& roomPresence(const Json& map)
{
    return map;
}

bool mayHaveActivity(const Json&)
{
    return true;
}

// Without "game_activity" there is no activity to read (the three readers below answer none).
bool mayHaveActivity(const DocMap& map)
{
    return map.find("game_activity") != nullptr;
}

// The fields the game activity is read from, as a map of their own (a room's activity is seldom set).
Json roomPresence(const DocMap& map)
{
    Json presence = Json::object();
    // On the document path the artwork readers see only these keys. Another key they came to read
    // would have to be added here, or fromJson would find it and fromDocument would not.
    for (const char* key : {"game_activity", "presence_status", "game_activity_artwork", "game_activity_steam_app_id",
                            "game_activity_artwork_key"})
        if (map.find(key))
            presence[key] = field(map, key);
    return presence;
}

} // namespace

QString QvRoom::defaultName()
{
    return QStringLiteral(QV_TR_KEY("Discussion"));
}

template <class Map>
QvRoom QvRoom::read(const Map& map, const QString& type)
{
    QvRoom r;
    r._id = qvInt(field(map, "id"));
    r._name = text(map, "name", defaultName());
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
    if (mayHaveActivity(map)) {
        // The reference suits both overloads: it names the caller's own map for the tree, and
        // keeps the returned temporary alive to the end of this block for a DocMap.
        const Json& presence = roomPresence(map);
        r._gameActivitySteamAppId = GameActivityArtwork::steamAppIdFromPresenceJson(presence);
        r._gameActivityArtwork = GameActivityArtwork::fromPresenceJson(presence);
        r._gameActivityArtworkKey = GameActivityArtwork::artworkKeyFromPresenceJson(presence);
    }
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
    // Either source is enough. This reads r._permissions, so it must stay after the line that
    // fills it.
    r._canPostForum = qvBool(field(map, "can_post_forum")) || qvBool(field(r._permissions, "can_create_threads"));
    r._isNsfw = qvBool(field(map, "is_nsfw"));
    return r;
}

QvRoom QvRoom::fromJson(const Json& map, const QString& type)
{
    return read(map, type);
}

QvRoom QvRoom::fromDocument(const DocMap& map, const QString& type)
{
    return read(map, type);
}

// No argument keeps the count, whereas 0 sets it to zero.
QvRoom QvRoom::copyWith(std::optional<qint64> unreadCount) const
{
    QvRoom r = *this;
    if (unreadCount)
        r._unreadCount = *unreadCount;
    return r;
}

// A room without a server can always be written to. In a server, a missing "can_send" reads as
// null and so as false.
bool QvRoom::canSend() const
{
    return !_serverId || qvBool(field(_permissions, "can_send"));
}
