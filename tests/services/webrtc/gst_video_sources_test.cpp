// The capture element table and the camera formats, as both platforms build them.
#include "services/webrtc/gst/gst_video_sources.h"

#include <gtest/gtest.h>

namespace {

using namespace qv::webrtc::gst;

// A quality fits only when both its width and its height are within the request: 1280x1080 gets
// 1280x720, since 1920 is too wide although 1080 lines would fit. Requests above the table stop at
// 1920x1080, and 320x240, below every entry, still gets the smallest one.
TEST(VideoFormat, ARequestGetsTheLargestQualityNotAboveIt)
{
    struct Case
    {
        int width, height;
        VideoFormat expected;
    };
    const Case cases[] = {
        {640, 360, {640, 360, 20}},    {1280, 720, {1280, 720, 30}}, {1920, 1080, {1920, 1080, 30}},
        {3840, 2160, {1920, 1080, 30}}, {1280, 1080, {1280, 720, 30}}, {320, 240, {640, 360, 20}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(videoFormatFor(c.width, c.height), c.expected) << c.width << "x" << c.height;
    // The caps fix the pixel format as well as the size, and write the rate as a fraction, so 20
    // becomes 20/1.
    EXPECT_EQ(rawVideoCaps({640, 360, 20}), "video/x-raw,format=I420,width=640,height=360,framerate=20/1");
}

using Properties = std::vector<std::pair<std::string, std::string>>;

TEST(CaptureElements, EachPlatformOpensItsOwnCameraAndScreenElements)
{
    EXPECT_EQ(cameraElement(CapturePlatform::Linux, "/dev/video2", false).factory, "v4l2src");
    EXPECT_EQ(cameraElement(CapturePlatform::Linux, "/dev/video2", false).properties, (Properties{{"device", "/dev/video2"}}));
    // An empty id leaves the device property out altogether instead of setting it to an empty
    // string, so the element falls back on its own default.
    EXPECT_TRUE(cameraElement(CapturePlatform::Linux, "", false).properties.empty());
    EXPECT_EQ(cameraElement(CapturePlatform::Windows, "\\\\?\\usb#cam", false).factory, "mfvideosrc");
    EXPECT_EQ(cameraElement(CapturePlatform::Windows, "\\\\?\\usb#cam", false).properties,
              (Properties{{"device-path", "\\\\?\\usb#cam"}}));
    // The test pattern never opens a device, whatever the id.
    EXPECT_EQ(cameraElement(CapturePlatform::Linux, "/dev/video2", true).factory, "videotestsrc");

    const ScreenTarget screen{false, 1920, 0, 1280, 1024, 0};
    // The end coordinates are inclusive: 1920 + 1280 - 1 gives endx 3199, and 0 + 1024 - 1 gives
    // endy 1023.
    EXPECT_EQ(screenElement(CapturePlatform::Linux, screen).properties,
              (Properties{{"use-damage", "false"}, {"show-pointer", "true"}, {"startx", "1920"}, {"starty", "0"},
                          {"endx", "3199"}, {"endy", "1023"}}));
    const ScreenTarget window{true, 5, 5, 300, 200, 0x3a00007};
    // A window is addressed by its handle alone, in decimal (0x3a00007 is 60817415); its position
    // and size are not passed on.
    EXPECT_EQ(screenElement(CapturePlatform::Linux, window).properties,
              (Properties{{"use-damage", "false"}, {"show-pointer", "true"}, {"xid", "60817415"}}));
    EXPECT_EQ(screenElement(CapturePlatform::Windows, {false, 0, 0, 0, 0, 65537}).factory, "d3d11screencapturesrc");
    EXPECT_EQ(screenElement(CapturePlatform::Windows, {false, 0, 0, 0, 0, 65537}).properties,
              (Properties{{"show-cursor", "true"}, {"monitor-handle", "65537"}}));
    // The handle goes under a different property than a monitor's, and a window also selects the
    // wgc capture API.
    EXPECT_EQ(screenElement(CapturePlatform::Windows, window).properties,
              (Properties{{"show-cursor", "true"}, {"capture-api", "wgc"}, {"window-handle", "60817415"}}));
}

} // namespace
