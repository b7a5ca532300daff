// Text conversions of the host's command line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvane::host {

// The longest argument the host reads, in UTF-16 code units (a command line holds no more).
inline constexpr std::size_t maxArgumentUnits = 32767;

// UTF-16 to UTF-8. Reads at most maxArgumentUnits units (stopping at a NUL unit); invalid input (an unpaired
// surrogate) gives an empty string.
std::string Utf16ToUtf8(std::u16string_view text);

} // namespace quorvane::host

namespace quorvane::host {

// The text when it is valid UTF-8 (no overlong forms, surrogates or values above U+10FFFF), else empty: the
// same guarantee as Utf16ToUtf8 for platforms whose command line is bytes.
std::string Utf8OrEmpty(std::string_view text);

// UTF-8 to UTF-16; invalid UTF-8 (as Utf8OrEmpty judges it) gives an empty text.
std::u16string Utf8ToUtf16(std::string_view text);

} // namespace quorvane::host
