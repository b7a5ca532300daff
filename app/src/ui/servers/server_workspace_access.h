#pragma once
// What the server screens use of the application: the controller's servers and selection, the capabilities,
// the server operations, the clipboard, streamer mode and the image picker. Built over the controller by
// `over`; tests give their own functions.
#include "core/json.h"
#include "core/stale_guard.h"
#include "models/qv_room.h"

#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class AppController;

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
    // Streamer mode hides invitations.
    std::function<bool()> invitesProtected;
    std::function<void(const QString&)> copyText;
    // A guard over the signed-in member's session: a result that arrives after it moved is dropped.
    std::function<qv::StaleGuard()> currentGuard;
    // One local image file picked by the member, or none.
    std::function<QCoro::Task<std::optional<QString>>()> pickImage;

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

    static ServerWorkspaceAccess over(AppController& controller);
};
