// The window back end and shell services of the platform the plug-in is built for (one implementation
// per back end folder, chosen by the build).
#pragma once

#include "engine_port.h"
#include "native_window.h"

namespace paneweave {

NativeWindowSystem& platformWindowSystem();
ShellPort& platformShell();

} // namespace paneweave
