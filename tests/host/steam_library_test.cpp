// Steam's key-value files and the resolver from an image path to a Steam app id, over in-memory files and a
// fake clock.
#include "steam_library.h"

#include <gtest/gtest.h>

#include <map>

using namespace quorvane_game_activity;

namespace {

// Widens each byte to one UTF-16 unit, which is right for ASCII only: a two-byte UTF-8 character
// would become two units.
std::u16string u16(std::string_view ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

// Both values go in as they are, without escaping, so a quote or a backslash in them would change
// the structure of the text. The UserConfig block is there to be stepped over: its keys must not
// disturb the two that count.
std::string manifest(std::string_view appId, std::string_view installDir)
{
    return "\"AppState\"\n{\n\t\"appid\"\t\t\"" + std::string(appId) + "\"\n\t\"name\"\t\t\"Some Game\"\n\t\"installdir\"\t\t\"" +
           std::string(installDir) + "\"\n\t\"UserConfig\"\n\t{\n\t\t\"language\"\t\t\"english\"\n\t}\n}\n";
}

// `depth` nested blocks under a key that is not collected.
std::string nested(int depth)
{
    std::string open, close;
    // The AppState block is itself the first level, so depth - 1 blocks are added: nested(8) opens
    // seven inside it and is accepted, nested(9) opens eight and is refused.
    for (int i = 0; i < depth - 1; ++i) {
        open += "\"k\" { ";
        close += "} ";
    }
    return "\"AppState\" { \"appid\" \"570\" \"installdir\" \"Foo\" " + open + close + "}";
}

} // namespace

TEST(SteamKeyValues, ManifestTable)
{
    struct Case {
        std::string text;
        std::optional<std::u16string> folder;
    };
    // 8,189 pairs, which with AppState, appid and installdir make exactly 8,192 keys. The row that
    // adds "x" has 8,193 and must fail.
    const std::string bigKeys = [] {
        std::string keys;
        for (int i = 0; i < 8189; ++i)
            keys += "\"k\" \"v\"\n";
        return keys;
    }();
    // A folder means that the text was accepted, and it is expected in lower case; nullopt means
    // that the manifest as a whole was refused. Limits are tested from both sides: a string of
    // 8,191 characters passes and one of 8,192 does not. Names such as "Foo." and "Foo " are
    // refused because Windows drops a trailing dot or blank, so they could stand for another
    // folder than the one written.
    const std::vector<Case> cases = {
        {manifest("570", "Foo"), u"foo"},
        {"\xEF\xBB\xBF" + manifest("570", "Foo"), u"foo"},  // byte-order mark
        {"\"APPSTATE\" { \"AppID\" \"570\" \"InstallDir\" \"Foo Bar\" }", u"foo bar"},
        {"\"appstate\" { \"appid\" \"570\" \"\xC4\xB1nstalldir\" \"Foo\" }", std::nullopt},  // dotless i is no i
        {"// comment\n\"AppState\" { \"appid\" \"570\" // trailing\n \"installdir\" \"Foo\" }", u"foo"},
        {"/ \"AppState\" { \"appid\" \"570\" \"installdir\" \"Foo\" }", std::nullopt},  // a lone slash
        {"\"AppState\" { \"name\" \"Say \\\"hi\\\" \\\\o/\" \"appid\" \"570\" \"installdir\" \"Foo\" }", u"foo"},
        {"\"AppState\" { \"name\" \"a\\nb\" \"appid\" \"570\" \"installdir\" \"Foo\" }", std::nullopt},
        {"\"AppState\" { \"name\" \"a\tb\" \"appid\" \"570\" \"installdir\" \"Foo\" }", std::nullopt},
        {"\"AppState\" { \"name\" \"a\nb\" \"appid\" \"570\" \"installdir\" \"Foo\" }", std::nullopt},
        {"\"AppState\" { \"name\" \"" + std::string(8191, 'x') + "\" \"appid\" \"570\" \"installdir\" \"Foo\" }", u"foo"},
        {"\"AppState\" { \"name\" \"" + std::string(8192, 'x') + "\" \"appid\" \"570\" \"installdir\" \"Foo\" }",
         std::nullopt},
        {nested(8), u"foo"},
        {nested(9), std::nullopt},
        {"\"AppState\" { \"appid\" \"570\" \"installdir\" \"Foo\" " + bigKeys + "}", u"foo"},  // 8,192 keys
        {"\"AppState\" { \"appid\" \"570\" \"installdir\" \"Foo\" \"x\" \"y\" " + bigKeys + "}", std::nullopt},
        {"\"AppState\" { \"appid\" \"570\" \"installdir\" \"Foo\" ", std::nullopt},  // ends inside the block
        {manifest("570", "Foo") + "}", std::nullopt},                                 // a brace at the top level
        {manifest("570", "Foo") + manifest("570", "Foo"), std::nullopt},             // two AppState blocks
        {manifest("571", "Foo"), std::nullopt},
        {manifest("0570", "Foo"), std::nullopt},
        {manifest("570", ".."), std::nullopt},
        {manifest("570", "Foo."), std::nullopt},
        {manifest("570", "Foo "), std::nullopt},
        {manifest("570", "Fo/o"), std::nullopt},
        {"\"AppState\" { \"appid\" \"570\" \"installdir\" { } }", std::nullopt},
        {manifest("570", "Foo") + std::string(1, '\0'), std::nullopt},
        {"", std::nullopt},
    };
    // The id asked for must match the one in the text, digit for digit: 571 fails, and so does
    // 0570 although its value is the same.
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(ParseAppManifest(cases[i].text, 570), cases[i].folder) << "case " << i;
}

TEST(SteamKeyValues, LibraryFoldersAndManifestNames)
{
    // In this raw string the doubled backslashes are the file's own escapes, so "D:\\SteamLibrary"
    // stands for a path with one. Entry 2 is entry 1 again once case, slash and trailing separator
    // are normalised. Entry 5 gives its path directly instead of in a block.
    const std::string listing = R"("libraryfolders"
{
	"0" { "path" "C:\\Program Files (x86)\\Steam" "apps" { "570" "123" } }
	"1" { "path" "D:\\SteamLibrary" }
	"2" { "PATH" "d:/steamlibrary\\" }
	"3" { "path" { } }
	"4" { "path" "E:\\x" "path" "E:\\y" }
	"5" "F:\\"
	"contentstatsid" "123"
	"6" { "path" "\\\\server\\share" }
})";
    // Bad entries are left out one by one and do not spoil the list: 3 has a block as its path, 4
    // has two paths, 6 names a share. With the duplicate 2 gone too, entries 0, 1 and 5 remain, in
    // the order of the file.
    EXPECT_EQ(ParseLibraryFolders(listing),
              (std::vector<std::u16string>{u"c:\\program files (x86)\\steam", u"d:\\steamlibrary", u"f:\\"}));

