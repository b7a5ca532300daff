#pragma once
// The EXIF data a framed picture keeps from its source photo. The cut is written upright, so the orientation
// tag goes; what tells where the photo was taken (the GPS block, an XMP packet that may repeat it) and what
// identifies the camera (serial numbers, the maker's private notes that hold them) goes too, and so does the
// embedded thumbnail, which would show the whole uncut photo. The rest (camera model, exposure, date) stays.
// The block is rebuilt from its parsed entries, never patched in place, so nothing dropped survives in
// unreferenced bytes.
#include <QByteArray>
#include <QSize>

namespace qv::servers::settings {

// The TIFF-structured EXIF block of a JPEG's first "Exif" APP1 segment; empty when it has none.
QByteArray cropExifOfJpeg(const QByteArray& jpeg);
// The block rebuilt with what a cut keeps, its pixel dimensions set to `written`; empty when the block cannot
// be read or keeps nothing.
QByteArray cropKeptExif(const QByteArray& tiff, QSize written);
// The JPEG with `tiff` as its EXIF segment, after the start marker and a JFIF header; unchanged when `tiff` is
// empty or too large for one segment, or when `jpeg` does not start as a JPEG.
QByteArray cropJpegWithExif(const QByteArray& jpeg, const QByteArray& tiff);
// The JPEG with `icc` as its colour profile (APP2 segments after the header); unchanged when `icc` is empty or
// `jpeg` does not start as a JPEG.
QByteArray cropJpegWithIcc(const QByteArray& jpeg, const QByteArray& icc);

} // namespace qv::servers::settings
