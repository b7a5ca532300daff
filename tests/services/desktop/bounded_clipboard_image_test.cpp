// The image kind judged from a file's own bytes, with its size limits.
#include "services/desktop/bounded_clipboard_image.h"

#include <gtest/gtest.h>

namespace {

// Most significant byte first: 0x01020304 becomes 01 02 03 04. PNG stores its lengths and
// dimensions this way.
QByteArray be32(quint32 v)
{
    QByteArray out;
    for (int shift : {24, 16, 8, 0})
        out.append(char((v >> shift) & 0xFF));
    return out;
}
QByteArray be16(quint32 v)
{
    return QByteArray() + char((v >> 8) & 0xFF) + char(v & 0xFF);
}
QByteArray le16(quint32 v)
{
    return QByteArray() + char(v & 0xFF) + char((v >> 8) & 0xFF);
}
QByteArray le24(quint32 v)
{
    return le16(v) + char((v >> 16) & 0xFF);
}
// Low half first, each half low byte first: 0x01020304 becomes 04 03 02 01. le16 masks its input,
// so the upper half needs no clearing.
QByteArray le32(quint32 v)
{
    return le16(v) + le16(v >> 16);
}

// Only the signature and the header chunk, whose length 13 is two 4-byte dimensions plus five more
// bytes. The checksum is left at zero, so the accepted rows show that it is not verified.
QByteArray png(quint32 w, quint32 h)
{
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(w) + be32(h) + QByteArray(5, '\0') +
           QByteArray(4, '\0');
}
QByteArray gif(quint32 w, quint32 h, const char* version = "GIF89a")
{
    return QByteArray(version) + le16(w) + le16(h) + QByteArray(3, '\0');
}
// The frame header stores height before width. Its length counts itself and three bytes per
// component, so three components give 8 + 9 = 17. Explicit lengths keep the zero byte after
// "JFIF".
QByteArray jpeg(int precision, int components, quint32 w, quint32 h)
{
    QByteArray app0 = QByteArray("\xFF\xE0", 2) + be16(16) + QByteArray("JFIF\0", 5) + QByteArray(9, '\0');
    QByteArray sof = QByteArray("\xFF\xC0", 2) + be16(8 + 3 * quint32(components)) + char(precision) + be16(h) +
                     be16(w) + char(components) + QByteArray(3 * components, '\x11');
    return QByteArray("\xFF\xD8", 2) + app0 + sof + QByteArray("\xFF\xD9", 2);
}
// The declared size covers "WEBP" and the chunks: an 18-byte chunk gives 22. A positive sizeSkew
// claims more bytes than there are.
QByteArray riff(const QByteArray& chunks, int sizeSkew = 0)
{
    return QByteArray("RIFF") + le32(quint32(4 + chunks.size() + sizeSkew)) + "WEBP" + chunks;
}
// Dimensions are stored minus one in 24 bits, so 100 is written as 99.
QByteArray vp8x(quint32 w, quint32 h)
{
    return QByteArray("VP8X") + le32(10) + QByteArray(4, '\0') + le24(w - 1) + le24(h - 1);
}
// Width and height, each minus one, share one number with 14 bits apiece: 20 by 30 gives 19 + 29 *
// 16384 = 475155.
QByteArray vp8l(quint32 w, quint32 h)
{
    const quint32 bits = (w - 1) | ((h - 1) << 14);
    return QByteArray("VP8L") + le32(6) + char(0x2F) + le32(bits) + char(0);
}

TEST(BoundedClipboardImageTest, KindsAndLimits)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
        std::optional<QString> expected;
    };
    // The limits are tested from both sides. 4096 * 8192 is 33554432 pixels and passes; 5793 *
    // 5793 is 33558849 and fails although both sides are short enough. A side of 16384 passes and
    // 16385 fails. The last row has a valid header, so only its total size refuses it.
    const std::vector<Case> cases = {
        {"png", png(100, 50), "png"},
        {"png at the pixel limit", png(4096, 8192), "png"},
        {"png above the pixel limit", png(5793, 5793), std::nullopt},
        {"png zero width", png(0, 10), std::nullopt},
        {"png too wide", png(16385, 1), std::nullopt},
        {"png without IHDR", png(10, 10).replace("IHDR", "IDAT"), std::nullopt},
        {"gif89a", gif(10, 10), "gif"},
        {"gif87a", gif(16384, 2, "GIF87a"), "gif"},
        {"gif zero height", gif(10, 0), std::nullopt},
        {"jpeg", jpeg(8, 3, 640, 480), "jpg"},
        {"jpeg grey", jpeg(8, 1, 1, 1), "jpg"},
        {"jpeg 12-bit", jpeg(12, 3, 640, 480), std::nullopt},
        {"jpeg five components", jpeg(8, 5, 640, 480), std::nullopt},
        {"jpeg without frame", QByteArray("\xFF\xD8\xFF\xD9", 4), std::nullopt},
        {"webp extended", riff(vp8x(100, 100)), "webp"},
        {"webp lossless", riff(vp8l(20, 30)), "webp"},
        {"webp riff longer than the file", riff(vp8x(100, 100), 8), std::nullopt},
        {"webp chunk past the end", riff(QByteArray("VP8X") + le32(40) + QByteArray(10, '\0')), std::nullopt},
        {"webp too tall", riff(vp8x(10, 16385)), std::nullopt},
        {"empty", QByteArray(), std::nullopt},
        {"text", QByteArray("hello, world"), std::nullopt},
        {"larger than 8 MiB", png(10, 10) + QByteArray(8388608, '\0'), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(boundedClipboardImageExtension(c.bytes), c.expected);
    }
}

} // namespace
