#pragma once
// The two small operations several server menus share: copying an invitation link of a server and
// reporting a server. Each answers the transient notice to show, if any; `shown` tells whether the screen
// that started it is still there.
#include "ui/servers/server_workspace_access.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace qv::servers {

// The notices these operations show (French keys; the operations answer them in the interface language).
extern const QString kInvitesHidden;
extern const QString kInviteCopied;
extern const QString kInviteUnusable;
extern const QString kReportSent;

// The link to copy for an invitation reply: the reply's own link only when it is a valid invitation link
// for its code on the server's origin (or https), else the application page for the code; none when the
// reply holds no invitation code.
std::optional<QUrl> invitationLinkFor(const QUrl& baseUri, const Json& reply);

QCoro::Task<std::optional<QString>> copyServerInvite(ServerWorkspaceAccess access, qint64 serverId,
                                                     std::function<bool()> shown);
// A blank reason sends nothing.
QCoro::Task<std::optional<QString>> reportServer(ServerWorkspaceAccess access, qint64 serverId, QString reason,
                                                 std::function<bool()> shown);

} // namespace qv::servers
