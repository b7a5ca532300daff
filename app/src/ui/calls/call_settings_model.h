#pragma once
// The call settings: device lists, the microphone test with its level, the video quality, audio processing,
// push-to-talk, the call shortcuts' labels, the voice sensitivity and the relay check. Every choice goes at once
// to the call engine, which stores it in the call preferences; the model keeps no setting of its own.
#include "core/json.h"
#include "services/calls/call_manager.h"
#include "services/media/audio_player.h"
#include "services/media/microphone_test_recorder.h"
#include "services/webrtc/webrtc_facility.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace qv::calls {

// The label a device is matched by: lower case, every character but a–z and 0–9 left out.
QString microphoneMatchKey(const QString& label);
// The saved id when a device of `devices` has it, else the empty text (the default entry).
QString availableDeviceValue(const QString& savedId, const std::vector<qv::webrtc::MediaDevice>& devices);
// The recorder input the test records from: by the wanted id (the saved microphone, else the host's default),
// else by keyed label; none lets the recorder use its default input. A device whose keyed label is empty is
// never taken by label.
std::optional<qv::media::RecorderInputDevice> selectRecordingDevice(
    const std::vector<qv::media::RecorderInputDevice>& recorderDevices, const QString& microphoneId,
    const std::vector<qv::webrtc::MediaDevice>& callDevices, const qv::Json& defaultInput);
// dBFS to the test bar: −60 and below 0, 0 and above 1.
double testLevelOf(double dbfs);
// The ten positions of the sensitivity slider, and the word at its right.
inline constexpr double sensitivityStep = 0.003;
QString sensitivityWord(double sensitivity);

struct CallSettingsEnvironment {
    CallManager* calls = nullptr;
    qv::media::MicrophoneTestRecorderFactory recorders;
    qv::media::AudioPlayerFactory players;
    // The host's default capture device ({"deviceId", "label"}); unset, the test keeps an empty default.
    std::function<QCoro::Task<qv::Json>()> defaultInput;
    // Where the test files go; the system's temporary folder when empty.
    QString temporaryFolder;
};

} // namespace qv::calls

class CallSettingsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool available READ available CONSTANT)
    Q_PROPERTY(bool loadingDevices READ loadingDevices NOTIFY changed)
    // [{value, text}], the default entry first.
    Q_PROPERTY(QVariantList microphones READ microphones NOTIFY changed)
    Q_PROPERTY(QVariantList cameras READ cameras NOTIFY changed)
    Q_PROPERTY(QVariantList speakers READ speakers NOTIFY changed)
    Q_PROPERTY(QString microphoneValue READ microphoneValue NOTIFY changed)
    Q_PROPERTY(QString cameraValue READ cameraValue NOTIFY changed)
    Q_PROPERTY(QString speakerValue READ speakerValue NOTIFY changed)
    Q_PROPERTY(QString videoQuality READ videoQuality NOTIFY changed)
    // Microphone test and in-call meter.
    Q_PROPERTY(bool inCall READ inCall NOTIFY changed)
    Q_PROPERTY(bool recording READ recording NOTIFY changed)
    Q_PROPERTY(bool testEnabled READ testEnabled NOTIFY changed)
    Q_PROPERTY(QString testButtonText READ testButtonText NOTIFY changed)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
    Q_PROPERTY(double testLevel READ testLevel NOTIFY changed)
    Q_PROPERTY(bool testLevelHeard READ testLevelHeard NOTIFY changed)
    Q_PROPERTY(QString testLevelCaption READ testLevelCaption NOTIFY changed)
    Q_PROPERTY(bool canReplay READ canReplay NOTIFY changed)
    Q_PROPERTY(double callMeterFill READ callMeterFill NOTIFY changed)
    Q_PROPERTY(QString callMeterCaption READ callMeterCaption NOTIFY changed)
    // Processing, push-to-talk, shortcuts, sensitivity, relay.
    Q_PROPERTY(bool noiseSuppression READ noiseSuppression NOTIFY changed)
    Q_PROPERTY(bool enhancedNoiseSuppression READ enhancedNoiseSuppression NOTIFY changed)
    Q_PROPERTY(bool echoCancellation READ echoCancellation NOTIFY changed)
    Q_PROPERTY(bool autoGain READ autoGain NOTIFY changed)
    Q_PROPERTY(bool pushToTalkEnabled READ pushToTalkEnabled NOTIFY changed)
    Q_PROPERTY(QString pushToTalkKey READ pushToTalkKey NOTIFY changed)
    Q_PROPERTY(double voiceSensitivity READ voiceSensitivity NOTIFY changed)
    Q_PROPERTY(QString sensitivityHeading READ sensitivityHeading NOTIFY changed)
    Q_PROPERTY(QString sensitivityWord READ sensitivityWord NOTIFY changed)
    Q_PROPERTY(bool forceRelay READ forceRelay NOTIFY changed)
    Q_PROPERTY(bool checkingTurn READ checkingTurn NOTIFY changed)
    Q_PROPERTY(bool hasTurnResult READ hasTurnResult NOTIFY changed)
    Q_PROPERTY(QString turnLabel READ turnLabel NOTIFY changed)
    Q_PROPERTY(bool turnAvailable READ turnAvailable NOTIFY changed)
    // The shortcut fields' buttons: the stored shortcut's label, "Choisir" when it does not read.
    Q_PROPERTY(QString muteShortcutLabel READ muteShortcutLabel NOTIFY changed)
    Q_PROPERTY(QString deafenShortcutLabel READ deafenShortcutLabel NOTIFY changed)

