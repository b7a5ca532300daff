// The call tiles' camera inset under OpenGL: its octagon drawn from a texture of the picture, without a
// stencil plane, against the clip by a turned square it replaces (which needs one), on a private X server through
// the software GL driver a machine without a GPU gets (Mesa's llvmpipe); and the texture's place on the
// window's pixel grid.
#include "ui/calls/call_inset_cut.h"

#include "support/private_x.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Draws the probe's insets, the turned clip's or the shipped ones, to `png`, through OpenGL or with the software
// renderer; what it printed (the window's stencil plane), empty when it did not finish.
QByteArray drawInsets(const QString& display, bool turnedClip, const QString& png, bool software = false)
{
    QTemporaryDir home;
    QProcessEnvironment env = qv::test::softwareGlEnvironment(display);
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    if (software)
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    // The turned clip with the stencil Qt asks for by default; the inset as the engine's window has it, without.
    if (turnedClip)
        env.remove(QStringLiteral("QSG_NO_STENCIL_BUFFER"));
    else
        env.insert(QStringLiteral("QSG_NO_STENCIL_BUFFER"), QStringLiteral("1"));
    QStringList arguments;
    if (turnedClip)
        arguments << QStringLiteral("--turned-clip");
    arguments << png;
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.setProcessChannelMode(QProcess::SeparateChannels);
    probe.start(QStringLiteral(QV_CALL_INSET_PROBE), arguments);
    if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return {};
    return probe.readAllStandardOutput().trimmed();
}

} // namespace

// The probe's insets over a live-looking share: plain, mirrored, larger with a radius of 24, off the pixel grid by
// fractions, in an interface scaled by 1.25. Each pixel is the same as the turned clip's, but for the inset placed
// on half pixels: there the content's left and bottom edges run through the pixels' centres, and which of those
// pixels a clip keeps hangs on rounding (the turned clip's rectangle is rounded to whole pixels, the octagon's
// edges are rasterised), one column and one row under the border's antialiased edge.
TEST(CallInsetUnderGl, TheOctagonDrawsTheTurnedClipsPixelsWithoutAStencil)
{
    qv::test::PrivateX x;
    if (x.display().isEmpty())
        GTEST_SKIP() << "Xvfb is not installed or did not start";
    QTemporaryDir out;
    const QString beforePng = out.filePath(QStringLiteral("turned.png"));
    const QString afterPng = out.filePath(QStringLiteral("octagon.png"));
    const QByteArray before = drawInsets(x.display(), true, beforePng);
    ASSERT_FALSE(before.isEmpty()) << "the probe did not draw the turned clip";
    if (before != "stencil 8")
        GTEST_SKIP() << "no GL configuration with a stencil here: " << before.constData();
    EXPECT_EQ(drawInsets(x.display(), false, afterPng), "stencil 0");
    const QImage turned(beforePng);
    const QImage octagon(afterPng);
    ASSERT_EQ(turned.size(), QSize(400, 220));
    ASSERT_EQ(octagon.size(), turned.size());
    // The fixture shows what it should: the camera's white bar inside the first inset, the share at its corner.
    EXPECT_EQ(turned.pixelColor(26, 30), QColor(Qt::white));
    EXPECT_NE(turned.pixelColor(21, 21), QColor(Qt::white));

    // The half-pixel inset's content spans x 21.5–91.5 and y 141.5–193.5.
    const auto onHalfPixelEdge = [](int px, int py) {
        return (px >= 20 && px <= 93 && py >= 140 && py <= 195) && (px == 21 || px == 91 || py == 141 || py == 193);
    };
    int differing = 0;
    int onEdges = 0;
    QStringList first;
    for (int py = 0; py < turned.height(); ++py)
        for (int px = 0; px < turned.width(); ++px) {
            if (turned.pixel(px, py) == octagon.pixel(px, py))
                continue;
            if (onHalfPixelEdge(px, py)) {
                ++onEdges;
                continue;
            }
            if (++differing <= 10)
                first << QStringLiteral("%1,%2 %3 %4").arg(px).arg(py).arg(turned.pixelColor(px, py).name(), octagon.pixelColor(px, py).name());
        }
    EXPECT_EQ(differing, 0) << qPrintable(first.join(QLatin1Char('\n')));
    EXPECT_LE(onEdges, 2 * 71 + 2 * 53);
}

