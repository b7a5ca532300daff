/*
 * Lists the program files in a ZIP archive that have no certificate table, without unpacking
 * anything to disk. The end record leads to the central directory, each directory entry leads to
 * its local header, and only the first bytes of the content are read and inflated for the header
 * test. A structure that cannot be followed gives none instead of a partial report, so an empty
 * list means that every file entry was looked at. A separate test looks for a marker file beside
 * an executable.
 */
#include "services/update/archive_code_check.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zlib.h>

namespace {

constexpr quint32 centralEntrySignature = 0x02014b50;
constexpr quint32 localEntrySignature = 0x04034b50;
constexpr quint32 endSignature = 0x06054b50;
// Enough of a program file for its headers up to the certificate table's entry.
constexpr qsizetype headerBytes = 4096;

// Reads little-endian, so the bytes 50 4b give 0x4b50. Outside the data the result is 0, which
// matches none of the signatures compared here, so callers can test a signature without checking
// bounds first.
quint16 u16(const QByteArray& data, qsizetype at)
{
    if (at < 0 || at + 2 > data.size())
        return 0;
    return quint16(quint8(data[at])) | quint16(quint8(data[at + 1])) << 8;
}

quint32 u32(const QByteArray& data, qsizetype at)
{
    if (at < 0 || at + 4 > data.size())
        return 0;
    return quint32(u16(data, at)) | quint32(u16(data, at + 2)) << 16;
}

bool isCodeName(const QString& name)
{
    static const QStringList extensions{QStringLiteral("exe"), QStringLiteral("dll"), QStringLiteral("sys"),
                                        QStringLiteral("ocx"), QStringLiteral("cpl"), QStringLiteral("scr"),
                                        QStringLiteral("com"), QStringLiteral("efi"), QStringLiteral("node"),
                                        QStringLiteral("pyd")};
    // Only the last suffix counts, in any case: "Setup.EXE" matches and "a.exe.txt" does not.
    return extensions.contains(QFileInfo(name).suffix().toLower());
}

// The first bytes of an entry's content, inflated when the entry is deflated.
std::optional<QByteArray> entryStart(QFile& file, quint32 localOffset, quint16 method, quint32 compressedSize)
{
    if (!file.seek(localOffset))
        return std::nullopt;
    const QByteArray local = file.read(30);
    if (local.size() != 30 || u32(local, 0) != localEntrySignature)
        return std::nullopt;
    // The name and extra lengths must come from the local header, as its extra field may differ in
    // length from the central one. An offset of 100 with an 8-byte name and no extra field puts
    // the content at 138.
    const qint64 dataStart = qint64(localOffset) + 30 + u16(local, 26) + u16(local, 28);
    if (!file.seek(dataStart))
        return std::nullopt;
    if (method == 0)
        return file.read(qMin<qint64>(compressedSize, headerBytes));
    QByteArray out(headerBytes, Qt::Uninitialized);
    z_stream stream{};
    // Negative window bits select raw deflate, the form ZIP stores, with no zlib header or
    // checksum.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return std::nullopt;
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    qint64 left = compressedSize;
    int status = Z_OK;
    // Ends when the output is full, the compressed bytes run out or inflate stops. `chunk` has to
    // outlive the inner loop, since `next_in` points into it.
    while (status == Z_OK && stream.avail_out > 0 && left > 0) {
        QByteArray chunk = file.read(qMin<qint64>(left, 16384));
        if (chunk.isEmpty())
            break;
        left -= chunk.size();
        stream.next_in = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_in = uInt(chunk.size());
        while (stream.avail_in > 0 && stream.avail_out > 0 && status == Z_OK)
            status = inflate(&stream, Z_NO_FLUSH);
    }
    const qsizetype produced = out.size() - qsizetype(stream.avail_out);
    inflateEnd(&stream);
    // Z_OK is the usual result for a large file, whose first 4096 bytes fill the buffer before its
    // stream ends.
    if (status != Z_OK && status != Z_STREAM_END)
        return std::nullopt;
    // The buffer began uninitialized, so the part inflate never wrote is cut off.
    out.truncate(produced);
    return out;
}

// A Windows program file whose certificate table (data directory 4) is not empty.
bool carriesSignature(const QByteArray& start)
{
    const qsizetype pe = qsizetype(u32(start, 0x3c));
    if (u32(start, pe) != 0x00004550)  // "PE\0\0"
        return false;
    // Skips the 4-byte signature and the 20-byte file header. With `pe` at 128, the optional
    // header starts at 152.
    const qsizetype optional = pe + 24;
    const quint16 magic = u16(start, optional);
    qsizetype directories = 0;
    quint32 count = 0;
    // The 32-bit and 64-bit layouts place the directories 16 bytes apart: for an optional header
    // at 152, at 248 or 264.
    if (magic == 0x10b) {
        count = u32(start, optional + 92);
        directories = optional + 96;
    } else if (magic == 0x20b) {
        count = u32(start, optional + 108);
        directories = optional + 112;
    } else {
        return false;
    }
    // Each directory is 8 bytes, an address and then a size, so this reads the size of entry 4, at
    // 300 in the 64-bit example. A header lying beyond the bytes read gives 0 and counts as no
    // table.
    return count > 4 && u32(start, directories + 4 * 8 + 4) > 0;
}

} // namespace

