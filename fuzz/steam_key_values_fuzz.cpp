// Steam's key-value files as the game detector reads them: the library list and a game's manifest. Whatever
// the bytes, the reader ends, keeps at most 16 distinct library folders, each a normalised drive-letter path,
// and gives a manifest's install folder only as one safe, lower-case path component. The first byte picks
// the manifest's expected app id among a few.
#include "fuzz_check.h"

#include "steam_library.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

using namespace quorvane_game_activity;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<std::u16string> folders = ParseLibraryFolders(bytes);
    check(folders.size() <= maxLibraries);
    for (std::size_t i = 0; i < folders.size(); ++i) {
        check(!folders[i].empty() && NormalizeLocalPath(folders[i]) == folders[i]);
        check(std::count(folders.begin(), folders.end(), folders[i]) == 1);
    }
    static constexpr std::uint32_t ids[] = {570, 440, 1, 2147483647};
    const std::uint32_t expected = ids[size ? data[0] % 4 : 0];
    if (const auto folder = ParseAppManifest(bytes, expected))
        check(IsSafePathComponent(*folder) && LowerInvariant(*folder) == *folder);
    return 0;
}
