/*
 * Moves camera metadata and a colour profile between JPEG byte strings without a codec. One
 * function walks a JPEG's segments to find the metadata block, another parses that block with
 * Reader and rebuilds a filtered copy with Writer, and two more insert finished segments into a
 * new JPEG. Reader and Writer share the block's byte order, so kept values are copied as raw bytes
 * and only numbers made here are encoded. Both inserting functions use the same position, so
 * whichever is called last puts its segments in front of the other's.
 */
#include "ui/servers/settings/profile_crop_exif.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace qv::servers::settings {

namespace {

constexpr quint16 kExifPointer = 0x8769;
constexpr quint16 kInteropPointer = 0xA005;
constexpr quint16 kPixelXDimension = 0xA002;
constexpr quint16 kPixelYDimension = 0xA003;
constexpr quint16 kLong = 4;
// A block larger than this is not a camera's EXIF; more entries than this in one directory is damage.
constexpr qint64 kLargestSegmentPayload = 65535 - 2 - 6;
constexpr int kMostEntries = 1024;

// Applied by kept to the main, EXIF and interoperability directories alike, so a listed tag goes
// wherever it turns up.
bool isDropped(quint16 tag)
{
    switch (tag) {
    case 0x0112: // orientation: the pixels are upright already
    case 0x8825: // the GPS block
    case 0x02BC: // an XMP packet, which may repeat the position
    case 0x927C: // the maker's notes: private offsets and the serial numbers
    case 0xA431: // body serial number
    case 0xA435: // lens serial number
    case 0xC62F: // camera serial number
    // Where the pixels and the thumbnail lie and how large they are: stale once cut, and offsets into the old
    // block.
    case 0x0100:
    case 0x0101:
    case 0x0111:
    case 0x0117:
    case 0x0144:
    case 0x0145:
    case 0x014A:
    case 0x0201:
    case 0x0202:
        return true;
    default:
        return false;
    }
}

// Bytes per element of a value. Zero marks an unknown type, whose length cannot be worked out;
// Reader::directory skips such entries.
int typeSize(quint16 type)
{
    switch (type) {
    case 1: case 2: case 6: case 7: return 1; // byte, ASCII, signed byte, undefined
    case 3: case 8: return 2;                  // short, signed short
    case 4: case 9: case 11: return 4;         // long, signed long, float
    case 5: case 10: case 12: return 8;        // rational, signed rational, double
    default: return 0;
    }
}

struct Entry
{
    quint16 tag = 0;
    quint16 type = 0;
    quint32 count = 0;
    QByteArray value; // in the block's byte order
};

class Reader
{
public:
    Reader(const QByteArray& data, bool little) : _data(data), _little(little) {}

    // The comparison subtracts rather than adds, so a huge offset cannot overflow the sum. A size
    // beyond the data makes the right side negative, which no accepted offset satisfies.
    bool has(qint64 at, qint64 size) const { return at >= 0 && size >= 0 && at <= _data.size() - size; }
    // Reads without checking bounds, so callers test the range first. The most significant byte is
    // taken first in either order: little-endian bytes 2A 00 are read as 00, then 2A, giving 42.
    quint32 number(qint64 at, int size) const
    {
        quint32 value = 0;
        for (int i = 0; i < size; ++i) {
            const auto byte = quint8(_data.at(at + (_little ? size - 1 - i : i)));
            value = (value << 8) | byte;
        }
        return value;
    }
    // A value that is not four bytes long gives 0. Following that leads to the block's own "II" or
    // "MM", read as a count of 18761 or 19789, which directory refuses as above kMostEntries.
    quint32 pointer(const Entry& entry) const
    {
        if (entry.value.size() != 4)
            return 0;
        return Reader(entry.value, _little).number(0, 4);
    }