std::optional<ArchiveCodeReport> inspectArchiveCode(const QString& archivePath)
{
    QFile file(archivePath);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 22)
        return std::nullopt;
    // The end record lies in the last 22 bytes plus at most a 65,535-byte comment.
    const qint64 tail = qMin<qint64>(file.size(), 22 + 65535);
    if (!file.seek(file.size() - tail))
        return std::nullopt;
    const QByteArray end = file.read(tail);
    // Searches backwards from the last place a record without a comment could start.
    qsizetype at = end.size() - 22;
    while (at >= 0 && u32(end, at) != endSignature)
        --at;
    if (at < 0)
        return std::nullopt;
    const quint16 entries = u16(end, at + 10);
    const quint32 directorySize = u32(end, at + 12);
    const quint32 directoryOffset = u32(end, at + 16);
    if (entries == 0xffff || directorySize == 0xffffffff || directoryOffset == 0xffffffff)
        return std::nullopt;  // ZIP64
    if (!file.seek(directoryOffset))
        return std::nullopt;
    const QByteArray directory = file.read(directorySize);
    if (directory.size() != qsizetype(directorySize))
        return std::nullopt;

    ArchiveCodeReport report;
    qsizetype entry = 0;
    for (int i = 0; i < entries; ++i) {
        // Also ends the walk when the count promises more entries than the directory holds,
        // because reading past its end gives 0.
        if (u32(directory, entry) != centralEntrySignature)
            return std::nullopt;
        const quint16 flags = u16(directory, entry + 8);
        const quint16 method = u16(directory, entry + 10);
        const quint32 compressedSize = u32(directory, entry + 20);
        const quint16 nameLength = u16(directory, entry + 28);
        // The extra field and the entry comment both follow the name and must be skipped to reach
        // the next entry.
        const qsizetype extraLength = u16(directory, entry + 30) + u16(directory, entry + 32);
        const quint32 localOffset = u32(directory, entry + 42);
        if (entry + 46 + nameLength > directory.size())
            return std::nullopt;
        const QString name = QString::fromUtf8(directory.mid(entry + 46, nameLength));
        entry += 46 + nameLength + extraLength;
        if (name.endsWith(u'/') || name.endsWith(u'\\'))
            continue;
        // An encrypted entry, or a method other than stored (0) or deflate (8), cannot be
        // examined, so the whole archive gets no report.
        if ((flags & 0x1) != 0 || (method != 0 && method != 8) || compressedSize == 0xffffffff ||
            localOffset == 0xffffffff)
            return std::nullopt;
        const std::optional<QByteArray> start = entryStart(file, localOffset, method, compressedSize);
        if (!start)
            return std::nullopt;
        const bool program = start->startsWith("MZ");
        // Content and name each suffice: "data.bin" starting with "MZ" is tested as a program, and
        // "tool.dll" without "MZ" is listed outright.
        if ((program || isCodeName(name)) && !(program && carriesSignature(*start)))
            report.unsignedCode << name;
    }
    return report;
}

bool isDevelopmentBuild(const QString& executablePath)
{
    // `isFile` makes a missing marker, or a folder of that name, count as no.
    return QFileInfo(QDir(QFileInfo(executablePath).absolutePath()).filePath(QStringLiteral("data/development-build")))
        .isFile();
}
