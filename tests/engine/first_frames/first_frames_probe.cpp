// Shows a window of rounded rectangles and texts drawn over one another (two programs, six draws in the first
// frame), draws four frames and ends. With --settle the window's vertex arrays are settled as the engine's
// views are; with --half-clipped the last two rows are inside a clipping item, as a list's rows are; with --clip
// the window's drawing is clipped to it as the engine's views' is.
// With --spin it shows a square turned by an animator instead (the render thread's own animation), prints the
// frames drawn in the 600 ms after the first and ends; with --pace as well the window's frames are paced as the
// engine's views' are.
// With --planes it shows a view made by the engine itself (the engine's window settings, its window's drawing),
// draws three frames, prints the depth and stencil planes of the window and of its GL context, and ends.
#include "quorvane_engine/engine_qt.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QElapsedTimer>
#include <QSGRendererInterface>
#include <QTimer>

#include <cstdio>

namespace {

// The planes the engine's window was given: what the window's configuration says and what its context reports.
int showPlanes(QGuiApplication& app)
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
    window->setColor(QColor(0x20, 0x40, 0x80));
    int frames = 0;
    int result = 2;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &app,
        [&] {
            if (++frames < 3) {
                window->update();
                return;
            }
            auto* context = static_cast<QOpenGLContext*>(window->rendererInterface()->getResource(
                window, QSGRendererInterface::OpenGLContextResource));
            const QSurfaceFormat used = context ? context->format() : QSurfaceFormat();
            std::printf("window depth %d stencil %d context depth %d stencil %d\n", window->format().depthBufferSize(),
                        window->format().stencilBufferSize(), used.depthBufferSize(), used.stencilBufferSize());
            std::fflush(stdout);
            result = context ? 0 : 4;
            app.quit();
        },
        Qt::QueuedConnection);
    QTimer::singleShot(30000, &app, [&] { app.exit(2); });
    window->show();
    app.exec();
    QvViewControllerDestroy(controller);
    QvEngineDestroy(engine);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--planes")))
        return showPlanes(app);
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
