#include "core/font_family.h"

namespace qv {

// Windows has no substitution layer to resolve: its font database finds an installed family by its name, and
// the families the client names come with the system.
QString installedFontFamily(const QString& family)
{
    return family;
}

} // namespace qv
