// Platforms without a desktop chooser to ask: the Qt picker shows Qt's dialog.
#include "desktop_file_chooser.h"

namespace qv::files {

std::unique_ptr<DesktopFileChooser> platformDesktopFileChooser()
{
    return nullptr;
}

} // namespace qv::files
