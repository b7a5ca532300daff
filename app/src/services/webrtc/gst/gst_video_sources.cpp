/*
 * Translates a requested size, camera or screen into GStreamer terms: a format with its caps text,
 * or an element factory with properties as strings. Nothing is opened here; GstVideoTrack creates
 * the element and applies the properties.
 */
#include "services/webrtc/gst/gst_video_sources.h"

namespace qv::webrtc::gst {

// The list runs from largest to smallest and the first format that fits both sides wins: 1920 by
// 1000 gives 1280 by 720, because 1080 is too high.
VideoFormat videoFormatFor(int width, int height)
{
    static const VideoFormat formats[] = {{1920, 1080, 30}, {1280, 720, 30}, {640, 360, 20}};
    for (const VideoFormat& format : formats) {
        if (format.width <= width && format.height <= height)
            return format;
    }
    // A request below 640 by 360 still gets that format, although it is larger than asked.
    return formats[2];
}

std::string rawVideoCaps(const VideoFormat& format)
{
    return "video/x-raw,format=I420,width=" + std::to_string(format.width) + ",height=" + std::to_string(format.height)
        + ",framerate=" + std::to_string(format.frameRate) + "/1";
}

CaptureElement cameraElement(CapturePlatform platform, const std::string& deviceId, bool testSource)
{
    if (testSource)
        return {"videotestsrc", {{"is-live", "true"}, {"pattern", "smpte"}}};
    CaptureElement element;
    switch (platform) {
    case CapturePlatform::Linux:
        element.factory = "v4l2src";
        // Without an id the property is left out and the element opens its default device.
        if (!deviceId.empty())
            element.properties.emplace_back("device", deviceId);
        break;
    case CapturePlatform::Windows:
        element.factory = "mfvideosrc";
        if (!deviceId.empty())
            element.properties.emplace_back("device-path", deviceId);
        break;
    }
    return element;
}

CaptureElement screenElement(CapturePlatform platform, const ScreenTarget& target)
{
    CaptureElement element;
    switch (platform) {
    case CapturePlatform::Linux:
        element.factory = "ximagesrc";
        element.properties = {{"use-damage", "false"}, {"show-pointer", "true"}};
        // A window is named by its handle alone; a screen is cut out of the X display by its
        // rectangle.
        if (target.window) {
            element.properties.emplace_back("xid", std::to_string(target.handle));
        } else {
            // The last pixel is inclusive.
            element.properties.emplace_back("startx", std::to_string(target.x));
            element.properties.emplace_back("starty", std::to_string(target.y));
            // A screen 1280 wide starting at x 1920 ends at 3199.
            element.properties.emplace_back("endx", std::to_string(target.x + target.width - 1));
            element.properties.emplace_back("endy", std::to_string(target.y + target.height - 1));
        }
        break;
    case CapturePlatform::Windows:
        element.factory = "d3d11screencapturesrc";
        element.properties = {{"show-cursor", "true"}};
        // A window is captured through Windows.Graphics.Capture only.
        if (target.window)
            element.properties.emplace_back("capture-api", "wgc");
        // The same handle field holds a window or a monitor, so the property name has to follow
        // target.window.
        element.properties.emplace_back(target.window ? "window-handle" : "monitor-handle", std::to_string(target.handle));
        break;
    }
    return element;
}

} // namespace qv::webrtc::gst