    auto many = [](int count) {
        std::string text = "\"libraryfolders\" {";
        for (int i = 0; i < count; ++i)
            text += " \"" + std::to_string(i) + "\" { \"path\" \"D:\\\\Lib" + std::to_string(i) + "\" }";
        return text + " }";
    };
    EXPECT_EQ(ParseLibraryFolders(many(16)).size(), 16u);
    // One library over the limit empties the result; the first sixteen are not kept.
    EXPECT_TRUE(ParseLibraryFolders(many(17)).empty());
    EXPECT_TRUE(ParseLibraryFolders("\"libraryfolders\" { } \"LibraryFolders\" { }").empty());

    // The prefix and the extension match in either case, but the number must be plain decimal
    // without a leading zero, and no larger than 2147483647, the largest signed 32-bit value.
    const std::vector<std::pair<std::u16string, std::optional<std::uint32_t>>> names = {
        {u"appmanifest_570.acf", 570},     {u"APPMANIFEST_570.ACF", 570},
        {u"appmanifest_0123.acf", {}},     {u"appmanifest_.acf", {}},
        {u"appmanifest_2147483647.acf", 2147483647u}, {u"appmanifest_2147483648.acf", {}},
        {u"appmanifest_57x.acf", {}},      {u"appmanifest_570.acf.bak", {}},
    };
    for (const auto& [name, id] : names)
        EXPECT_EQ(ManifestFileAppId(name), id);
    // An empty result means that the path was refused. A doubled separator between two names is
    // refused, but at the end of a drive root it shrinks to one, and ".." is refused rather than
    // resolved.
    EXPECT_EQ(NormalizeLocalPath(u"D:/Games//x"), u"");
    EXPECT_EQ(NormalizeLocalPath(u"e:\\\\"), u"e:\\");
    EXPECT_EQ(NormalizeLocalPath(u"C:\\A\\..\\B"), u"");
}

