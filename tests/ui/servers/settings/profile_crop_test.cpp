// Framing a photo before it is sent: the cut the frame shows for images of every shape, the bounds of the
// drag and the zoom, the written JPEG and an unreadable file.
#include "ui/servers/settings/profile_crop.h"
#include "ui/servers/settings/profile_crop_exif.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

namespace qv::servers::settings {
namespace {

TEST(ProfileCrop, TheFrameShowsTheCentreCutAtZoomOneAndTheOutputIsCapped)
{
    const struct
    {
        QSize image;
        QSizeF frame;
        double zoom;
        QRect cut;
        QSize written;
    } cases[] = {
        // A 4000 × 3000 photo as a profile picture: a 3000 × 3000 cut, scaled down to 1024 × 1024.
        {{4000, 3000}, {560, 560}, 1, {500, 0, 3000, 3000}, {1024, 1024}},
        // A portrait photo as a banner: the full width, a centred strip.
        {{1000, 2000}, {560, 186.67}, 1, {0, 834, 1000, 333}, {1000, 333}},
        // A 300 × 100 banner at zoom 3: about 100 × 33, never enlarged.
        {{300, 100}, {560, 186.67}, 3, {100, 34, 100, 33}, {100, 33}},
    };
    for (const auto& c : cases) {
        const QRect cut = cropRectangle(c.image, c.frame, c.zoom, {});
        EXPECT_EQ(cut, c.cut) << c.image.width() << "x" << c.image.height();
        const int largest = c.frame.width() == c.frame.height() ? 1024 : 1920;
        EXPECT_EQ(cropOutputSize(cut.size(), largest), c.written);
    }
}

TEST(ProfileCrop, DraggingStopsAtTheEdgesAndZoomingOutPullsTheOffsetBack)
{
    // A panoramic image as a profile picture: only horizontal dragging moves it.
    const QSizeF panorama(3000, 1000), square(500, 500);
    EXPECT_EQ(cropBoundedOffset(panorama, square, 1, {10000, 10000}), QPointF(500, 0));
    EXPECT_EQ(cropBoundedOffset(panorama, square, 2, {10000, -10000}), QPointF(1250, -250));

    QTemporaryDir folder;
    QImage image(3000, 1000, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString path = folder.filePath(QStringLiteral("panorama.png"));
    ASSERT_TRUE(image.save(path));
    ProfileCropModel crop(path, true);
    crop.load();
    ASSERT_TRUE(crop.loaded());
    crop.setFrame(500, 500);
    crop.setZoom(2);
    crop.drag(10000, 10000);
    EXPECT_EQ(crop.offset(), QPointF(1250, 250));
    EXPECT_EQ(crop.zoomText(), QStringLiteral("200%"));
    crop.setZoom(1);
    EXPECT_EQ(crop.offset(), QPointF(500, 0));

    // The cut follows the offset: dragged to the right edge, the frame shows the left end of the image.
    QSignalSpy finished(&crop, &ProfileCropModel::finished);
    crop.confirm();
    // The cut is made on a worker: it comes at a later turn of the event loop.
    ASSERT_TRUE(finished.wait(5000));
    ASSERT_EQ(finished.size(), 1);
    const QString written = finished.at(0).at(0).toString();
    EXPECT_TRUE(written.endsWith(QStringLiteral(".jpg")));
    EXPECT_TRUE(QFileInfo(written).fileName().startsWith(QStringLiteral("quorvane-avatar-")));
    EXPECT_EQ(QFileInfo(written).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    QImageReader reader(written);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    EXPECT_EQ(reader.size(), QSize(1000, 1000));
    QFile::remove(written);
    crop.confirm(); // once finished, nothing more
    EXPECT_EQ(finished.size(), 1);
}

// A JPEG whose EXIF orientation asks for a quarter turn (6: the stored picture is turned clockwise to show).
QByteArray quarterTurnJpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPEG"));
    const char exif[] = "\xFF\xE1\x00\x22" "Exif\0\0" "II\x2A\0\x08\0\0\0" "\x01\0"
                        "\x12\x01\x03\0\x01\0\0\0\x06\0\0\0" "\0\0\0\0";
    bytes.insert(2, QByteArray(exif, sizeof(exif) - 1));
    return bytes;
}

TEST(ProfileCrop, APhotoTurnedByItsOrientationIsFramedAndCutUpright)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("turned.jpg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(quarterTurnJpeg(40, 20));
    file.close();
    // Stored 40 × 20, shown 20 × 40: as a banner the frame takes the full width of the upright picture.
    ProfileCropModel crop(path, false);
    crop.load();
    ASSERT_TRUE(crop.loaded());
    crop.setFrame(600, 200);
    QSignalSpy finished(&crop, &ProfileCropModel::finished);
    crop.confirm();
    // The cut is made on a worker: it comes at a later turn of the event loop.
    ASSERT_TRUE(finished.wait(5000));
    ASSERT_EQ(finished.size(), 1);
    const QString written = finished.at(0).at(0).toString();
    EXPECT_EQ(QImageReader(written).size(), QSize(20, 7));
    EXPECT_TRUE(QFileInfo(written).fileName().contains(QRegularExpression(QStringLiteral("^quorvane-banner-[0-9]{16}\\.jpg$"))));
    QFile::remove(written);
}

// A camera's EXIF block laid out as TIFF in either byte order: the main directory (make, orientation 6,
// an XMP packet, pointers to the EXIF and GPS directories), the EXIF directory (date, body serial number,
// maker's notes, pixel width, a pointer to the interoperability directory), the GPS directory and a thumbnail
// directory after the main one.
struct FixtureTag
{
    quint16 tag;
    quint16 type;
    quint32 count;
    QByteArray value; // in big-endian order for numbers; turned for "II"
    int points = -1;  // a pointer to that directory
};

QByteArray number(quint32 value, int size, bool little)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[little ? i : size - 1 - i] = char((value >> (8 * i)) & 0xFF);
    return bytes;
}

QByteArray cameraExif(bool little, int orientation)
{
    const auto ascii = [](const char* text) { return QByteArray(text, int(qstrlen(text)) + 1); };
    const auto rationals = [little](std::initializer_list<quint32> values) {
        QByteArray bytes;
        for (quint32 v : values)
            bytes += number(v, 4, little);
        return bytes;
    };
    const std::vector<std::vector<FixtureTag>> directories = {
        {{0x010F, 2, 8, ascii("Kestrel")},
         {0x0112, 3, 1, number(quint32(orientation), 2, little)},
         {0x02BC, 7, 18, QByteArray("<gps-in-xmp 45.77>")},
         {0x8769, 4, 1, {}, 1},
         {0x8825, 4, 1, {}, 2}},
        {{0x9003, 2, 20, ascii("2026:05:01 10:00:00")},
         {0x927C, 7, 14, QByteArray("MAKERSERIAL-77")},
         {0xA002, 4, 1, number(4000, 4, little)},
         {0xA005, 4, 1, {}, 3},
         {0xA431, 2, 15, ascii("SN-4242-SECRET")}},
        {{0x0001, 2, 2, ascii("N")}, {0x0002, 5, 3, rationals({45, 1, 46, 1, 4711, 100})}},
        {{0x0001, 2, 4, ascii("R98")}},
        {{0x0201, 4, 1, {}, 5}, {0x0202, 4, 1, number(15, 4, little)}},
    };
    const QByteArray thumbnail("THUMBNAIL-BYTES");
    // Offsets: each directory followed by its larger values, the thumbnail's bytes last.
    std::vector<quint32> at;
    quint32 next = 8;
    for (const auto& tags : directories) {
        at.push_back(next);
        next += 2 + 12 * quint32(tags.size()) + 4;
        for (const auto& tag : tags)
            if (tag.value.size() > 4)
                next += quint32(tag.value.size() + tag.value.size() % 2);
    }
    at.push_back(next);
    QByteArray block = (little ? QByteArray("II") : QByteArray("MM")) + number(42, 2, little) + number(8, 4, little);
    for (std::size_t d = 0; d < directories.size(); ++d) {
        const auto& tags = directories[d];
        QByteArray values;
        quint32 valueAt = at[d] + 2 + 12 * quint32(tags.size()) + 4;
        block += number(quint32(tags.size()), 2, little);
        for (const auto& tag : tags) {
            block += number(tag.tag, 2, little) + number(tag.type, 2, little) + number(tag.count, 4, little);
            if (tag.points >= 0) {
                block += number(at[std::size_t(tag.points)], 4, little);
            } else if (tag.value.size() <= 4) {
                block += tag.value + QByteArray(4 - tag.value.size(), '\0');
            } else {
                block += number(valueAt + quint32(values.size()), 4, little);
                values += tag.value;
                if (tag.value.size() % 2)
                    values += '\0';
            }
        }
        block += number(d == 0 ? at[4] : 0, 4, little); // the main directory is followed by the thumbnail's
        block += values;
    }
    return block + thumbnail;
}

QByteArray jpegWithExif(const QImage& image, const QByteArray& tiff)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPEG"));
    return cropJpegWithExif(bytes, tiff);
}

// The cut keeps the photo's EXIF data, upright, without its position, serial numbers or uncut thumbnail,
// and with its ICC profile; a damaged block is left out and the cut is written all the same.
TEST(ProfileCrop, TheCutKeepsTheSourcesExifWithoutPositionSerialsOrThumbnail)
{
    for (const bool little : {true, false}) {
        SCOPED_TRACE(little ? "II" : "MM");
        QTemporaryDir folder;
        QImage stored(40, 20, QImage::Format_RGB32);
        stored.fill(Qt::darkGreen);
        const QString path = folder.filePath(QStringLiteral("camera.jpg"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(cropJpegWithIcc(jpegWithExif(stored, cameraExif(little, 6)), QColorSpace(QColorSpace::DisplayP3).iccProfile()));
        file.close();
        ASSERT_EQ(QImageReader(path).transformation(), QImageIOHandler::TransformationRotate90);
        ASSERT_EQ(QImageReader(path).read().colorSpace(), QColorSpace(QColorSpace::DisplayP3));

        ProfileCropModel crop(path, true);
        crop.load();
        ASSERT_TRUE(crop.loaded());
        crop.setFrame(560, 560);
        QSignalSpy finished(&crop, &ProfileCropModel::finished);
        crop.confirm();
        ASSERT_TRUE(finished.wait(5000));
        ASSERT_EQ(finished.size(), 1);
        const QString written = finished.at(0).at(0).toString();
        QFile output(written);
        ASSERT_TRUE(output.open(QIODevice::ReadOnly));
        const QByteArray jpeg = output.readAll();
        output.close();
        QFile::remove(written);

        // A viewer that applies EXIF turns nothing more: the cut shows as framed.
        QBuffer buffer;
        buffer.setData(jpeg);
        QImageReader shown(&buffer);
        shown.setAutoTransform(true);
        EXPECT_EQ(shown.transformation(), QImageIOHandler::TransformationNone);
        const QImage picture = shown.read();
        EXPECT_EQ(picture.size(), QSize(20, 20));
        EXPECT_EQ(picture.colorSpace(), QColorSpace(QColorSpace::DisplayP3));

        const QByteArray exif = cropExifOfJpeg(jpeg);
        ASSERT_FALSE(exif.isEmpty());
        for (const char* kept : {"Kestrel", "2026:05:01 10:00:00", "R98"})
            EXPECT_TRUE(exif.contains(kept)) << kept;
        for (const char* gone : {"SN-4242-SECRET", "MAKERSERIAL-77", "THUMBNAIL-BYTES", "gps-in-xmp"})
            EXPECT_FALSE(exif.contains(gone)) << gone;
        EXPECT_FALSE(exif.contains(number(4711, 4, little) + number(100, 4, little))) << "the latitude";
        EXPECT_FALSE(exif.contains(number(4000, 4, little))) << "the old pixel width";
        // The rebuilt block reads back as itself: its directories and pointers hold together.
        EXPECT_EQ(cropKeptExif(exif, {20, 20}), exif);
    }

    // Damaged blocks: nothing kept, and a JPEG without EXIF stays as it was.
    const QByteArray whole = cameraExif(true, 1);
    QByteArray loop = whole;
    loop.replace(4, 4, number(0xFFFFFFF0u, 4, true));
    QByteArray crowded = whole;
    crowded.replace(8, 2, number(0xFFFF, 2, true));
    for (const QByteArray& damaged : {whole.left(7), QByteArray("XX*\0\x08\0\0\0", 8), loop, crowded})
        EXPECT_TRUE(cropKeptExif(damaged, {10, 10}).isEmpty()) << damaged.toHex().left(40).toStdString();
    const QByteArray plain = jpegWithExif(QImage(4, 4, QImage::Format_RGB32), {});
    EXPECT_TRUE(cropExifOfJpeg(plain).isEmpty());
    EXPECT_EQ(cropJpegWithExif(plain, QByteArray(70000, 'x')), plain);
}

TEST(ProfileCrop, AWideCutIsScaledDownByTakingTheFloorSourcePixel)
{
    // Even columns black, odd columns white: halving takes the even ones only.
    QImage stripes(8, 2, QImage::Format_RGB32);
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 2; ++y)
            stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    const QImage half = cropScaleNearest(stripes, {4, 1});
    ASSERT_EQ(half.size(), QSize(4, 1));
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(half.pixel(x, 0), qRgb(0, 0, 0)) << x;
    const QImage third = cropScaleNearest(stripes, {3, 2});
    EXPECT_EQ(third.pixel(1, 0), stripes.pixel(2, 0)); // floor(1 × 8 / 3) = 2
    EXPECT_EQ(third.pixel(2, 1), stripes.pixel(5, 1)); // floor(2 × 8 / 3) = 5
}

TEST(ProfileCrop, AnUnreadableFileCanOnlyBeCancelled)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("photo.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    ProfileCropModel crop(path, false);
    crop.load();
    EXPECT_FALSE(crop.loaded());
    EXPECT_EQ(crop.errorText(), QStringLiteral("Cette image ne peut pas être recadrée."));
    EXPECT_EQ(crop.title(), QStringLiteral("Recadrer la bannière"));
    QSignalSpy finished(&crop, &ProfileCropModel::finished);
    crop.setFrame(560, 186);
    crop.confirm();
    EXPECT_TRUE(finished.isEmpty());
    crop.cancel();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(finished.at(0).at(0).toString().isEmpty());
}

} // namespace
} // namespace qv::servers::settings
