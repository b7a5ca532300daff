#include "state/room_directory/room_directory_store.h"

#include <set>

namespace qv {

bool sameRoom(const QvRoom& a, const QvRoom& b)
{
    return a.id() == b.id() && a.type() == b.type();
}

std::optional<QvRoom> RoomDirectoryStore::repickedCurrentRoom() const
{
    if (currentRoom) {
        for (const auto* list : {&publicRooms, &privateRooms}) {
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

void RoomDirectoryStore::clearUnread(const QvRoom& room)
{
    std::vector<QvRoom>& rooms = room.type() == QLatin1String("public") ? publicRooms : privateRooms;
    for (size_t i = 0; i < rooms.size(); ++i) {
        if (sameRoom(rooms[i], room)) {
            if (rooms[i].unreadCount() != 0) {
                std::vector<QvRoom> copy = rooms;
                copy[i] = rooms[i].copyWith(0);
                rooms = std::move(copy);
            }
            break;
        }
    }
    if (isOpen(room))
        currentRoom = currentRoom->copyWith(0);
}

void RoomDirectoryStore::setGroupCalls(const std::map<qint64, GroupCallPresence>& calls, QDateTime updatedAt)
{
    std::set<qint64> groups;
    for (const QvRoom& room : privateRooms) {
        if (room.isGroup())
            groups.insert(room.id());
    }
    std::map<qint64, GroupCallPresence> kept;
    for (const auto& [conversationId, presence] : calls) {
        if (groups.count(conversationId))
            kept.emplace(conversationId, presence);
    }
    groupCalls = std::move(kept);
    groupCallsUpdatedAt = std::move(updatedAt);
}

} // namespace qv
