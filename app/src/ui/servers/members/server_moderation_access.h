#pragma once
// What the members, member roles, infraction record and administration dialogs use of the application:
// the signed-in member and the session generation they bind to, the servers and the moderation capability,
// actions sent bound to the member who opened a dialog or on the controller's own client, the function
// change and full refresh of the controller, and the clipboard, streamer mode and pictures. Built over the
// controller by `over`; tests give their own functions.
#include "core/json.h"

#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

class AppController;

struct ServerModerationAccess
{
    std::function<std::vector<qv::Json>()> servers;
    // The moderation capability of the controller's server client, read at each use.
    std::function<bool()> moderationEnabled;
    // The signed-in member's id (0 when nobody is signed in) and the server client's session generation.
    std::function<qint64()> memberId;
    std::function<qint64()> sessionGeneration;
    // Sends an action bound to `owner`: it carries `expected_user_id` and is refused, before sending and
    // after the reply, once `stillValid` answers false or the session moved.
    std::function<QCoro::Task<qv::Json>(qint64 owner, std::function<bool()> stillValid, QString name, qv::Json fields)>
        boundAction;
    // Sends an action on the controller's own client, bound to nobody.
    std::function<QCoro::Task<qv::Json>(QString name, qv::Json fields)> action;
    // The controller's function change (applies the servers it answers).
    std::function<QCoro::Task<void>(qint64 serverId, qint64 userId, QString role)> updateServerMemberRole;
    std::function<QCoro::Task<void>()> refreshAll;
    std::function<QUrl()> baseUri;
    // The image source QML shows for a member's picture path; empty when it may not be loaded.
    std::function<QUrl(const QString&)> mediaSource;
    std::function<bool()> invitesProtected;
    std::function<void(const QString&)> copyText;

    static ServerModerationAccess over(AppController& controller);
};
