// The game detector on Windows (under Wine): a fixture program's window, product name and icon, and a Steam
// library laid out in a temporary folder with the Steam folder named in the registry.
#include "game_activity_win32.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace quorvane::host::win32;
using namespace quorvane_game_activity;

namespace {

// wchar_t is a UTF-16 unit on Windows, so copying unit by unit also keeps surrogate pairs whole.
std::u16string u16(const std::wstring& text)
{
    return std::u16string(text.begin(), text.end());
}

std::wstring fixtureProgram()
{
    return wine_test::besideThisTest(L"quorvane_game_fixture.exe");
}

// A fresh folder under the temporary folder, removed with its files at the end (best effort).
class TemporaryTree {
public:
    TemporaryTree()
    {
        wchar_t temp[MAX_PATH];
        const DWORD length = GetTempPathW(MAX_PATH, temp);
        // GetTempPathW ends its path with a backslash, so none is added. The process id keeps the
        // folders of two simultaneous runs apart.
        root = std::wstring(temp, length) + L"qv-game-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(root.c_str(), nullptr);
    }
    ~TemporaryTree()
    {
        // Files go first because RemoveDirectoryW takes only empty folders. Folders then go in
        // reverse order of creation, so "Steam\steamapps" is removed before "Steam".
        for (auto it = files.rbegin(); it != files.rend(); ++it)
            DeleteFileW(it->c_str());
        for (auto it = folders.rbegin(); it != folders.rend(); ++it)
            RemoveDirectoryW(it->c_str());
        RemoveDirectoryW(root.c_str());
    }
    std::wstring folder(const std::wstring& relative)
    {
        std::wstring path = root;
        std::size_t start = 0;
        // Creates one level per turn: "Library\steamapps" makes Library, then Library\steamapps. A
        // level that already exists fails to be created and is not recorded again, so folders
        // shared by two calls, such as common for Foo and Bar, are removed once.
        while (start <= relative.size()) {
            const std::size_t end = relative.find(L'\\', start);
            path += L"\\" + relative.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
            if (CreateDirectoryW(path.c_str(), nullptr))
                folders.push_back(path);
            if (end == std::wstring::npos)
                break;
            start = end + 1;
        }
        return path;
    }
    // The folder must have been made with folder() before, as opening a file creates no parents;
    // the same holds for copy(). Binary mode keeps each \n a single byte.
    std::wstring write(const std::wstring& relative, const std::string& content)
    {
        const std::wstring path = root + L"\\" + relative;
        std::ofstream(path.c_str(), std::ios::binary) << content;
        files.push_back(path);
        return path;
    }
    std::wstring copy(const std::wstring& from, const std::wstring& relative)
    {
        const std::wstring path = root + L"\\" + relative;
        CopyFileW(from.c_str(), path.c_str(), FALSE);
        files.push_back(path);
        return path;
    }

    std::wstring root;
    std::vector<std::wstring> files;
    std::vector<std::wstring> folders;
};

// For paths inside Steam's key-value files, where a backslash is an escape and must be doubled.
// Other characters are cut to one byte, so the path has to be ASCII.
std::string escaped(const std::wstring& path)
{
    std::string out;
    for (const wchar_t c : path) {
        if (c == L'\\')
            out += "\\\\";
        else
            out.push_back(static_cast<char>(c));
    }
    return out;
}

} // namespace

TEST(Win32GameActivity, FixtureProductNameAndIcon)
{
    // Declared before `access` and so destroyed after it: COM stays available for as long as the
    // object is in use.
    ComApartment apartment;
    WindowsSystemAccess access;
    const std::u16string program = u16(fixtureProgram());
    // The Translation value lists only German; the name is found under (0x0409, 1200).
    EXPECT_EQ(access.ProductName(program), u"  Fixture Game  ");
    // The blanks around the name are part of the resource; the raw read keeps them, and the
    // display name is trimmed.
    EXPECT_EQ(DisplayNameFromProduct(access.ProductName(program)), "Fixture Game");
    const std::vector<std::uint8_t> icon = access.IconPng(program);
    ASSERT_FALSE(icon.empty());
    EXPECT_TRUE(IsWellFormedPng(icon));
    // Neither from a share nor from a missing file.
    EXPECT_TRUE(access.ProductName(u"\\\\server\\share\\game.exe").empty());
    EXPECT_TRUE(access.IconPng(u16(fixtureProgram() + L".missing")).empty());
    EXPECT_FALSE(IsSafeLocalPath(u"\\\\server\\share\\game.exe"));
    EXPECT_TRUE(IsSafeLocalPath(program));

    // The capital É must be lowered as well, which a conversion limited to ASCII would miss.
    EXPECT_EQ(LowerInvariant(u"C:\\GAMES\\\u00C9T\u00C9.EXE"), u"c:\\games\\\u00E9t\u00E9.exe");
    EXPECT_EQ(ExecutableNameOf(u"C:\\Games\\Foo\\GAME.EXE"), "game.exe");
}

