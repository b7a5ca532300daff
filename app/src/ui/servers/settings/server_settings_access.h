#pragma once
// What the server settings screens use of the application beyond the workspace access: the signed-in member
// and session generation, the server's identity and deletion through the controller, the open room's message
// refresh, the avatar crop, and the member-bound requests. Built over the controller by `over` (its own
// library); tests give their own functions.
#include "core/json.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppController;

// Who a member-bound request belongs to: the member who opened the screen, and the screen's own test (still
// shown, same member). The request is refused before it is sent and its reply dropped once either fails or
// the session generation moved.
struct ServerAccountBound
{
    qint64 owner = 0;
    std::function<bool()> stillValid;
};

struct ServerSettingsAccess
{
    // The signed-in member, none while signed out; the server client's session generation.
    std::function<std::optional<qint64>()> memberId;
    std::function<qint64()> sessionGeneration;
    // The controller's copy of the channel-theme capability.
    std::function<bool()> channelThemesEnabled;
    // The signed-in member's own profile as the per-server editor falls back to it: "username",
    // "avatar_path" and "profile_color" (texts, absent when unknown).
    std::function<qv::Json()> memberProfile;

    // The controller's operations: each applies the member's new server list.
    std::function<QCoro::Task<void>(qint64 serverId, QString name, QString description, std::optional<QString> iconPath,
                                    std::optional<QString> bannerPath)>
        updateServer;
    std::function<QCoro::Task<void>(qint64 serverId)> deleteServer;
    std::function<QCoro::Task<void>()> refreshMessages;
    // A square copy of a picked image in a new temporary file (the caller deletes it), or none; when not
    // given, the profile editor asks the member to frame it in its crop dialog.
    std::function<QCoro::Task<std::optional<QString>>(QString path)> cropAvatar;

    // Member-bound requests.
    std::function<QCoro::Task<qv::Json>(ServerAccountBound, qint64 serverId)> serverRoles;
    std::function<QCoro::Task<void>(ServerAccountBound, qint64 serverId, qv::Json settings)> updateServerSettings;
    std::function<QCoro::Task<qv::Json>(ServerAccountBound, qint64 serverId, qint64 userId)> serverProfile;
    std::function<QCoro::Task<void>(ServerAccountBound, qint64 serverId, std::optional<QString> displayName,
                                    std::optional<QString> bio, std::optional<QString> avatarPath)>
        updateServerProfile;
    std::function<QCoro::Task<QString>(ServerAccountBound, qint64 serverId, QString path)> uploadServerProfileAvatar;

    static ServerSettingsAccess over(AppController& controller);
};
