/*
 * Backs the call settings view: it lists the devices, records and replays a microphone test, and
 * passes audio, push-to-talk, relay and shortcut choices to the call engine. Settings are read
 * from the engine each time rather than copied here, and its change signal is forwarded as the
 * model's own. Slow work runs as coroutines that ask a StaleGuard after a wait before they touch
 * members again. The test alternates between start and stop around the recording flag, with a busy
 * flag that keeps the two from overlapping. Shortcut capture is a bracket: once begun it must be
 * ended, or the engine stays in capture mode.
 */
#include "ui/calls/call_settings_model.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "core/stale_guard.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "services/api/qv_api_exception.h"
#include "services/calls/call_shortcut.h"
#include "ui/foundation/qv_navigator.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

using qv::Json;
using qv::StaleGuard;
using qv::media::RecorderInputDevice;
using qv::webrtc::MediaDevice;

namespace qv::calls {

namespace {

// A function-local static is built on first use, so it exists whenever setDefaultEnvironment or a
// constructor asks for it. Models receive a copy, so replacing the default affects only those
// built afterwards.
CallSettingsEnvironment& defaultEnvironment()
{
    static CallSettingsEnvironment environment;
    return environment;
}

// Any shape other than an object with a string under the key gives an empty string, so callers can
// pass a host reply without checking it first.
QString textAt(const Json& map, const char* key)
{
    if (!map.is_object())
        return {};
    const auto found = map.find(key);
    return found != map.end() && found->is_string() ? qv::toQString(*found) : QString();
}

} // namespace

// Reduces a label to its ASCII letters and digits in lower case, so punctuation and spacing do not
// matter when names are compared: "Micro (USB-2)" becomes "microusb2". Accented letters are
// dropped, not converted, and a label without ASCII letters or digits gives an empty key.
QString microphoneMatchKey(const QString& label)
{
    QString key;
    for (const QChar c : label.toLower()) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            key.append(c);
    }
    return key;
}

// An empty result selects the default entry of the list. A saved device that is not listed at the
// moment therefore shows as the default, while the saved id itself is left alone.
QString availableDeviceValue(const QString& savedId, const std::vector<MediaDevice>& devices)
{
    if (savedId.isEmpty())
        return {};
    const bool present = std::any_of(devices.begin(), devices.end(),
                                     [&savedId](const MediaDevice& device) { return device.deviceId == savedId; });
    return present ? savedId : QString();
}

// Finds the recorder's counterpart of the microphone chosen for calls. An equal id wins; otherwise
// the call device's label is compared with the recorder's labels. An empty result makes _startTest
// record without naming a device.
std::optional<RecorderInputDevice> selectRecordingDevice(const std::vector<RecorderInputDevice>& recorderDevices,
                                                         const QString& microphoneId,
                                                         const std::vector<MediaDevice>& callDevices,
                                                         const Json& defaultInput)
{
    if (recorderDevices.empty())
        return std::nullopt;
    // An empty saved id means the default microphone, so the host's default input supplies the id
    // to look for.
    const QString wantedId = microphoneId.isEmpty() ? textAt(defaultInput, "deviceId") : microphoneId;
    for (const RecorderInputDevice& device : recorderDevices) {
        if (!wantedId.isEmpty() && device.id == wantedId)
            return device;
    }
    QString wantedLabel;
    const auto listed = std::find_if(callDevices.begin(), callDevices.end(), [&wantedId](const MediaDevice& device) {
        return device.kind == u"audioinput" && device.deviceId == wantedId;
    });
    // The default input's own label is used only when no microphone was chosen. A chosen one that
    // is not listed leaves the label empty and ends without a match, rather than silently taking
    // another device.
    if (listed != callDevices.end())
        wantedLabel = listed->label;
    else if (microphoneId.isEmpty())
        wantedLabel = textAt(defaultInput, "label");
    // An empty key must stop here: every string contains the empty string, so the first named
    // recorder device would match.
    const QString key = microphoneMatchKey(wantedLabel);
    if (key.isEmpty())
        return std::nullopt;
    // Containment is tried both ways because one side may give a longer name: "Microphone (USB
    // Audio)" and "USB Audio" become "microphoneusbaudio" and "usbaudio", which match. The first
    // hit in list order wins, even if a later device has exactly the same key.
    for (const RecorderInputDevice& device : recorderDevices) {
        const QString keyed = microphoneMatchKey(device.label);
        // An empty keyed label is contained in every key: such a device says nothing about its name.
        if (!keyed.isEmpty() && (keyed == key || keyed.contains(key) || key.contains(keyed)))
            return device;
    }
    return std::nullopt;
}

