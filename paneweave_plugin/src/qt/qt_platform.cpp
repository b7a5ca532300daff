#include "platform.h"
#include "qt/qt_window_system.h"

namespace paneweave {

NativeWindowSystem& platformWindowSystem()
{
    static qt::QtWindowSystem system;
    return system;
}

// The shell's application identity and taskbar menu have no counterpart here.
ShellPort& platformShell()
{
    static ShellPort none;
    return none;
}

} // namespace paneweave
