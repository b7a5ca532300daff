/*
 * Recognises an image by the header fields of its raw bytes and accepts it only when its declared
 * dimensions are within bounds; no pixel data is decoded. Four parsers are tried in turn and each
 * yields a size or nothing, so the first match fixes the extension. One shared check then applies
 * the side and pixel limits whatever the format. The byte readers do no bounds checks of their
 * own, so each parser has to prove the length before it reads.
 */
#include "services/desktop/bounded_clipboard_image.h"

#include <cstdint>

namespace {

constexpr qsizetype kMaxBytes = 8388608;
constexpr quint64 kMaxSide = 16384;
// The side limit alone would let 16384 x 16384 = 268,435,456 pixels through. With this cap 16384 x
// 2048 = 33,554,432 just passes and 16384 x 2049 does not.
constexpr quint64 kMaxPixels = 33554432;

struct Size
{
    quint64 width = 0;
    quint64 height = 0;
};

// The cast matters where char is signed: a byte of 0xFF would otherwise widen to -1 and fill the
// upper bits of the combined values. The index must already be known to be inside the array.
quint8 byteAt(const QByteArray& b, qsizetype i)
{
    return static_cast<quint8>(b.at(i));
}

quint32 be16(const QByteArray& b, qsizetype i)
{
    return (quint32(byteAt(b, i)) << 8) | byteAt(b, i + 1);
}

quint32 be32(const QByteArray& b, qsizetype i)
{
    return (be16(b, i) << 16) | be16(b, i + 2);
}

quint32 le16(const QByteArray& b, qsizetype i)
{
    return quint32(byteAt(b, i)) | (quint32(byteAt(b, i + 1)) << 8);
}

quint32 le24(const QByteArray& b, qsizetype i)
{
    return le16(b, i) | (quint32(byteAt(b, i + 2)) << 16);
}

quint32 le32(const QByteArray& b, qsizetype i)
{
    return le16(b, i) | (le16(b, i + 2) << 16);
}

// The 24 bytes are the signature (0 to 7), the chunk length and type (8 to 15), then width and
// height. IHDR must come first with its fixed length of 13, which makes the offsets 16 and 20
// valid.
std::optional<Size> pngSize(const QByteArray& b)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (b.size() < 24 || !b.startsWith(signature) || be32(b, 8) != 13 || b.mid(12, 4) != "IHDR")
        return std::nullopt;
    return Size{be32(b, 16), be32(b, 20)};
}

std::optional<Size> gifSize(const QByteArray& b)
{
    if (b.size() < 10 || !(b.startsWith("GIF87a") || b.startsWith("GIF89a")))
        return std::nullopt;
    return Size{le16(b, 6), le16(b, 8)};
}

