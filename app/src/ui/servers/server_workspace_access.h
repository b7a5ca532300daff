#pragma once
// What the server screens use of the application: the controller's servers and selection, the capabilities,
// the server operations, the clipboard, streamer mode and the image picker. Built over the controller by
// `over`; tests give their own functions.
#include "core/json.h"
#include "core/stale_guard.h"
#include "models/qv_room.h"
#include "services/api/action_types.h"

#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class AppController;

// A channel as the channel screens send it to be created or changed: the keys of the server action, the
// name and icon as typed (the client trims them), the options only when the screen sends them.
struct ServerChannelRequest
{
    qint64 serverId = 0;
    QString channelType;
    qint64 channelId = 0;
    QString name;
    std::optional<qint64> categoryId;
    QString icon;
    QString accessMode = QStringLiteral("public");
    QList<qint64> memberIds;
    std::optional<QString> channelKind;
    ServerChannelOptions options;
};

struct ServerWorkspaceAccess
{
    std::function<std::vector<qv::Json>()> servers;
    std::function<std::optional<qint64>()> selectedServerId;
    // The controller's copy of the per-server profile capability.
    std::function<bool()> profilesEnabled;
    // The moderation and template capabilities, read through the controller's server client at each use.
    std::function<bool()> moderationEnabled;
    std::function<bool()> templatesEnabled;
    // The server's base address, against which invitation links are built.
    std::function<QUrl()> baseUri;
    // The image source QML shows for a server picture path (the application's media provider); empty when the
    // path may not be loaded.
    std::function<QUrl(const QString&)> mediaSource;
    // Streamer mode hides invitations.
    std::function<bool()> invitesProtected;
    std::function<void(const QString&)> copyText;
    // A guard over the signed-in member's session: a result that arrives after it moved is dropped.
    std::function<qv::StaleGuard()> currentGuard;
    // One local image file picked by the member, or none.
    std::function<QCoro::Task<std::optional<QString>>()> pickImage;

    // The controller's open room: its server channel's tile is highlighted.
    std::function<std::optional<QvRoom>()> openRoom;
    std::function<QCoro::Task<void>(qint64)> selectServer;
    // Opens a room (a server's text channel) as the open room.
    std::function<QCoro::Task<void>(QvRoom)> selectRoom;
    std::function<QCoro::Task<void>(qint64)> leaveServer;
    std::function<QCoro::Task<void>(QString name, QString description, std::optional<QString> iconPath,
                                    std::optional<QString> bannerPath, QString templateId)>
        createServer;
    std::function<QCoro::Task<QString>(QString filePath, bool banner)> uploadServerMedia;
    std::function<QCoro::Task<qv::Json>(qint64)> createServerInvite;
    std::function<QCoro::Task<void>(qint64 serverId, QString reason)> reportServer;

    // Channels and categories: each answers the member's whole server list, which the controller takes in.
    // The controller's copy of the channel-kind capability.
    std::function<bool()> managementEnabled;
    std::function<QCoro::Task<void>(ServerChannelRequest)> createServerChannel;
    std::function<QCoro::Task<void>(ServerChannelRequest)> updateServerChannel;
    std::function<QCoro::Task<void>(qint64 serverId, QString channelType, qint64 channelId)> deleteServerChannel;
    std::function<QCoro::Task<void>(qint64 serverId, QString name)> createServerCategory;
    std::function<QCoro::Task<void>(qint64 serverId, qint64 categoryId, QString name)> updateServerCategory;
    std::function<QCoro::Task<void>(qint64 serverId, qint64 categoryId)> deleteServerCategory;
    std::function<QCoro::Task<void>(qint64 serverId, QList<qint64> ids, QString channelType)> reorderServerChannels;
    // A channel's or category's permission exceptions (see ServersApi::scopePermissions), and the full
    // refresh that brings their effect into the controller.
    std::function<QCoro::Task<qv::Json>(qv::Json scope)> scopePermissions;
    std::function<QCoro::Task<void>(qv::Json scope, QString targetType, qint64 targetId, qv::Json permissions)>
        setScopePermission;
    std::function<QCoro::Task<void>()> refreshAll;
    // Roles (see ServersApi::serverRoles and the next two), and a role's removal through the controller.
    std::function<QCoro::Task<qv::Json>(qint64 serverId)> serverRoles;
    std::function<QCoro::Task<void>(qint64 serverId, std::optional<qint64> roleId, QString name, QString color,
                                    qv::Json permissions)>
        saveServerRole;
    std::function<QCoro::Task<void>(qint64 serverId, QList<qint64> roleIds)> reorderServerRoles;
    std::function<QCoro::Task<void>(qint64 serverId, qint64 roleId)> deleteServerRole;
    // The server's members as its member list answers them.
    std::function<QCoro::Task<std::vector<qv::Json>>(qint64 serverId)> serverMembers;
    // The channel-list colours (a theme document, or null for the defaults), sent through the controller's
    // server client.
    std::function<QCoro::Task<void>(qint64 serverId, qv::Json theme)> updateChannelTheme;
    // View as role: the server client's capability, the signed-in member's id (0: none) and the simulation,
    // sent bound to that member while `stillValid` holds (a late or stale reply fails as an interrupted send).
    std::function<bool()> rolePreviewEnabled;
    std::function<qint64()> signedInMemberId;
    std::function<QCoro::Task<qv::Json>(qint64 serverId, qint64 roleId, qint64 memberId, std::function<bool()> stillValid)>
        serverRolePreview;
    // Invitations by code: the preview (the reply's `invitation` object) and the join, both sent bound to the
    // member who asked while `stillValid` holds.
    std::function<QCoro::Task<qv::Json>(QString code, qint64 memberId, std::function<bool()> stillValid)>
        serverInvitePreview;
    std::function<QCoro::Task<void>(QString code, qint64 memberId, std::function<bool()> stillValid)> joinServerInvite;

    static ServerWorkspaceAccess over(AppController& controller);
};
