/*
 * Judges raw clipboard blocks by their headers and lengths, without decoding any pixels.
 * BitmapNeededSize and BitmapToBmpFile both rest on bitmapLayout, so the size and the conversion
 * follow the same rules. A PNG inside a longer block is measured by EncodedPngLength, which then
 * applies IsAcceptablePng; both image kinds share the limits of ImageDimensionsAllowed.
 * ParseDropFiles splits a copied file list into paths, and the last helpers test or cut a path. No
 * state is kept between calls.
 */
#include "clipboard_formats.h"

#include <cstring>

namespace quorvane::host {

namespace {

constexpr std::uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::uint32_t biRgb = 0;
constexpr std::uint32_t biBitfields = 3;
constexpr std::uint32_t biAlphaBitfields = 6;
constexpr std::uint32_t lcsSrgb = 0x73524742;  // 'sRGB'

// PNG stores numbers with the highest byte first; bitmaps and DROPFILES store the lowest first,
// hence le32 and le16. Reading byte by byte works at any alignment, but the caller must have
// checked the length.
std::uint32_t be32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::uint32_t le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

std::uint16_t le16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

void putLe32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// maskBytes counts only masks stored after a 40-byte header, since larger headers hold them
// inside. needed covers header, masks, colour table and pixels, but not the 14 bytes a BMP file
// adds in front.
struct BitmapLayout {
    std::size_t headerSize = 0;
    std::size_t maskBytes = 0;
    std::size_t colourBytes = 0;
    std::size_t needed = 0;
};

std::optional<BitmapLayout> bitmapLayout(const std::uint8_t* data, std::size_t length, bool converting)
{
    if (!data || length < 40)
        return std::nullopt;
    if (converting && length > maxBitmapBytes)
        return std::nullopt;
    const std::uint32_t headerSize = le32(data);
    if (headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 && headerSize != 124)
        return std::nullopt;
    if (headerSize > length)
        return std::nullopt;
    const auto width = static_cast<std::int32_t>(le32(data + 4));
    const auto height = static_cast<std::int32_t>(le32(data + 8));
    // A negative height marks rows stored top first, so only its magnitude counts below: -600 is
    // measured as 600 rows.
    if (width <= 0 || height == 0 || height == INT32_MIN)
        return std::nullopt;
    const std::uint64_t absHeight = height < 0 ? std::uint64_t(-std::int64_t(height)) : std::uint64_t(height);
    if (le16(data + 12) != 1)
        return std::nullopt;
    if (!ImageDimensionsAllowed(std::uint64_t(width), absHeight))
        return std::nullopt;
    const std::uint32_t bits = le16(data + 14);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return std::nullopt;
    const std::uint32_t compression = le32(data + 16);
    const bool fields = compression == biBitfields || compression == biAlphaBitfields;
    if (compression != biRgb && !(fields && (bits == 16 || bits == 32)))
        return std::nullopt;
    // Of the accepted sizes only 52 fails here: that header has room for the red, green and blue
    // masks but not for the alpha mask.
    if (converting && compression == biAlphaBitfields && headerSize != 40 && headerSize < 56)
        return std::nullopt;
    std::uint64_t colours = le32(data + 32);
    // Zero colours means a full table: at 4 bits that is 16 entries, or 64 bytes. Above 8 bits the
    // table is optional, so zero stays zero and up to 256 entries are counted.
    if (bits <= 8) {
        const std::uint64_t most = std::uint64_t(1) << bits;
        if (colours > most)
            return std::nullopt;
        if (colours == 0)
            colours = most;
    } else if (colours > 256) {
        return std::nullopt;
    }
    // These fields locate a colour profile stored outside the header, which the size computed
    // below does not include.
    if (headerSize == 124 && (le32(data + 112) != 0 || le32(data + 116) != 0))
        return std::nullopt;
    std::size_t masks = 0;
    if (headerSize == 40)
        masks = compression == biBitfields ? 12 : compression == biAlphaBitfields ? 16 : 0;
    // Rows are padded to whole 32-bit units. At 24 bits, 5 pixels take 120 bits, so (120 + 31) /
    // 32 gives 4 units, or 16 bytes.
    const std::uint64_t row = (std::uint64_t(width) * bits + 31) / 32;
    const std::uint64_t needed = headerSize + masks + 4 * (colours + absHeight * row);
    if (needed > maxBitmapBytes)
        return std::nullopt;
    // Without `converting` the result may exceed length, so a caller holding only the header can
    // learn the full size.
    if (converting && needed > length)
        return std::nullopt;
    return BitmapLayout{headerSize, masks, static_cast<std::size_t>(4 * colours), static_cast<std::size_t>(needed)};
}

} // namespace

bool ImageDimensionsAllowed(std::uint64_t width, std::uint64_t height)
{
    // The sides are bounded before the product is taken, so it cannot overflow. 16384 x 2048 is
    // exactly the pixel limit and passes; 16384 x 2049 does not.
    return width >= 1 && height >= 1 && width <= maxImageSide && height <= maxImageSide &&
           width * height <= maxImagePixels;
}

bool IsAcceptablePng(const std::uint8_t* data, std::size_t length)
{
    // 33 bytes are the 8-byte signature plus the whole IHDR chunk: length 4, type 4, data 13 and
    // checksum 4. The fixed offsets read below therefore stay inside the block.
    if (!data || length < 33 || length > maxPngBytes)
        return false;
    if (std::memcmp(data, pngSignature, sizeof pngSignature) != 0)
        return false;
    if (be32(data + 8) != 13 || std::memcmp(data + 12, "IHDR", 4) != 0)
        return false;
    return ImageDimensionsAllowed(be32(data + 16), be32(data + 20));
}

std::optional<std::size_t> BitmapNeededSize(const std::uint8_t* data, std::size_t length, bool converting)
{
    const auto layout = bitmapLayout(data, length, converting);
    if (!layout)
        return std::nullopt;
    return layout->needed;
}

std::optional<std::vector<std::uint8_t>> BitmapToBmpFile(const std::uint8_t* data, std::size_t length)
{
    const auto layout = bitmapLayout(data, length, true);
    if (!layout)
        return std::nullopt;
    // The zero fill also leaves the reserved bytes 6 to 9 of the file header at zero.
    std::vector<std::uint8_t> file(14 + layout->needed, 0);
    file[0] = 'B';
    file[1] = 'M';
    putLe32(file, 2, static_cast<std::uint32_t>(14 + layout->needed));
    // Offset of the pixels from the start of the file: 14 + 40 = 54 for a plain 24-bit bitmap, 14
    // + 40 + 1024 = 1078 for an 8-bit one with 256 colours.
    putLe32(file, 10, static_cast<std::uint32_t>(14 + layout->headerSize + layout->maskBytes + layout->colourBytes));
    std::memcpy(file.data() + 14, data, layout->needed);
    // Overwrites the colour space field of the 124-byte header in the copy, so the file declares
    // sRGB whatever the source named.
    if (layout->headerSize == 124)
        putLe32(file, 14 + 56, lcsSrgb);
    return file;
}

std::optional<std::size_t> EncodedPngLength(const std::uint8_t* data, std::size_t length)
{
    if (!data || length < 8)
        return std::nullopt;
    // Skips the signature unread; IsAcceptablePng checks it once the end is known. With an IHDR
    // (25 bytes) and a 10-byte IDAT (22), IEND starts at 55 and the result is 67, leaving out
    // whatever follows.
    std::size_t at = 8;
    while (at + 12 <= length) {
        // The 12 extra bytes are length, type and checksum. The 64-bit sum cannot wrap on a huge
        // length field, and each step moves forward by at least 12.
        const std::uint64_t chunk = std::uint64_t(be32(data + at)) + 12;
        if (at + chunk > length)
            return std::nullopt;
        if (std::memcmp(data + at + 4, "IEND", 4) == 0) {
            if (chunk != 12)
                return std::nullopt;
            const std::size_t end = at + 12;
            if (!IsAcceptablePng(data, end))
                return std::nullopt;
            return end;
        }
        at += static_cast<std::size_t>(chunk);
    }
    return std::nullopt;
}

std::optional<std::vector<std::u16string>> ParseDropFiles(const std::uint8_t* data, std::size_t length,
                                                          NarrowToWide narrowToWide)
{
    if (!data || length < 20 || length > maxFileListBytes)
        return std::nullopt;
    const std::uint32_t offset = le32(data);
    if (offset < 20 || offset >= length)
        return std::nullopt;
    const bool wide = le32(data + 16) != 0;
    // Wide text must start on an even offset and fill whole 16-bit units.
    if (wide && (offset % 2 != 0 || (length - offset) % 2 != 0))
        return std::nullopt;
    const std::size_t unit = wide ? 2 : 1;
    const std::size_t count = (length - offset) / unit;
    auto at = [&](std::size_t i) -> std::uint16_t {
        const std::uint8_t* p = data + offset + i * unit;
        return wide ? le16(p) : *p;
    };

    std::vector<std::u16string> paths;
    std::size_t i = 0;
    // Each pass takes one NUL-terminated path, and an empty one ends the list. For "a", NUL, "b",
    // NUL, NUL the passes start at units 0, 2 and 4, and the third returns both paths.
    while (true) {
        const std::size_t start = i;
        while (i < count && at(i) != 0)
            ++i;
        if (i >= count)
            return std::nullopt;  // no terminator inside the block
        const std::size_t size = i - start;
        ++i;
        if (size == 0) {
            if (!paths.empty())
                return paths;
            // An empty list is a second NUL right after the first.
            if (i < count && at(i) == 0)
                return paths;
            return std::nullopt;
        }
        // One path too many or too long refuses the whole block; the list is never cut short.
        if (size > maxImagePathUnits || paths.size() == maxFileListPaths)
            return std::nullopt;
        std::u16string path;
        if (wide) {
            path.reserve(size);
            for (std::size_t k = start; k < start + size; ++k)
                path.push_back(static_cast<char16_t>(at(k)));
        } else {
            if (!narrowToWide)
                return std::nullopt;
            const auto converted =
                narrowToWide(std::string_view(reinterpret_cast<const char*>(data + offset + start), size));
            // Checked again because conversion can change the number of units.
            if (!converted || converted->empty() || converted->size() > maxImagePathUnits)
                return std::nullopt;
            path = *converted;
        }
        paths.push_back(std::move(path));
    }
}

bool HasImageExtension(std::u16string_view path)
{
    const auto dot = path.rfind(u'.');
    if (dot == std::u16string_view::npos)
        return false;
    std::u16string extension(path.substr(dot));
    // Only ASCII letters are folded, so the result does not depend on the locale.
    for (auto& c : extension)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return extension == u".png" || extension == u".jpg" || extension == u".jpeg" || extension == u".gif" ||
           extension == u".webp";
}

bool IsLocalImagePathForm(std::u16string_view path)
{
    if (path.size() < 4 || path.size() > maxImagePathUnits)
        return false;
    const char16_t drive = path[0];
    if (!((drive >= u'A' && drive <= u'Z') || (drive >= u'a' && drive <= u'z')) || path[1] != u':' || path[2] != u'\\')
        return false;
    // Starts at 2 to pass over the drive's own colon. A later one, as in "C:\a.png:x", would name
    // an alternate data stream on Windows.
    for (std::size_t i = 2; i < path.size(); ++i)
        if (path[i] == u':' || path[i] == u'/' || path[i] == u'\0')
            return false;
    return true;
}

std::u16string_view BaseName(std::u16string_view path, bool slashSeparates)
{
    // Without a separator the whole path is returned, and after a trailing one an empty view. The
    // result points into the caller's text and must not outlive it.
    const auto cut = slashSeparates ? path.find_last_of(u"\\/") : path.rfind(u'\\');
    return cut == std::u16string_view::npos ? path : path.substr(cut + 1);
}

} // namespace quorvane::host