namespace {

// Steam's files in memory; every path is in the normalised form.
class MemoryFiles final : public SteamFileAccess {
public:
    struct File {
        std::string content;
        std::uint64_t time = 1;
    };
    // Kept apart from MemoryFiles because the resolver takes ownership of that object: through the
    // shared state a test can still change files and clock, and read the counters, while the
    // resolver is in use.
    struct State {
        std::optional<std::u16string> root;
        std::map<std::u16string, File> files;
        std::map<std::u16string, FileStat> folders;
        std::uint64_t now = 1000;
        // Counts of the costly calls. An unchanged count after a lookup shows that the answer came
        // from a cache.
        int lists = 0;
        int vdfReads = 0;
    };
    explicit MemoryFiles(std::shared_ptr<State> state) : _s(std::move(state)) {}

    bool IsRegularFile(const std::u16string& path) override { return _s->files.count(path) != 0; }
    std::optional<std::u16string> SteamRoot() override { return _s->root; }
    std::optional<std::string> ReadFile(const std::u16string& path, std::size_t maximum) override
    {
        const auto it = _s->files.find(path);
        // A file above the maximum is refused whole, never cut short, and looks to the caller like
        // a missing one.
        if (it == _s->files.end() || it->second.content.size() > maximum)
            return std::nullopt;
        if (path.ends_with(u"\\libraryfolders.vdf"))
            ++_s->vdfReads;
        return it->second.content;
    }
    std::optional<std::vector<std::u16string>> ListManifests(const std::u16string& folder, std::size_t maximum) override
    {
        // Counted before the outcome is known, so a listing that fails for its size counts as
        // well.
        ++_s->lists;
        std::vector<std::u16string> names;
        for (const auto& [path, file] : _s->files) {
            // The separator is part of the comparison, so a folder whose name merely starts with
            // this one does not match. The length test comes first and leaves at least one
            // character for the name.
            if (path.size() <= folder.size() + 1 || path.compare(0, folder.size() + 1, folder + u"\\") != 0)
                continue;
            const std::u16string name = path.substr(folder.size() + 1);
            // Only files directly in the folder count: for the games folder,
            // "common\foo\bin\game.exe" still holds a backslash and is dropped.
            if (name.find(u'\\') == std::u16string::npos && name.rfind(u"appmanifest_", 0) == 0)
                names.push_back(name);
        }
        // Too many names fail the listing as a whole, so the caller cannot mistake a part of the
        // folder for all of it.
        if (names.size() > maximum)
            return std::nullopt;
        return names;
    }
    std::optional<FileStat> FileStamp(const std::u16string& path) override
    {
        // A changed file is recognised by its size and time. Folders have stamps of their own,
        // which do not follow the files map: a test that adds a file must raise the folder's stamp
        // itself if the change is to show there.
        if (const auto it = _s->files.find(path); it != _s->files.end())
            return FileStat{it->second.content.size(), it->second.time};
        if (const auto it = _s->folders.find(path); it != _s->folders.end())
            return it->second;
        return std::nullopt;
    }
    // Time stands still unless a test moves it, so the cache limits can be tested to the
    // millisecond.
    std::uint64_t NowMs() override { return _s->now; }

private:
    std::shared_ptr<State> _s;
};

struct SteamFixture {
    SteamFixture()
    {
        // In mixed case on purpose, while the maps use lower-case keys: nothing would be found if
        // the resolver did not normalise the root.
        s->root = u"C:\\Steam";
        s->folders[u"c:\\steam\\steamapps"] = FileStat{0, 1};
    }
    // A library listed in libraryfolders.vdf, with its games folder.
    void library(const std::u16string& root)
    {
        libraries.push_back(root);
        // The file is written anew from the full list at each call, with the time left at 1. The
        // tests therefore add their libraries before the first lookup.
        std::string vdf = "\"libraryfolders\" {";
        for (std::size_t i = 0; i < libraries.size(); ++i) {
            std::string path(libraries[i].begin(), libraries[i].end());
            std::string escaped;
            // A backslash is an escape in these files, so d:\lib has to be written as d:\\lib.
            for (const char c : path)
                escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
            vdf += " \"" + std::to_string(i) + "\" { \"path\" \"" + escaped + "\" }";
        }
        s->files[u"c:\\steam\\steamapps\\libraryfolders.vdf"] = {vdf + " }", 1};
        s->folders[SteamappsFolder(root)] = FileStat{0, 1};
    }
    // A game of `root`: its manifest, and an executable in its folder. The games folder's stamp changes.
    std::u16string game(const std::u16string& root, std::uint32_t id, const std::string& folder)
    {
        const std::u16string steamapps = SteamappsFolder(root);
        s->files[steamapps + u"\\appmanifest_" + u16(std::to_string(id)) + u".acf"] = {manifest(std::to_string(id), folder), 1};
        // The manifest keeps the spelling it was given, while the path is lowered to serve as a
        // key: "Foo" is found under common\foo.
        const std::u16string exe = steamapps + u"\\common\\" + LowerInvariant(u16(folder)) + u"\\bin\\game.exe";
        s->files[exe] = {"MZ", 1};
        // Without a new stamp the resolver would have no sign that a manifest was added to a
        // folder it has already cached.
        ++s->folders[steamapps].lastWriteTime;
        return exe;
    }