double testLevelOf(double dbfs)
{
    // NaN would pass through the clamp unchanged, so it is turned into silence first. Below, -60
    // dBFS gives 0, -30 gives 0.5 and 0 gives 1; minus infinity is clamped to 0.
    if (std::isnan(dbfs))
        return 0;
    return std::clamp((dbfs + 60.0) / 60.0, 0.0, 1.0);
}

// The limit itself still belongs to the sensitive side: 0.01 gives "Sensible", only a larger value
// gives "Filtrée".
QString sensitivityWord(double sensitivity)
{
    return sensitivity > 0.01 ? QStringLiteral(QV_AS_WRITTEN("Filtrée")) : QStringLiteral(QV_AS_WRITTEN("Sensible"));
}

} // namespace qv::calls

using namespace qv::calls;

CallSettingsModel::CallSettingsModel(QObject* parent) : CallSettingsModel(defaultEnvironment(), parent) {}

CallSettingsModel::CallSettingsModel(CallSettingsEnvironment environment, QObject* parent)
    : QObject(parent), _calls(environment.calls), _environment(std::move(environment)),
      _testStatus(QStringLiteral(QV_AS_WRITTEN("Enregistrez quelques secondes, puis écoutez le résultat.")))
{
    // Both factories are optional. Without a recorder runMicrophoneTest returns at once, and
    // without a player playback throws.
    if (_environment.recorders)
        _recorder = _environment.recorders();
    if (_environment.players)
        _player = _environment.players();
    if (_calls)
        connect(_calls, &CallManager::changed, this, &CallSettingsModel::changed);
    refreshDevices();
}

CallSettingsModel::~CallSettingsModel()
{
    // A capture dialog outliving the view must not leave the global call keys off.
    if (_capturing && _calls)
        _calls->setCapturingShortcut(false);
    // Levels are disconnected before the recorder is disposed of, so no late level reaches a model
    // that is being destroyed.
    _cancelLevels();
    // The view's last test is of no use once the view is gone; a recording still running is abandoned.
    if (_recorder)
        qv::startDetached(_recorder->dispose());
    if (_player)
        qv::startDetached(_player->dispose());
    _removeTestFile(_lastTestPath);
}

void CallSettingsModel::setDefaultEnvironment(CallSettingsEnvironment environment)
{
    defaultEnvironment() = std::move(environment);
}

// ---- Devices ----

void CallSettingsModel::refreshDevices()
{
    qv::startQuietly(loadDevices(), "call devices", lcUi());
}

// Gathers the list in a local variable and publishes it only at the end, so the view keeps its
// previous entries while loading. Without an engine, or when listing fails, the published list is
// empty and only the default entries remain.
QCoro::Task<void> CallSettingsModel::loadDevices()
{
    const StaleGuard shown(this);
    _loadingDevices = true;
    emit changed();
    std::vector<MediaDevice> devices;
    const QPointer<CallManager> calls = _calls;
    if (calls) {
        try {
            auto listing = calls->availableDevices();
            devices = co_await std::move(listing);
            if (!shown.stillCurrent())
                co_return;
            // The default input has its own try block, so a failure there does not throw away the
            // devices already listed. The missing-host case throws merely to reach the same
            // handler.
            try {
                if (!_environment.defaultInput)
                    throw std::logic_error("no host");
                auto query = _environment.defaultInput;
                auto asking = query();
                const Json reply = co_await std::move(asking);
                if (!shown.stillCurrent())
                    co_return;
                // A reply that is not an object replaces the previous default with an empty one,
                // unlike a failed query, which keeps it.
                _defaultInput = reply.is_object() ? reply : Json::object();
            } catch (...) {
                // The host's default stays what it was.
            }
        } catch (...) {
            devices.clear();
        }
    }
    if (!shown.stillCurrent())
        co_return;
    _devices = std::move(devices);
    _loadingDevices = false;
    emit changed();
}

// Outputs with an empty id are left out because deviceEntries already uses the empty value for its
// default entry. Inputs are not filtered this way.
std::vector<MediaDevice> CallSettingsModel::_devicesOf(const QString& kind) const
{
    std::vector<MediaDevice> chosen;
    for (const MediaDevice& device : _devices) {
        if (device.kind == kind && (kind != u"audiooutput" || !device.deviceId.isEmpty()))
            chosen.push_back(device);
    }
    return chosen;
}

