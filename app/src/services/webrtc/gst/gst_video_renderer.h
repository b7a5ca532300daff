#pragma once
// A video renderer fed by GStreamer: RGBA samples from any streaming thread become `QVideoFrame`s handed to
// every bound `QVideoSink` on the Qt main thread. Only the newest frame waits for the main thread: a busy
// main thread skips frames instead of queueing them.
#include "services/webrtc/webrtc_facility.h"

#include <QPointer>
#include <QVideoFrame>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

typedef struct _GstSample GstSample;
typedef struct _GstElement GstElement;
class QVideoSink;

namespace qv::webrtc::gst {

class GstVideoRenderer final : public VideoRenderer, public std::enable_shared_from_this<GstVideoRenderer>
{
public:
    void addSink(QObject* sink) override;
    void removeSink(QObject* sink) override;
    quint64 frames() const override { return _frames.load(); }

    // Any thread: one RGBA sample (caps "video/x-raw,format=RGBA").
    void deliver(GstSample* sample);
    // Feeds this renderer from an appsink until either is gone.
    void feedFrom(GstElement* appsink);

private:
    void flush();

    std::atomic<quint64> _frames{0};
    std::mutex _lock;
    std::vector<QPointer<QVideoSink>> _sinks; // main thread only
    std::atomic<bool> _wanted{false};
    QVideoFrame _pending;
    bool _posted = false;
};

} // namespace qv::webrtc::gst
