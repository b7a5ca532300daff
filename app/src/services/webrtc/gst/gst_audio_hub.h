#pragma once
// The audio side of the GStreamer facility, shared by every connection of one facility:
// - the microphone: one capture pipeline (source → webrtcdsp → noise gate → level) whose blocks are handed to
//   the send branch of every connection that carries the track;
// - the speakers: one playback pipeline (audiomixer → webrtcechoprobe → sink) into which every connection
//   plays its received audio, each member through a volume of its own.
// Levels are measured by `level` elements; a `LevelMeter` keeps the latest block and the running totals.
#include "services/webrtc/gst/gst_audio_elements.h"

#include <QString>

#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qv::webrtc::gst {

// The latest block seen by one `level` element and the totals since it started (energy in the W3C
// statistics' sense: the sum of level² × seconds).
class LevelMeter
{
public:
    struct Reading
    {
        double rms = 0;          // 0..1, the loudest channel of the latest block
        qint64 frames = 0;       // frames measured in the latest block
        qint64 sampleAgeMs = -1; // -1 before the first block
        double totalEnergy = 0;
        double totalDuration = 0;
    };
    void record(double rms, double seconds, qint64 frames);
    Reading read() const;

private:
    mutable std::mutex _lock;
    Reading _latest;
    std::optional<std::chrono::steady_clock::time_point> _at;
};

// A `level` element's message ("rms" in dB per channel, "duration" in ns) into `meter`; false for any other
// message.
bool recordLevelMessage(GstMessage* message, LevelMeter& meter);

// The capture format handed to the connections: 48 kHz mono 16-bit, what webrtcdsp works on.
GstCaps* captureCaps();

// The processing deadline of the sinks that play received audio at its time (the connection's `appsink`, the
// speakers): a live pipeline's sinks wait for each block's timestamp plus the pipeline's latency, to which every
// sink adds this time for the work between the source and itself (20 ms by default). Here that work is a
// decoder or a mixer block, well under a millisecond: the unevenness of the network is the jitter buffer's to
// absorb, and a block that comes late anyway is played at once, not dropped.
constexpr guint64 playbackDeadlineNs = 2'000'000;

struct CaptureSettings
{
    QString deviceId; // empty: the system default
    bool echoCancellation = true;
    bool noiseSuppression = true;
    bool autoGain = true;
};

class AudioHub;

// One running microphone capture; it stops when the last track holding it lets go.
class CaptureSession
{
public:
    CaptureSession(std::shared_ptr<AudioHub> hub, const CaptureSettings& settings);
    ~CaptureSession();
    CaptureSession(const CaptureSession&) = delete;
    CaptureSession& operator=(const CaptureSession&) = delete;

    const QString& deviceId() const { return _settings.deviceId; }
    const LevelMeter& meter() const { return _meter; }
    // The send branches fed with every captured block (each an `appsrc` in the capture format).
    void addOutlet(GstElement* appsrc);
    void removeOutlet(GstElement* appsrc);
    void setNoiseGate(bool enabled, double threshold);

private:
    static GstFlowReturn blockReady(GstElement* sink, gpointer self);
    static GstBusSyncReply busMessage(GstBus*, GstMessage* message, gpointer self);

    std::shared_ptr<AudioHub> _hub;
    CaptureSettings _settings;
    GstElement* _pipeline = nullptr;
    GstElement* _gate = nullptr;
    LevelMeter _meter;
    std::mutex _outletsLock;
    std::vector<GstElement*> _outlets;
};

struct AudioHubOptions
{
    bool testSource = false;
    // The test source sends silence instead of a tone.
    bool testSilence = false;
    bool silentPlayback = false;
    // With `silentPlayback`: called with each block the silent speakers play.
    std::function<void(const QByteArray&)> playbackTap;
};

class AudioHub : public std::enable_shared_from_this<AudioHub>
{
public:
    explicit AudioHub(AudioHubOptions options);
    ~AudioHub();
    AudioHub(const AudioHub&) = delete;
    AudioHub& operator=(const AudioHub&) = delete;

    const AudioHubOptions& options() const { return _options; }
    const AudioElements& elements() const { return _elements; }
    // The running capture of that device, or a new one. Throws when an element is missing.
    std::shared_ptr<CaptureSession> capture(const CaptureSettings& settings);
    // "enabled": gate the microphone below `threshold` (0..1 RMS); applies to the running capture and later ones.
    void setNoiseGate(bool enabled, double threshold);
    std::pair<bool, double> noiseGate() const;

    // Playback: an `appsrc` feeding the mixer (returned with a reference the caller gives back to
    // `removePlaybackInput`), or null when the speakers cannot start. Starts the playback pipeline when needed.
    GstElement* addPlaybackInput(GstCaps* caps);
    void removePlaybackInput(GstElement* appsrc);
    // Rebuilds the sink on that device (empty: the system default).
    void setOutputDevice(const QString& deviceId);
    // The echo probe webrtcdsp reads; the playback pipeline runs from the first capture or playback on.
    // False when the speakers cannot start (no sound server): the next call tries again.
    bool ensurePlayback();
    // Unique per hub: webrtcdsp finds its probe by name among all of the process.
    const std::string& echoProbeName() const { return _probeName; }

private:
    GstElement* _makeSink();
    void _dropPlayback();

    AudioHubOptions _options;
    AudioElements _elements;
    mutable std::mutex _lock;
    bool _gateEnabled = true;
    double _gateThreshold = 0.008;
    std::weak_ptr<CaptureSession> _capture;
    GstElement* _playback = nullptr;
    // Set from the playback's streaming threads when it reports an error.
    std::shared_ptr<std::atomic<bool>> _playbackFailed = std::make_shared<std::atomic<bool>>(false);
    GstElement* _mixer = nullptr;
    GstElement* _convert = nullptr;
    GstElement* _sink = nullptr;
    QString _outputDevice;
    std::string _probeName;
};

// The id a listed device is opened by: the `device` property of the element it makes (what the source and
// sink of the element table take); empty when it has none.
QString deviceIdOf(GstDevice* device);

// What the sound server says of one listed microphone.
struct ListedInput
{
    bool serverDefault = false;
    // A monitor of an output: what the speakers play, never a microphone.
    bool monitor = false;
};
// PulseAudio's "is-default" and "device.class" of `device`; nothing is known of other systems' devices.
ListedInput listedInputOf(GstDevice* device);
// The input that stands for the system's default microphone: the server's default unless it is a monitor, else
// the first input that is not a monitor, else the server's default; -1 when there is none.
int systemDefaultInput(const std::vector<ListedInput>& inputs);

// A GStreamer element, or an exception naming the missing one (logged).
GstElement* makeAudioElement(const char* factory, const char* name = nullptr);

} // namespace qv::webrtc::gst