namespace {

// The default entry comes first with an empty value, the same value availableDeviceValue returns
// when nothing matches. Its text is translated here, while a device without a label gets the
// fallback word as written.
QVariantList deviceEntries(const char* defaultKey, const char* fallback, const std::vector<MediaDevice>& devices)
{
    QVariantList entries{QVariantMap{{QStringLiteral("value"), QString()},
                                     {QStringLiteral("text"), AppLanguage::current().text(QString::fromUtf8(defaultKey))}}};
    for (const MediaDevice& device : devices) {
        entries.append(QVariantMap{{QStringLiteral("value"), device.deviceId},
                                   {QStringLiteral("text"), device.label.isEmpty() ? QString::fromUtf8(fallback) : device.label}});
    }
    return entries;
}

} // namespace

QVariantList CallSettingsModel::microphones() const
{
    return deviceEntries(QV_TR_KEY("Microphone par défaut"), QV_AS_WRITTEN("Microphone"), _devicesOf(QStringLiteral("audioinput")));
}

QVariantList CallSettingsModel::cameras() const
{
    return deviceEntries(QV_TR_KEY("Webcam par défaut"), QV_AS_WRITTEN("Caméra"), _devicesOf(QStringLiteral("videoinput")));
}

QVariantList CallSettingsModel::speakers() const
{
    return deviceEntries(QV_TR_KEY("Sortie audio par défaut"), QV_AS_WRITTEN("Haut-parleur"), _devicesOf(QStringLiteral("audiooutput")));
}

QString CallSettingsModel::microphoneValue() const
{
    return _calls ? availableDeviceValue(_calls->microphoneId(), _devicesOf(QStringLiteral("audioinput"))) : QString();
}

QString CallSettingsModel::cameraValue() const
{
    return _calls ? availableDeviceValue(_calls->cameraId(), _devicesOf(QStringLiteral("videoinput"))) : QString();
}

QString CallSettingsModel::speakerValue() const
{
    return _calls ? availableDeviceValue(_calls->speakerId(), _devicesOf(QStringLiteral("audiooutput"))) : QString();
}

QString CallSettingsModel::videoQuality() const
{
    return _calls ? _calls->videoQuality() : QStringLiteral("standard");
}

// The std::nullopt stands for the device this choice does not concern; an empty string is
// different, being the value of the default entry. selectCamera mirrors this.
void CallSettingsModel::selectMicrophone(const QString& value)
{
    if (_calls)
        _calls->selectDevices(value, std::nullopt);
}

void CallSettingsModel::selectCamera(const QString& value)
{
    if (_calls)
        _calls->selectDevices(std::nullopt, value);
}

void CallSettingsModel::selectSpeaker(const QString& value)
{
    qv::startQuietly(_selectSpeaker(value), "audio output", lcUi());
}

// The value is taken by copy because the coroutine can outlive the caller's string. An API error
// becomes a notice; any other exception leaves the task and goes to startQuietly.
QCoro::Task<void> CallSettingsModel::_selectSpeaker(QString value)
{
    const QPointer<CallManager> calls = _calls;
    if (!calls)
        co_return;
    const StaleGuard shown(this);
    try {
        auto selecting = calls->selectSpeaker(value);
        co_await std::move(selecting);
    } catch (const QvApiException& error) {
        if (shown.stillCurrent())
            emit notice(error.message());
    }
}

void CallSettingsModel::selectVideoQuality(const QString& value)
{
    if (_calls)
        _calls->selectVideoQuality(value);
}

// ---- Microphone test ----

bool CallSettingsModel::inCall() const
{
    return _calls && _calls->call().has_value();
}

QString CallSettingsModel::testButtonText() const
{
    return _recording ? QStringLiteral(QV_AS_WRITTEN("Arrêter et écouter le test"))
                      : QStringLiteral(QV_AS_WRITTEN("Tester mon microphone"));
}

// During a call the test text gives way to the live meter's explanation, except while a test is
// still recording, whose status must stay visible.
QString CallSettingsModel::statusLine() const
{
    if (!inCall() || _recording)
        return _testStatus;
    return QStringLiteral(QV_AS_WRITTEN("Pendant l’appel, le niveau ci-dessous mesure directement votre microphone WebRTC."));
}

