#pragma once
// Which GStreamer elements capture and play audio on each platform, and the property that names the device.
// Plain C++ without GStreamer or Qt, so the Windows entry builds and is checked by the cross build too.
#include <string>

namespace qv::webrtc::gst {

enum class AudioPlatform { linuxDesktop, windowsDesktop };

struct AudioElements
{
    std::string source;       // the microphone
    std::string sink;         // the speakers
    std::string deviceProperty; // on both: the device id as the device monitor reports it
    std::string testSource;   // the test-source mode's microphone
};

AudioElements audioElementsFor(AudioPlatform platform);

// The table entry of the platform this program was built for.
constexpr AudioPlatform hostAudioPlatform()
{
#ifdef _WIN32
    return AudioPlatform::windowsDesktop;
#else
    return AudioPlatform::linuxDesktop;
#endif
}

} // namespace qv::webrtc::gst
