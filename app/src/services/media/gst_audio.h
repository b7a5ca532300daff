#pragma once
// The GStreamer players and recorder themselves, inside the media engine's library (media_engine.h); the
// rest of the client reaches them through the engine.
#include "services/media/audio_player.h"
#include "services/media/audio_recorder.h"
#include "services/media/microphone_test_recorder.h"

namespace qv::media::gst {

// Starts GStreamer once for the process; false when it cannot start.
bool startAudioBackEnd();
AudioPlayerFactory audioPlayers();
AudioRecorderFactory audioRecorders();
MicrophoneTestRecorderFactory microphoneTestRecorders();

} // namespace qv::media::gst