QString CallSettingsModel::testLevelCaption() const
{
    return testLevelHeard() ? QStringLiteral(QV_AS_WRITTEN("Signal du microphone détecté."))
                            : QStringLiteral(QV_AS_WRITTEN("Parlez pour vérifier que le niveau réagit."));
}

double CallSettingsModel::callMeterFill() const
{
    if (!_calls || !_calls->captureLevel())
        return 0;
    // The capture level is enlarged five times so that ordinary speech moves the bar: 0.05 fills a
    // quarter, and 0.2 or more fills it completely.
    return std::clamp(*_calls->captureLevel() * 5.0, 0.0, 1.0);
}

QString CallSettingsModel::callMeterCaption() const
{
    if (!_calls)
        return {};
    // The order of the checks sets the priority: a muted microphone comes before everything else,
    // then a push-to-talk key that is not held, then a meter error, then a level still awaited.
    if (_calls->selfMuted() || _calls->microphoneUnavailable())
        return QStringLiteral(QV_AS_WRITTEN("Microphone coupé."));
    if (!_calls->pushToTalkEnabled() || _calls->pushToTalkPressed()) {
        if (_calls->meterError())
            return *_calls->meterError();
        if (!_calls->captureLevel())
            return QStringLiteral(QV_AS_WRITTEN("Mesure du microphone en cours…"));
        return QStringLiteral(QV_AS_WRITTEN("Parlez pour vérifier le signal capturé dans l’appel."));
    }
    return QStringLiteral(QV_AS_WRITTEN("Push-to-talk : maintenez la touche choisie pour parler."));
}

void CallSettingsModel::toggleMicrophoneTest()
{
    qv::startQuietly(runMicrophoneTest(), "microphone test", lcUi());
}

void CallSettingsModel::replayTest()
{
    if (_lastTestPath)
        qv::startQuietly(_replay(*_lastTestPath), "microphone test replay", lcUi());
}

// Undoes what _startTest sets up for the level meter. It may run with no connection present, which
// is why _startTest, _stopTest, the error path and the destructor can all call it.
void CallSettingsModel::_cancelLevels()
{
    if (_levels) {
        disconnect(_levels);
        _levels = {};
    }
    if (_recorder)
        _recorder->setLevelInterval(0);
}

void CallSettingsModel::_removeTestFile(const std::optional<QString>& path)
{
    if (path && !path->isEmpty())
        QFile::remove(*path);
}

// One button serves both directions, chosen by _recording. _testBusy turns away a second press
// while a start or stop is waiting, and since a stop includes launching the playback, it covers
// that as well.
QCoro::Task<void> CallSettingsModel::runMicrophoneTest()
{
    if (!testEnabled() || _testBusy || !_recorder)
        co_return;
    const StaleGuard shown(this);
    _testBusy = true;
    const bool stopping = _recording;
    try {
        if (stopping) {
            auto stop = _stopTest();
            co_await std::move(stop);
        } else {
            auto start = _startTest();
            co_await std::move(start);
        }
    } catch (const QvApiException& error) {
        if (shown.stillCurrent()) {
            _testStatus = error.message();
            emit changed();
            emit notice(error.message());
        }
    } catch (const std::exception& error) {
        if (shown.stillCurrent()) {
            // A failure of another kind may come at any step, so the meter and the recording flag
            // are reset here and the button offers a new test.
            _cancelLevels();
            _recording = false;
            _testStatus = QStringLiteral(QV_AS_WRITTEN("Le test n’a pas pu accéder au microphone sélectionné."));
            emit changed();
            emit notice(QStringLiteral(QV_AS_WRITTEN("Test du microphone impossible : ")) + QString::fromUtf8(error.what()));
        }
    }
    if (shown.stillCurrent())
        _testBusy = false;
}

