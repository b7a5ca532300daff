#pragma once
// The screens and windows a call can share on Windows, listed by us without Qt: every monitor
// (EnumDisplayMonitors), then the shown, titled top-level application windows (EnumWindows). Names are
// UTF-8; ids are "screen:<HMONITOR>" and "window:<HWND>".
#include "services/webrtc/gst/gst_video_sources.h"

#include <string>
#include <vector>

namespace qv::webrtc::gst {

struct WindowsCaptureSource
{
    std::string id;
    std::string name;
    bool screen = true;
    ScreenTarget target;
};

std::vector<WindowsCaptureSource> listWindowsCaptureSources();

} // namespace qv::webrtc::gst
