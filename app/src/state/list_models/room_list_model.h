#pragma once
// A room list as the views show it (public rooms and channels, or private conversations), one row per room
// keyed by its type and id.
#include "models/qv_room.h"
#include "state/list_models/keyed_list_model.h"

#include <vector>

namespace qv {

class RoomListModel : public KeyedListModel
{
    Q_OBJECT
public:
    explicit RoomListModel(QObject* parent = nullptr);
    void setRooms(const std::vector<QvRoom>& rooms);
    static Row rowOf(const QvRoom& room);

private:
    // The list the rows were made from: the same list again (a refresh that changed nothing) costs one comparison.
    std::vector<QvRoom> _rooms;
};

} // namespace qv
