#include "state/room_directory/room_directory_store.h"

#include "core/clock.h"
#include "core/detached_task.h"
#include "services/api/calls/calls_api.h"
#include "services/api/rooms/rooms_api.h"
#include "state/session/session_host.h"

#include <algorithm>
#include <set>

namespace qv {

bool sameRoom(const QvRoom& a, const QvRoom& b)
{
    return a.id() == b.id() && a.type() == b.type();
}

std::optional<QvRoom> RoomDirectoryStore::repickedCurrentRoom() const
{
    if (currentRoom) {
        for (const auto* list : {&publicRooms, &privateRooms, &outsideRooms}) {
            for (const QvRoom& room : *list) {
                if (sameRoom(room, *currentRoom))
                    return room;
            }
        }
    }
    if (!publicRooms.empty())
        return publicRooms.front();
    if (!privateRooms.empty())
        return privateRooms.front();
    return std::nullopt;
}

bool RoomDirectoryStore::clearUnread(const QvRoom& room)
{
    bool cleared = false;
    std::vector<QvRoom>& rooms = room.type() == QLatin1String("public") ? publicRooms : privateRooms;
    for (size_t i = 0; i < rooms.size(); ++i) {
        if (sameRoom(rooms[i], room)) {
            if (rooms[i].unreadCount() != 0) {
                std::vector<QvRoom> copy = rooms;
                copy[i] = rooms[i].copyWith(0);
                rooms = std::move(copy);
                cleared = true;
            }
            break;
        }
    }
    if (isOpen(room)) {
        cleared = cleared || currentRoom->unreadCount() != 0;
        currentRoom = currentRoom->copyWith(0);
    }
    return cleared;
}

void RoomDirectoryStore::setGroupCalls(const std::map<qint64, GroupCallPresence>& calls, QDateTime updatedAt)
{
    // Polled every few seconds, nearly always without a call, over a member's conversations (a thousand or more):
    // their groups are gathered only when there is a call to keep.
    std::map<qint64, GroupCallPresence> kept;
    if (!calls.empty()) {
        std::vector<qint64> groups;
        for (const QvRoom& room : privateRooms) {
            if (room.isGroup())
                groups.push_back(room.id());
        }
        std::sort(groups.begin(), groups.end());
        for (const auto& [conversationId, presence] : calls) {
            if (std::binary_search(groups.begin(), groups.end(), conversationId))
                kept.emplace(conversationId, presence);
        }
    }
    groupCalls = std::move(kept);
    groupCallsUpdatedAt = std::move(updatedAt);
}

std::optional<QvRoom> RoomDirectoryStore::firstChannelOf(qint64 serverId) const
{
    for (const QvRoom& room : publicRooms) {
        if (room.serverId() == serverId)
            return room;
    }
    return std::nullopt;
}

void RoomDirectoryStore::stopTyping(const QvRoom& room)
{
    startDetached(_rooms.setTyping(room, false));
}

bool RoomDirectoryStore::markRead(const QvRoom& room, const std::vector<QvMessage>& list)
{
    qint64 lastId = 0;
    for (const QvMessage& message : list)
        lastId = std::max(lastId, message.id());
    if (lastId == 0)
        return false;
    const bool cleared = clearUnread(room);
    startDetached(_rooms.markRoomRead(room, lastId));
    return cleared;
}

QCoro::Task<void> RoomDirectoryStore::refreshGroupCalls(StaleGuard current)
{
    if (_groupCallsRefreshing)
        co_return;
    _groupCallsRefreshing = true;
    // The session owns this store: after the wait, the store is used only while the session exists.
    SessionHost& host = _host;
    std::exception_ptr otherFailure;
    try {
        const std::map<qint64, GroupCallPresence> calls = co_await _calls.groupCallPresence();
        if (current.stillCurrent()) {
            const std::map<qint64, GroupCallPresence> before = groupCalls;
            setGroupCalls(calls, _clock.nowUtc());
            // The same calls change nothing shown; their freshness is read when it is shown.
            if (groupCalls != before)
                host.sessionChanged();
        }
    } catch (const QvApiException& failure) {
        const std::optional<int> status = failure.statusCode();
        if (current.stillCurrent() && (status == 401 || status == 419))
            host.reportError(failure);
    } catch (...) {
        otherFailure = std::current_exception();
    }
    if (current.owner())
        _groupCallsRefreshing = false;
    if (otherFailure)
        std::rethrow_exception(otherFailure);
}

} // namespace qv