QCoro::Task<void> CallSettingsModel::_startTest()
{
    const StaleGuard shown(this);
    // The pointer is copied so that the steps after each wait do not depend on the member.
    const qv::media::MicrophoneTestRecorderPtr recorder = _recorder;
    auto asking = recorder->hasPermission();
    const bool allowed = co_await std::move(asking);
    if (!shown.stillCurrent())
        co_return;
    if (!allowed)
        throw QvApiException(QStringLiteral(QV_AS_WRITTEN("Autorisez le microphone pour lancer le test.")));
    auto listing = recorder->inputDevices();
    const std::vector<RecorderInputDevice> inputs = co_await std::move(listing);
    if (!shown.stillCurrent())
        co_return;
    // The test should record the microphone used for calls. When no recorder device matches,
    // settings.deviceId stays unset and the status speaks of the default microphone.
    const std::optional<RecorderInputDevice> device =
        selectRecordingDevice(inputs, _calls ? _calls->microphoneId() : QString(), _devices, _defaultInput);
    const QString folder = _environment.temporaryFolder.isEmpty() ? QDir::tempPath() : _environment.temporaryFolder;
    // The time in milliseconds in the name keeps successive tests from sharing a file.
    const QString path = QDir(folder).filePath(
        QStringLiteral("microphone-test-%1.wav").arg(QDateTime::currentMSecsSinceEpoch()));
    // One test file at a time: the previous one is not offered any more once a new test starts.
    _removeTestFile(_lastTestPath);
    // Cleared before the recorder starts, so a failed start leaves no path to a deleted file for
    // replayTest or the destructor.
    _lastTestPath.reset();
    qv::media::MicrophoneTestSettings settings;
    if (device)
        settings.deviceId = device->id;
    auto starting = recorder->start(settings, path);
    co_await std::move(starting);
    if (!shown.stillCurrent())
        co_return;
    // Clearing any earlier connection avoids handling each level twice. It also resets the
    // interval, so setLevelInterval(120) has to come after it.
    _cancelLevels();
    _levels = connect(recorder.get(), &qv::media::MicrophoneTestRecorder::level, this, [this](double dbfs) {
        // The connection exists shortly before _recording is set, and a level may also arrive
        // around the stop; outside a recording it must not move the bar.
        if (!_recording)
            return;
        _testLevel = testLevelOf(dbfs);
        emit changed();
    });
    recorder->setLevelInterval(120);
    // Set only once the recorder has started, so a refused permission or a failed start leaves the
    // button in its starting state.
    _recording = true;
    _testLevel = 0;
    _testStatus = device && !device->label.isEmpty()
                      ? QStringLiteral(QV_AS_WRITTEN("Capture de ")) + device->label + QStringLiteral(QV_AS_WRITTEN(" en cours…"))
                      : QStringLiteral(QV_AS_WRITTEN("Capture du microphone par défaut en cours…"));
    emit changed();
}

QCoro::Task<void> CallSettingsModel::_stopTest()
{
    const StaleGuard shown(this);
    const qv::media::MicrophoneTestRecorderPtr recorder = _recorder;
    auto stopping = recorder->stop();
    const std::optional<QString> path = co_await std::move(stopping);
    if (!shown.stillCurrent())
        co_return;
    // The state is put back before the path is checked, so even a recording that yields no file
    // leaves the model ready for a new test. The path is stored even when empty, which makes
    // replayTest do nothing.
    _cancelLevels();
    _recording = false;
    _testLevel = 0;
    _lastTestPath = path;
    _testStatus = QStringLiteral(QV_AS_WRITTEN("Lecture de votre enregistrement sur la sortie audio Windows."));
    emit changed();
    if (!path)
        throw QvApiException(QStringLiteral(QV_AS_WRITTEN("Enregistrement introuvable.")));
    auto playing = playMicrophoneTest(*path);
    co_await std::move(playing);
}

// Shared by the end of a test and by its replay. The path is a copy because a new test may reset
// _lastTestPath while this one waits.
QCoro::Task<void> CallSettingsModel::playMicrophoneTest(QString path)
{
    const QFileInfo file(path);
    // A missing file and one under 800 bytes get the same message: 799 bytes are refused, 800 are
    // played.
    if (!file.exists() || file.size() < 800)
        throw QvApiException(QStringLiteral(QV_AS_WRITTEN("Le test ne contient aucun son exploitable.")));
    const qv::media::AudioPlayerPtr player = _player;
    if (!player)
        throw std::runtime_error("no audio player");
    // Each step is awaited before the next: whatever is playing stops first, then the release mode
    // and full volume are set, so they are in place when playback begins.
    auto stopping = player->stop();
    co_await std::move(stopping);
    auto once = player->setReleaseMode(qv::media::AudioReleaseMode::stop);
    co_await std::move(once);
    auto volume = player->setVolume(1.0);
    co_await std::move(volume);
    auto playing = player->play(qv::media::AudioSource::file(path));
    co_await std::move(playing);
}