TEST(Win32GameActivity, ScanReportsTheFixtureWindowWithItsNameAndIcon)
{
    // CreateProcessW may write into its command line, so it needs a buffer of its own rather than
    // a literal. The quotes hold a path with blanks together.
    std::wstring commandLine = L"\"" + fixtureProgram() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &child));
    WaitForInputIdle(child.hProcess, 20000);

    Detector detector(std::make_unique<WindowsSystemAccess>());
    std::optional<RunningApplication> found;
    // The window may come a little after the program is idle: a few scans at most.
    for (int attempt = 0; attempt < 50 && !found; ++attempt) {
        Snapshot snapshot;
        ASSERT_TRUE(detector.Scan(snapshot));
        // Matched by process id, not by name, so another running copy of the fixture is not taken
        // for this one.
        for (const RunningApplication& application : snapshot.applications)
            if (application.processId == child.dwProcessId)
                found = application;
        if (!found)
            WaitForSingleObject(child.hProcess, 100);
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(found->executable, "quorvane_game_fixture.exe");
    EXPECT_EQ(found->name, "Fixture Game");
    EXPECT_FALSE(found->steamAppId);
    EXPECT_TRUE(IsWellFormedPng(detector.ReadIcon("quorvane_game_fixture.exe")));

    TerminateProcess(child.hProcess, 0);
    // TerminateProcess only starts the end of the process; the wait makes sure it is gone before
    // the test goes on.
    WaitForSingleObject(child.hProcess, 20000);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
}

TEST(Win32GameActivity, SteamLibraryNamedInTheRegistryGivesTheAppId)
{
    TemporaryTree tree;
    const std::wstring steam = tree.folder(L"Steam\\steamapps");
    const std::wstring library = tree.folder(L"Library\\steamapps\\common\\Foo\\bin");
    tree.folder(L"Library\\steamapps\\common\\Bar");
    tree.write(L"Steam\\steamapps\\libraryfolders.vdf",
               "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + escaped(tree.root + L"\\Steam") +
                   "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + escaped(tree.root + L"\\Library") + "\"\n\t}\n}\n");
    tree.write(L"Library\\steamapps\\appmanifest_570.acf",
               "\"AppState\"\n{\n\t\"appid\"\t\t\"570\"\n\t\"installdir\"\t\t\"Foo\"\n}\n");
    // A real program is copied, so that the lookup meets an existing file, as it does with an
    // installed game.
    const std::wstring game = tree.copy(fixtureProgram(), L"Library\\steamapps\\common\\Foo\\bin\\foo.exe");
    const std::wstring other = tree.copy(fixtureProgram(), L"Library\\steamapps\\common\\Bar\\bar.exe");

    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Valve\\Steam", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    const std::wstring steamPath = tree.root + L"/Steam";  // written with slashes, as Steam does
    // The size of a REG_SZ value is given in bytes and includes the terminator, hence the + 1.
    RegSetValueExW(key, L"SteamPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(steamPath.c_str()),
                   static_cast<DWORD>((steamPath.size() + 1) * sizeof(wchar_t)));

    WindowsSteamFiles files;
    // The registry value has a forward slash, so this also shows that the root comes back
    // normalised.
    EXPECT_EQ(files.SteamRoot(), NormalizeLocalPath(u16(tree.root + L"\\Steam")));
    const auto names = files.ListManifests(NormalizeLocalPath(u16(tree.root + L"\\Library\\steamapps")), 128);
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, std::vector<std::u16string>{u"appmanifest_570.acf"});
    // A folder without manifests gives an empty list, not a failure, and the libraryfolders.vdf in
    // it is not listed.
    EXPECT_EQ(files.ListManifests(NormalizeLocalPath(u16(steam)), 128), std::vector<std::u16string>{});
    EXPECT_FALSE(files.ReadFile(NormalizeLocalPath(u16(game)), 1024));  // larger than the maximum
    EXPECT_TRUE(files.FileStamp(NormalizeLocalPath(u16(library))));
    // A folder has a stamp, but does not count as a file.
    EXPECT_FALSE(files.IsRegularFile(NormalizeLocalPath(u16(library))));

    WindowsSystemAccess access;
    access.BeginScan();
    EXPECT_EQ(access.SteamAppIdFor(u16(game)), 570u);
    EXPECT_EQ(access.SteamAppIdFor(u16(other)), std::nullopt);  // no manifest names Bar

    // Only the value goes, the key stays. Left in place, it would name a folder that `tree`
    // removes at the end of this test.
    RegDeleteValueW(key, L"SteamPath");
    RegCloseKey(key);
}
