// Draws camera insets over a live-looking share (two gradients) in a window of its own, grabs the window after a
// few frames and writes it to the PNG file named last, then prints the window's stencil plane and ends. Each inset
// shows a test picture (after a grey one) through a VideoOutput cropped to cover it, as a call tile's camera does: one plain, one
// mirrored, one larger with a larger radius, two placed off the pixel grid (by half a pixel, and by fractions),
// one in a scaled interface. By default the insets are
// the calls module's own; with --turned-clip they are cut the way the inset once was, to its rectangle and to a
// clipping square turned by 45° (which needs the stencil), for comparison.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <cstdio>
#include <cstring>

namespace {

// The inset cut with a turned clip, as a stencil-backed window draws it.
constexpr const char* turnedClipInset = R"(
    component Inset: Item {
        id: inset
        property real radius: 8
        default property alias content: picture.data
        readonly property real borderWidth: 1
        Item {
            id: straight
            x: inset.borderWidth
            y: inset.borderWidth
            width: Math.max(0, inset.width - 2 * inset.borderWidth)
            height: Math.max(0, inset.height - 2 * inset.borderWidth)
            clip: true
            readonly property real innerRadius: Math.max(0, Math.min(inset.radius, inset.width / 2, inset.height / 2) - inset.borderWidth)
            readonly property real cut: Math.max(0, (2 - Math.SQRT2) * innerRadius)
            Item {
                id: diamond
                readonly property real side: Math.max(0, (straight.width + straight.height - 2 * straight.cut) / Math.SQRT2)
                width: side
                height: side
                x: (straight.width - side) / 2
                y: (straight.height - side) / 2
                rotation: 45
                clip: true
                Rectangle {
                    id: picture
                    color: "black"
                    width: straight.width
                    height: straight.height
                    x: (diamond.width - width) / 2
                    y: (diamond.height - height) / 2
                    rotation: -45
                }
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: inset.radius
            color: "transparent"
            border.width: inset.borderWidth
            border.color: QvTheme.palette.line
        }
    }
)";

constexpr const char* shippedInset = R"(
    component Inset: CallCameraInset {}
)";

constexpr const char* scene = R"(
import QtQuick
import QtMultimedia
import Quorvane.Calls
import Quorvane.Foundation
Item {
    id: root
    width: 400; height: 220
    INSET
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: "#d08020" }
            GradientStop { position: 0.5; color: "#2090d0" }
            GradientStop { position: 1; color: "#8020d0" }
        }
    }
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: "#00ffffff" }
            GradientStop { position: 1; color: "#a0ffffff" }
        }
    }
    Inset {
        x: 20; y: 20; width: 72; height: 54; radius: 8
        VideoOutput { objectName: "camera"; anchors.fill: parent; fillMode: VideoOutput.PreserveAspectCrop }
    }
    Inset {
        x: 120; y: 20; width: 72; height: 54; radius: 8
        VideoOutput {
            id: mirrored
            objectName: "camera"
            anchors.fill: parent
            fillMode: VideoOutput.PreserveAspectCrop
            transform: Scale { origin.x: mirrored.width / 2; xScale: -1 }
        }
    }
    Inset {
        x: 220; y: 20; width: 150; height: 100; radius: 24
        VideoOutput { objectName: "camera"; anchors.fill: parent; fillMode: VideoOutput.PreserveAspectCrop }
    }
    Inset {
        x: 20.5; y: 140.5; width: 72; height: 54; radius: 8
        VideoOutput { objectName: "camera"; anchors.fill: parent; fillMode: VideoOutput.PreserveAspectCrop }
    }
    Inset {
        x: 120.3; y: 140.7; width: 72; height: 54; radius: 8
        VideoOutput { objectName: "camera"; anchors.fill: parent; fillMode: VideoOutput.PreserveAspectCrop }
    }
    // The interface scaled, as the interface scale setting does.
    Item {
        x: 220; y: 140; scale: 1.25; transformOrigin: Item.TopLeft
        Inset {
            x: 0.1; y: 0; width: 72; height: 54; radius: 8
            VideoOutput { objectName: "camera"; anchors.fill: parent; fillMode: VideoOutput.PreserveAspectCrop }
        }
    }
}
)";

// A camera's test picture: colour bars over the top half, a fine checker and a diagonal ramp under them, so that
// a sample taken a fraction of a pixel off shows.
QVideoFrame videoFrame(const QImage& image)
{
    // ARGB32 lies in memory as blue, green, red, alpha.
    QVideoFrame frame(QVideoFrameFormat(image.size(), QVideoFrameFormat::Format_BGRA8888));
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), image.constScanLine(y), size_t(image.width()) * 4);
    frame.unmap();
    return frame;
}

QVideoFrame testPicture()
{
    QImage image(320, 240, QImage::Format_ARGB32);
    QPainter painter(&image);
    const QColor bars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue, Qt::black};
    for (int i = 0; i < 8; ++i)
        painter.fillRect(i * 40, 0, 40, 120, bars[i]);
    for (int y = 120; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            image.setPixel(x, y, ((x / 3 + y / 3) % 2) ? qRgb(x * 255 / 319, 40, y) : qRgb(255 - x * 255 / 319, 220, 255 - y));
    painter.end();
    return videoFrame(image);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2)
        return 3;
    QByteArray source = scene;
    source.replace("INSET", arguments.contains(QStringLiteral("--turned-clip")) ? turnedClipInset : shippedInset);
    QQuickWindow window;
    window.resize(400, 220);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(source, QUrl(QStringLiteral("qrc:/inset-probe/Scene.qml")));
    auto* root = qobject_cast<QQuickItem*>(component.create());
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 3;
    }
    root->setParentItem(window.contentItem());
    // A grey frame first, the test picture from the window's third frame on: a camera's picture changes while
    // it is shown.
    QImage grey(320, 240, QImage::Format_ARGB32);
    grey.fill(QColor(0x60, 0x60, 0x60));
    const QVideoFrame first = videoFrame(grey);
    const QVideoFrame picture = testPicture();
    const auto cameras = root->findChildren<QQuickItem*>(QStringLiteral("camera"));
    const auto show = [&](const QVideoFrame& frame) {
        for (QQuickItem* camera : cameras)
            if (auto* sink = camera->property("videoSink").value<QVideoSink*>())
                sink->setVideoFrame(frame);
    };
    show(first);
    int frames = 0;
    int result = 2;
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &app,
        [&] {
            if (++frames == 3)
                show(picture);
            if (frames < 7) {
                window.update();
                return;
            }
            const QImage grabbed = window.grabWindow();
            result = grabbed.save(arguments.last(), "PNG") && cameras.size() == 6 ? 0 : 4;
            std::printf("stencil %d\n", window.format().stencilBufferSize());
            std::fflush(stdout);
            app.quit();
        },
        Qt::QueuedConnection);
    QTimer::singleShot(30000, &app, [&] { app.exit(2); });
    window.show();
    app.exec();
    delete root;
    return result;
}
