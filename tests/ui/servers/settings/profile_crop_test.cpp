// Framing a photo before it is sent: the cut the frame shows for images of every shape, the bounds of the
// drag and the zoom, the written JPEG and an unreadable file.
#include "ui/servers/settings/profile_crop.h"

#include <QBuffer>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
    ASSERT_EQ(finished.size(), 1);
    const QString written = finished.at(0).at(0).toString();
    EXPECT_EQ(QImageReader(written).size(), QSize(20, 7));
    EXPECT_TRUE(QFileInfo(written).fileName().contains(QRegularExpression(QStringLiteral("^quorvane-banner-[0-9]{16}\\.jpg$"))));
    QFile::remove(written);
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
