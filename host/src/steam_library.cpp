/*
 * Finds the Steam app id for an executable by splitting its path into library and game folder and
 * looking the folder up among that library's manifests. The text rules bring paths into one
 * lower-case form, so later steps can compare them as plain strings. The key-value reader turns
 * the library list and the manifests into small filtered trees. SteamResolver joins the two:
 * BeginScan refills the read budgets, and ResolveSteamAppId asks IsKnownLibrary about the library,
 * then answers from a cache that BuildLibraryCache fills. Caches are kept from scan to scan, so
 * most of the state here is about when to distrust them.
 */
#include "steam_library.h"

#include "host_text.h"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#else
#include <clocale>
#include <cwctype>
#include <locale.h>
#endif

namespace quorvane_game_activity {

using quorvane::host::Utf16ToUtf8;
using quorvane::host::Utf8ToUtf16;

// ---- Text and path rules ---------------------------------------------------------------------------------

std::u16string LowerInvariant(std::u16string_view text)
{
    if (text.empty() || text.size() > 4096)
        return {};
#ifdef _WIN32
    std::wstring in(text.begin(), text.end());
    std::wstring out(in.size(), L'\0');
    // Both lengths are passed explicitly, so no terminator is expected or written, and a result of
    // 0 means failure.
    const int written = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, in.data(), static_cast<int>(in.size()),
                                      out.data(), static_cast<int>(out.size()), nullptr, nullptr, 0);
    if (written <= 0)
        return {};
    out.resize(static_cast<std::size_t>(written));
    return std::u16string(out.begin(), out.end());
#else
    // The C library's Unicode case table (the C.UTF-8 locale), one unit at a time as the invariant mapping
    // does; surrogates and mappings out of the basic plane stay as they are.
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    std::u16string out(text);
    for (char16_t& unit : out) {
        if (unit < 0x80) {
            if (unit >= u'A' && unit <= u'Z')
                unit = static_cast<char16_t>(unit + 32);
            continue;
        }
        // When the locale could not be created, ASCII letters are still folded above and the other
        // units stay unchanged.
        if (!unicode || (unit >= 0xD800 && unit <= 0xDFFF))
            continue;
        const wint_t lower = towlower_l(static_cast<wint_t>(unit), unicode);
        if (lower <= 0xFFFF && !(lower >= 0xD800 && lower <= 0xDFFF))
            unit = static_cast<char16_t>(lower);
    }
    return out;
#endif
}

bool IsSafePathComponent(std::u16string_view text)
{
    if (text.empty() || text.size() > 255 || text == u"." || text == u"..")
        return false;
    // Windows drops trailing dots and spaces when it opens a path, so "game." and "game" would
    // name the same folder while comparing as different strings.
    if (text.back() == u'.' || text.back() == u' ')
        return false;
    for (const char16_t unit : text) {
        if (unit < 0x20 || unit == 0x7F)
            return false;
        // The separators keep a component from spanning two levels, and the colon keeps out drive
        // prefixes and stream names.
        if (std::u16string_view(u"\\/:*?\"<>|").find(unit) != std::u16string_view::npos)
            return false;
    }
    return true;
}

// Works on a copy in a fixed order: slashes, drive prefix, trailing backslashes, components, case.
// For example "C:/Games/" becomes "C:\Games\", then "C:\Games", and comes back as "c:\games".
std::u16string NormalizeLocalPath(std::u16string_view path)
{
    // Three units are the shortest drive root, and the checks below read p[0] to p[2] without
    // testing the length again.
    if (path.size() < 3 || path.size() > 4096)
        return {};
    std::u16string p(path);
    std::replace(p.begin(), p.end(), u'/', u'\\');
    const char16_t drive = p[0];
    if (!((drive >= u'a' && drive <= u'z') || (drive >= u'A' && drive <= u'Z')) || p[1] != u':' || p[2] != u'\\')
        return {};
    // Stopping at three units keeps the backslash of "c:\", without which the text would no longer
    // name the root.
    while (p.size() > 3 && p.back() == u'\\')
        p.pop_back();
    if (p.size() > 3) {
        std::size_t start = 3;
        while (true) {
            const std::size_t end = p.find(u'\\', start);
            const std::u16string_view component =
                std::u16string_view(p).substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
            // A doubled backslash inside the path gives an empty component here, so "c:\a\\b" is
            // refused, not shortened. The same test stops "..", so a result cannot climb out of
            // its folder.
            if (!IsSafePathComponent(component))
                return {};
            if (end == std::u16string::npos)
                break;
            start = end + 1;
        }
    }
    return LowerInvariant(p);
}

