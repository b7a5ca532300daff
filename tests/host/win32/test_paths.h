// Paths of the Windows host's tests.
#pragma once

#include <windows.h>

#include <string>

namespace wine_test {

// A file in the folder of the running test program.
inline std::wstring besideThisTest(const wchar_t* name)
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    folder.resize(folder.find_last_of(L"\\/") + 1);
    return folder + name;
}

} // namespace wine_test