// C4, C8 and CC lie inside the frame range but carry no frame header: they are the Huffman tables,
// a reserved code and the arithmetic coding conditions.
bool isStartOfFrame(quint8 marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::optional<Size> jpegSize(const QByteArray& b)
{
    if (b.size() < 4 || byteAt(b, 0) != 0xFF || byteAt(b, 1) != 0xD8)
        return std::nullopt;
    qsizetype pos = 2;
    while (pos + 1 < b.size()) {
        if (byteAt(b, pos) != 0xFF)
            return std::nullopt;
        // A marker may be preceded by several 0xFF fill bytes, so all of them are skipped before
        // the code is read.
        while (pos < b.size() && byteAt(b, pos) == 0xFF)
            ++pos;
        if (pos >= b.size())
            return std::nullopt;
        const quint8 marker = byteAt(b, pos);
        ++pos;
        // These markers stand alone. Reading a length after them would take the next marker's
        // bytes for a size.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        // Reaching the end of the image or the start of scan data without a frame header means
        // that no size was declared.
        if (marker == 0xD9 || marker == 0xDA || pos + 2 > b.size())
            return std::nullopt;
        const quint32 length = be16(b, pos);
        if (length < 2 || pos + length > b.size())
            return std::nullopt;
        if (isStartOfFrame(marker)) {
            // The length counts its own two bytes, so 8 covers everything up to the component
            // count at pos + 7. Height is stored before width, hence the swapped offsets in the
            // result.
            if (length < 8)
                return std::nullopt;
            const quint8 precision = byteAt(b, pos + 2);
            const quint8 components = byteAt(b, pos + 7);
            if (precision != 8 || components < 1 || components > 4)
                return std::nullopt;
            return Size{be16(b, pos + 5), be16(b, pos + 3)};
        }
        pos += length;
    }
    return std::nullopt;
}

std::optional<Size> webpSize(const QByteArray& b)
{
    if (b.size() < 20 || !b.startsWith("RIFF") || b.mid(8, 4) != "WEBP")
        return std::nullopt;
    // The RIFF size leaves out the first 8 bytes. Widening to 64 bits before the addition keeps a
    // size near 4 GiB from wrapping to a small end.
    const quint64 riffEnd = quint64(le32(b, 4)) + 8;
    if (riffEnd > quint64(b.size()) || riffEnd < 20)
        return std::nullopt;
    std::optional<Size> size;
    quint64 pos = 12;
    while (pos < riffEnd) {
        if (pos + 8 > riffEnd)
            return std::nullopt;
        const QByteArray type = b.mid(qsizetype(pos), 4);
        const quint64 length = le32(b, qsizetype(pos + 4));
        const quint64 data = pos + 8;
        if (data + length > riffEnd)
            return std::nullopt;
        // The first image chunk decides the size; later chunks are still walked so that a length
        // running past the container rejects the file.
        if (!size) {
            const auto at = qsizetype(data);
            if (type == "VP8X" && length >= 10) {
                // Canvas sides are stored minus one in 24 bits: a stored 99 means 100 pixels.
                size = Size{quint64(le24(b, at + 4)) + 1, quint64(le24(b, at + 7)) + 1};
            } else if (type == "VP8 " && length >= 10) {
                if (byteAt(b, at + 3) != 0x9D || byteAt(b, at + 4) != 0x01 || byteAt(b, at + 5) != 0x2A)
                    return std::nullopt;
                // The upper two bits of each field are a scaling hint, so only the lower 14 count
                // as the dimension.
                size = Size{le16(b, at + 6) & 0x3FFFu, le16(b, at + 8) & 0x3FFFu};
            } else if (type == "VP8L" && length >= 5) {
                if (byteAt(b, at) != 0x2F)
                    return std::nullopt;
                const quint32 bits = le32(b, at + 1);
                // Both sides are packed minus one into 28 consecutive bits, with the width in the
                // lowest 14.
                size = Size{quint64(bits & 0x3FFFu) + 1, quint64((bits >> 14) & 0x3FFFu) + 1};
            } else if (type == "VP8X" || type == "VP8 " || type == "VP8L") {
                return std::nullopt;
            }
        }
        // Chunks are padded to an even length: a payload of 5 bytes advances by 6. The padding of
        // an odd last chunk may therefore leave pos one past riffEnd.
        pos = data + length + (length & 1);
    }
    if (pos != riffEnd && pos != riffEnd + 1)
        return std::nullopt;
    return size;
}

} // namespace

std::optional<QString> boundedClipboardImageExtension(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > kMaxBytes)
        return std::nullopt;
    std::optional<Size> size;
    QString extension;
    if ((size = pngSize(bytes)))
        extension = QStringLiteral("png");
    else if ((size = gifSize(bytes)))
        extension = QStringLiteral("gif");
    else if ((size = jpegSize(bytes)))
        extension = QStringLiteral("jpg");
    else if ((size = webpSize(bytes)))
        extension = QStringLiteral("webp");
    else
        return std::nullopt;
    if (size->width == 0 || size->height == 0 || size->width > kMaxSide || size->height > kMaxSide ||
        size->width * size->height > kMaxPixels)
        return std::nullopt;
    return extension;
}
