// The media engine's library (media.so): its one entry answers the engine's table. The client opens it at the
// first sound, voice note or call (media_engine.h).
#include "services/media/media_engine_gst.h"

extern "C" __attribute__((visibility("default"))) const qv::media::MediaEngine* qv_media_engine()
{
    return &qv::media::gstMediaEngine();
}
