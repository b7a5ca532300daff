/*
 * Turns rooms into rows for the views. `setRooms` first compares the rooms with the last ones it
 * was given, so an equal list builds no rows and runs no diff; otherwise `rowOf` makes a row from
 * each.
 */
#include "state/list_models/room_list_model.h"

#include "services/composer/composer_records.h"

namespace qv {

RoomListModel::RoomListModel(QObject* parent)
    : KeyedListModel({"roomKey", "roomId", "roomType", "name", "unreadCount", "lastMessage", "lastMessageAt",
                      "avatarPath", "profileColor", "presenceStatus", "customStatus", "notificationsMuted", "isGroup",
                      "serverId", "categoryId", "channelKind", "memberCount", "canSend"},
                     parent)
{
}

KeyedListModel::Row RoomListModel::rowOf(const QvRoom& room)
{
    // The composer controller files typed texts and replies under this same key, so a row's
    // `roomKey` also finds its room's draft.
    const QString key = composerRoomKey(room);
    return Row{key,
               {key, room.id(), room.type(), room.name(), room.unreadCount(), optionalVariant(room.lastMessage()),
                optionalVariant(room.lastMessageAt()), optionalVariant(room.avatarPath()), room.profileColor(),
                room.presenceStatus(), optionalVariant(room.customStatus()), room.notificationsMuted(), room.isGroup(),
                optionalVariant(room.serverId()), optionalVariant(room.categoryId()), room.channelKind(),
                room.memberCount(), room.canSend()}};
}

void RoomListModel::setRooms(const std::vector<QvRoom>& rooms)
{
    if (rooms == _rooms)
        return;
    _rooms = rooms;
    applyRecords(rooms, &rowOf);
}

} // namespace qv
