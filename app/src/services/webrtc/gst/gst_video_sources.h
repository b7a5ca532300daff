#pragma once
// Which capture element opens a camera or a screen on each platform, with which properties, and the raw
// format a camera request becomes. Plain data without any media stack, so that the Windows build checks its
// rows too.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qv::webrtc::gst {

enum class CapturePlatform { Linux, Windows };

// Properties as element factory name and (property, value) texts, set through the element's own parser.
struct CaptureElement
{
    std::string factory;
    std::vector<std::pair<std::string, std::string>> properties;
};

// The size and rate a camera is captured at: the three call qualities, the nearest not above the request
// (the smallest when the request is below all of them).
struct VideoFormat
{
    int width = 1280;
    int height = 720;
    int frameRate = 30;
    bool operator==(const VideoFormat&) const = default;
};
VideoFormat videoFormatFor(int width, int height);
// "video/x-raw,format=I420,width=…,height=…,framerate=…/1".
std::string rawVideoCaps(const VideoFormat& format);

// The camera `deviceId` (empty: the system's first camera); the test pattern instead of any device when
// `testSource`.
CaptureElement cameraElement(CapturePlatform platform, const std::string& deviceId, bool testSource);

// A screen by its geometry on the desktop, or a window by its native handle.
struct ScreenTarget
{
    bool window = false;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::uint64_t handle = 0; // the window (X11 id, HWND) or the monitor (HMONITOR)
};
// The element that captures `target`, with the pointer drawn.
CaptureElement screenElement(CapturePlatform platform, const ScreenTarget& target);

} // namespace qv::webrtc::gst
