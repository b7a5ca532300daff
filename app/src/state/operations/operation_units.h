#pragma once
// The controller's operations, one unit per area of the shared data they act on.
#include "state/operations/call_operations.h"
#include "state/operations/community_list_operations.h"
#include "state/operations/message_operations.h"
#include "state/operations/profile_operations.h"
#include "state/operations/query_operations.h"
#include "state/operations/room_operations.h"
#include "state/operations/server_operations.h"

namespace qv {

struct OperationUnits
{
    explicit OperationUnits(AppController& app) : servers(app), rooms(app), messages(app), lists(app), profile(app), queries(app), calls(app) {}

    ServerOperations servers;
    RoomOperations rooms;
    MessageOperations messages;
    CommunityListOperations lists;
    ProfileOperations profile;
    QueryOperations queries;
    CallOperations calls;
};

} // namespace qv
