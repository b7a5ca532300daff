#pragma once

#include <QByteArray>
#include <zlib.h>

namespace qv::test {

// `data` compressed whole by zlib: `windowBits` chooses the wrapping (15 + 16 a gzip member, -MAX_WBITS raw
// deflate as a zip entry holds it).
inline QByteArray deflated(const QByteArray& data, int windowBits, int level = Z_DEFAULT_COMPRESSION)
{
    z_stream stream{};
    deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

} // namespace qv::test
