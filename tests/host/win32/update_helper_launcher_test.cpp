// The update helper launcher under Wine, with the tests' child program standing in for PowerShell.
#include "update_helper_launcher.h"
#include "test_paths.h"

#include "host_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace quorvane::host;
using namespace quorvane::host::win32;

namespace {

using wine_test::besideThisTest;

// A fresh folder under the temporary folder (a "C:\..." path), without its trailing backslash.
std::wstring freshFolder()
{
    // The name carries the process id, so the tests of one run share the folder. A "go" left from
    // before would let the child end at once, and an old "argument.txt" could pass for a new
    // result; both are deleted first.
    wchar_t temp[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, temp);
    std::wstring folder = std::wstring(temp, length) + L"qv-helper-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    DeleteFileW((folder + L"\\go").c_str());
    DeleteFileW((folder + L"\\argument.txt").c_str());
    return folder;
}

std::u16string u16(const std::wstring& text)
{
    // wchar_t is 16 bits wide on Windows, so copying unit by unit keeps surrogate pairs intact.
    return std::u16string(text.begin(), text.end());
}

} // namespace

TEST(UpdateHelperLauncher, RefusesBadCommandsAndFoldersBeforeStarting)
{
    // A program that cannot start tells a refusal (87) from a start that was tried.
    const std::wstring folder16 = freshFolder();
    UpdateHelperLauncher launcher(folder16 + L"\\missing.exe");
    const std::u16string folder = u16(folder16);
    struct Case {
        std::u16string command, directory;
        std::uint32_t error;
    };
    // The third command is one unit over the limit. The last case passes every check, so its error
    // comes from the attempted start of the missing program.
    const std::vector<Case> cases = {
        {u"exit 3", u"\\\\server\\share\\dir", errorInvalidParameter},
        {u"exit 3", u"relative\\dir", errorInvalidParameter},
        {std::u16string(maxUpdateCommandUnits + 1, u'x'), folder, errorInvalidParameter},
        {u"", folder, errorInvalidParameter},
        {u"exit 3", folder, ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        const UpdateHelperLaunch launch = launcher.launch(nullptr, c.command, c.directory, false);
        EXPECT_EQ(launch.processId, 0u);
        EXPECT_EQ(launch.error, c.error);
    }
}

TEST(UpdateHelperLauncher, HelperGetsItsCommandAsOneArgumentAndItsStatusOutlivesIt)
{
    UpdateHelperLauncher launcher(besideThisTest(L"quorvane_host_wine_child.exe"));
    const std::wstring folder = freshFolder();
    // Spaces, quotes, a backslash before a quote and a backslash at the end all matter when
    // Windows splits a command line. Without escaping, the last backslash would swallow a closing
    // quote.
    const std::u16string command = u"& 'C:\\a b\\r.ps1' -Say \"hi \\\"x\\\"\" -Dir C:\\end\\\\ \u00e9\\";
    const UpdateHelperLaunch launch = launcher.launch(nullptr, command, u16(folder), false);
    ASSERT_EQ(launch.error, 0u);
    ASSERT_NE(launch.processId, 0u);

    // The helper waits for "go": it is running.
    auto status = launcher.status(launch.processId);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->running);
    EXPECT_EQ(status->exitCode, stillActiveExitCode);
    // An id that this launcher did not start has no status.
    EXPECT_FALSE(launcher.status(launch.processId + 4).has_value());

    // The child checks only that the file exists; its content does not matter.
    std::ofstream((folder + L"\\go").c_str()).put('1');
    const DWORD deadline = GetTickCount() + 20000;
    do {
        status = launcher.status(launch.processId);
        // On a timeout the last status is kept, so the expectations below fail instead of the test
        // hanging.
        if (status && !status->running)
            break;
        Sleep(20);
    } while (GetTickCount() < deadline);
    ASSERT_TRUE(status.has_value());
    EXPECT_FALSE(status->running);
    // The child returns 3 only after writing "argument.txt", so the file is complete when it is
    // read below.
    EXPECT_EQ(status->exitCode, 3);

    std::ifstream written((folder + L"\\argument.txt").c_str(), std::ios::binary);
    const std::string argument((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    // The child writes its argument as UTF-8, hence the conversion before comparing.
    EXPECT_EQ(argument, Utf16ToUtf8(command));

    // Ended helpers keep answering until the handles are closed.
    status = launcher.status(launch.processId);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->exitCode, 3);
    launcher.closeAll();
    EXPECT_FALSE(launcher.status(launch.processId).has_value());
}
