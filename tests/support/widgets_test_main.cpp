// Test entry point for suites that open Qt's widget dialogs (the platform's file dialog): a widget application on
// the offscreen platform. An executable that lists this file gets it in place of the support library's main.
#include <QApplication>
#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    testing::InitGoogleMock(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
