// The rules of the application's identity in the shell and of its taskbar menu that do not need the shell:
// the application id derived from the executable's path, the command-line switch of a menu item and its
// reading, the items read from the channel's maps, and the ICO file of a menu item's icon. Qt-free.
#pragma once

#include "value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace paneweave {

inline constexpr std::u16string_view fallbackApplicationId = u"Paneweave.App";
inline constexpr std::u16string_view taskbarSwitch = u"--pwv-taskbar-menu=";

// "Paneweave." and the stem of the executable's file name (after the last \ or /, cut at its first colon,
// without the extension that begins at the last dot that is not the first character); "Paneweave.App" for
// an empty path or stem.
std::u16string ApplicationIdFromExecutablePath(std::u16string_view path);

// "--pwv-taskbar-menu=" and the decimal id.
std::u16string TaskbarSwitchArgument(int32_t id);

// The first argument (after the program's own) that is the switch followed by a number that reads, in
// the manner of wcstol, as 0 or more (too large reads as 2147483647); none otherwise.
std::optional<int32_t> TaskbarSelectionFromArguments(const std::vector<std::u16string>& arguments);

struct TaskbarItem {
    int32_t id = 0;
    std::string title;  // UTF-8, never empty
    std::string icon;   // base64 PNG, empty for none
};

// The maps with an integer "id" and a non-empty text "title"; others are left out.
std::vector<TaskbarItem> ReadTaskbarItems(const Value& items);

// An ICO file holding the PNG images in order, each with its square size (16 or 32).
std::vector<uint8_t> BuildIcoFile(const std::vector<std::pair<int, std::vector<uint8_t>>>& images);

} // namespace paneweave