    // The directory's entries of known types whose values lie inside the block; none when the directory
    // itself does not.
    std::optional<std::vector<Entry>> directory(quint32 offset) const
    {
        if (!has(offset, 2))
            return std::nullopt;
        const int count = int(number(offset, 2));
        if (count > kMostEntries || !has(qint64(offset) + 2, qint64(count) * 12))
            return std::nullopt;
        std::vector<Entry> entries;
        for (int i = 0; i < count; ++i) {
            const qint64 at = qint64(offset) + 2 + qint64(i) * 12;
            Entry entry{quint16(number(at, 2)), quint16(number(at + 2, 2)), number(at + 4, 4), {}};
            const int unit = typeSize(entry.type);
            // Computed in 64 bits because the count comes from the file: the largest 32-bit count
            // times 8 would overflow a 32-bit product.
            const qint64 size = qint64(entry.count) * unit;
            if (unit == 0 || size > _data.size())
                continue;
            // Values of up to four bytes sit in the entry itself, eight bytes in; longer ones are
            // reached through an offset stored there. Two shorts (4 bytes) are inline, three
            // shorts (6 bytes) are not.
            const qint64 from = size <= 4 ? at + 8 : qint64(number(at + 8, 4));
            if (!has(from, size))
                continue;
            entry.value = _data.mid(from, size);
            entries.push_back(std::move(entry));
        }
        return entries;
    }

private:
    // A reference, not a copy: the bytes must outlive the Reader. The temporary one in pointer is
    // used up within its own expression.
    const QByteArray& _data;
    bool _little;
};

class Writer
{
public:
    explicit Writer(bool little) : _little(little) {}

    QByteArray bytes() const { return _out; }
    qint64 size() const { return _out.size(); }
    void number(quint32 value, int size) { _out.append(encode(value, size)); }
    // Overwrites four bytes already written, leaving the length and all later offsets unchanged.
    void set(qint64 at, quint32 value) { _out.replace(at, 4, encode(value, 4)); }
    void append(const QByteArray& bytes) { _out.append(bytes); }

    // Writes a directory (entries sorted by tag) with its larger values after it; answers where each entry's
    // value field lies, to point sub-directories later.
    std::vector<qint64> directory(const std::vector<Entry>& entries)
    {
        if (_out.size() % 2)
            _out.append('\0');
        const qint64 start = _out.size();
        // Larger values start after the count, the 12-byte entries and the four-byte
        // next-directory link. With three entries at offset 8 that is 8 + 2 + 36 + 4 = 50.
        qint64 data = start + 2 + qint64(entries.size()) * 12 + 4;
        std::vector<qint64> fields;
        number(quint32(entries.size()), 2);
        for (const Entry& entry : entries) {
            number(entry.tag, 2);
            number(entry.type, 2);
            number(entry.count, 4);
            fields.push_back(_out.size());
            if (entry.value.size() <= 4) {
                _out.append(entry.value);
                _out.append(4 - entry.value.size(), '\0');
            } else {
                number(quint32(data), 4);
                // This advance must match the writing loop below, padding byte included, or later
                // offsets would point at the wrong bytes. A 7-byte value moves it by 8.
                data += entry.value.size() + entry.value.size() % 2;
            }
        }
        number(0, 4); // no next directory: the thumbnail's goes
        for (const Entry& entry : entries)
            if (entry.value.size() > 4) {
                _out.append(entry.value);
                if (entry.value.size() % 2)
                    _out.append('\0');
            }
        return fields;
    }

private:
    QByteArray encode(quint32 value, int size) const
    {
        // Lays the value out in the chosen order: 42 in two bytes becomes 2A 00 when little-endian
        // and 00 2A otherwise.
        QByteArray bytes(size, '\0');
        for (int i = 0; i < size; ++i)
            bytes[_little ? i : size - 1 - i] = char((value >> (8 * i)) & 0xFF);
        return bytes;
    }

    QByteArray _out;
    bool _little;
};

std::vector<Entry> kept(std::vector<Entry> entries)
{
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](const Entry& e) { return isDropped(e.tag); }),
                  entries.end());
    // Writer::directory expects ascending tags. The stable sort leaves entries with equal tags in
    // their source order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    return entries;
}

std::vector<Entry>::iterator find(std::vector<Entry>& entries, quint16 tag)
{
    return std::find_if(entries.begin(), entries.end(), [tag](const Entry& e) { return e.tag == tag; });
}

quint16 bigEndian16(const QByteArray& data, qint64 at)
{
    return quint16((quint8(data.at(at)) << 8) | quint8(data.at(at + 1)));
}

} // namespace

