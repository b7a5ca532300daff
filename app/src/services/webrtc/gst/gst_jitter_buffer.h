#pragma once
// Received RTP goes through webrtcbin's jitter buffers (rtpjitterbuffer): the received audio is played at its
// timestamp plus their latency, so that packets that arrive unevenly still play evenly. A fixed latency is too
// long on a quiet network and too short on a jittery one: each buffer's latency follows the jitter it measures.
#include <gst/gst.h>

#include <QtGlobal>

#include <mutex>
#include <vector>

namespace qv::webrtc::gst {

// The latency one jitter buffer keeps, from readings of its mean arrival jitter (the mean of the differences
// between the packets' spacing on arrival and in their timestamps): three times the mean and a margin cover the
// spread of the arrival delays. Quantised to 5 ms steps; raised at once, lowered only
// after the need has stayed lower for `holdMs`, so that a jittery network does not make it swing.
class JitterTarget
{
public:
    static constexpr int minimumMs = 5;
    static constexpr int maximumMs = 200;
    static constexpr qint64 holdMs = 5000;

    int latencyMs() const { return _latencyMs; }
    // One reading at `nowMs`; true when the latency changed.
    bool update(double meanJitterMs, qint64 nowMs);

private:
    int _latencyMs = minimumMs;
    // Since when the need has stayed below the latency, and the highest need since then.
    qint64 _lowerSinceMs = -1;
    int _highestLowerMs = 0;
};

// The jitter buffers of one connection and their targets.
class AdaptiveJitterBuffers
{
public:
    AdaptiveJitterBuffers() = default;
    ~AdaptiveJitterBuffers();
    AdaptiveJitterBuffers(const AdaptiveJitterBuffers&) = delete;
    AdaptiveJitterBuffers& operator=(const AdaptiveJitterBuffers&) = delete;

    // Starts the jitter buffers `webrtcbin` makes from now on at the minimum latency and follows them.
    void watch(GstElement* webrtcbin);
    // Reads each buffer's jitter and sets its latency; each change posts a latency message on the pipeline's
    // bus, on which the pipeline's latency is to be computed again (gst_bin_recalculate_latency).
    void adapt(qint64 nowMs);

private:
    static void added(GstElement* rtpbin, GstElement* jitterBuffer, guint session, guint ssrc, gpointer self);

    std::mutex _lock;
    std::vector<std::pair<GstElement*, JitterTarget>> _buffers;
};

} // namespace qv::webrtc::gst
