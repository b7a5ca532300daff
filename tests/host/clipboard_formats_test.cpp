// The clipboard's formats as the host judges them: PNG headers, bitmap headers and their BMP file, the
// encoded PNG's length, copied file lists, image extensions and local image paths.
#include "clipboard_formats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace quorvane::host;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds PNG, bitmap and copied-file blocks byte by byte and checks which ones the clipboard rules
// accept and what sizes, files or names they yield. The small writers put one integer at an offset
// of a buffer: big-endian for PNG, little-endian for bitmaps and file lists. The block builders
// use them to produce a plausible block, and the tests then alter a field or a length to reach a
// given rule. No real clipboard is involved, and pixel data stays zero because only the structure
// matters.
void be32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// Lowest byte first: 40 is stored as 28 00 00 00. The vector is not grown, so the caller sizes it
// beforehand.
void le32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void le16(Bytes& b, std::size_t at, std::uint16_t v)
{
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// The default 33 bytes are the signature (8) and the whole IHDR chunk: length 4, type 4, data 13,
// checksum 4. Bit depth, colour type and checksum stay zero, so a block accepted here shows that
// the header check does not look at them. The size must be at least 24 to hold the height.
Bytes pngHeader(std::uint32_t width, std::uint32_t height, std::size_t size = 33)
{
    Bytes b(size, 0);
    const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::memcpy(b.data(), signature, 8);
    be32(b, 8, 13);
    std::memcpy(b.data() + 12, "IHDR", 4);
    be32(b, 16, width);
    be32(b, 20, height);
    return b;
}

// The defaults describe a valid 2 x 2 bitmap of 24 bits, so a test names only the fields it
// changes. Designated initialisers must follow the declaration order, which matters when fields
// are moved.
struct Dib {
    std::uint32_t header = 40;
    std::int32_t width = 2;
    std::int32_t height = 2;
    std::uint16_t planes = 1;
    std::uint16_t bits = 24;
    std::uint32_t compression = 0;
    std::uint32_t colours = 0;
    std::uint32_t profile = 0;
};

// The size is that of the whole block and is independent of the header size written in it, which
// lets a test make a block too short for its own header. Header fields not written here stay zero.
Bytes dib(const Dib& d, std::size_t size)
{
    Bytes b(size, 0);
    le32(b, 0, d.header);
    // The cast keeps the two's complement bits, so a height of -2 is stored as FE FF FF FF and
    // reads back as -2.
    le32(b, 4, static_cast<std::uint32_t>(d.width));
    le32(b, 8, static_cast<std::uint32_t>(d.height));
    le16(b, 12, d.planes);
    le16(b, 14, d.bits);
    le32(b, 16, d.compression);
    le32(b, 32, d.colours);
    // The profile field lies at offset 112, which exists only in the 124-byte header.
    if (d.header == 124 && size >= 120)
        le32(b, 112, d.profile);
    return b;
}

// The list is copied as given, without a terminator, so each test supplies its own NULs and can
// leave them out. A narrow list keeps only the low byte of each unit.
Bytes dropFiles(const std::u16string& list, bool wide = true, std::uint32_t offset = 20)
{
    Bytes b(offset, 0);
    le32(b, 0, offset);
    le32(b, 16, wide ? 1 : 0);
    for (const char16_t c : list) {
        b.push_back(static_cast<std::uint8_t>(c));
        if (wide)
            b.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return b;
}

} // namespace

TEST(ClipboardFormats, PngHeaderAndDimensions)
{
    struct Case {
        Bytes bytes;
        bool ok;
    };
    Bytes badSignature = pngHeader(10, 10);
    badSignature[1] = 'X';
    Bytes badLength = pngHeader(10, 10);
    be32(badLength, 8, 14);
    // 8192 x 4096 is accepted and one more row is not, which fixes the pixel limit. 16385 x 1 has
    // few pixels, so its side alone refuses it. A block of 32 bytes lacks the last byte of the
    // IHDR chunk.
    const std::vector<Case> cases = {
        {pngHeader(10, 10), true},
        {pngHeader(8192, 4096), true},
        {pngHeader(16385, 1), false},
        {pngHeader(8192, 4097), false},
        {pngHeader(0, 10), false},
        {pngHeader(10, 10, 32), false},
        {pngHeader(10, 10, maxPngBytes + 1), false},
        {badSignature, false},
        {badLength, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(IsAcceptablePng(cases[i].bytes.data(), cases[i].bytes.size()), cases[i].ok) << i;
}

// The needed size is header, masks, colour table and rows, each row padded to 4 bytes. For 2
// pixels of 24 bits, 6 bytes become 8, so 40 + 2 x 8 = 56. It is an answer about the header and
// may exceed the block's length unless the third argument asks for the pixels too.
TEST(ClipboardFormats, BitmapHeadersAndTheSizeTheyNeed)
{
    // 2 x 2 pixels at 24 bits: rows of 8 bytes.
    EXPECT_EQ(BitmapNeededSize(dib({}, 56).data(), 56), 56u);
    // Top-down bitmaps count by the absolute height.
    EXPECT_EQ(BitmapNeededSize(dib({.height = -2}, 56).data(), 56), 56u);
    // 8 bits without a colour count: the full table of 256 entries.
    EXPECT_EQ(BitmapNeededSize(dib({.bits = 8}, 40).data(), 40), 40u + 1024u + 8u);
    // Bit fields in a 40-byte header come with 12 bytes of masks, 16 for alpha bit fields.
    EXPECT_EQ(BitmapNeededSize(dib({.bits = 32, .compression = 3}, 40).data(), 40), 40u + 12u + 16u);
    EXPECT_EQ(BitmapNeededSize(dib({.bits = 32, .compression = 6}, 40).data(), 40), 40u + 16u + 16u);
    // The 124-byte header already contains the masks, so nothing is added for them.
    EXPECT_EQ(BitmapNeededSize(dib({.header = 124, .bits = 32, .compression = 3}, 124).data(), 124), 124u + 16u);

    // INT32_MIN has no positive counterpart in 32 bits, so its absolute height cannot be taken. A
    // 4-bit bitmap can index 16 colours, hence the refusal of 17.
    const std::vector<Dib> refused = {
        {.header = 64}, {.width = 0}, {.height = 0}, {.height = INT32_MIN}, {.planes = 2}, {.bits = 12},
        {.width = 16385, .height = 1}, {.width = 8192, .height = 4097}, {.compression = 3},  // bit fields at 24 bits
        {.compression = 1}, {.bits = 4, .colours = 17}, {.bits = 32, .colours = 257},
        {.header = 124, .profile = 1},
    };
    for (std::size_t i = 0; i < refused.size(); ++i) {
        // 200 bytes hold any of these headers, so a refusal comes from the field and not from a
        // short block.
        const Bytes bytes = dib(refused[i], 200);
        EXPECT_FALSE(BitmapNeededSize(bytes.data(), bytes.size())) << i;
    }
    EXPECT_FALSE(BitmapNeededSize(dib({}, 39).data(), 39));
    // The converter also wants the pixels inside the block.
    EXPECT_TRUE(BitmapNeededSize(dib({}, 50).data(), 50));
    EXPECT_FALSE(BitmapNeededSize(dib({}, 50).data(), 50, true));
}

TEST(ClipboardFormats, BmpFileHeaderAndSrgbForTheLargestHeader)
{
    // A table of 2 colours takes 8 bytes, and two rows of 2 bytes padded to 4 take another 8.
    const Bytes bitmap = dib({.bits = 8, .colours = 2}, 40 + 8 + 8);
    const auto file = BitmapToBmpFile(bitmap.data(), bitmap.size());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), 14u + 56u);
    EXPECT_EQ((*file)[0], 'B');
    EXPECT_EQ((*file)[1], 'M');
    EXPECT_EQ((*file)[2], 70);      // file size
    EXPECT_EQ((*file)[10], 14 + 40 + 8);  // pixels after header and colour table
    EXPECT_TRUE(std::equal(bitmap.begin(), bitmap.end(), file->begin() + 14));

    const Bytes v5 = dib({.header = 124, .bits = 32}, 124 + 16);
    const auto v5File = BitmapToBmpFile(v5.data(), v5.size());
    ASSERT_TRUE(v5File);
    // The builder leaves these four bytes of the header zero, so the conversion is what fills in
    // the colour space.
    EXPECT_EQ(std::string(v5File->begin() + 14 + 56, v5File->begin() + 14 + 60), "BGRs");  // 'sRGB' little-endian
}

TEST(ClipboardFormats, EncodedPngEndsAtAnEmptyIend)
{
    Bytes png = pngHeader(4, 4);
    // An empty IEND chunk takes 12 bytes: a zero length, the type and the checksum. The PNG is
    // therefore 45 bytes long.
    png.resize(33 + 12, 0);
    std::memcpy(png.data() + 33 + 4, "IEND", 4);
    Bytes block = png;
    // The block is larger than the image and padded with zeros; the length found must be 45, not
    // 4096.
    block.resize(4096, 0);
    EXPECT_EQ(EncodedPngLength(block.data(), block.size()), png.size());
    EXPECT_FALSE(EncodedPngLength(png.data(), png.size() - 1));
    Bytes longEnd = block;
    be32(longEnd, 33, 1);
    EXPECT_FALSE(EncodedPngLength(longEnd.data(), longEnd.size()));
}

TEST(ClipboardFormats, CopiedFileLists)
{
    const auto parse = [](const Bytes& b) { return ParseDropFiles(b.data(), b.size(), nullptr); };
    // The length is given because the literal contains NULs, at which the constructor would
    // otherwise stop: 8 + 1 + 8 + 2 = 19 units.
    const std::u16string two(u"C:\\a.png\0D:\\b.gif\0\0", 19);
    EXPECT_EQ(parse(dropFiles(two)), (std::vector<std::u16string>{u"C:\\a.png", u"D:\\b.gif"}));
    // An empty list that is properly ended parses to no files, which differs from a failed parse.
    EXPECT_EQ(parse(dropFiles(std::u16string(u"\0\0", 2))), std::vector<std::u16string>{});
    EXPECT_FALSE(parse(dropFiles(std::u16string(u"\0", 1))));                 // one NUL is no list
    EXPECT_FALSE(parse(dropFiles(u"C:\\a.png")));                             // no terminator
    EXPECT_FALSE(parse(dropFiles(two, true, 19)));                            // offset below 20
    // The list is complete, but its 16-bit units start at an odd offset.
    Bytes odd = dropFiles(two, true, 21);
    EXPECT_FALSE(parse(odd));
    std::u16string many;
    for (int i = 0; i < 257; ++i)
        many += std::u16string(u"C:\\x.png") + u'\0';
    // The final NUL ends the list properly, so the number of entries is the reason for the
    // refusal.
    EXPECT_FALSE(parse(dropFiles(many + u'\0')));
    std::u16string longPath(maxImagePathUnits + 1, u'a');
    EXPECT_FALSE(parse(dropFiles(longPath + std::u16string(2, u'\0'))));

    // Widening byte by byte is enough for the ASCII path used here. The wide lists above need no
    // converter and pass nullptr.
    const auto narrow = [](std::string_view text) -> std::optional<std::u16string> {
        return std::u16string(text.begin(), text.end());
    };
    const Bytes ansi = dropFiles(std::u16string(u"C:\\n.jpg\0\0", 10), false);
    EXPECT_EQ(ParseDropFiles(ansi.data(), ansi.size(), narrow), std::vector<std::u16string>{u"C:\\n.jpg"});
}

TEST(ClipboardFormats, ImageExtensionsAndLocalImagePaths)
{
    for (const char16_t* path : {u"a.png", u"C:\\x\\B.JPG", u"x.jpeg", u"x.Gif", u"x.webp"})
        EXPECT_TRUE(HasImageExtension(path)) << std::string(path, path + 3);
    // Only an extension at the end of the file name counts: neither one followed by another nor
    // one in a folder's name.
    for (const char16_t* path : {u"a.png.txt", u"png", u"x.bmp", u"C:\\dir.png\\file"})
        EXPECT_FALSE(HasImageExtension(path));
    EXPECT_TRUE(IsLocalImagePathForm(u"C:\\a.png"));
    // In order: no file name, a network path, a path relative to the drive's current folder, a
    // second colon, a forward slash, and a drive that is not a letter.
    for (const char16_t* path : {u"C:\\", u"\\\\srv\\s\\a.png", u"C:a.png", u"C:\\a:b.png", u"C:\\a/b.png", u"1:\\a.png"})
        EXPECT_FALSE(IsLocalImagePathForm(path));
    EXPECT_EQ(BaseName(u"C:\\dir\\shot.png"), u"shot.png");
    EXPECT_EQ(BaseName(u"/home/a/shot.png", true), u"shot.png");
}