std::u16string StrictUtf16(std::string_view bytes)
{
    if (bytes.empty() || bytes.size() > 8192)
        return {};
    std::u16string text = Utf8ToUtf16(bytes);
    if (text.empty() || text.size() > 4096)
        return {};
    return text;
}

std::string StrictUtf8(std::u16string_view text)
{
    // An embedded zero unit is refused because code that takes zero-terminated text would see a
    // shorter name.
    if (text.empty() || text.size() > 32767 || text.find(u'\0') != std::u16string_view::npos)
        return {};
    return Utf16ToUtf8(text);
}

std::string ExecutableNameOf(std::u16string_view imagePath)
{
    const std::size_t slash = imagePath.find_last_of(u"\\/");
    const std::u16string_view name = slash == std::u16string_view::npos ? imagePath : imagePath.substr(slash + 1);
    // Five units are one character plus ".exe". The upper bound also keeps the name within the
    // length LowerInvariant accepts.
    if (name.size() < 5 || name.size() > 255)
        return {};
    // A path without any slash arrives here whole, so "c:game.exe" is refused for its colon.
    for (const char16_t unit : name)
        if (unit < 0x20 || unit == 0x7F || unit == u':' || unit == u'/' || unit == u'\\')
            return {};
    const std::u16string lower = LowerInvariant(name);
    // LowerInvariant returns an empty string on failure, and the size test keeps the subtraction
    // from wrapping round in that case.
    if (lower.size() < 4 || lower.compare(lower.size() - 4, 4, u".exe") != 0)
        return {};
    return StrictUtf8(lower);
}

// ---- Steam's key-value files -----------------------------------------------------------------------------

