#pragma once
// "restartApplication" on the host's lifecycle channel, as the root view's restart.
#include "ui/shell/root_view_model.h"

#include <memory>

namespace quorvane::engine {
class BinaryMessenger;
}

namespace qv::shell {

// Restarted on success; unavailable when the host answers an error or has no handler (the root view then
// bootstraps the application state again). The messenger must outlive every restart.
HostRestart hostRestartOver(quorvane::engine::BinaryMessenger* messenger);

} // namespace qv::shell
