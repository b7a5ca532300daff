/*
 * Builds a session's stores from the application's services and keeps the room lists, the open
 * room, the selected server and the shown timeline in step. A full refresh enters through
 * takeRoomLists, which fills the lists and hands over to applyWorkspace; a workspace that arrives
 * alone enters at applyWorkspace. Either path may end in closeRoom.
 */
#include "state/session/session.h"

#include "services/api/api_units.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace qv {

// The study store reads its id from _member because the parameter has been moved from by then;
// this relies on _member being declared before _study.
Session::Session(QvUser member, qint64 generation, SessionServices services)
    : _member(std::move(member)), _generation(generation),
      _rooms(services.server.rooms, services.server.calls, services.host, services.clock),
      _workspace(services.server.calls, services.host),
      _community(services.server.community, services.server.servers),
      _alerts(services.sound, services.notifications, services.streamerMode),
      _callAlert(services.calls, services.notifications),
      _study(services.server.study.channel().transport(), _member->id())
{
    // The full refresh loads the sections in this order, after the room lists and the open room's messages.
    _workspace.registerSections(_scheduler);
    _community.registerSections(_scheduler, services.host);
}

void Session::closeRoom()
{
    _rooms.currentRoom.reset();
    _timeline.clearShown();
}

std::optional<QvRoom> Session::openRoom(const QvRoom& room)
{
    std::optional<QvRoom> previous = std::exchange(_rooms.currentRoom, room);
    if (room.serverId())
        _workspace.selectedServerId = room.serverId();
    _timeline.clearShown();
    _timeline.loadedScope.reset();
    return previous;
}

void Session::applyWorkspace(const QvServerWorkspace& workspace)
{
    _workspace.apply(workspace);
    if (!workspace.enabled()) {
        _rooms.outsideRooms.clear();
        return;
    }
    // Must follow apply: textRooms is built from the servers just stored.
    _rooms.publicRooms = _workspace.textRooms();
    if (_rooms.currentRoom && _rooms.currentRoom->type() == QLatin1String("public")) {
        const qint64 openId = _rooms.currentRoom->id();
        const auto isOpen = [openId](const QvRoom& room) { return room.id() == openId; };
        // Rooms outside the servers are not in publicRooms here: open room 7 without a server
        // stays open only if outsideRooms lists 7.
        const std::vector<QvRoom>& listed = _rooms.currentRoom->serverId() ? _rooms.publicRooms : _rooms.outsideRooms;
        if (std::none_of(listed.begin(), listed.end(), isOpen))
            closeRoom();
    }
}

void Session::takeRoomLists(std::vector<QvRoom> publicRooms, std::vector<QvRoom> privateRooms,
                            const QvServerWorkspace& workspace)
{
    // Filled before publicRooms is moved away, and before applyWorkspace, which reads outsideRooms
    // to judge the open room.
    _rooms.outsideRooms.clear();
    if (workspace.enabled()) {
        std::copy_if(publicRooms.begin(), publicRooms.end(), std::back_inserter(_rooms.outsideRooms),
                     [](const QvRoom& room) { return !room.serverId(); });
    }
    _rooms.publicRooms = std::move(publicRooms);
    _rooms.privateRooms = std::move(privateRooms);
    applyWorkspace(workspace);
}

} // namespace qv
