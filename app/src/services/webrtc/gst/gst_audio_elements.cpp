#include "services/webrtc/gst/gst_audio_elements.h"

namespace qv::webrtc::gst {

AudioElements audioElementsFor(AudioPlatform platform)
{
    switch (platform) {
    case AudioPlatform::windowsDesktop:
        // Endpoint ids of WASAPI: the same ids the host reports for the default capture device.
        return {"wasapi2src", "wasapi2sink", "device", "audiotestsrc"};
    case AudioPlatform::linuxDesktop:
        break;
    }
    return {"pulsesrc", "pulsesink", "device", "audiotestsrc"};
}

} // namespace qv::webrtc::gst
