#pragma once
// The installed family that stands for a family name on this system.
#include <QString>

namespace qv {

// `family` itself when a font of that family is installed; else the first installed family that the system's
// font configuration binds to the name as strongly as the name itself (the metric-compatible stand-in many
// systems give a common family they lack); else `family` unchanged, left to the toolkit's own fallback. These
// are the faces the system's match gives the name. Naming the installed family lets the toolkit find its faces
// at once, where a family it does not list sends it through the configuration's full sort of every installed
// font for a fallback list.
#ifdef Q_OS_WIN
// Windows has no substitution layer to resolve: its font database finds an installed family by its name, and the
// families the client names come with the system.
inline QString installedFontFamily(const QString& family)
{
    return family;
}
#else
QString installedFontFamily(const QString& family);
#endif

} // namespace qv
