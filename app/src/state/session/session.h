#pragma once
// Everything the client knows for one signed-in member and one server session generation: the member, the
// feature stores and the full refresh's sections. Signing out destroys it, and with it everything of the
// account; work still waiting for the server holds a guard over it and drops its reply.
#include "core/shared_future.h"
#include "core/stale_guard.h"
#include "models/qv_user.h"
#include "state/alerts/incoming_call_alert.h"
#include "state/alerts/message_alerts.h"
#include "state/community_feed/community_feed_store.h"
#include "state/game_activity_mirror/game_activity_mirror.h"
#include "state/room_directory/room_directory_store.h"
#include "state/server_workspace/server_workspace_store.h"
#include "state/session/refresh_scheduler.h"
#include "state/study/study_store.h"
#include "state/timeline/timeline_store.h"

#include <QObject>

#include <optional>

struct ApiUnits;
class CallManager;
class NotificationService;
class SoundService;
class StreamerModeService;

namespace qv {

class Clock;
class SessionHost;

// The services every session's stores use; they outlive the sessions.
struct SessionServices
{
    // The feature units of the server client each store talks through.
    ApiUnits& server;
    Clock& clock;
    SessionHost& host;
    SoundService& sound;
    NotificationService& notifications;
    StreamerModeService& streamerMode;
    // The call engine, whose incoming calls the session announces.
    CallManager& calls;
};

class Session : public QObject
{
    Q_OBJECT
public:
    Session(QvUser member, qint64 generation, SessionServices services);

    const QvUser& member() const { return *_member; }
    // The member as the controller hands it out (always set).
    const std::optional<QvUser>& memberRecord() const { return _member; }
    // The same member with a changed profile.
    void updateMember(QvUser member) { _member = std::move(member); }
    qint64 generation() const { return _generation; }

    RefreshScheduler& scheduler() { return _scheduler; }
    RoomDirectoryStore& rooms() { return _rooms; }
    const RoomDirectoryStore& rooms() const { return _rooms; }
    TimelineStore& timeline() { return _timeline; }
    const TimelineStore& timeline() const { return _timeline; }
    ServerWorkspaceStore& workspace() { return _workspace; }
    const ServerWorkspaceStore& workspace() const { return _workspace; }
    CommunityFeedStore& community() { return _community; }
    const CommunityFeedStore& community() const { return _community; }
    GameActivityMirror& gameMirror() { return _gameMirror; }
    const GameActivityMirror& gameMirror() const { return _gameMirror; }
    MessageAlerts& alerts() { return _alerts; }
    StudyStore& study() { return _study; }

    // No room is open any more: nothing of the one before stays shown.
    void closeRoom();
    // Opens `room` (its server, if any, becomes the selected one); nothing of the room before stays shown.
    // Answers the room that was open.
    std::optional<QvRoom> openRoom(const QvRoom& room);
    // The workspace of a "rooms" reply or of a server operation's list: its flags and servers; when it is on,
    // the servers' text channels become the public rooms and the open public room closes if it is no longer
    // among them (a room outside any server: if no longer among the rooms outside the servers).
    void applyWorkspace(const QvServerWorkspace& workspace);
    // A full refresh's room lists, then its workspace (above). With the workspace on, the reply's public
    // rooms that belong to no server become the rooms outside the servers.
    void takeRoomLists(std::vector<QvRoom> publicRooms, std::vector<QvRoom> privateRooms,
                       const QvServerWorkspace& workspace);

    // The full refresh of this session: running, its completion for those who wait, and the loop's own flag.
    bool refreshing = false;
    bool automaticRefreshRunning = false;
    std::optional<SharedFuture<void>> refreshCompleter;

private:
    std::optional<QvUser> _member;
    qint64 _generation;
    RefreshScheduler _scheduler;
    RoomDirectoryStore _rooms;
    TimelineStore _timeline;
    ServerWorkspaceStore _workspace;
    CommunityFeedStore _community;
    GameActivityMirror _gameMirror;
    MessageAlerts _alerts;
    IncomingCallAlert _callAlert;
    StudyStore _study;
};

} // namespace qv
