#pragma once
// What the community page, its listings and its teams use of the application: the lists the signed-in
// state holds (servers, listings, team state, the figures), the operations that change them (each sends one
// action and brings its list up to date), the uploads, the image picker, media addresses, the browser, the
// clipboard, the clock and the change listener. Start-up sets the default over the controller; tests give
// functions of their own or `over` a controller of their own.
#include "core/json.h"

#include <QObject>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class AppController;

namespace qv {
class Clock;
}

namespace qv::communities {

struct CommunityPageAccess
{
    // The signed-in member (none while signed out) and the server client's session generation.
    std::function<std::optional<qint64>()> memberId;
    std::function<qint64()> sessionGeneration;

    std::function<std::vector<Json>()> servers;
    std::function<std::vector<Json>()> serverPosts;
    std::function<Json()> communityTeams;
    // The five figures keyed "servers", "text_channels", "voice_channels", "voice_participants",
    // "private_conversations", and the number of private conversations held.
    std::function<std::vector<std::pair<QString, qint64>>()> statistics;
    std::function<qint64()> privateConversationCount;

    std::function<QCoro::Task<void>()> refreshAll;
    std::function<QCoro::Task<void>(Json fields, std::optional<qint64> postId)> saveServerPost;
    std::function<QCoro::Task<void>(qint64 postId)> deleteServerPost;
    std::function<QCoro::Task<QString>(QString filePath, bool banner, qint64 serverId)> uploadServerPostMedia;
    std::function<QCoro::Task<void>(Json team)> saveCommunityTeam;
    std::function<QCoro::Task<void>(QString teamId)> deleteCommunityTeam;
    std::function<QCoro::Task<void>(QStringList answers)> joinCommunityTeam;
    std::function<QCoro::Task<void>()> leaveCommunityTeam;
    std::function<QCoro::Task<QString>(QString filePath)> uploadCommunityTeamIcon;

    // One image file's local path; none when the member cancels or the file has no local path.
    std::function<QCoro::Task<std::optional<QString>>()> pickImage;
    // A media path as the image provider's source (signed-in media), and as a plain network address.
    std::function<QString(QString path)> mediaImage;
    std::function<QString(QString path)> mediaAddress;
    std::function<QUrl()> serverBase;
    // Opens an address in the default browser; false when it could not.
    std::function<bool(QUrl address)> openUrl;
    std::function<void(QString text)> copyText;

    // The countdown's clock and the member's time zone; none: the system's, read by the countdown when it is
    // made (the default access is made at start, and reading the zone's rules then held 120 KB before any
    // community page showed).
    Clock* clock = nullptr;
    std::optional<QTimeZone> zone;

    // Calls `onChange` whenever the lists, the member or the session may have changed, until `receiver` goes.
    std::function<void(QObject* receiver, std::function<void()> onChange)> watch;

    static CommunityPageAccess over(AppController* controller);
    static void setDefault(CommunityPageAccess access);
    static const CommunityPageAccess& defaultAccess();
};

} // namespace qv::communities
