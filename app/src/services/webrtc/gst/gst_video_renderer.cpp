/*
 * Carries frames from GStreamer's streaming threads to Qt video sinks on the main thread. The
 * appsink callback set by feedFrom calls deliver, which copies the pixels into a QVideoFrame,
 * stores it as the pending one and queues a flush; flush then hands it to the bound sinks. The
 * lock covers only the pending frame and the posted flag, while the sink list belongs to the main
 * thread and is mirrored for other threads by the atomic _wanted.
 */
#include "services/webrtc/gst/gst_video_renderer.h"

#include <QCoreApplication>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstring>

namespace qv::webrtc::gst {

void GstVideoRenderer::addSink(QObject* sink)
{
    auto* video = qobject_cast<QVideoSink*>(sink);
    if (!video)
        return;
    // A sink bound twice would be given every frame twice.
    for (const QPointer<QVideoSink>& bound : _sinks) {
        if (bound == video)
            return;
    }
    _sinks.emplace_back(video);
    _wanted = true;
}

void GstVideoRenderer::removeSink(QObject* sink)
{
    // Pointers to sinks already destroyed have become null and are swept out along the way.
    std::erase_if(_sinks, [sink](const QPointer<QVideoSink>& bound) { return !bound || bound == sink; });
    _wanted = !_sinks.empty();
}

void GstVideoRenderer::deliver(GstSample* sample)
{
    // Counted before any check, so frames() also includes those that were never shown.
    ++_frames;
    // Nothing shows this renderer: the copy would be thrown away.
    if (!_wanted.load())
        return;
    GstVideoInfo info;
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps) || GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_RGBA)
        return;
    GstVideoFrame source;
    if (!gst_video_frame_map(&source, &info, buffer, GST_MAP_READ))
        return;
    const int width = GST_VIDEO_INFO_WIDTH(&info);
    const int height = GST_VIDEO_INFO_HEIGHT(&info);
    QVideoFrame frame(QVideoFrameFormat(QSize(width, height), QVideoFrameFormat::Format_RGBA8888));
    if (frame.map(QVideoFrame::WriteOnly)) {
        const auto* from = static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&source, 0));
        const int fromStride = GST_VIDEO_FRAME_PLANE_STRIDE(&source, 0);
        uchar* to = frame.bits(0);
        const int toStride = frame.bytesPerLine(0);
        // Rows are copied one by one because the two strides may differ. At 1280 pixels wide a row
        // holds 5120 bytes, and padding beyond that is skipped.
        for (int row = 0; row < height; ++row)
            std::memcpy(to + row * toStride, from + row * fromStride, size_t(width) * 4);
        frame.unmap();
    }
    gst_video_frame_unmap(&source);

    bool post = false;
    {
        const std::lock_guard lock(_lock);
        _pending = frame;
        // At most one flush is queued at a time; frames arriving before it runs just replace the
        // pending one.
        post = !_posted;
        _posted = true;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (post && app) {
        // The queued call holds no strong reference, so a renderer dropped in the meantime is not
        // kept alive by it.
        const std::weak_ptr<GstVideoRenderer> weak = weak_from_this();
        QMetaObject::invokeMethod(
            app, [weak] {
                if (const auto self = weak.lock())
                    self->flush();
            },
            Qt::QueuedConnection);
    }
}

void GstVideoRenderer::flush()
{
    QVideoFrame frame;
    {
        // The sinks are called after the lock is released, so a slow one does not block deliver.
        const std::lock_guard lock(_lock);
        frame = _pending;
        _pending = QVideoFrame();
        _posted = false;
    }
    std::erase_if(_sinks, [](const QPointer<QVideoSink>& bound) { return !bound; });
    for (const QPointer<QVideoSink>& sink : _sinks)
        sink->setVideoFrame(frame);
}

// The renderer must be owned by a shared_ptr, otherwise the weak pointer is empty and no sample
// arrives.
void GstVideoRenderer::feedFrom(GstElement* appsink)
{
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink* sink, gpointer data) -> GstFlowReturn {
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (!sample)
            return GST_FLOW_OK;
        if (const auto self = static_cast<std::weak_ptr<GstVideoRenderer>*>(data)->lock())
            self->deliver(sample);
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    };
    // The appsink owns this heap-allocated weak pointer and deletes it when the callbacks are
    // replaced or the sink goes away.
    gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks, new std::weak_ptr<GstVideoRenderer>(weak_from_this()),
                               [](gpointer data) { delete static_cast<std::weak_ptr<GstVideoRenderer>*>(data); });
}

} // namespace qv::webrtc::gst
