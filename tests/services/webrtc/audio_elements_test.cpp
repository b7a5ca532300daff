// The element table the microphone and speakers are built from: each build picks its own platform's entry.
#include "services/webrtc/gst/gst_audio_elements.h"

#include <gtest/gtest.h>

namespace {

using qv::webrtc::gst::audioElementsFor;
using qv::webrtc::gst::hostAudioPlatform;

TEST(AudioElements, EachBuildPicksItsPlatformsCaptureAndPlayback)
{
    const auto host = audioElementsFor(hostAudioPlatform());
#ifdef _WIN32
    EXPECT_EQ(host.source, "wasapi2src");
    EXPECT_EQ(host.sink, "wasapi2sink");
#else
    EXPECT_EQ(host.source, "pulsesrc");
    EXPECT_EQ(host.sink, "pulsesink");
#endif
    // The device monitor's id goes to the same property on both sides, and tests never need a sound card.
    EXPECT_EQ(host.deviceProperty, "device");
    EXPECT_EQ(host.testSource, "audiotestsrc");
}

} // namespace
