// Test entry point: a GUI application on the offscreen platform, so that Qt Quick views render and can be
// grabbed with no display, then every GoogleTest case runs inside it.
#include <QGuiApplication>
#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    testing::InitGoogleMock(&argc, argv);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
