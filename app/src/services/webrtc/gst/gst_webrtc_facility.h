#pragma once
// The WebRTC facility over GStreamer: one pipeline with one `webrtcbin` (max-bundle) per peer connection,
// Opus audio; the microphone and the speakers are shared by the connections (gst_audio_hub.h). GStreamer starts at the first call. Every GStreamer callback is posted to the Qt main thread
// and dropped there when its connection is gone; each pipeline's bus is drained from the Qt event loop.
#include "services/webrtc/webrtc_facility.h"

#include <QByteArray>

#include <functional>
#include <memory>

namespace qv::webrtc::gst {

struct FacilityOptions
{
    // A test tone (`audiotestsrc`) instead of the default microphone.
    bool testSource = false;
    // The test source sends silence instead of its tone.
    bool testSilence = false;
    // ICE gathers host candidates on 127.0.0.1 only (a loopback server: tests and the local stand-in).
    bool loopbackOnly = false;
    // Received audio goes nowhere (no sound card): the data still flows and is counted.
    bool silentPlayback = false;
    // With `silentPlayback`: each block the speakers would play (48 kHz stereo S16), in real time, from a
    // streaming thread: the ears of checks that run without a sound card.
    std::function<void(const QByteArray&)> playbackTap;
};

std::shared_ptr<WebRtcFacility> createFacility(FacilityOptions options);

// "turn://user:credential@host:port?transport=…" as webrtcbin takes it, user and credential percent-encoded;
// none when `url` is not a TURN address.
std::optional<QString> turnServerUri(const QString& url, const QString& username, const QString& credential);

} // namespace qv::webrtc::gst