    // Must stay above the resolver: members are initialised in the order of their declaration, and
    // the resolver's initialiser hands this pointer on.
    std::shared_ptr<MemoryFiles::State> s = std::make_shared<MemoryFiles::State>();
    SteamResolver resolver{std::make_unique<MemoryFiles>(s)};
    std::vector<std::u16string> libraries;
};

} // namespace

TEST(SteamResolver, ImagePathsOfListedLibrariesGiveTheirAppIds)
{
    SteamFixture f;
    f.library(u"d:\\steamlibrary");
    f.library(u"e:\\");
    f.game(u"d:\\steamlibrary", 570, "Foo");
    f.game(u"e:\\", 440, "Bar");
    f.game(u"c:\\steam", 10, "Baz");
    f.s->folders[u"g:\\steamapps"] = FileStat{0, 1};
    const std::u16string unlisted = f.game(u"g:\\", 20, "Qux");  // not in libraryfolders.vdf
    f.s->files[u"d:\\steamlibrary\\steamapps\\common\\foo.exe"] = {"MZ", 1};

    EXPECT_EQ(f.resolver.ResolveSteamAppId(u"D:\\SteamLibrary\\steamapps\\common\\Foo\\bin\\foo.exe"), std::nullopt)
        << "the executable file must exist";
    f.s->files[u"d:\\steamlibrary\\steamapps\\common\\foo\\bin\\foo.exe"] = {"MZ", 1};
    // The same path as before, with the clock unmoved: the refusal for the missing file was not
    // remembered.
    EXPECT_EQ(f.resolver.ResolveSteamAppId(u"D:\\SteamLibrary\\steamapps\\common\\Foo\\bin\\foo.exe"), 570u);
    EXPECT_EQ(f.resolver.ResolveSteamAppId(u"E:\\steamapps\\common\\Bar\\bin\\game.exe"), 440u);  // drive root
    EXPECT_EQ(f.resolver.ResolveSteamAppId(u"C:/Steam/steamapps/common/Baz/bin/GAME.EXE"), 10u);
    EXPECT_EQ(f.resolver.ResolveSteamAppId(unlisted), std::nullopt);
    // This file exists, but lies directly in common, so there is no game folder to look up.
    EXPECT_EQ(f.resolver.ResolveSteamAppId(u"d:\\steamlibrary\\steamapps\\common\\foo.exe"), std::nullopt);
    f.s->files[u"d:\\steamlibrary\\steamapps\\common\\foo\\steamapps\\common\\x\\a.exe"] = {"MZ", 1};
    EXPECT_EQ(f.resolver.ResolveSteamAppId(u"d:\\steamlibrary\\steamapps\\common\\foo\\steamapps\\common\\x\\a.exe"),
              std::nullopt);  // the marker twice
    EXPECT_EQ(f.s->vdfReads, 1);  // once per root refresh

    // Two manifests naming one folder: neither counts.
    f.s->now += libraryCacheLifetimeMs;
    // "FOO" and "Foo" are the same folder once lowered, so 570 and 571 both claim it and either
    // answer would be a guess.
    f.s->files[u"d:\\steamlibrary\\steamapps\\appmanifest_571.acf"] = {manifest("571", "FOO"), 1};
    EXPECT_EQ(f.resolver.ResolveSteamAppId(u"d:\\steamlibrary\\steamapps\\common\\foo\\bin\\foo.exe"), std::nullopt);
}

