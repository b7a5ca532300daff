// The host's desktop channels: clipboard images ("quorvane/windows_clipboard"), dropped files
// ("quorvane/file_drop"), start with the system ("quorvane/windows_startup"), the application icon
// ("quorvane/app_icon") and the Discord presence ("quorvane/discord_presence"). The argument checks, the
// replies and the filters live here; each platform does the work behind the small interfaces below.
#pragma once

#include "background_worker.h"
#include "clipboard_formats.h"
#include "discord_presence.h"

#include "quorvane_engine/method_result.h"
#include "quorvane_engine/standard_codec.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane_game_activity {
class AsyncDetector;
}

namespace quorvane::host {

// The clipboard's images, read on the UI thread.
class ClipboardImageSource {
public:
    virtual ~ClipboardImageSource() = default;
    // Fills `result` with at most `limit` images (0 to 4); false only when the clipboard cannot be opened.
    virtual bool readImages(std::uint32_t limit, ClipboardReadResult& result) = 0;
};

enum class StartupChange { done, settingUnavailable, executableUnknown, refused };

// The start-with-the-system switch: the Run value on Windows, the autostart entry on Linux.
class StartupRegistry {
public:
    virtual ~StartupRegistry() = default;
    virtual bool isEnabled() = 0;
    virtual StartupChange setEnabled(bool enabled) = 0;
};

// Switches the icon of the main window and of the tray to one of the program's icon resources.
class AppIconTarget {
public:
    virtual ~AppIconTarget() = default;
    // False when the icon cannot be loaded; nothing changes then.
    virtual bool applyIcon(int resource) = 0;
};

struct AppIconEntry {
    const char* key;
    int resource;
};
inline constexpr std::array<AppIconEntry, 24> appIcons{{
    {"midnight", 101}, {"ocean", 102},   {"violet", 103},  {"ember", 104},    {"aurora", 105},
    {"sunset", 106},   {"forest", 107},  {"arctic", 108},  {"neon", 109},     {"galaxy", 110},
    {"cyberpunk", 111}, {"retro", 112},  {"sakura", 113},  {"desert", 114},   {"lava", 115},
    {"glacier", 116},  {"emerald", 117}, {"gold", 118},    {"silver", 119},   {"rose", 120},
    {"prism", 121},    {"midnight_blue", 122}, {"circuit", 123}, {"carbon", 124},
}};
inline constexpr int defaultAppIcon = 101;

// The resource number of an icon key (exact match), else none; the key of a resource number, else none.
std::optional<int> AppIconResource(std::string_view key);
std::optional<std::string> AppIconKey(int resource);

// The tray icon's own message bubble: the desktop's notifications when no notification daemon serves them.
class TrayMessageTarget {
public:
    virtual ~TrayMessageTarget() = default;
    // False when no tray icon can show a message now.
    virtual bool trayMessagesAvailable() = 0;
    // False when the message could not be shown.
    virtual bool showTrayMessage(const std::string& title, const std::string& body) = 0;
};

// What the desktop channels need of the platform; any of them may be missing (the channel then answers
// "not implemented").
struct DesktopBackEnds {
    ClipboardImageSource* clipboard = nullptr;
    StartupRegistry* startup = nullptr;
    AppIconTarget* appIcon = nullptr;
    DiscordPresenceClient* discord = nullptr;
    BackgroundWorker* worker = nullptr;  // runs the Discord calls off the UI thread
    TrayMessageTarget* trayMessage = nullptr;
    // The game-activity detector; missing when its worker could not start ("quorvane/game_activity" then
    // answers "game_activity_unavailable").
    quorvane_game_activity::AsyncDetector* gameActivity = nullptr;
};

// "quorvane/tray_notification": "available" (a boolean) and "showMessage" ({title, body} texts; a boolean,
// false when nothing was shown); anything else is not implemented.
void answerTrayMessageCall(TrayMessageTarget& target, const engine::MethodCall& call, engine::MethodResult& result);
void answerClipboardCall(ClipboardImageSource& source, const engine::MethodCall& call, engine::MethodResult& result);
void answerStartupCall(StartupRegistry& registry, const engine::MethodCall& call, engine::MethodResult& result);
// `current` is the main window's current icon number.
void answerAppIconCall(AppIconTarget& target, int& current, const engine::MethodCall& call,
                       engine::MethodResult& result);
// Runs the call on the worker and answers on the UI thread once the pipe's write and read have finished.
void answerDiscordCall(DiscordPresenceClient& client, BackgroundWorker& worker, const engine::MethodCall& call,
                       std::unique_ptr<engine::MethodResult> result);

// Limits of one drop.
inline constexpr std::size_t maxDropEntriesExamined = 64;
inline constexpr std::size_t maxDroppedPaths = 8;
inline constexpr std::size_t maxDroppedPathUnits = 32767;

// What a dropped path is on the file system.
enum class DroppedObject { missing, file, folder, link, networkDrive };

// Keeps the dropped paths that may reach the application: of the first 64 entries, at most 8 whose length is
// 1 to 32,767 units, whose form is the platform's absolute local form and which `inspect` finds to be plain
// files; converted to UTF-8 (an invalid path becomes an empty text, which the application ignores).
// `driveForm` is the Windows form ("C:\..."); otherwise an absolute POSIX path ("/...").
std::vector<std::string> FilterDroppedPaths(const std::vector<std::u16string>& entries, bool driveForm,
                                            const std::function<DroppedObject(const std::u16string&)>& inspect);

} // namespace quorvane::host
