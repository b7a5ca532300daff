// The floor of the start-up measurement: the barest Qt Quick window, a title and one line of text on a
// flat colour, drawn by the same Qt build as the client.
#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
import QtQuick.Window
Window {
    width: 1280
    height: 720
    visible: true
    title: "Floor"
    color: "#1e1f22"
    Text { anchors.centerIn: parent; text: "Floor"; color: "#f2f3f5"; font.pixelSize: 24 }
}
)");
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}
