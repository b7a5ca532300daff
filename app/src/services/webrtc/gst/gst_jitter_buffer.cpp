/*
 * Keeps the latency of the connection's RTP jitter buffers in step with the jitter they measure. A
 * signal from rtpbin hands each new buffer to a shared list, and every `adapt` call reads the
 * buffers' statistics, passes them through the buffer's own target and sets the latencies that
 * changed. The list is guarded by one lock, since buffers are added from a signal handler. Latency
 * moves only when `adapt` is called, and its `nowMs` has to come from one steadily advancing
 * clock.
 */
#include "services/webrtc/gst/gst_jitter_buffer.h"

#include "core/log.h"

#include <algorithm>
#include <cmath>

namespace qv::webrtc::gst {

namespace {

constexpr int jitterStepMs = 5;
constexpr double jitterSpread = 3.0;
constexpr double jitterMarginMs = 3.0;
// About two seconds of audio: the mean jitter still climbs over the first second.
constexpr guint64 settlingPackets = 200;

} // namespace

bool JitterTarget::update(double meanJitterMs, qint64 nowMs)
{
    const double wanted = jitterSpread * std::max(0.0, meanJitterMs) + jitterMarginMs;
    // Rounds up to the next step, then clamps: a mean of 4.5 ms wants 16.5 ms and gives 20, a mean
    // of 0 wants 3 and gives 5.
    const int need = std::clamp(int(std::ceil(wanted / jitterStepMs)) * jitterStepMs, minimumMs, maximumMs);
    // A need equal to the current latency also ends the quieter stretch, so the hold time has to
    // start over.
    if (need >= _latencyMs) {
        _lowerSinceMs = -1;
        const bool raised = need > _latencyMs;
        _latencyMs = need;
        return raised;
    }
    if (_lowerSinceMs < 0) {
        _lowerSinceMs = nowMs;
        _highestLowerMs = need;
        return false;
    }
    // At a latency of 40, needs of 20, 30 and 20 over the hold time lower it to 30, not 20.
    _highestLowerMs = std::max(_highestLowerMs, need);
    if (nowMs - _lowerSinceMs < holdMs)
        return false;
    // Down to the highest need of the quieter stretch, which starts again from there.
    _latencyMs = _highestLowerMs;
    _lowerSinceMs = -1;
    return true;
}

AdaptiveJitterBuffers::~AdaptiveJitterBuffers()
{
    const std::lock_guard lock(_lock);
    for (auto& [buffer, target] : _buffers)
        gst_object_unref(buffer);
}

void AdaptiveJitterBuffers::watch(GstElement* webrtcbin)
{
    // The connection's latency is what new jitter buffers start with.
    g_object_set(webrtcbin, "latency", guint(JitterTarget::minimumMs), nullptr);
    GstElement* rtpbin = gst_bin_get_by_name(GST_BIN(webrtcbin), "rtpbin");
    if (!rtpbin) {
        qCWarning(lcCall) << "no rtpbin in webrtcbin: the jitter buffers keep a fixed latency";
        return;
    }
    g_signal_connect(rtpbin, "new-jitterbuffer", G_CALLBACK(&AdaptiveJitterBuffers::added), this);
    gst_object_unref(rtpbin);
}

void AdaptiveJitterBuffers::added(GstElement*, GstElement* jitterBuffer, guint, guint, gpointer self)
{
    auto* buffers = static_cast<AdaptiveJitterBuffers*>(self);
    const std::lock_guard lock(buffers->_lock);
    buffers->_buffers.emplace_back(GST_ELEMENT(gst_object_ref(jitterBuffer)), JitterTarget());
}

void AdaptiveJitterBuffers::adapt(qint64 nowMs)
{
    // Changes are gathered under the lock and applied after it is released, so that nothing set
    // off by the property change can block on `_lock`.
    std::vector<std::pair<GstElement*, int>> changes;
    {
        const std::lock_guard lock(_lock);
        for (auto& [buffer, target] : _buffers) {
            GstStructure* stats = nullptr;
            g_object_get(buffer, "stats", &stats, nullptr);
            guint64 jitterNs = 0;
            guint64 pushed = 0;
            // Without statistics `pushed` stays 0 and the buffer is skipped below.
            if (stats) {
                gst_structure_get_uint64(stats, "avg-jitter", &jitterNs);
                gst_structure_get_uint64(stats, "num-pushed", &pushed);
                gst_structure_free(stats);
            }
            // The first packets come in a burst as the connection starts: no measure of the network's jitter.
            if (pushed < settlingPackets)
                continue;
            if (target.update(double(jitterNs) / 1e6, nowMs)) {
                qCInfo(lcCall) << "jitter buffer latency" << target.latencyMs() << "ms for a mean jitter of"
                               << double(jitterNs) / 1e6 << "ms";
                changes.emplace_back(GST_ELEMENT(gst_object_ref(buffer)), target.latencyMs());
            }
        }
    }
    for (auto& [buffer, latency] : changes) {
        g_object_set(buffer, "latency", guint(latency), nullptr);
        gst_object_unref(buffer);
    }
}

} // namespace qv::webrtc::gst
