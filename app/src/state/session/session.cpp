#include "state/session/session.h"

#include "services/api/api_units.h"

namespace qv {

Session::Session(QvUser member, qint64 generation, SessionServices services)
    : _member(std::move(member)), _generation(generation),
      _rooms(services.server.rooms, services.server.calls, services.host, services.clock),
      _workspace(services.server.calls, services.host),
      _community(services.server.community, services.server.servers),
      _alerts(services.sound, services.notifications, services.streamerMode)
{
    // The full refresh loads the sections in this order, after the room lists and the open room's messages.
    _workspace.registerSections(_scheduler);
    _community.registerSections(_scheduler, services.host);
}

} // namespace qv
