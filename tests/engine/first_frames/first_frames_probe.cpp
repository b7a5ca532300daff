// Shows a window of rounded rectangles and texts drawn over one another (two programs, six draws in the first
// frame), draws four frames and ends. With --settle the window's vertex arrays are settled as the engine's
// views are; with --half-clipped the last two rows are inside a clipping item, as a list's rows are; with --clip
// the window's drawing is clipped to it as the engine's views' is.
#include "quorvane_engine/engine_qt.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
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