TEST(SteamResolver, ChangesAreNoticedAfterFifteenSeconds)
{
    SteamFixture f;
    f.library(u"d:\\lib");
    const std::u16string foo = f.game(u"d:\\lib", 570, "Foo");
    EXPECT_EQ(f.resolver.ResolveSteamAppId(foo), 570u);
    EXPECT_EQ(f.s->lists, 1);

    // The manifest now names another id for the folder (file time changes): seen at the first lookup 15 s on.
    f.s->files.erase(u"d:\\lib\\steamapps\\appmanifest_570.acf");
    // The folder's stamp is left alone here, so the manifest's own size and time are all that can
    // reveal the change.
    f.s->files[u"d:\\lib\\steamapps\\appmanifest_570.acf"] = {manifest("570", "Other"), 2};
    // One millisecond short of the recheck, the cached 570 still stands; the next millisecond
    // reaches the limit, and the folder is listed again.
    f.s->now += stampRecheckMs - 1;
    EXPECT_EQ(f.resolver.ResolveSteamAppId(foo), 570u);
    f.s->now += 1;
    EXPECT_EQ(f.resolver.ResolveSteamAppId(foo), std::nullopt);
    EXPECT_EQ(f.s->lists, 2);

    // A new game: the games folder's stamp changes, noticed within 15 s.
    const std::u16string bar = f.game(u"d:\\lib", 440, "Bar");
    // The recheck has just been made at this very time, so the new game stays unknown until
    // another full interval has passed.
    EXPECT_EQ(f.resolver.ResolveSteamAppId(bar), std::nullopt);
    f.s->now += stampRecheckMs;
    EXPECT_EQ(f.resolver.ResolveSteamAppId(bar), 440u);
}

