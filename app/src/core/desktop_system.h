#pragma once
// The desktop system this build runs on, for the few texts that name it. The product's texts name Windows;
// a build for another system names that system instead, so that nobody reads "Windows" on Linux.
namespace qv {

enum class DesktopSystem { windows, linuxDesktop };

#ifdef _WIN32
inline constexpr DesktopSystem kDesktopSystem = DesktopSystem::windows;
#else
inline constexpr DesktopSystem kDesktopSystem = DesktopSystem::linuxDesktop;
#endif

// The text that names the system: the Windows text on Windows, the other one elsewhere.
constexpr const char* namingSystem(DesktopSystem system, const char* windowsText, const char* linuxText)
{
    return system == DesktopSystem::windows ? windowsText : linuxText;
}

// The system's name, for a translated text that names it through a {system} placeholder.
constexpr const char* systemName(DesktopSystem system)
{
    return namingSystem(system, "Windows", "Linux");
}

} // namespace qv
