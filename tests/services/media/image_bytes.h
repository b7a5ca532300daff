#pragma once
// Smallest well-formed headers of the four image formats the downloads recognise.
#include <QByteArray>

namespace media_test {

inline QByteArray be32(quint32 v)
{
    const char b[] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}

inline QByteArray le32(quint32 v)
{
    const char b[] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    return QByteArray(b, 4);
}

inline QByteArray png(quint32 width = 1, quint32 height = 1)
{
    QByteArray b("\x89PNG\r\n\x1a\n", 8);
    b += be32(13) + "IHDR" + be32(width) + be32(height) + QByteArray("\x08\x06\x00\x00\x00", 5);
    b += be32(0);  // CRC, not checked
    return b;      // 33 bytes
}

// A JPEG whose first segment is an APP0, then a frame header with the given marker.
inline QByteArray jpeg(quint8 frameMarker = 0xC0, bool scanFirst = false)
{
    QByteArray b("\xFF\xD8", 2);
    b += QByteArray("\xFF\xE0\x00\x04\x00\x00", 6);  // APP0 of length 4
    if (scanFirst)
        b += QByteArray("\xFF\xDA\x00\x08", 4);
    b += QByteArray("\xFF", 1) + char(frameMarker);
    b += QByteArray("\x00\x0B\x08\x00\x10\x00\x10\x01\x01\x11\x00", 11);  // L=11, 8 bits, 16x16, 1 component
    b += QByteArray("\xFF\xD9", 2);
    return b;
}

inline QByteArray webpVp8x()
{
    QByteArray chunk = "VP8X" + le32(10) + QByteArray(10, '\0');
    return "RIFF" + le32(4 + chunk.size()) + "WEBP" + chunk;
}

inline QByteArray webpVp8(bool keyFrame)
{
    QByteArray data(10, '\0');
    data[0] = keyFrame ? 0x10 : 0x11;
    data[3] = char(0x9D);
    data[4] = 0x01;
    data[5] = 0x2A;
    data[6] = 0x10;  // width 16
    data[8] = 0x10;  // height 16
    QByteArray chunk = "VP8 " + le32(data.size()) + data;
    return "RIFF" + le32(4 + chunk.size()) + "WEBP" + chunk;
}

inline QByteArray gif()
{
    return QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00", 13);
}

}  // namespace media_test
