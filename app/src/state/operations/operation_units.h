#pragma once
// The controller's operations, one unit per area of the shared data they act on.
#include "state/operations/message_operations.h"
#include "state/operations/room_operations.h"
#include "state/operations/server_operations.h"

namespace qv {

struct OperationUnits
{
    explicit OperationUnits(AppController& app) : servers(app), rooms(app), messages(app) {}

    ServerOperations servers;
    RoomOperations rooms;
    MessageOperations messages;
};

} // namespace qv
