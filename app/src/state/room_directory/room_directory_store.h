#pragma once
// The member's rooms: public rooms and server channels, private conversations, the open room, and who is in
// a call in each group conversation.
#include "models/group_call_presence.h"
#include "models/qv_room.h"

#include <QDateTime>

#include <map>
#include <optional>
#include <vector>

namespace qv {

bool sameRoom(const QvRoom& a, const QvRoom& b);

struct RoomDirectoryStore
{
    std::vector<QvRoom> publicRooms;
    std::vector<QvRoom> privateRooms;
    std::optional<QvRoom> currentRoom;
    qint64 selectionRevision = 0;
    // Room operations change this so that a room-list reply already under way is dropped.
    qint64 listRevision = 0;
    std::map<qint64, GroupCallPresence> groupCalls;
    std::optional<QDateTime> groupCallsUpdatedAt;

    bool isOpen(const QvRoom& room) const { return currentRoom && sameRoom(*currentRoom, room); }
    // The open room as the lists now have it, else the first room of the lists, else none.
    std::optional<QvRoom> repickedCurrentRoom() const;
    // The room's unread count becomes 0 in its list and, when open, in the open room.
    void clearUnread(const QvRoom& room);
    // Keeps the calls of the group conversations the member has.
    void setGroupCalls(const std::map<qint64, GroupCallPresence>& calls, QDateTime updatedAt);
};

} // namespace qv
