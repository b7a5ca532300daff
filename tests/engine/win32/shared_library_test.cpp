// The engine's Windows SharedLibrary under Wine: UTF-8 names and paths, exports by name, one loaded copy
// per library, and the refusals (missing file or export, a name that is not UTF-8).
#include "quorvane_engine/shared_library.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

using quorvane::engine::SharedLibrary;

namespace {

constexpr const wchar_t* libraryName = L"quorvane_test_library.dll";

// The null module stands for the running program. Adding 1 keeps the trailing separator, so a file
// name can be appended directly: in C:\t\a.exe the last separator is at 4, and resizing to 5
// leaves C:\t\.
std::wstring testFolder()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    folder.resize(folder.find_last_of(L"\\/") + 1);
    return folder;
}

std::string utf8(const std::wstring& text)
{
    // The first call measures and the second writes. Passing the length explicitly keeps a
    // terminator out of the count, so the string has exactly the converted bytes.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

using IntFunction = int (*)();

} // namespace

TEST(Win32SharedLibrary, OpensByPathAndFindsExportsByName)
{
    const auto library = SharedLibrary::open(utf8(testFolder() + libraryName));
    ASSERT_NE(library, nullptr);
    const auto answer = library->function<IntFunction>("quorvane_test_answer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(library->symbol("quorvane_test_missing"), nullptr);
    EXPECT_EQ(library->symbol(""), nullptr);
}

TEST(Win32SharedLibrary, TwoOpensShareOneCopyThatOutlivesTheFirstClose)
{
    auto first = SharedLibrary::open(utf8(testFolder() + libraryName));
    // By file name alone: the program's folder is searched.
    auto second = SharedLibrary::open(utf8(libraryName));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const auto next = second->function<IntFunction>("quorvane_test_next");
    ASSERT_NE(next, nullptr);
    // Equal addresses through both handles show that the path and the bare name led to the same
    // loaded module.
    EXPECT_EQ(first->symbol("quorvane_test_next"), reinterpret_cast<void*>(next));
    // Expects a fresh counter, so no earlier test in this process may call this export and leave
    // the library loaded.
    EXPECT_EQ(next(), 1);
    first.reset();
    EXPECT_EQ(next(), 2);  // still loaded, same state
}

TEST(Win32SharedLibrary, NonAsciiPathIsReadAsUtf8)
{
    const std::wstring folder = testFolder() + L"bibliothèque «é» \u4e2d";
    // The result is not checked, because a folder left by an earlier run will do; the copy below
    // overwrites an old file too.
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring copy = folder + L"\\copie.dll";
    ASSERT_TRUE(CopyFileW((testFolder() + libraryName).c_str(), copy.c_str(), FALSE));
    {
        // The inner scope releases the library before the clean-up, since Windows does not delete
        // a DLL that is still loaded.
        const auto library = SharedLibrary::open(utf8(copy));
        ASSERT_NE(library, nullptr);
        const auto answer = library->function<IntFunction>("quorvane_test_answer");
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer(), 42);
    }
    DeleteFileW(copy.c_str());
    RemoveDirectoryW(folder.c_str());
}

TEST(Win32SharedLibrary, RefusesWhatCannotBeOpened)
{
    EXPECT_EQ(SharedLibrary::open(utf8(testFolder() + L"absente.dll")), nullptr);
    EXPECT_EQ(SharedLibrary::open(""), nullptr);
    // Not UTF-8: refused rather than opened under another name.
    EXPECT_EQ(SharedLibrary::open(std::string("quorvane_test_library\xff.dll")), nullptr);
    // The byte 0xC3 opens a two-byte sequence and the string ends there, so this is a truncated
    // character; 0xFF above cannot occur in UTF-8 at all.
    EXPECT_EQ(SharedLibrary::open(std::string("quorvane_test_\xc3")), nullptr);
}