public:
    explicit CallSettingsModel(QObject* parent = nullptr);
    CallSettingsModel(qv::calls::CallSettingsEnvironment environment, QObject* parent = nullptr);
    ~CallSettingsModel() override;

    // What the models made by QML use; start-up sets it once.
    static void setDefaultEnvironment(qv::calls::CallSettingsEnvironment environment);

    bool available() const { return _calls != nullptr; }
    bool loadingDevices() const { return _loadingDevices; }
    QVariantList microphones() const;
    QVariantList cameras() const;
    QVariantList speakers() const;
    QString microphoneValue() const;
    QString cameraValue() const;
    QString speakerValue() const;
    QString videoQuality() const;

    bool inCall() const;
    bool recording() const { return _recording; }
    bool testEnabled() const { return !inCall() || _recording; }
    QString testButtonText() const;
    QString statusLine() const;
    double testLevel() const { return _testLevel; }
    bool testLevelHeard() const { return _testLevel > 0.08; }
    QString testLevelCaption() const;
    bool canReplay() const { return !_recording && _lastTestPath.has_value(); }
    const std::optional<QString>& lastTestPath() const { return _lastTestPath; }
    const QString& testStatus() const { return _testStatus; }
    double callMeterFill() const;
    QString callMeterCaption() const;

    bool noiseSuppression() const;
    bool enhancedNoiseSuppression() const;
    bool echoCancellation() const;
    bool autoGain() const;
    bool pushToTalkEnabled() const;
    QString pushToTalkKey() const;
    double voiceSensitivity() const;
    QString sensitivityHeading() const;
    QString sensitivityWord() const;
    bool forceRelay() const;
    bool checkingTurn() const { return _checkingTurn; }
    bool hasTurnResult() const { return _turnDiagnostics.has_value(); }
    QString turnLabel() const;
    bool turnAvailable() const { return _turnDiagnostics && _turnDiagnostics->available; }

    Q_INVOKABLE void refreshDevices();
    Q_INVOKABLE void selectMicrophone(const QString& value);
    Q_INVOKABLE void selectCamera(const QString& value);
    Q_INVOKABLE void selectSpeaker(const QString& value);
    Q_INVOKABLE void selectVideoQuality(const QString& value);
    Q_INVOKABLE void toggleMicrophoneTest();
    Q_INVOKABLE void replayTest();
    Q_INVOKABLE void setNoiseSuppression(bool value);
    Q_INVOKABLE void setEnhancedNoiseSuppression(bool value);
    Q_INVOKABLE void setEchoCancellation(bool value);
    Q_INVOKABLE void setAutoGain(bool value);
    Q_INVOKABLE void setPushToTalkEnabled(bool value);
    Q_INVOKABLE void setPushToTalkKey(const QString& key);
    Q_INVOKABLE void setVoiceSensitivity(double value);
    Q_INVOKABLE void setForceRelay(bool value);
    Q_INVOKABLE void checkTurn();
    // The shortcut capture: the global call keys are off from its start until its dialog's route ends, however
    // it ends; the shortcut it gave (stored form) is then handed to the engine.
    Q_INVOKABLE QString storedShortcut(bool forMute) const;
    Q_INVOKABLE void beginShortcutCapture();
    Q_INVOKABLE void followShortcutCapture(bool forMute, QObject* route);
    Q_INVOKABLE void endShortcutCapture(bool forMute, const QString& encoded);
    QString muteShortcutLabel() const;
    QString deafenShortcutLabel() const;

    // The operations behind the buttons, for the tests to await.
    QCoro::Task<void> loadDevices();
    QCoro::Task<void> runMicrophoneTest();
    QCoro::Task<void> playMicrophoneTest(QString path);
    QCoro::Task<void> runTurnCheck();
    QCoro::Task<void> applyShortcut(bool forMute, QString encoded);

signals:
    void changed();
    // A transient bar's text, as it stands.
    void notice(const QString& text);

private:
    QCoro::Task<void> _startTest();
    QCoro::Task<void> _stopTest();
    QCoro::Task<void> _replay(QString path);
    QCoro::Task<void> _selectSpeaker(QString value);
    void _cancelLevels();
    std::vector<qv::webrtc::MediaDevice> _devicesOf(const QString& kind) const;
    static void _removeTestFile(const std::optional<QString>& path);

    QPointer<CallManager> _calls;
    qv::calls::CallSettingsEnvironment _environment;
    qv::media::MicrophoneTestRecorderPtr _recorder;
    qv::media::AudioPlayerPtr _player;
    std::vector<qv::webrtc::MediaDevice> _devices;
    bool _loadingDevices = true;
    qv::Json _defaultInput = qv::Json::object();
    QMetaObject::Connection _levels;
    bool _recording = false;
    bool _testBusy = false;
    double _testLevel = 0;
    std::optional<QString> _lastTestPath;
    QString _testStatus;
    bool _checkingTurn = false;
    std::optional<TurnDiagnostics> _turnDiagnostics;
    bool _capturing = false;
};