// Hops from segment to segment by their lengths and returns the first matching block. A malformed
// length or a missing marker byte ends the search with an empty result.
QByteArray cropExifOfJpeg(const QByteArray& jpeg)
{
    if (!jpeg.startsWith("\xFF\xD8"))
        return {};
    qint64 at = 2;
    while (at + 4 <= jpeg.size()) {
        if (quint8(jpeg.at(at)) != 0xFF)
            return {};
        const quint8 marker = quint8(jpeg.at(at + 1));
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) // the picture data starts: no header segment follows
            return {};
        // These markers stand alone with no length field, so only their two bytes are skipped.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        // The length counts its own two bytes but not the marker's, hence the step of 2 + length
        // to the next segment. Below 2 it could not even cover itself.
        const qint64 length = bigEndian16(jpeg, at + 2);
        if (length < 2 || at + 2 + length > jpeg.size())
            return {};
        // The size is given explicitly because the name ends in two zero bytes, which a plain C
        // string would lose.
        static const QByteArray kExifName("Exif\0\0", 6);
        // Other data can share this marker, so the name decides. The block starts after marker,
        // length and name (2 + 2 + 6 bytes); a length of 108 leaves 108 - 8 = 100 bytes.
        if (marker == 0xE1 && length >= 8 && jpeg.mid(at + 4, 6) == kExifName)
            return jpeg.mid(at + 10, length - 8);
        at += 2 + length;
    }
    return {};
}

// Parses up to three directories, filters each, then writes them one after another and patches the
// pointers between them. An unreadable main directory yields nothing, while an unreadable child is
// left out and the rest kept.
QByteArray cropKeptExif(const QByteArray& tiff, QSize written)
{
    if (tiff.size() < 8 || tiff.size() > kLargestSegmentPayload)
        return {};
    const bool little = tiff.startsWith("II");
    if (!little && !tiff.startsWith("MM"))
        return {};
    const Reader reader(tiff, little);
    if (reader.number(2, 2) != 42)
        return {};
    std::optional<std::vector<Entry>> first = reader.directory(reader.number(4, 4));
    if (!first)
        return {};
    std::vector<Entry> main = kept(std::move(*first));
    std::vector<Entry> exif;
    std::vector<Entry> interop;
    // The entry is removed even if its directory cannot be read, since its offset is only valid in
    // the old block. A new pointer is added further down if the child has entries left.
    if (auto pointer = find(main, kExifPointer); pointer != main.end()) {
        if (auto read = reader.directory(reader.pointer(*pointer)))
            exif = kept(std::move(*read));
        main.erase(pointer);
    }
    if (auto pointer = find(exif, kInteropPointer); pointer != exif.end()) {
        if (auto read = reader.directory(reader.pointer(*pointer)))
            interop = kept(std::move(*read));
        exif.erase(pointer);
    }
    // Every pointer that stays refers to a directory written below, so only known pointers are kept.
    for (auto [tag, value] : {std::pair{kPixelXDimension, written.width()}, std::pair{kPixelYDimension, written.height()}})
        if (auto entry = find(exif, tag); entry != exif.end()) {
            // Only entries already present are updated; none are added. The type becomes long with
            // a count of 1, so a source width held as a short changes type too. Negative sizes, as
            // in a default QSize, are written as 0.
            Writer encoded(little);
            encoded.number(quint32(std::max(0, value)), 4);
            *entry = Entry{tag, kLong, 1, encoded.bytes()};
        }
    const auto addPointer = [](std::vector<Entry>& entries, quint16 tag) {
        // Four zero bytes reserve an inline value field that pointTo fills in once the child's
        // position is known. Sorting again keeps the tags ascending.
        entries.push_back(Entry{tag, kLong, 1, QByteArray(4, '\0')});
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    };
    // The innermost directory comes first: its pointer can make an otherwise empty EXIF directory
    // non-empty, which then earns its own pointer in the main one.
    if (!interop.empty())
        addPointer(exif, kInteropPointer);
    if (!exif.empty())
        addPointer(main, kExifPointer);
    if (main.empty())
        return {};

    Writer out(little);
    out.append(little ? QByteArray("II") : QByteArray("MM"));
    out.number(42, 2);
    // The first directory follows the header directly: 2 bytes of order mark, 2 for the 42 and 4
    // for this offset make 8.
    out.number(8, 4);
    const std::vector<qint64> mainFields = out.directory(main);
    const auto pointTo = [&out](const std::vector<Entry>& entries, const std::vector<qint64>& fields, quint16 tag,
                                const std::vector<Entry>& child) -> std::vector<qint64> {
        const auto at = std::find_if(entries.begin(), entries.end(), [tag](const Entry& e) { return e.tag == tag; });
        if (at == entries.end())
            return {};
        // Padding has to come before the offset is taken. Left to Writer::directory, it would
        // shift the directory one byte past where the pointer says.
        if (out.size() % 2)
            out.append(QByteArray(1, '\0'));
        out.set(fields[std::size_t(at - entries.begin())], quint32(out.size()));
        return out.directory(child);
    };
    // Parent before child: the positions returned here are what the next call needs to patch the
    // interoperability pointer.
    const std::vector<qint64> exifFields = pointTo(main, mainFields, kExifPointer, exif);
    pointTo(exif, exifFields, kInteropPointer, interop);
    // Checked again because the result can outgrow the source: several entries may share the same
    // bytes there, but each gets its own copy here.
    if (out.size() > kLargestSegmentPayload)
        return {};
    return out.bytes();
}

