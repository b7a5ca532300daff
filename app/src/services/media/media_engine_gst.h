#pragma once
// The media engine over GStreamer: the table the engine's library answers, which programs linking the engine
// (tests, tools) install with `installMediaEngine`.
#include "services/media/media_engine.h"

namespace qv::media {

const MediaEngine& gstMediaEngine();

} // namespace qv::media
