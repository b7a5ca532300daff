#pragma once
// The recorder of the call settings' microphone test: it lists the inputs the calls open (the same ids), records
// one of them into a WAV file with the settings given, and reports the input level while it records. The
// platform's recorder is GStreamer's, in the media engine; tests use a fake.
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qv::media {

struct RecorderInputDevice {
    QString id;
    QString label;
    bool operator==(const RecorderInputDevice&) const = default;
};

struct MicrophoneTestSettings {
    int bitRate = 64'000;
    int sampleRate = 44'100;
    int channels = 1;
    // None: the system's default input.
    std::optional<QString> deviceId;
    bool autoGain = false;
    bool echoCancel = false;
    bool noiseSuppress = false;
    // Paused while the sound server takes the input away (a call elsewhere), not ended.
    bool pauseOnInterruption = true;
};

class MicrophoneTestRecorder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~MicrophoneTestRecorder() override = default;

    virtual QCoro::Task<bool> hasPermission() = 0;
    virtual QCoro::Task<std::vector<RecorderInputDevice>> inputDevices() = 0;
    // Throws when the input never runs.
    virtual QCoro::Task<void> start(MicrophoneTestSettings settings, QString path) = 0;
    // The written file, none when nothing was recording or the file could not be completed.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
    // `level` every `ms` while recording; 0 stops the reports.
    virtual void setLevelInterval(int ms) = 0;
    virtual QCoro::Task<void> dispose() = 0;

signals:
    // The current input level in dBFS (−inf for silence reads as a very low number).
    void level(double dbfs);
};

using MicrophoneTestRecorderPtr = std::shared_ptr<MicrophoneTestRecorder>;
using MicrophoneTestRecorderFactory = std::function<MicrophoneTestRecorderPtr()>;

// The platform's recorder (through the media engine); QUORVANE_AUDIO_SOURCE names another source element
// description in place of the chosen input, as for voice notes.
MicrophoneTestRecorderFactory systemMicrophoneTestRecorders();

} // namespace qv::media
