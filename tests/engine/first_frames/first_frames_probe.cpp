// Shows a window of rounded rectangles and texts drawn over one another (two programs, six draws in the first
// frame), draws four frames and ends. With --settle the window's vertex arrays are settled as the engine's
// views are; with --half-clipped the last two rows are inside a clipping item, as a list's rows are; with --clip
// the window's drawing is clipped to it as the engine's views' is. With --pictures the rows are pictures instead,
// the last two in an item at half opacity, as a fading page's are; with --one-picture-program the window draws
// them as the engine's views do; with --grab PATH the last frame is saved there.
#include "quorvane_engine/engine_qt.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QImage>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QQuickWindow window;
    window.resize(320, 240);
    if (app.arguments().contains(QStringLiteral("--settle")))
        quorvane::engine::settleVertexArraysBeforeFirstFrame(&window);
    if (app.arguments().contains(QStringLiteral("--clip")))
        quorvane::engine::clipDrawingToWindow(&window);
    if (app.arguments().contains(QStringLiteral("--one-picture-program")))
        quorvane::engine::drawPicturesWithOneProgram(&window);
    const bool pictures = app.arguments().contains(QStringLiteral("--pictures"));
    const qsizetype grabAt = app.arguments().indexOf(QStringLiteral("--grab"));
    const QString grabPath = grabAt > 0 && grabAt + 1 < app.arguments().size() ? app.arguments().at(grabAt + 1) : QString();
    // A picture with soft edges and a translucent corner, so that an opacity applied twice or not at all shows.
    QTemporaryDir folder;
    const QString picture = folder.filePath(QStringLiteral("picture.png"));
    if (pictures) {
        QImage image(48, 32, QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgba(x * 5, 255 - y * 7, 90, x < 8 && y < 8 ? 128 : 255));
        }
        if (!image.save(picture))
            return 4;
    }
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // Each row a rounded rectangle and a text over it, over the last row; with --half-clipped the last two rows
    // are clipped by their own item, as a list's rows are.
    QByteArray source = R"(
import QtQuick
Item {
    Repeater {
        model: 3
        Item {
            width: 320; height: 240
            clip: CLIPPED
            Rectangle { x: 10 + 20 * index; y: 10 + 20 * index; width: 160; height: 90; radius: 8; color: "#4a5a8a" }
            Text { x: 20 + 20 * index; y: 20 + 20 * index; text: "Ligne " + index; font.pixelSize: 18; color: "white" }
        }
    }
}
)";
    if (pictures) {
        source = R"(
import QtQuick
Item {
    Repeater {
        model: 3
        Item {
            width: 320; height: 240
            opacity: index > 0 ? 0.5 : 1
            Image { x: 10 + 60 * index; y: 10 + 40 * index; source: "PICTURE" }
        }
    }
}
)";
        source.replace("PICTURE", QUrl::fromLocalFile(picture).toEncoded());
    }
    source.replace("CLIPPED", app.arguments().contains(QStringLiteral("--half-clipped")) ? "index > 0" : "false");
    component.setData(source, QUrl());
    auto* scene = qobject_cast<QQuickItem*>(component.create());
    if (!scene)
        return 3;
    scene->setParentItem(window.contentItem());
    int frames = 0;
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &app,
        [&] {
            if (++frames == 4) {
                if (!grabPath.isEmpty() && !window.grabWindow().save(grabPath))
                    app.exit(5);
                else
                    app.quit();
            }
            else
                window.update();
        },
        Qt::QueuedConnection);
    QTimer::singleShot(30000, &app, [&] { app.exit(2); });
    window.show();
    return app.exec();
}
