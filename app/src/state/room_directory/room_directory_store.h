#pragma once
// The member's rooms: public rooms and server channels, private conversations, the open room, and who is in
// a call in each group conversation.
#include "core/stale_guard.h"
#include "models/group_call_presence.h"
#include "models/qv_message.h"
#include "models/qv_room.h"

#include <QDateTime>
#include <qcoro/qcorotask.h>

#include <map>
#include <optional>
#include <vector>

class CallsApi;
class RoomsApi;

namespace qv {

class Clock;
class SessionHost;

bool sameRoom(const QvRoom& a, const QvRoom& b);

struct RoomDirectoryStore
{
    RoomDirectoryStore(RoomsApi& rooms, CallsApi& calls, SessionHost& host, Clock& clock)
        : _rooms(rooms), _calls(calls), _host(host), _clock(clock)
    {
    }

    std::vector<QvRoom> publicRooms;
    std::vector<QvRoom> privateRooms;
    // With the server workspace on, the servers' channels are the public rooms; the rooms reply's public
    // rooms that belong to no server are kept here, listed nowhere, so that one opened from search, the
    // welcome page or a notification stays open while the reply still lists it.
    std::vector<QvRoom> outsideRooms;
    std::optional<QvRoom> currentRoom;
    qint64 selectionRevision = 0;
    // Room operations change this so that a room-list reply already under way is dropped.
    qint64 listRevision = 0;
    std::map<qint64, GroupCallPresence> groupCalls;
    std::optional<QDateTime> groupCallsUpdatedAt;

    bool isOpen(const QvRoom& room) const { return currentRoom && sameRoom(*currentRoom, room); }
    // The open room as the lists (the rooms outside the servers included) now have it, else the first room
    // of the public, then the private list, else none.
    std::optional<QvRoom> repickedCurrentRoom() const;
    // The room's unread count becomes 0 in its list and, when open, in the open room; true when one was not 0.
    bool clearUnread(const QvRoom& room);
    // Keeps the calls of the group conversations the member has.
    void setGroupCalls(const std::map<qint64, GroupCallPresence>& calls, QDateTime updatedAt);

    // The first of the server's text channels in the public rooms, if it has one.
    std::optional<QvRoom> firstChannelOf(qint64 serverId) const;
    // The server hears in the background that the member no longer types in `room`.
    void stopTyping(const QvRoom& room);
    // Marks `room` read up to the newest message of `list`: its unread count becomes 0 at once, the server
    // hears of it in the background. Nothing when the list has no message. True when an unread count changed.
    bool markRead(const QvRoom& room, const std::vector<QvMessage>& list);
    // Loads who is in a call in each group conversation and stores it while `current` (a guard over the
    // session that owns this store) holds. Only a failure that ends the session is reported. One load at a time.
    QCoro::Task<void> refreshGroupCalls(StaleGuard current);

private:
    RoomsApi& _rooms;
    CallsApi& _calls;
    SessionHost& _host;
    Clock& _clock;
    bool _groupCallsRefreshing = false;
};

} // namespace qv
