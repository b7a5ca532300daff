// The clipboard's image data as the host judges it before handing it to the application: the PNG header,
// the device-independent bitmap header and its conversion to a BMP file, the copied file list (DROPFILES),
// the image extensions and the form of a local image file's path. Qt-free and shared by both platforms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::host {

inline constexpr std::size_t maxClipboardImages = 4;
inline constexpr std::size_t maxPngBytes = 8388608;          // 8 MiB
inline constexpr std::size_t maxBitmapBytes = 134217728;     // 128 MiB
inline constexpr std::size_t maxFileListBytes = 2097152;     // 2 MiB
inline constexpr std::size_t maxFileListPaths = 256;
inline constexpr std::size_t maxImagePathUnits = 32760;
inline constexpr std::uint64_t maxImageSide = 16384;
inline constexpr std::uint64_t maxImagePixels = 33554432;

inline constexpr const char* pastedPngName = "image-collee.png";
inline constexpr const char* pastedBitmapName = "capture-collee.png";

struct ClipboardImageItem {
    std::vector<std::uint8_t> bytes;
    std::string name;  // UTF-8
};

// What one read of the clipboard found.
struct ClipboardReadResult {
    std::vector<ClipboardImageItem> items;
    bool hasImage = false;
    bool truncated = false;
    bool rejected = false;
};

// Width and height each 1 to 16,384, at most 33,554,432 pixels.
bool ImageDimensionsAllowed(std::uint64_t width, std::uint64_t height);

// 33 bytes to 8 MiB, the PNG signature, an IHDR chunk of 13 bytes first and allowed dimensions.
bool IsAcceptablePng(const std::uint8_t* data, std::size_t length);

// The number of bytes a device-independent bitmap needs (header, masks, colour table and pixels) when its
// header is one this program accepts; none otherwise. `converting` adds the converter's stricter rules.
std::optional<std::size_t> BitmapNeededSize(const std::uint8_t* data, std::size_t length, bool converting = false);

// A BMP file (14-byte file header and the bitmap) for the image decoder; none when the bitmap is refused.
std::optional<std::vector<std::uint8_t>> BitmapToBmpFile(const std::uint8_t* data, std::size_t length);

// The length of the PNG that starts the block: its chunks walked to an empty "IEND" inside the block, the
// result passing IsAcceptablePng; none otherwise.
std::optional<std::size_t> EncodedPngLength(const std::uint8_t* data, std::size_t length);

// The paths of a DROPFILES block (20 bytes to 2 MiB, at most 256 paths of at most 32,760 units). A narrow
// list is converted with `narrowToWide` (the system's code page); none when the block is malformed.
using NarrowToWide = std::optional<std::u16string> (*)(std::string_view narrow);
std::optional<std::vector<std::u16string>> ParseDropFiles(const std::uint8_t* data, std::size_t length,
                                                          NarrowToWide narrowToWide);

// The text from the last "." is, lower-cased, one of .png .jpg .jpeg .gif .webp.
bool HasImageExtension(std::u16string_view path);

// A drive path of 4 to 32,760 units: a letter, ":" and a backslash, with no further ":" and no "/".
bool IsLocalImagePathForm(std::u16string_view path);

// The part after the last separator (a backslash; also "/" when `slashSeparates`).
std::u16string_view BaseName(std::u16string_view path, bool slashSeparates = false);

} // namespace quorvane::host
