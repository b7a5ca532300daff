#pragma once
// What the community screens (the feature editor, the server tag badge and its preview) use of the
// application: the signed-in member and the session generation, one server action, the community media
// upload, the full refresh, the server selection, the file dialog and the media addresses. Start-up builds it
// over the controller (`over`); tests give functions of their own.
#include "core/json.h"

#include <QObject>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

class AppController;

namespace qv::communities {

struct CommunityAccess
{
    // The signed-in member, none while signed out; the server client's session generation.
    std::function<std::optional<qint64>()> memberId;
    std::function<qint64()> sessionGeneration;
    // One server action with exactly these fields (the caller adds "expected_user_id"); the reply map.
    std::function<QCoro::Task<Json>(QString action, Json fields)> action;
    // Uploads a community file (an entrance sound when `audio`, else a server tag icon) for `owner`; the
    // stored media path.
    std::function<QCoro::Task<QString>(QString path, bool audio, qint64 owner)> uploadMedia;
    std::function<QCoro::Task<void>()> refreshAll;
    std::function<QCoro::Task<void>(qint64 serverId)> selectServer;
    // The member's pick in the file dialog filtered to these extensions: one entry per picked file, its local
    // path or none when it has none; empty when nothing was picked.
    std::function<QCoro::Task<std::vector<std::optional<QString>>>(QStringList extensions)> pickFiles;
    // A media path as a plain network address, and as the image provider's address (signed-in media).
    std::function<QString(QString path)> mediaAddress;
    std::function<QString(QString path)> mediaImage;
    // Calls `onChange` whenever the member or the session may have changed, until `receiver` is destroyed.
    std::function<void(QObject* receiver, std::function<void()> onChange)> watch;

    static CommunityAccess over(AppController* controller);
    // The access the screens made by QML use; start-up sets it once, tests their own.
    static void setDefault(CommunityAccess access);
    static const CommunityAccess& defaultAccess();
};

// The text a member reads for a failure: the server's message, or the failure's own text.
QString communityFailureText(std::exception_ptr failure);

} // namespace qv::communities
