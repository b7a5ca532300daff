#pragma once
// Server administration: servers, categories, channels, members, roles, bans, invitations, registration
// codes, server posts, the per-server profile and the servers' media. Most replies carry the member's whole
// server list under "servers", which the caller applies as a complete snapshot.
#include "services/api/action_types.h"
#include "services/api/transport/api_channel.h"
#include "services/api/transport/reply_readers.h"

#include <QList>

class ServersApi
{
public:
    using MapList = qv::api::MapList;
    explicit ServersApi(ApiChannel& channel) : _channel(channel) {}

    QCoro::Task<MapList> createServer(QString name, QString description, std::optional<QString> iconPath,
                                      std::optional<QString> bannerPath, QString templateId);
    QCoro::Task<MapList> updateServer(qint64 serverId, QString name, QString description,
                                      std::optional<QString> iconPath, std::optional<QString> bannerPath);
    QCoro::Task<MapList> deleteServer(qint64 serverId);
    QCoro::Task<MapList> leaveServer(qint64 serverId);
    QCoro::Task<MapList> createServerCategory(qint64 serverId, QString name);
    QCoro::Task<MapList> updateServerCategory(qint64 serverId, qint64 categoryId, QString name);
    QCoro::Task<MapList> deleteServerCategory(qint64 serverId, qint64 categoryId);
    QCoro::Task<MapList> createServerChannel(qint64 serverId, QString channelType, QString name,
                                             std::optional<qint64> categoryId, QString icon, QString accessMode,
                                             QList<qint64> memberIds, std::optional<QString> channelKind, bool isNsfw,
                                             std::optional<qint64> slowmodeSeconds = std::nullopt);
    QCoro::Task<MapList> updateServerChannel(qint64 serverId, QString channelType, qint64 channelId, QString name,
                                             std::optional<qint64> categoryId, QString icon, QString accessMode,
                                             QList<qint64> memberIds, std::optional<QString> channelKind,
                                             ServerChannelOptions options = {});
    QCoro::Task<MapList> deleteServerChannel(qint64 serverId, QString channelType, qint64 channelId);
    QCoro::Task<MapList> reorderServerChannels(qint64 serverId, QList<qint64> channelIds, QString channelType);
    QCoro::Task<void> reorderChannels(QList<qint64> channelIds, QString channelType);
    QCoro::Task<MapList> serverMembers(qint64 serverId);
    QCoro::Task<MapList> updateServerMemberRole(qint64 serverId, qint64 userId, QString role);
    QCoro::Task<MapList> deleteServerRole(qint64 serverId, qint64 roleId);
    QCoro::Task<void> setUserBan(qint64 userId, qint64 hours, QString mode, QString reason);
    QCoro::Task<void> clearUserBan(qint64 userId);
    QCoro::Task<qv::Json> createServerInvite(qint64 serverId);
    QCoro::Task<MapList> registrationInviteCodes();
    QCoro::Task<qv::Json> createRegistrationInviteCode(QString label, qint64 maxUses);
    QCoro::Task<MapList> revokeRegistrationInviteCode(qint64 codeId);
    QCoro::Task<MapList> serverPosts();
    QCoro::Task<void> saveServerPost(qv::Json postFields, std::optional<qint64> postId = std::nullopt);
    QCoro::Task<void> deleteServerPost(qint64 postId);
    QCoro::Task<qv::Json> serverProfile(qint64 serverId, qint64 userId);
    // A missing value is sent as null: the server then uses the account's own pseudo, description or photo.
    QCoro::Task<void> updateServerProfile(qint64 serverId, std::optional<QString> displayName,
                                          std::optional<QString> bio, std::optional<QString> avatarPath);
    // A server's membership and detector settings: `settings` holds only the keys to change, in order.
    QCoro::Task<void> updateServerSettings(qint64 serverId, qv::Json settings);

    QCoro::Task<QString> uploadServerMedia(QString filePath, bool banner);
    QCoro::Task<QString> uploadServerPostMedia(QString filePath, bool banner, qint64 serverId);
    QCoro::Task<QString> uploadServerProfileAvatar(qint64 serverId, QString filePath);

    // The exceptions of one channel or category: `scope` is {server_id, category_id} or {server_id,
    // channel_id, type}. The load answers the reply (roles, members, overrides); the save replaces one
    // target's exceptions there.
    QCoro::Task<qv::Json> scopePermissions(qv::Json scope);
    QCoro::Task<void> setScopePermission(qv::Json scope, QString targetType, qint64 targetId, qv::Json permissions);
    // Roles: the "server_roles" reply; a new role without `roleId`, else that role's name, colour and whole
    // permission map; the order of the movable roles from the highest.
    QCoro::Task<qv::Json> serverRoles(qint64 serverId);
    QCoro::Task<void> saveServerRole(qint64 serverId, std::optional<qint64> roleId, QString name, QString color,
                                     qv::Json permissions);
    QCoro::Task<void> reorderServerRoles(qint64 serverId, QList<qint64> roleIds);
    // The channel-list colours of a server: a channel theme document, or null for the default colours.
    QCoro::Task<void> updateServerChannelTheme(qint64 serverId, qv::Json theme);
    // The server as a member holding `roleId` (0: no custom role) would see it: the "server_role_preview"
    // reply as sent.
    QCoro::Task<qv::Json> serverRolePreview(qint64 serverId, qint64 roleId);
    // What the server says about an invitation code before joining: the reply's `invitation` object.
    QCoro::Task<qv::Json> serverInvitePreview(QString code);
    // Joins the server of an invitation code (a member already in it is answered as joined).
    QCoro::Task<void> joinServerInvite(QString code);

private:
    ApiChannel& _channel;
};
