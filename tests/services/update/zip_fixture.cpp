/*
 * Builds ZIP archives and program-file headers in memory. zipArchive walks the entries once,
 * growing two buffers together: local records with their data, and the directory pointing back at
 * them. It then joins both and appends the end record. programFile works separately, patching
 * fields into a zeroed block.
 */
#include "zip_fixture.h"

#include "support/deflated.h"

#include <zlib.h>

namespace {

void put16(QByteArray& out, quint32 value)
{
    out.append(char(value & 0xff)).append(char((value >> 8) & 0xff));
}

// Low half first keeps the value little-endian: 0x04034b50 becomes the bytes 50 4b 03 04.
void put32(QByteArray& out, quint32 value)
{
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

// Negative window bits give bare deflate data without zlib's header and checksum, as ZIP method 8
// requires.
QByteArray deflateRaw(const QByteArray& data)
{
    return qv::test::deflated(data, -MAX_WBITS, Z_BEST_COMPRESSION);
}

} // namespace

QByteArray zipArchive(const std::vector<ZipFixtureEntry>& entries)
{
    QByteArray body;
    QByteArray directory;
    for (const ZipFixtureEntry& entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        const QByteArray stored = entry.deflated ? deflateRaw(entry.data) : entry.data;
        // Computed over the original data, since ZIP readers verify it after unpacking.
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(entry.data.constData()), uInt(entry.data.size())));
        // Must be read before this entry's header is appended: it is where that header starts, 0
        // for the first entry.
        const quint32 offset = quint32(body.size());
        const quint16 method = entry.deflated ? 8 : 0;
        put32(body, 0x04034b50);
        put16(body, 20); put16(body, 0x0800); put16(body, method); put16(body, 0); put16(body, 0);
        put32(body, crc); put32(body, quint32(stored.size())); put32(body, quint32(entry.data.size()));
        put16(body, quint32(name.size())); put16(body, 0);
        body += name;
        body += stored;
        put32(directory, 0x02014b50);
        put16(directory, 20); put16(directory, 20); put16(directory, 0x0800); put16(directory, method);
        put16(directory, 0); put16(directory, 0);
        put32(directory, crc); put32(directory, quint32(stored.size())); put32(directory, quint32(entry.data.size()));
        put16(directory, quint32(name.size())); put16(directory, 0); put16(directory, 0); put16(directory, 0);
        put16(directory, 0); put32(directory, 0); put32(directory, offset);
        directory += name;
    }
    QByteArray archive = body + directory;
    put32(archive, 0x06054b50);
    put16(archive, 0); put16(archive, 0);
    put16(archive, quint32(entries.size())); put16(archive, quint32(entries.size()));
    // The directory directly follows the body, so the body's size is its offset.
    put32(archive, quint32(directory.size())); put32(archive, quint32(body.size()));
    put16(archive, 0);
    return archive;
}

QByteArray programFile(quint32 certificateSize, int padding)
{
    QByteArray file(0x200, '\0');
    auto set32 = [&file](int at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = char((value >> (8 * i)) & 0xff);
    };
    file[0] = 'M';
    file[1] = 'Z';
    set32(0x3c, 0x80);
    set32(0x80, 0x00004550);                  // "PE\0\0"
    file[0x80 + 24] = char(0x0b);             // PE32+ optional header
    file[0x80 + 25] = char(0x02);
    set32(0x80 + 24 + 108, 16);               // sixteen data directories
    // Entry 4 of the 8-byte directories lands at 0x128, its length at 0x12c. A zero size leaves
    // this offset set.
    set32(0x80 + 24 + 112 + 4 * 8, 0x1000);   // the certificate table's offset…
    set32(0x80 + 24 + 112 + 4 * 8 + 4, certificateSize);  // …and length
    return file + QByteArray(padding, '\0');
}
