#pragma once
// The screens and windows a call can share on Linux, listed by us: the screens Qt knows (the X display's own
// size when Qt draws elsewhere, as in tests), then the X11 top-level windows that are shown and have a name.
#include "services/webrtc/gst/gst_video_sources.h"
#include "services/webrtc/webrtc_facility.h"

#include <memory>
#include <vector>

namespace qv::webrtc::gst {

struct ScreenSource
{
    CaptureSource source;
    ScreenTarget target;
};

// Ids: "screen:<name>" and "window:<X11 id>". Empty without an X display.
std::vector<ScreenSource> listScreenSources();

// The share a display request asks for ({"video": {"deviceId": {"exact": id}, "mandatory": {"frameRate"}}}):
// only an id listed now is opened; throws when it is gone or cannot be captured.
std::shared_ptr<MediaTrack> openScreenShare(const qv::Json& constraints);

} // namespace qv::webrtc::gst