// Runs outside runMicrophoneTest, so it shows API errors itself, such as the one for a file
// removed since the test. Other exceptions pass on to startQuietly.
QCoro::Task<void> CallSettingsModel::_replay(QString path)
{
    const StaleGuard shown(this);
    try {
        auto playing = playMicrophoneTest(path);
        co_await std::move(playing);
    } catch (const QvApiException& error) {
        if (shown.stillCurrent()) {
            _testStatus = error.message();
            emit changed();
            emit notice(error.message());
        }
    }
}

// ---- Processing, push-to-talk, sensitivity, relay ----

bool CallSettingsModel::noiseSuppression() const { return _calls && _calls->noiseSuppression(); }
// Without an engine these switches read as off.
bool CallSettingsModel::enhancedNoiseSuppression() const { return _calls && _calls->enhancedNoiseSuppression(); }
bool CallSettingsModel::echoCancellation() const { return _calls && _calls->echoCancellation(); }
bool CallSettingsModel::autoGain() const { return _calls && _calls->autoGain(); }
bool CallSettingsModel::pushToTalkEnabled() const { return _calls && _calls->pushToTalkEnabled(); }
QString CallSettingsModel::pushToTalkKey() const { return _calls ? _calls->pushToTalkKey() : QStringLiteral("space"); }
double CallSettingsModel::voiceSensitivity() const { return _calls ? _calls->voiceSensitivity() : 0.008; }
bool CallSettingsModel::forceRelay() const { return _calls && _calls->forceRelayForTest(); }

// The reinforced wording needs both switches: enhanced suppression with noise suppression off
// still gives the plain heading.
QString CallSettingsModel::sensitivityHeading() const
{
    return noiseSuppression() && enhancedNoiseSuppression()
               ? QStringLiteral(QV_AS_WRITTEN("Seuil anti-bruit renforcé et détection vocale"))
               : QStringLiteral(QV_AS_WRITTEN("Sensibilité de la détection vocale"));
}

QString CallSettingsModel::sensitivityWord() const
{
    // The qualified name is required, since inside the class the unqualified one finds this
    // member, which takes no argument.
    return qv::calls::sensitivityWord(voiceSensitivity());
}

// Empty until a relay check has succeeded; a later check that fails keeps the earlier result.
QString CallSettingsModel::turnLabel() const
{
    return _turnDiagnostics ? _turnDiagnostics->label() : QString();
}

// Only the changed field is filled in before the update goes to the engine. The three setters that
// follow work the same way with their own field.
void CallSettingsModel::setNoiseSuppression(bool value)
{
    if (_calls) {
        AudioProcessingUpdate update;
        update.noiseSuppression = value;
        _calls->updateAudioProcessing(update);
    }
}

void CallSettingsModel::setEnhancedNoiseSuppression(bool value)
{
    if (_calls) {
        AudioProcessingUpdate update;
        update.enhancedNoiseSuppression = value;
        _calls->updateAudioProcessing(update);
    }
}

void CallSettingsModel::setEchoCancellation(bool value)
{
    if (_calls) {
        AudioProcessingUpdate update;
        update.echoCancellation = value;
        _calls->updateAudioProcessing(update);
    }
}

void CallSettingsModel::setAutoGain(bool value)
{
    if (_calls) {
        AudioProcessingUpdate update;
        update.autoGain = value;
        _calls->updateAudioProcessing(update);
    }
}

void CallSettingsModel::setVoiceSensitivity(double value)
{
    // NaN and infinity cannot be placed on a step and would otherwise travel on to the engine.
    if (!_calls || !std::isfinite(value))
        return;
    // The slider's ten positions: a value between two is taken to the nearer one.
    const double stepped = std::round(value / sensitivityStep) * sensitivityStep;
    AudioProcessingUpdate update;
    update.voiceSensitivity = stepped;
    _calls->updateAudioProcessing(update);
}

// The enabled state and the key are separate arguments of the same engine call; setPushToTalkKey
// passes std::nullopt for the state it does not concern.
void CallSettingsModel::setPushToTalkEnabled(bool value)
{
    if (_calls)
        qv::startQuietly(_calls->updatePushToTalk(value), "push-to-talk", lcUi());
}

void CallSettingsModel::setPushToTalkKey(const QString& key)
{
    if (_calls)
        qv::startQuietly(_calls->updatePushToTalk(std::nullopt, key), "push-to-talk key", lcUi());
}