// The software renderer draws no geometry of its own kind and clips to any region without a stencil: there the
// inset keeps its turned clip, pixel for pixel.
TEST(CallInsetUnderGl, TheSoftwareRendererKeepsTheTurnedClip)
{
    qv::test::PrivateX x;
    if (x.display().isEmpty())
        GTEST_SKIP() << "Xvfb is not installed or did not start";
    QTemporaryDir out;
    const QString beforePng = out.filePath(QStringLiteral("turned.png"));
    const QString afterPng = out.filePath(QStringLiteral("shipped.png"));
    ASSERT_FALSE(drawInsets(x.display(), true, beforePng, true).isEmpty()) << "the probe did not draw the turned clip";
    ASSERT_FALSE(drawInsets(x.display(), false, afterPng, true).isEmpty()) << "the probe did not draw the insets";
    const QImage turned(beforePng);
    const QImage shipped(afterPng);
    ASSERT_EQ(turned.size(), QSize(400, 220));
    // The boxes are there (the software renderer draws no video: black), cut at their corners.
    EXPECT_EQ(turned.pixelColor(56, 47), QColor(Qt::black));
    EXPECT_NE(turned.pixelColor(21, 21), QColor(Qt::black));
    EXPECT_TRUE(shipped == turned);
}

// The texture covers the item from the whole device pixel at or before its corner to the one at or past its far
// side, and a ShaderEffectSource multiplies the size it is given by the window's ratio, rounding.
TEST(CallInsetUnderGl, TheTextureLiesOnTheWindowsPixels)
{
    struct Case {
        const char* what;
        QPointF corner; // device pixels
        QSizeF scale;   // device pixels per unit
        qreal ratio;
        QRectF rect;
        QSize textureSize;
    };
    const QSizeF size(70, 52);
    const Case cases[] = {
        {"on whole pixels", {21, 21}, {1, 1}, 1, {0, 0, 70, 52}, {70, 52}},
        {"within a thousandth of one", {20.9996, 21.0004}, {1, 1}, 1, {0, 0, 70, 52}, {70, 52}},
        {"half a pixel on", {21.5, 141.5}, {1, 1}, 1, {-0.5, -0.5, 71, 53}, {71, 53}},
        {"by fractions", {121.3, 141.75}, {1, 1}, 1, {-0.3, -0.75, 71, 53}, {71, 53}},
        {"twice as dense", {43.5, 42}, {2, 2}, 2, {-0.25, 0, 71, 52}, {71, 52}},
        // 71 × 1.5 is 106.5, which the source rounds to 107 pixels: the texture covers a little more.
        {"a ratio of 1.5", {31.5, 31.5}, {1.5, 1.5}, 1.5, {-1.0 / 3, -1.0 / 3, 107 / 1.5, 80 / 1.5}, {71, 53}},
        {"an interface scaled by 1.25", {221.375, 141.25}, {1.25, 1.25}, 1, {-0.3, -0.2, 88 / 1.25, 66 / 1.25}, {88, 66}},
    };
    for (const Case& c : cases) {
        const CallInsetCut::Layer layer = CallInsetCut::layerOnPixels(size, c.corner, c.scale, c.ratio);
        EXPECT_NEAR(layer.rect.x(), c.rect.x(), 1e-9) << c.what;
        EXPECT_NEAR(layer.rect.y(), c.rect.y(), 1e-9) << c.what;
        EXPECT_NEAR(layer.rect.width(), c.rect.width(), 1e-9) << c.what;
        EXPECT_NEAR(layer.rect.height(), c.rect.height(), 1e-9) << c.what;
        EXPECT_EQ(layer.textureSize, c.textureSize) << c.what;
        // Never short of the item's far side.
        EXPECT_GE(layer.rect.right(), size.width() - 1e-9) << c.what;
        EXPECT_GE(layer.rect.bottom(), size.height() - 1e-9) << c.what;
    }
    EXPECT_EQ(CallInsetCut::layerOnPixels(QSizeF(0, 52), {21, 21}, {1, 1}, 1), CallInsetCut::Layer{});
}
