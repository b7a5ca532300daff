#include "services/webrtc/gst/gst_session_description.h"

namespace qv::webrtc::gst {

void SdpMessageFree::operator()(GstSDPMessage* message) const
{
    gst_sdp_message_free(message);
}

SdpMessagePtr parseSessionDescription(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // An empty text (or one that starts with a NUL) fails GStreamer's parser with a critical warning.
    if (bytes.isEmpty() || bytes.front() == '\0')
        return nullptr;
    GstSDPMessage* parsed = nullptr;
    const GstSDPResult result = gst_sdp_message_new_from_text(bytes.constData(), &parsed);
    // The message is made before the text is read: it is ours to free whatever the result.
    SdpMessagePtr message(parsed);
    if (result != GST_SDP_OK)
        return nullptr;
    return message;
}

std::map<quint32, QString> describedSourceKinds(const GstSDPMessage& sdp)
{
    std::map<quint32, QString> kinds;
    for (guint i = 0; i < gst_sdp_message_medias_len(&sdp); ++i) {
        const GstSDPMedia* line = gst_sdp_message_get_media(&sdp, i);
        const char* media = gst_sdp_media_get_media(line);
        if (!media || (qstrcmp(media, "audio") != 0 && qstrcmp(media, "video") != 0))
            continue;
        for (guint a = 0; a < gst_sdp_media_attributes_len(line); ++a) {
            const GstSDPAttribute* attribute = gst_sdp_media_get_attribute(line, a);
            if (qstrcmp(attribute->key, "ssrc") != 0 || !attribute->value)
                continue;
            bool ok = false;
            const guint ssrc = QString::fromUtf8(attribute->value).section(QLatin1Char(' '), 0, 0).toUInt(&ok);
            if (!ok || kinds.count(ssrc))
                continue;
            if (kinds.size() >= maxDescribedSources)
                return kinds;
            kinds[ssrc] = QString::fromLatin1(media);
        }
    }
    return kinds;
}

} // namespace qv::webrtc::gst