void CallSettingsModel::setForceRelay(bool value)
{
    if (_calls)
        _calls->setForceRelayForTest(value);
}

void CallSettingsModel::checkTurn()
{
    qv::startQuietly(runTurnCheck(), "relay check", lcUi());
}

// One check runs at a time, and a second request during it returns without a notice. An API error
// is shown to the member, while any other is kept aside until the checking flag is cleared.
QCoro::Task<void> CallSettingsModel::runTurnCheck()
{
    const QPointer<CallManager> calls = _calls;
    if (_checkingTurn || !calls)
        co_return;
    const StaleGuard shown(this);
    _checkingTurn = true;
    emit changed();
    std::exception_ptr other;
    try {
        auto checking = calls->testTurnConfiguration();
        const TurnDiagnostics result = co_await std::move(checking);
        if (shown.stillCurrent())
            _turnDiagnostics = result;
    } catch (const QvApiException& error) {
        if (shown.stillCurrent())
            emit notice(error.message());
    } catch (...) {
        other = std::current_exception();
    }
    if (shown.stillCurrent()) {
        _checkingTurn = false;
        emit changed();
    }
    // Rethrown only now, after the view has left its checking state, so that startQuietly still
    // receives the failure.
    if (other)
        std::rethrow_exception(other);
}

// ---- Call shortcuts ----

namespace {

// A stored text that cannot be parsed as a shortcut shows the invitation to choose one instead of
// the raw text.
QString shortcutLabel(const QString& stored)
{
    const std::optional<CallShortcut> shortcut = CallShortcut::parse(stored);
    return shortcut ? shortcut->label() : QStringLiteral(QV_AS_WRITTEN("Choisir"));
}

} // namespace

QString CallSettingsModel::muteShortcutLabel() const
{
    return shortcutLabel(storedShortcut(true));
}

QString CallSettingsModel::deafenShortcutLabel() const
{
    return shortcutLabel(storedShortcut(false));
}

QString CallSettingsModel::storedShortcut(bool forMute) const
{
    if (!_calls)
        return {};
    return forMute ? _calls->muteShortcut() : _calls->deafenShortcut();
}

// Puts the engine into capture mode until endShortcutCapture runs; the destructor covers a model
// that goes away in between.
void CallSettingsModel::beginShortcutCapture()
{
    _capturing = true;
    if (_calls)
        _calls->setCapturingShortcut(true);
}

void CallSettingsModel::followShortcutCapture(bool forMute, QObject* route)
{
    auto* followed = qobject_cast<QvRoute*>(route);
    if (!followed) {
        // The dialog could not be made: the capture is over at once.
        endShortcutCapture(forMute, QString());
        return;
    }
    const QPointer<CallSettingsModel> self(this);
    // A route that ends without a value was closed without a choice, which is passed on as an
    // empty string. With this model as the context object, the connection disappears together with
    // it.
    connect(followed, &QvRoute::ended, this, [self, forMute](const QVariant& value, bool hasValue) {
        if (self)
            self->endShortcutCapture(forMute, hasValue ? value.toString() : QString());
    });
}

void CallSettingsModel::endShortcutCapture(bool forMute, const QString& encoded)
{
    // Only the first end after a begin counts, so a repeated one neither touches the engine nor
    // stores the shortcut twice.
    if (!_capturing)
        return;
    _capturing = false;
    if (_calls)
        _calls->setCapturingShortcut(false);
    // An empty text ends the capture and keeps the stored shortcut as it is.
    if (!encoded.isEmpty())
        qv::startQuietly(applyShortcut(forMute, encoded), "call shortcut", lcUi());
}

QCoro::Task<void> CallSettingsModel::applyShortcut(bool forMute, QString encoded)
{
    const QPointer<CallManager> calls = _calls;
    if (!calls)
        co_return;
    const StaleGuard shown(this);
    try {
        std::optional<QString> mute;
        std::optional<QString> deafen;
        (forMute ? mute : deafen) = encoded;
        auto storing = calls->updateMediaShortcuts(mute, deafen);
        co_await std::move(storing);
    } catch (const CallException& refused) {
        // The engine's own check refused the pair (a stored other shortcut that is reserved): the member is told
        // why nothing changed instead of the choice vanishing.
        if (shown.stillCurrent())
            emit notice(refused.message());
    }
}
