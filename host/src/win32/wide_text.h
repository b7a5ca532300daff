// The same UTF-16 units as the platform's wide text and back (wchar_t is 16 bits on Windows).
#pragma once

#include <string>
#include <string_view>

namespace quorvane::host::win32 {

inline std::wstring wide(std::u16string_view text)
{
    return std::wstring(text.begin(), text.end());
}

inline std::u16string utf16(std::wstring_view text)
{
    return std::u16string(text.begin(), text.end());
}

} // namespace quorvane::host::win32
