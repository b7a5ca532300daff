// Shows a window of rounded rectangles and texts drawn over one another (two programs, six draws in the first
// frame), draws four frames and ends. With --settle the window's vertex arrays are settled as the engine's
// views are; with --half-clipped the last two rows are inside a clipping item, as a list's rows are; with --clip
// the window's drawing is clipped to it as the engine's views' is.
// With --spin it shows a square turned by an animator instead (the render thread's own animation), prints the
// frames drawn in the 600 ms after the first and ends; with --pace as well the window's frames are paced as the
// engine's views' are.
// With --turned-clip it shows, in a view made by the engine itself (the engine's window settings, its window's
// drawing), a square turned by 45° that clips a picture larger than itself, as the call tiles' camera inset
// cuts its corners; it prints the window's depth and stencil planes and the colour of a point the turned square
// leaves out (the background's, #204080, when the clip cuts), and ends.
#include "quorvane_engine/engine_qt.h"

#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

namespace {

// A square of 100 × 100 centred at (160, 120), turned by 45° and clipping a red square of 200 × 200 held
// upright (a square of 200 × 200 about the same centre): the clip leaves out what lies beyond the turned square,
// such as (100, 60), where the background shows.
int showTurnedClip(QGuiApplication& app)
{
    QvEngineProperties properties{};
    properties.struct_size = sizeof properties;
    properties.application_path = "none";
    QvEngineRef engine = QvEngineCreate(&properties);
    if (!engine)
        return 3;
    QvViewControllerRef controller = QvViewControllerCreate(engine, 320, 240);
    QQuickWindow* window = controller ? quorvane::engine::quickWindow(QvViewControllerGetView(controller)) : nullptr;
    if (!window)
        return 3;
    QQmlEngine qml;
    QQmlComponent component(&qml);
    component.setData(R"(
import QtQuick
Rectangle {
    width: 320; height: 240; color: "#204080"
    Item {
        x: 110; y: 70; width: 100; height: 100
        rotation: 45
        clip: true
        Rectangle { x: -50; y: -50; width: 200; height: 200; rotation: -45; color: "#ff0000" }
    }
}
)",
                      QUrl());
    auto* scene = qobject_cast<QQuickItem*>(component.create());
    if (!scene)
        return 3;
    scene->setParentItem(window->contentItem());
    int frames = 0;
    int result = 2;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &app,
        [&] {
            if (++frames < 3) {
                window->update();
                return;
            }
            const QImage grabbed = window->grabWindow();
            const qreal ratio = window->devicePixelRatio();
            const QColor left = grabbed.pixelColor(qRound(100 * ratio), qRound(60 * ratio));
            std::printf("depth %d stencil %d left-out %s\n", window->format().depthBufferSize(),
                        window->format().stencilBufferSize(), qPrintable(left.name()));
            std::fflush(stdout);
            result = 0;
            app.quit();
        },
        Qt::QueuedConnection);
    QTimer::singleShot(30000, &app, [&] { app.exit(2); });
    window->show();
    app.exec();
    delete scene;
    QvViewControllerDestroy(controller);
    QvEngineDestroy(engine);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--turned-clip")))
        return showTurnedClip(app);
    QQuickWindow window;
    window.resize(320, 240);
    if (app.arguments().contains(QStringLiteral("--settle")))
        quorvane::engine::settleVertexArraysBeforeFirstFrame(&window);
    if (app.arguments().contains(QStringLiteral("--clip")))
        quorvane::engine::clipDrawingToWindow(&window);
    if (app.arguments().contains(QStringLiteral("--pace")))
        quorvane::engine::paceFramesWithoutVsync(&window);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    if (app.arguments().contains(QStringLiteral("--spin"))) {
        component.setData(R"(
import QtQuick
Rectangle {
    x: 100; y: 80; width: 60; height: 60; color: "#4a5a8a"
    RotationAnimator on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite }
}
)",
                          QUrl());
        auto* square = qobject_cast<QQuickItem*>(component.create());
        if (!square)
            return 3;
        square->setParentItem(window.contentItem());
        int frames = 0;
        QElapsedTimer sinceFirst;
        QObject::connect(
            &window, &QQuickWindow::frameSwapped, &app,
            [&] {
                if (!sinceFirst.isValid()) {
                    sinceFirst.start();
                    return;
                }
                if (sinceFirst.elapsed() <= 600)
                    ++frames;
                else {
                    std::printf("frames %d\n", frames);
                    std::fflush(stdout);
                    app.quit();
                }
            },
            Qt::QueuedConnection);
        QTimer::singleShot(30000, &app, [&] { app.exit(2); });
        window.show();
        return app.exec();
    }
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
            if (++frames == 4)
                app.quit();
            else
                window.update();
        },
        Qt::QueuedConnection);
    QTimer::singleShot(30000, &app, [&] { app.exit(2); });
    window.show();
    return app.exec();
}
