// Which Steam game an executable belongs to: the path rules every file access of the game detector rests on,
// the reader of Steam's key-value files (the library list and the per-game manifests) and the resolver that
// matches an image path to a library's game folder, with its caches and per-scan budgets. Everything here is
// pure or goes through SteamFileAccess, so the same code runs over Windows' files, the Linux Steam folders and
// the tests' in-memory files. Paths are in the drive-letter form ("c:\games\..."), UTF-16.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorvane_game_activity {

struct FileStat {
    std::uint64_t size = 0;
    std::uint64_t lastWriteTime = 0;
    bool operator==(const FileStat&) const = default;
};

// The file operations the resolver needs; every path it is given is in the normalised form.
class SteamFileAccess {
public:
    virtual ~SteamFileAccess() = default;
    virtual bool IsRegularFile(const std::u16string& path) = 0;
    // The Steam folder, normalised; none when Steam is not installed.
    virtual std::optional<std::u16string> SteamRoot() = 0;
    // The whole file when it is a plain file of at most `maximum` bytes (1..262,144).
    virtual std::optional<std::string> ReadFile(const std::u16string& path, std::size_t maximum) = 0;
    // The names of the "appmanifest_*.acf" files of the folder; none when the folder cannot be listed or holds
    // more than `maximum` matching entries (1..128).
    virtual std::optional<std::vector<std::u16string>> ListManifests(const std::u16string& steamapps,
                                                                     std::size_t maximum) = 0;
    // Size and last write time of a file or folder.
    virtual std::optional<FileStat> FileStamp(const std::u16string& path) = 0;
    // Milliseconds of a monotonic clock.
    virtual std::uint64_t NowMs() = 0;
};

// ---- Text and path rules ---------------------------------------------------------------------------------

// The invariant lower-case form of 1..4,096 units; empty for other lengths and failures.
std::u16string LowerInvariant(std::u16string_view text);
// 1..255 units, not "." or "..", no trailing dot or space, no control unit and none of \ / : * ? " < > |.
bool IsSafePathComponent(std::u16string_view text);
// "x:\..." with safe components, slashes turned to backslashes, trailing backslashes dropped (a drive root keeps
// its own), lower-cased; empty when the path is not such a local path (shares, devices, relative paths).
std::u16string NormalizeLocalPath(std::u16string_view path);
// Strict UTF-8 to UTF-16 of 1..8,192 bytes giving 1..4,096 units; empty otherwise.
std::u16string StrictUtf16(std::string_view bytes);
// Strict UTF-16 to UTF-8 of 1..32,767 units; empty otherwise.
std::string StrictUtf8(std::u16string_view text);
// The lower-case file name ending in ".exe" (5..255 units) of an image path, in UTF-8; empty when the path's
// last component is no such name.
std::string ExecutableNameOf(std::u16string_view imagePath);

// ---- Steam's key-value files -----------------------------------------------------------------------------

inline constexpr std::size_t maxVdfBytes = 262144;
inline constexpr std::size_t maxVdfStringBytes = 8191;
inline constexpr int maxVdfDepth = 8;
inline constexpr std::size_t maxVdfKeys = 8192;
inline constexpr std::size_t maxLibraries = 16;

struct VdfNode {
    std::string key;
    std::string value;
    bool isBlock = false;
    std::vector<VdfNode> children;
};

enum class VdfMode { libraryFolders, appManifest };

// Parses a whole document, keeping only the keys the mode reads; none on any error or limit.
std::optional<std::vector<VdfNode>> ParseVdf(std::string_view bytes, VdfMode mode);
// The one child whose key equals `name` (ASCII letters folded); none when there is no such child or several.
const VdfNode* FindChild(const std::vector<VdfNode>& nodes, std::string_view name);
// How a folder written in libraryfolders.vdf becomes a drive-letter path: unchanged on Windows; on Linux,
// where Steam writes POSIX paths, the platform's mapping.
using ListedFolderForm = std::u16string (*)(std::u16string_view listed);
// The distinct library folders listed, normalised, in file order; empty on any failure or past 16 folders.
std::vector<std::u16string> ParseLibraryFolders(std::string_view bytes, ListedFolderForm form = nullptr);
// The manifest's lower-case install folder when its app id is `expectedAppId`.
std::optional<std::u16string> ParseAppManifest(std::string_view bytes, std::uint32_t expectedAppId);
// The id of a manifest file name ("appmanifest_570.acf", any case).
std::optional<std::uint32_t> ManifestFileAppId(std::u16string_view fileName);
// 1..10 ASCII digits, no leading zero, at most 2,147,483,647.
std::optional<std::uint32_t> ParseDecimalId(std::string_view bytes);

// ---- The resolver ----------------------------------------------------------------------------------------

inline constexpr std::uint64_t scanBytesBudget = 4194304;
inline constexpr std::uint64_t scanFilesBudget = 128;
inline constexpr std::uint64_t maxManifestBytes = 65536;
inline constexpr std::size_t maxLibraryCaches = 4;
inline constexpr std::uint64_t rootRefreshMs = 60000;
inline constexpr std::uint64_t libraryCacheLifetimeMs = 60000;
inline constexpr std::uint64_t stampRecheckMs = 15000;

// The games folder of a library: "<root>\steamapps" ("e:\steamapps" for a drive root).
std::u16string SteamappsFolder(const std::u16string& root);

class SteamResolver {
public:
    explicit SteamResolver(std::unique_ptr<SteamFileAccess> files, ListedFolderForm listedForm = nullptr);
    // Starts a scan's budgets: 4 MiB of file bytes and 128 listed manifest entries.
    void BeginScan();
    // The Steam app id of the game the image path belongs to; none when it is no game of a known library.
    std::optional<std::uint32_t> ResolveSteamAppId(const std::u16string& imagePath);

    std::uint64_t bytesBudget() const { return _bytesBudget; }
    std::uint64_t filesBudget() const { return _filesBudget; }
    std::size_t cacheCount() const { return _caches.size(); }

private:
    struct ManifestInfo {
        std::uint32_t appId = 0;
        bool unique = true;
        std::u16string manifestPath;
        FileStat stamp;
        std::uint64_t checkedAtMs = 0;
    };
    struct LibraryCache {
        std::u16string root;
        FileStat steamappsStamp;
        bool stampValid = false;
        std::unordered_map<std::u16string, ManifestInfo> manifests;
        std::uint64_t builtAtMs = 0;
        std::uint64_t checkedAtMs = 0;
        std::uint64_t lastUse = 0;
    };

    bool IsKnownLibrary(const std::u16string& library, std::uint64_t now);
    LibraryCache BuildLibraryCache(const std::u16string& library, std::uint64_t now);

    std::unique_ptr<SteamFileAccess> _files;
    ListedFolderForm _listedForm;
    std::u16string _root;
    std::vector<std::u16string> _libraries;
    std::vector<LibraryCache> _caches;
    std::uint64_t _rootCheckedAtMs = 0;
    std::uint64_t _useCounter = 0;
    bool _rootResolved = false;
    bool _libraryFileRead = false;
    std::uint64_t _bytesBudget = scanBytesBudget;
    std::uint64_t _filesBudget = scanFilesBudget;
};

} // namespace quorvane_game_activity
