/*
 * Fills the engine table with the GStreamer back ends, so that callers reach players, recorders
 * and calls through its pointers.
 */
#include "services/media/media_engine_gst.h"

#include "services/media/gst_audio.h"
#include "services/webrtc/gst/gst_webrtc_facility.h"

#include <QVideoFrame>
#include <QVideoSink>

namespace qv::media {

const MediaEngine& gstMediaEngine()
{
    // Built once at the first call and kept until the process ends, so its address can be handed
    // out.
    static const MediaEngine engine = [] {
        MediaEngine table;
        table.startAudioBackEnd = &gst::startAudioBackEnd;
        table.players = &gst::audioPlayers;
        table.recorders = &gst::audioRecorders;
        table.microphoneTests = &gst::microphoneTestRecorders;
        table.facility = [](const webrtc::gst::FacilityOptions& options) { return webrtc::gst::createFacility(options); };
        table.clearVideoSink = [](QObject* sink) {
            // A null sink or one of another type is left alone.
            if (auto* video = qobject_cast<QVideoSink*>(sink))
                video->setVideoFrame(QVideoFrame());
        };
        return table;
    }();
    return engine;
}

} // namespace qv::media