namespace {

// Where header segments go: after the start marker and a JFIF header, which readers expect first.
qint64 headerEnd(const QByteArray& jpeg)
{
    if (jpeg.size() >= 6 && quint8(jpeg.at(2)) == 0xFF && quint8(jpeg.at(3)) == 0xE0) {
        // A header of length 16 ends at 4 + 16 = 20. If the length does not fit the data,
        // insertion falls back to just after the start marker.
        const qint64 length = bigEndian16(jpeg, 4);
        if (length >= 2 && 4 + length <= jpeg.size())
            return 4 + length;
    }
    return 2;
}

QByteArray segment(char marker, const QByteArray& payload)
{
    // The length includes its own two bytes and must fit in 16 bits, so a payload may hold at most
    // 65533. Both callers' limits come to exactly that: 65527 + 6 and 65519 + 14.
    const qint64 length = payload.size() + 2;
    QByteArray bytes;
    bytes.append(char(0xFF));
    bytes.append(marker);
    bytes.append(char((length >> 8) & 0xFF));
    bytes.append(char(length & 0xFF));
    return bytes + payload;
}

} // namespace

QByteArray cropJpegWithExif(const QByteArray& jpeg, const QByteArray& tiff)
{
    if (tiff.isEmpty() || tiff.size() > kLargestSegmentPayload || !jpeg.startsWith("\xFF\xD8"))
        return jpeg;
    QByteArray result = jpeg;
    result.insert(headerEnd(jpeg), segment(char(0xE1), QByteArray("Exif\0\0", 6) + tiff));
    return result;
}

QByteArray cropJpegWithIcc(const QByteArray& jpeg, const QByteArray& icc)
{
    // A profile is cut into numbered chunks of at most one segment each ("ICC_PROFILE\0", number, count).
    constexpr qint64 kChunk = 65535 - 2 - 14;
    // Rounds up: 65519 bytes fit one chunk, 65520 need two. The number and count take one byte
    // each, hence the limit of 255 chunks; a larger profile leaves the JPEG unchanged.
    const qint64 chunks = (icc.size() + kChunk - 1) / kChunk;
    if (icc.isEmpty() || chunks > 255 || !jpeg.startsWith("\xFF\xD8"))
        return jpeg;
    QByteArray segments;
    for (qint64 i = 0; i < chunks; ++i) {
        QByteArray payload("ICC_PROFILE\0", 12);
        payload.append(char(i + 1));
        payload.append(char(chunks));
        payload.append(icc.mid(i * kChunk, kChunk));
        segments.append(segment(char(0xE2), payload));
    }
    QByteArray result = jpeg;
    // All chunks go in at once to keep their order. Inserted one by one at this position, they
    // would end up reversed.
    result.insert(headerEnd(jpeg), segments);
    return result;
}

} // namespace qv::servers::settings