namespace {

// Folds ASCII letters only; other bytes, including those of multi-byte UTF-8 characters, must
// match exactly.
bool equalsFolded(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

// Accepts "0" to "999", the numbered entries of the library list, so other keys at that level are
// left out of the tree.
bool isShortDigits(std::string_view key)
{
    return !key.empty() && key.size() <= 3 &&
           std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The tokenizer and the filtered block parser over one document.
class VdfReader {
public:
    VdfReader(std::string_view input, VdfMode mode) : _in(input), _mode(mode) {}

    // Reads key and value pairs until the block ends, calling itself for a nested block. A null
    // out means the content is still checked and counted but not kept, so a syntax error in an
    // ignored block fails the document too.
    bool parseBlock(int depth, bool nested, std::vector<VdfNode>* out)
    {
        if (depth > maxVdfDepth)
            return false;
        while (true) {
            std::string key;
            switch (next(key)) {
            // The end of input may only finish the top level and a closing brace may only finish a
            // nested block, so a missing or a surplus brace fails the parse.
            case Token::end: return !nested;
            case Token::close: return nested;
            case Token::open:
            case Token::error: return false;
            case Token::string: break;
            }
            // The count runs over the whole document and includes keys that are not kept, which
            // bounds the work however the keys are nested.
            if (key.empty() || ++_keys > maxVdfKeys)
                return false;
            const bool collected = out && collects(depth, key);
            VdfNode node;
            std::string value;
            switch (next(value)) {
            case Token::open:
                if (!parseBlock(depth + 1, true, collected ? &node.children : nullptr))
                    return false;
                node.isBlock = true;
                break;
            case Token::string: node.value = std::move(value); break;
            // A key followed by a closing brace or by the end of the input has no value, and that
            // fails the document.
            default: return false;
            }
            if (collected) {
                node.key = std::move(key);
                out->push_back(std::move(node));
            }
        }
    }

private:
    enum class Token { string, open, close, end, error };

    // Names the path of keys worth keeping: libraryfolders, number, path in one mode, and appstate
    // with its appid and installdir in the other. Blocks outside it are parsed with a null out, so
    // their children do not reach this test's result.
    bool collects(int depth, std::string_view key) const
    {
        if (_mode == VdfMode::libraryFolders) {
            if (depth == 0)
                return equalsFolded(key, "libraryfolders");
            if (depth == 1)
                return isShortDigits(key);
            return depth == 2 && equalsFolded(key, "path");
        }
        if (depth == 0)
            return equalsFolded(key, "appstate");
        return depth == 1 && (equalsFolded(key, "appid") || equalsFolded(key, "installdir"));
    }

    // Returns the next token and moves past it. The text is set only for a quoted string; bare
    // words are errors.
    Token next(std::string& text)
    {
        while (_pos < _in.size()) {
            const char c = _in[_pos];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++_pos;
            } else if (c == '/' && _pos + 1 < _in.size() && _in[_pos + 1] == '/') {
                // The position stops on the line feed itself, which the next round skips as white
                // space. A comment on the last line ends at the end of the input.
                const std::size_t lineEnd = _in.find('\n', _pos);
                _pos = lineEnd == std::string_view::npos ? _in.size() : lineEnd;
            } else {
                break;
            }
        }
        if (_pos >= _in.size())
            return Token::end;
        const char c = _in[_pos++];
        if (c == '{')
            return Token::open;
        if (c == '}')
            return Token::close;
        if (c != '"')
            return Token::error;
        text.clear();
        while (_pos < _in.size()) {
            char b = _in[_pos++];
            if (b == '"')
                return Token::string;
            // The cast matters where char is signed: bytes from 0x80 up would be negative there,
            // and UTF-8 text would be refused as control characters.
            if (static_cast<unsigned char>(b) < 0x20)
                return Token::error;
            // Only an escaped backslash or quote is accepted, so "D:\\Games" in the file reads as
            // D:\Games, while a sequence such as \n fails. The length limit below counts the bytes
            // after unescaping.
            if (b == '\\') {
                if (_pos >= _in.size())
                    return Token::error;
                b = _in[_pos++];
                if (b != '\\' && b != '"')
                    return Token::error;
            }
            if (text.size() >= maxVdfStringBytes)
                return Token::error;
            text.push_back(b);
        }
        return Token::error;
    }

    // A view, not a copy: the document's bytes must outlive the reader. The nodes hold their own
    // strings and do not depend on it.
    std::string_view _in;
    VdfMode _mode;
    std::size_t _pos = 0;
    std::size_t _keys = 0;
};

} // namespace

std::optional<std::vector<VdfNode>> ParseVdf(std::string_view bytes, VdfMode mode)
{
    if (bytes.empty() || bytes.size() > maxVdfBytes || bytes.find('\0') != std::string_view::npos)
        return std::nullopt;
    // The byte order mark is removed because the tokenizer would take its first byte for a bare
    // word and fail.
    if (bytes.size() > 2 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    std::vector<VdfNode> top;
    VdfReader reader(bytes, mode);
    if (!reader.parseBlock(0, false, &top))
        return std::nullopt;
    return top;
}

// Looks through all nodes even after a match, since a second match makes the answer ambiguous and
// gives null. The result points into the caller's vector and is valid only while that vector is
// unchanged.
const VdfNode* FindChild(const std::vector<VdfNode>& nodes, std::string_view name)
{
    const VdfNode* found = nullptr;
    for (const VdfNode& node : nodes) {
        if (!equalsFolded(node.key, name))
            continue;
        if (found)
            return nullptr;
        found = &node;
    }
    return found;
}

std::vector<std::u16string> ParseLibraryFolders(std::string_view bytes, ListedFolderForm form)
{
    const auto top = ParseVdf(bytes, VdfMode::libraryFolders);
    if (!top)
        return {};
    const VdfNode* list = FindChild(*top, "libraryfolders");
    if (!list || !list->isBlock)
        return {};
    std::vector<std::u16string> folders;
    // An entry comes in two forms: a plain string that is the folder itself, or a block whose
    // "path" holds it. An entry in neither form is skipped and the rest of the list still counts.
    for (const VdfNode& entry : list->children) {
        std::string_view value = entry.value;
        if (entry.isBlock) {
            const VdfNode* path = FindChild(entry.children, "path");
            if (!path || path->isBlock)
                continue;
            value = path->value;
        }
        const std::u16string listed = StrictUtf16(value);
        // An empty listed path never reaches the mapping function; it normalises to an empty
        // folder and is skipped below.
        const std::u16string folder = NormalizeLocalPath(form && !listed.empty() ? form(listed) : listed);
        if (folder.empty() || std::find(folders.begin(), folders.end(), folder) != folders.end())
            continue;
        // Duplicates were skipped before this test, so only a 17th distinct folder empties the
        // result.
        if (folders.size() >= maxLibraries)
            return {};
        folders.push_back(folder);
    }
    return folders;
}

std::optional<std::u16string> ParseAppManifest(std::string_view bytes, std::uint32_t expectedAppId)
{
    const auto top = ParseVdf(bytes, VdfMode::appManifest);
    if (!top)
        return std::nullopt;
    const VdfNode* state = FindChild(*top, "appstate");
    if (!state || !state->isBlock)
        return std::nullopt;
    const VdfNode* appId = FindChild(state->children, "appid");
    const VdfNode* installDir = FindChild(state->children, "installdir");
    if (!appId || appId->isBlock || !installDir || installDir->isBlock)
        return std::nullopt;
    // The id inside the manifest must agree with the one from its file name, so a copied or
    // renamed manifest does not assign its folder to the wrong game.
    const auto id = ParseDecimalId(appId->value);
    if (!id || *id != expectedAppId)
        return std::nullopt;
    const std::u16string folder = StrictUtf16(installDir->value);
    if (!IsSafePathComponent(folder))
        return std::nullopt;
    std::u16string lower = LowerInvariant(folder);
    if (lower.empty())
        return std::nullopt;
    return lower;
}

std::optional<std::uint32_t> ManifestFileAppId(std::u16string_view fileName)
{
    const std::u16string lower = LowerInvariant(fileName);
    constexpr std::u16string_view prefix = u"appmanifest_";
    constexpr std::u16string_view suffix = u".acf";
    // The prefix has 12 units and the suffix 4, so 17 to 26 units leave 1 to 10 digits.
    // "appmanifest_570.acf" has 19 units, which leaves the 3 units "570". The lower bound also
    // keeps prefix and suffix from overlapping.
    if (lower.size() < 17 || lower.size() > 26 || lower.compare(0, prefix.size(), prefix) != 0 ||
        lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::nullopt;
    const std::u16string_view digits =
        std::u16string_view(lower).substr(prefix.size(), lower.size() - prefix.size() - suffix.size());
    std::string ascii;
    for (const char16_t unit : digits) {
        if (unit < u'0' || unit > u'9')
            return std::nullopt;
        ascii.push_back(static_cast<char>(unit));
    }
    return ParseDecimalId(ascii);
}

std::optional<std::uint32_t> ParseDecimalId(std::string_view bytes)
{
    if (bytes.empty() || bytes.size() > 10 || bytes[0] == '0')
        return std::nullopt;
    // Ten digits make at most 9,999,999,999, which fits 64 bits, so the sum cannot overflow before
    // the range test; 2147483648 is refused there.
    std::uint64_t value = 0;
    for (const char c : bytes) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > 2147483647u)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// ---- The resolver ----------------------------------------------------------------------------------------

std::u16string SteamappsFolder(const std::u16string& root)
{
    return root + (!root.empty() && root.back() == u'\\' ? u"steamapps" : u"\\steamapps");
}

// The file access must not be null, as the methods use it without a check. Both budgets start
// full, so paths can be resolved before the first BeginScan.
SteamResolver::SteamResolver(std::unique_ptr<SteamFileAccess> files, ListedFolderForm listedForm)
    : _files(std::move(files)), _listedForm(listedForm)
{
}

void SteamResolver::BeginScan()
{
    _bytesBudget = scanBytesBudget;
    _filesBudget = scanFilesBudget;
}

// Answers from the root and the library list, both refreshed lazily. The list file is read only
// when a library other than the root is asked for.
bool SteamResolver::IsKnownLibrary(const std::u16string& library, std::uint64_t now)
{
    // The flag forces the first lookup: with a clock at 5,000 ms and a check time of 0, the age
    // alone would be under the 60,000 ms limit.
    if (!_rootResolved || now - _rootCheckedAtMs >= rootRefreshMs) {
        _rootResolved = true;
        _rootCheckedAtMs = now;
        const auto found = _files->SteamRoot();
        const std::u16string root = found ? NormalizeLocalPath(*found) : std::u16string();
        // Caches belong to libraries of the old root, so a changed or vanished root drops them. An
        // unchanged root keeps them.
        if (root != _root)
            _caches.clear();
        _root = root;
        _libraries.clear();
        if (!_root.empty())
            _libraries.push_back(_root);
        _libraryFileRead = false;
    }
    if (_root.empty())
        return false;
    if (library == _root)
        return true;
    if (!_libraryFileRead) {
        // Set before the attempt, so the list is tried at most once per root refresh, whether or
        // not the read succeeds.
        _libraryFileRead = true;
        // Requiring room for the largest allowed file means the subtraction after the read cannot
        // take the unsigned budget below zero.
        if (_bytesBudget < maxVdfBytes)
            return false;
        const auto content = _files->ReadFile(SteamappsFolder(_root) + u"\\libraryfolders.vdf", maxVdfBytes);
        if (content && content->size() <= maxVdfBytes) {
            _bytesBudget -= content->size();
            for (const std::u16string& folder : ParseLibraryFolders(*content, _listedForm)) {
                if (_libraries.size() >= maxLibraries)
                    break;
                if (std::find(_libraries.begin(), _libraries.end(), folder) == _libraries.end())
                    _libraries.push_back(folder);
            }
        }
    }
    return std::find(_libraries.begin(), _libraries.end(), library) != _libraries.end();
}

// Reads a library's manifests into a map from install folder to app id. When the budget runs out
// or the folder changes on the way, the map is emptied: a partial one could miss a second manifest
// that claims the same folder.
SteamResolver::LibraryCache SteamResolver::BuildLibraryCache(const std::u16string& library, std::uint64_t now)
{
    LibraryCache cache;
    cache.root = library;
    cache.builtAtMs = cache.checkedAtMs = now;
    cache.lastUse = ++_useCounter;
    const std::u16string games = SteamappsFolder(library);
    // This stamp is taken before the listing and compared again at the end. Without it there is
    // nothing to compare, so no manifest is read.
    if (const auto stamp = _files->FileStamp(games)) {
        cache.steamappsStamp = *stamp;
        cache.stampValid = true;
    }
    if (!cache.stampValid || _filesBudget == 0)
        return cache;
    const auto names = _files->ListManifests(games, static_cast<std::size_t>(_filesBudget));
    // No list can mean more entries than the budget allows, so the rest of the file budget is
    // given up and later builds in this scan list nothing.
    if (!names) {
        _filesBudget = 0;
        return cache;
    }
    if (names->size() > _filesBudget) {
        _filesBudget = 0;
    } else {
        _filesBudget -= names->size();
        for (const std::u16string& name : *names) {
            const auto appId = ManifestFileAppId(name);
            if (!appId)
                continue;
            const std::u16string manifestPath = games + u"\\" + name;
            const auto first = _files->FileStamp(manifestPath);
            if (!first || first->size < 1 || first->size > maxManifestBytes)
                continue;
            if (_bytesBudget < first->size) {
                cache.manifests.clear();
                return cache;
            }
            const auto content = _files->ReadFile(
                manifestPath, static_cast<std::size_t>(std::min<std::uint64_t>(_bytesBudget, maxManifestBytes)));
            if (!content || content->size() > maxManifestBytes)
                continue;
            // The file may have grown since its first stamp, so the real size is checked against
            // the budget before it is subtracted.
            if (_bytesBudget < content->size()) {
                cache.manifests.clear();
                return cache;
            }
            _bytesBudget -= content->size();
            const auto second = _files->FileStamp(manifestPath);
            // Both sizes must equal the bytes read and both write times must agree; otherwise the
            // file changed around the read and its content may be mixed.
            if (!second || first->size != content->size() || second->size != content->size() ||
                first->lastWriteTime != second->lastWriteTime)
                continue;
            const auto folder = ParseAppManifest(*content, *appId);
            if (!folder)
                continue;
            const auto [entry, inserted] =
                cache.manifests.try_emplace(*folder, ManifestInfo{*appId, true, manifestPath, *first, now});
            // The first manifest's data stays in place, but the folder is now ambiguous and the
            // resolver gives no id for it.
            if (!inserted)
                entry->second.unique = false;
        }
    }
    // Adding or removing a manifest during the loop can change the folder's stamp, and the map
    // would then describe neither state.
    const auto after = _files->FileStamp(games);
    if (!after || !(*after == cache.steamappsStamp))
        cache.manifests.clear();
    return cache;
}

// Does the text checks first, then the file check, the library check and the cache, so that most
// unrelated paths cost no file access.
std::optional<std::uint32_t> SteamResolver::ResolveSteamAppId(const std::u16string& imagePath)
{
    const std::u16string p = NormalizeLocalPath(imagePath);
    if (p.empty() || ExecutableNameOf(p).empty())
        return std::nullopt;
    constexpr std::u16string_view marker = u"\\steamapps\\common\\";
    const std::size_t at = p.find(marker);
    // A second marker would leave open which part is the library, so such a path is refused.
    if (at == std::u16string::npos || p.find(marker, at + 1) != std::u16string::npos)
        return std::nullopt;
    // For "c:\steam\steamapps\common\dota\dota.exe" the marker starts at 8 and has 18 units, so
    // the folder starts at 26: the library is "c:\steam" and the folder "dota". An executable
    // directly in "common" has no game folder and gives none.
    const std::size_t dirStart = at + marker.size();
    const std::size_t dirEnd = p.find(u'\\', dirStart);
    if (dirEnd == std::u16string::npos)
        return std::nullopt;
    const std::u16string dir = p.substr(dirStart, dirEnd - dirStart);
    std::u16string library = p.substr(0, at);
    // For "e:\steamapps\common\..." the text before the marker is "e:", and the known libraries
    // hold a drive root as "e:\".
    if (library.size() == 2 && library[1] == u':')
        library.push_back(u'\\');
    if (library.size() < 3 || !IsSafePathComponent(dir))
        return std::nullopt;
    if (!_files->IsRegularFile(p))
        return std::nullopt;
    const std::uint64_t now = _files->NowMs();
    // Must come before the cache lookup, since it can clear _caches and would leave the iterator
    // below invalid.
    if (!IsKnownLibrary(library, now))
        return std::nullopt;

    auto found = std::find_if(_caches.begin(), _caches.end(), [&](const LibraryCache& c) { return c.root == library; });
    bool rebuild = found == _caches.end();
    const ManifestInfo* entry = nullptr;
    if (!rebuild) {
        LibraryCache& cache = *found;
        cache.lastUse = ++_useCounter;
        // A cache built at 100,000 ms answers from memory at 110,000, has its stamps compared at
        // 115,000 and is rebuilt at 160,000 whatever the stamps say.
        rebuild = now - cache.builtAtMs >= libraryCacheLifetimeMs;
        if (!rebuild && now - cache.checkedAtMs >= stampRecheckMs) {
            const auto stamp = _files->FileStamp(SteamappsFolder(library));
            rebuild = !(stamp && cache.stampValid && *stamp == cache.steamappsStamp);
            cache.checkedAtMs = now;
        }
        const auto it = cache.manifests.find(dir);
        if (it != cache.manifests.end()) {
            ManifestInfo& info = it->second;
            // A change inside a manifest need not alter the folder's stamp, so the entry's own
            // file is checked too. An ambiguous entry gives no id either way and is not checked.
            if (!rebuild && info.unique && now - info.checkedAtMs >= stampRecheckMs) {
                const auto stamp = _files->FileStamp(info.manifestPath);
                rebuild = !(stamp && *stamp == info.stamp);
                info.checkedAtMs = now;
            }
            entry = &info;
        }
    }
    if (rebuild) {
        // Erasing invalidates found and entry, so entry is set again from the new cache below.
        if (found != _caches.end())
            _caches.erase(found);
        // Makes room by dropping the cache with the smallest use counter, so at most four remain
        // after the new one is added.
        if (_caches.size() >= maxLibraryCaches) {
            const auto oldest = std::min_element(_caches.begin(), _caches.end(), [](const auto& a, const auto& b) {
                return a.lastUse < b.lastUse;
            });
            _caches.erase(oldest);
        }
        _caches.push_back(BuildLibraryCache(library, now));
        const auto it = _caches.back().manifests.find(dir);
        entry = it == _caches.back().manifests.end() ? nullptr : &it->second;
    }
    if (entry && entry->unique)
        return entry->appId;
    return std::nullopt;
}

} // namespace quorvane_game_activity
