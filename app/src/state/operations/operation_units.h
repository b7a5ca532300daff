#pragma once
// The controller's operations, one unit per area of the shared data they act on.
#include "state/operations/server_operations.h"

namespace qv {

struct OperationUnits
{
    explicit OperationUnits(AppController& app) : servers(app) {}

    ServerOperations servers;
};

} // namespace qv
