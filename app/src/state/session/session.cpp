#include "state/session/session.h"

namespace qv {

Session::Session(QvUser member, qint64 generation, SessionServices services)
    : _member(std::move(member)), _generation(generation),
      _alerts(services.sound, services.notifications, services.streamerMode)
{
    // The full refresh loads the sections in this order, after the room lists and the open room's messages.
    _workspace.registerSections(_scheduler, services.api, services.host);
    _community.registerSections(_scheduler, services.api, services.host);
}

} // namespace qv
