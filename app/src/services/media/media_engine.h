#pragma once
// The media engine: GStreamer and what is built on it (the players of sounds and clips, the voice-note
// recorder, the calls' WebRTC facility) live in a library of their own, `media.so` beside the application's
// library, opened at their first use. A start that plays nothing, records nothing and calls no one maps
// none of GStreamer's libraries, Qt Multimedia nor libnice.
//
// The rest of the client reaches the engine only through the functions below (and `systemAudioPlayers`,
// `systemAudioRecorders`, `startAudioBackEnd` of the player and recorder headers), which load it on demand.
// Programs that link the engine itself (tests, tools) install it instead.
#include "services/media/audio_player.h"
#include "services/media/audio_recorder.h"
#include "services/media/microphone_test_recorder.h"

#include <memory>

class QObject;

namespace qv::webrtc {
class WebRtcFacility;
}
namespace qv::webrtc::gst {
struct FacilityOptions;
}

namespace qv::media {

// What the engine's library gives. Built from the same sources as the client: a table of another version or
// size is refused.
struct MediaEngine
{
    static constexpr int currentVersion = 1;
    int version = currentVersion;
    unsigned size = sizeof(MediaEngine);
    // Starts GStreamer once for the process; false when it cannot start.
    bool (*startAudioBackEnd)() = nullptr;
    AudioPlayerFactory (*players)() = nullptr;
    AudioRecorderFactory (*recorders)() = nullptr;
    MicrophoneTestRecorderFactory (*microphoneTests)() = nullptr;
    std::shared_ptr<qv::webrtc::WebRtcFacility> (*facility)(const qv::webrtc::gst::FacilityOptions& options) = nullptr;
    // Empties a video sink of the views (a QVideoSink) so that it shows no picture.
    void (*clearVideoSink)(QObject* sink) = nullptr;
};

// The C entry of the engine's library: answers its table.
inline constexpr char mediaEngineEntry[] = "qv_media_engine";
// The engine library's file name, in the folder of the library (or program) that holds this code.
inline constexpr char mediaEngineFileName[] = "media.so";

// The engine of this process: the installed one, else the library loaded at the first call (once; a missing
// or refused library is logged once and gives none).
const MediaEngine* mediaEngine();
// Uses `engine` in place of the library (a program that links the engine); none goes back to the library.
void installMediaEngine(const MediaEngine* engine);
// Whether the engine's library has been opened in this process.
bool mediaEngineLibraryLoaded();

// Empties `sink` (a video view's QVideoSink) so that it shows no picture. Only the engine draws into the
// views' sinks: before it is loaded there is nothing to empty, and it is not loaded for this.
void clearVideoSink(QObject* sink);

// A call facility that opens the engine and makes the real facility at its first use. Without an engine,
// every operation fails with an error (a call cannot start) and the device lists are empty.
std::shared_ptr<qv::webrtc::WebRtcFacility> lazyFacility(const qv::webrtc::gst::FacilityOptions& options);

} // namespace qv::media
