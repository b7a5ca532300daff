#pragma once
// Video of a call over GStreamer: a capture pipeline per camera or screen track whose raw frames fan out to
// the connections that send it, VP8 send branches on a connection's webrtcbin (a branch can switch to
// another track without a new negotiation), and the received video decoded for a renderer.
#include "services/webrtc/gst/gst_video_renderer.h"
#include "services/webrtc/gst/gst_video_sources.h"
#include "services/webrtc/webrtc_facility.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;
typedef struct _GstSample GstSample;

namespace qv::webrtc::gst {

#ifdef _WIN32
inline constexpr CapturePlatform capturePlatform = CapturePlatform::Windows;
#else
inline constexpr CapturePlatform capturePlatform = CapturePlatform::Linux;
#endif

// A camera or screen track: its own pipeline, live from creation until stopped. Disabled, it sends nothing.
class GstVideoTrack final : public MediaTrack
{
public:
    // Throws when an element is missing or the device cannot be opened (the log names which).
    GstVideoTrack(const CaptureElement& source, const std::string& caps, QString label, QString deviceId);
    ~GstVideoTrack() override;

    QString kind() const override { return QStringLiteral("video"); }
    bool enabled() const override { return _enabled && !_stopped; }
    void setEnabled(bool enabled) override { _enabled = enabled; }
    void stop() override;
    QString label() const override { return _label; }
    qv::Json settings() const override;
    std::shared_ptr<VideoRenderer> renderer() const override { return _preview; }

    using Subscriber = std::function<void(GstSample*)>;
    // Raw I420 frames, on the capture's streaming thread, while enabled. No call runs after unsubscribe.
    int subscribe(Subscriber subscriber);
    void unsubscribe(int id);

private:
    void deliver(GstSample* sample);

    GstElement* _pipeline = nullptr;
    QString _label;
    QString _deviceId;
    std::atomic<bool> _enabled{true};
    std::atomic<bool> _stopped{false};
    std::shared_ptr<GstVideoRenderer> _preview = std::make_shared<GstVideoRenderer>();
    std::mutex _lock;
    std::map<int, Subscriber> _subscribers;
    int _nextSubscriber = 0;
};

// The video senders of one connection, by sender id.
class VideoSenders
{
public:
    VideoSenders();
    ~VideoSenders();
    // Adds a VP8 branch fed by `track` to `webrtc` in `pipeline`, announced as part of `streamId`.
    void add(int sender, GstElement* pipeline, GstElement* webrtc, const std::shared_ptr<MediaTrack>& track,
             const QString& streamId);
    bool contains(int sender) const;
    // The branch stops sending; the next negotiation receives only on its line.
    void remove(int sender);
    // The branch sends `track` from its next frame on.
    void replace(int sender, const std::shared_ptr<MediaTrack>& track);

private:
    struct Branch;
    std::map<int, std::unique_ptr<Branch>> _branches;
};

// The video received on one connection, by remote stream id.
class RemoteVideos
{
public:
    // Decodes `pad` (raw video of a decodebin in `pipeline`) into a new renderer for `streamId`.
    void link(GstElement* pipeline, GstPad* pad, const QString& streamId);
    std::shared_ptr<VideoRenderer> renderer(const QString& streamId) const;
    QStringList streams() const;
    // The stream a remote description announced for a source (SSRC); empty when none did. The last
    // maxAnnounced sources are kept, the oldest going first.
    static constexpr std::size_t maxAnnounced = 256;
    void announce(quint32 ssrc, const QString& streamId);
    QString announced(quint32 ssrc) const;

private:
    mutable std::mutex _lock;
    std::map<quint32, QString> _announced;
    std::deque<quint32> _announcedOrder;
    QStringList _order;
    std::map<QString, std::shared_ptr<GstVideoRenderer>> _renderers;
};

// The camera a request asks for: "video" {"width", "height", "optional": [{"sourceId"}]}; a source id that
// is not one of `cameras` (device ids listed as "videoinput") opens the first camera instead; none without a
// camera.
std::shared_ptr<MediaTrack> openCamera(const qv::Json& video, const std::vector<MediaDevice>& cameras, bool testSource);

} // namespace qv::webrtc::gst
