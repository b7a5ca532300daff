#pragma once
// Reading a session description a peer sent (SDP text): parsed once into GStreamer's message, which is freed
// on every path, and the sources it announces read within a bound, so that a peer cannot grow a connection's
// tables without limit.
#include <QString>

#include <gst/sdp/sdp.h>

#include <map>
#include <memory>

namespace qv::webrtc::gst {

struct SdpMessageFree
{
    void operator()(GstSDPMessage* message) const;
};
using SdpMessagePtr = std::unique_ptr<GstSDPMessage, SdpMessageFree>;

// The parsed description; none for an empty text (GStreamer refuses it, and would keep the message it made).
SdpMessagePtr parseSessionDescription(const QString& text);

// The most sources (SSRCs) read from one description: a connection carries a microphone, a camera and a
// screen, each with a few sources; the rest of a longer list is ignored.
inline constexpr std::size_t maxDescribedSources = 64;

// The media kind ("audio" or "video") of each source the description announces ("m=audio" … "a=ssrc:<n> …"),
// the first maxDescribedSources only.
std::map<quint32, QString> describedSourceKinds(const GstSDPMessage& sdp);

} // namespace qv::webrtc::gst
