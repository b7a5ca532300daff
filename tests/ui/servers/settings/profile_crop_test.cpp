// Framing a photo before it is sent: the cut the frame shows for images of every shape, the bounds of the
// drag and the zoom, the written JPEG and an unreadable file.
#include "ui/servers/settings/profile_crop.h"

#include <QDir>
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