TEST(SteamResolver, BudgetsAndTheFourCaches)
{
    SteamFixture f;
    std::vector<std::u16string> games;
    for (const char16_t drive : std::u16string(u"defgh")) {
        const std::u16string root = std::u16string(1, drive) + u":\\lib";
        f.library(root);
        // The ids follow the drive letters: 'd' is 100, which gives 200, and so on to 204 for 'h'.
        games.push_back(f.game(root, 100 + static_cast<std::uint32_t>(drive), "Game"));
    }
    f.resolver.BeginScan();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(f.resolver.ResolveSteamAppId(games[i]), 100u + u"defgh"[i]);
    EXPECT_EQ(f.resolver.ResolveSteamAppId(games[0]), 100u + u'd');  // d is now the most recently used
    // One listing for each of the four libraries; the second lookup in d was served from its
    // cache.
    EXPECT_EQ(f.s->lists, 4);
    // From the least recently used the order is now e, f, g, d. Without the extra lookup in d, d
    // would be the one to go.
    EXPECT_EQ(f.resolver.ResolveSteamAppId(games[4]), 100u + u'h');  // the fifth evicts e
    EXPECT_EQ(f.resolver.cacheCount(), 4u);
    EXPECT_EQ(f.resolver.ResolveSteamAppId(games[0]), 100u + u'd');
    EXPECT_EQ(f.s->lists, 5);
    // e was evicted and has to be listed again, which makes six; the lookup in d just before cost
    // nothing.
    EXPECT_EQ(f.resolver.ResolveSteamAppId(games[1]), 100u + u'e');
    EXPECT_EQ(f.s->lists, 6);

    // 129 manifest entries: the listing fails, and every library built later in the same scan stays empty.
    SteamFixture g;
    g.library(u"d:\\big");
    g.library(u"e:\\small");
    const std::u16string big = g.game(u"d:\\big", 570, "Foo");
    // With the manifest that game() wrote this makes 129, one more than a listing may return.
    for (int i = 0; i < 128; ++i)
        g.s->files[u"d:\\big\\steamapps\\appmanifest_" + u16(std::to_string(1000 + i)) + u".acf"] = {"x", 1};
    const std::u16string small = g.game(u"e:\\small", 440, "Bar");
    g.resolver.BeginScan();
    EXPECT_EQ(g.resolver.ResolveSteamAppId(big), std::nullopt);
    // The failure uses up what is left of the scan's file budget, which is why the small library,
    // sound in itself, gives nothing next.
    EXPECT_EQ(g.resolver.filesBudget(), 0u);
    EXPECT_EQ(g.resolver.ResolveSteamAppId(small), std::nullopt);
    g.s->now += libraryCacheLifetimeMs;  // the next scan, once the empty caches expired
    g.resolver.BeginScan();
    EXPECT_EQ(g.resolver.ResolveSteamAppId(small), 440u);

    // Once the byte budget is below 256 KiB, libraryfolders.vdf is not read: the Steam folder alone is known.
    SteamFixture h;
    h.library(u"d:\\lib");
    const std::u16string inSteam = h.game(u"c:\\steam", 1, "Big");
    // The padding blanks leave the manifests valid and only make them costly: 62 of them hold more
    // than 4,030,000 bytes. The wanted game is read along with them.
    for (int i = 0; i < 62; ++i)
        h.s->files[u"c:\\steam\\steamapps\\appmanifest_" + u16(std::to_string(2000 + i)) + u".acf"] = {
            manifest(std::to_string(2000 + i), "G" + std::to_string(i)) + std::string(65000, ' '), 1};
    const std::u16string other = h.game(u"d:\\lib", 570, "Foo");
    h.resolver.BeginScan();
    EXPECT_EQ(h.resolver.ResolveSteamAppId(inSteam), 1u);
    EXPECT_LT(h.resolver.bytesBudget(), maxVdfBytes);
    EXPECT_EQ(h.resolver.ResolveSteamAppId(other), std::nullopt);
    EXPECT_EQ(h.s->vdfReads, 0);
    h.resolver.BeginScan();  // tried once per root refresh, even with a new budget
    EXPECT_EQ(h.resolver.ResolveSteamAppId(other), std::nullopt);
    h.s->now += rootRefreshMs;
    // The refresh allows another try at libraryfolders.vdf, and the budget renewed by the last
    // BeginScan now covers it.
    EXPECT_EQ(h.resolver.ResolveSteamAppId(other), 570u);
}
