/*
 * Measures the loudness of the member's own microphone and of the remote peers during a call, and
 * derives who is speaking. A timer runs the refresh, which takes the own level from the native
 * meter or, failing that, from the loopback monitor and the peer connections; remote levels come
 * from each connection's statistics. AudioActivityMeter reduces statistics to one level and keeps
 * energy totals between readings. A wait can outlast its call, so CallManager compares the call
 * generation and a stale guard afterwards, while the meter and monitor use a generation and a
 * closed flag. Stopping takes the meters out of the members before closing them.
 */
#include "services/calls/call_levels.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "core/stale_guard.h"
#include "core/time_limit.h"
#include "l10n/translation_key.h"
#include "services/api/api_units.h"
#include "services/calls/call_manager.h"
#include "services/calls/call_quality.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <stdexcept>

using qv::Json;
using qv::webrtc::IceCandidate;
using qv::webrtc::MediaStream;
using qv::webrtc::PeerConnection;

namespace {

// The first present of the W3C name and its legacy form.
std::optional<double> levelNumber(const Json& report, const char* name, const char* legacy)
{
    // A present value of 0 counts as found, so the legacy name is read only when the first is
    // absent.
    if (const auto value = statsNumber(report, name))
        return value;
    return statsNumber(report, legacy);
}

bool levelFlag(const Json& report, const char* key)
{
    const auto it = report.find(key);
    return it != report.end() && it->is_boolean() && it->get<bool>();
}

// Built outside the coroutines: g++ 12 cannot keep string-literal initialisers in a coroutine frame.
Json monitorConfiguration()
{
    // Both ends are on this machine, so no ICE server is needed to connect them.
    return Json{{"iceServers", Json::array()}, {"iceTransportPolicy", "all"}, {"localMonitor", true}};
}

Json monitorOfferOptions()
{
    // The sender takes no media back: audio runs one way, from sender to receiver.
    return Json{{"offerToReceiveAudio", false}, {"offerToReceiveVideo", false}};
}

Json meterArguments(const QString& trackId)
{
    return Json{{"trackId", trackId.toStdString()}};
}

} // namespace

// ---- Levels from statistics ----

std::optional<double> AudioActivityMeter::level(const Json& report, const QString& prefix)
{
    const std::optional<double> instant = levelNumber(report, "audioLevel", "audio-level");
    std::optional<double> interval;
    const std::optional<double> energy = levelNumber(report, "totalAudioEnergy", "total-audio-energy");
    const std::optional<double> duration = levelNumber(report, "totalSamplesDuration", "total-samples-duration");
    // Energy and duration are running totals, so a level needs the difference between two
    // readings. The first reading of a report only stores its totals.
    if (energy && duration && *duration > 0) {
        // The prefix separates readers of the same report. Without it one reader would move the
        // base from which another computes its interval.
        const QString key = prefix + QLatin1Char('-') + statsText(report, "id");
        const auto previous = _totals.find(key);
        // Totals that went backwards, or a duration that did not grow, give no interval but still
        // become the new base. Example: energy from 2.00 to 2.02 while duration goes from 10.0 to
        // 10.5 gives sqrt(0.02 / 0.5) = 0.2.
        if (previous != _totals.end() && *energy >= previous->second.energy && *duration > previous->second.duration)
            interval = std::sqrt((*energy - previous->second.energy) / (*duration - previous->second.duration));
        _totals[key] = Totals{*duration, *energy};
    }
    // The larger wins, so a sound that fell between two instant values still shows through the
    // interval.
    if (instant && interval)
        return std::max(*instant, *interval);
    return instant ? instant : interval;
}

bool AudioActivityMeter::isAudioReport(const Json& report, Direction direction)
{
    QString kind = statsText(report, "kind");
    if (kind.isEmpty())
        kind = statsText(report, "mediaType");
    if (kind.isEmpty())
        kind = statsText(report, "media-type");
    // A report that names no kind passes here and is judged by its type alone.
    if (!kind.isEmpty() && kind != QLatin1String("audio"))
        return false;
    const QString type = statsText(report, "type");
    const bool remoteSource = levelFlag(report, "remoteSource");
    // A "track" report can describe either side, so remoteSource decides: true makes it remote,
    // absent or false makes it local.
    if (direction == Direction::local)
        return (type == u"media-source" || type == u"track" || type == u"outbound-rtp") && !remoteSource;
    return type == u"inbound-rtp" || (type == u"track" && remoteSource);
}

std::optional<double> AudioActivityMeter::reportsLevel(const std::vector<Json>& reports, const QString& prefix,
                                                       Direction direction)
{
    // Stays empty when no report carries a level, which callers tell apart from a measured silence
    // of 0.
    std::optional<double> loudest;
    for (const Json& report : reports) {
        if (!report.is_object() || !isAudioReport(report, direction))
            continue;
        const std::optional<double> value = level(report, prefix);
        if (value && (!loudest || *value > *loudest))
            loudest = value;
    }
    return loudest;
}

// ---- The native meter ----

NativeAudioSample NativeAudioSample::fromMap(const Json& map)
{
    NativeAudioSample sample;
    // Absent and null both give the default, a fraction is cut towards zero (12.9 becomes 12), and
    // any other type throws, which the refresh treats as a failed meter.
    const auto whole = [&map](const char* key, qint64 absent) -> qint64 {
        const auto it = map.find(key);
        if (it == map.end() || it->is_null())
            return absent;
        if (!it->is_number())
            throw std::invalid_argument(std::string("audio meter value is not a number: ") + key);
        return qint64(std::trunc(it->get<double>()));
    };
    const auto rms = map.find("rms");
    if (rms != map.end() && rms->is_number()) {
        const double value = rms->get<double>();
        // Clamped to the 0 to 1 range of the statistics levels, so one threshold fits both: 1.7
        // becomes 1.0, and a value that is not finite becomes 0.
        sample.rms = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
    }
    sample.frames = whole("frames", 0);
    // The default of -1 marks an unknown age; the refresh refuses negative ages, so such a sample
    // is not used.
    sample.sampleAgeMs = whole("sampleAgeMs", -1);
    return sample;
}

QCoro::Task<void> NativeAudioMeter::start(QString trackId)
{
    // Taken before the first wait, so a close or another start during any wait below makes this
    // start give way.
    const quint64 generation = ++_generation;
    co_await _detach();
    if (_generation != generation)
        throw std::logic_error("Audio meter closed");
    // Set before the attach is awaited, so that a close arriving meanwhile knows which track to
    // detach.
    _trackId = trackId;
    std::exception_ptr failure;
    try {
        co_await _facility->invokeMethod(QStringLiteral("attachAudioMeter"), meterArguments(trackId));
    } catch (...) {
        // Kept for later because a catch block may not contain co_await, and the detach below has
        // to be awaited.
        failure = std::current_exception();
    }
    if (_generation != generation) {
        // A later start or a close won meanwhile: this track is let go again.
        try {
            co_await _facility->invokeMethod(QStringLiteral("detachAudioMeter"), meterArguments(trackId));
        } catch (...) {
        }
        throw std::logic_error("Audio meter closed");
    }
    if (failure) {
        if (_trackId == trackId)
            _trackId.reset();
        std::rethrow_exception(failure);
    }
}

QCoro::Task<std::optional<NativeAudioSample>> NativeAudioMeter::read()
{
    const quint64 generation = _generation;
    if (!_trackId)
        co_return std::nullopt;
    const Json reply = co_await _facility->invokeMethod(QStringLiteral("audioMeterLevel"), meterArguments(*_trackId));
    // A reply that arrives after a restart or close belongs to an earlier attachment and is
    // dropped.
    if (_generation != generation || reply.is_null())
        co_return std::nullopt;
    // A reply of another type is read as an empty object: 0 frames and age -1, which the refresh
    // counts as no samples.
    co_return NativeAudioSample::fromMap(reply.is_object() ? reply : Json::object());
}

QCoro::Task<void> NativeAudioMeter::close()
{
    // Advanced before the detach, so a start still waiting finds itself outdated and lets its own
    // track go.
    ++_generation;
    co_await _detach();
}

QCoro::Task<void> NativeAudioMeter::_detach()
{
    // Emptied before the wait, so two overlapping calls do not both detach the same track.
    const std::optional<QString> taken = std::exchange(_trackId, std::nullopt);
    if (!taken)
        co_return;
    try {
        co_await _facility->invokeMethod(QStringLiteral("detachAudioMeter"), meterArguments(*taken));
    } catch (const std::runtime_error&) {
        // The facility without the method, or its platform refusing: nothing to let go.
    }
}

// ---- The loopback monitor ----

QString LocalAudioMonitor::receiverSdp(const QString& sdp, const QString& trackId)
{
    if (trackId.isEmpty())
        return sdp;
    // Matches the track id in "a=msid:" and "a=ssrc:… msid:" lines. The id is escaped to be taken
    // literally, and the lookahead demands its end, so "mic1" does not match inside "mic10".
    const QRegularExpression line(QStringLiteral(R"(^(a=msid:\S+|a=ssrc:\d+[ \t]+msid:\S+)([ \t]+)%1(?=\s|$))")
                                      .arg(QRegularExpression::escape(trackId)),
                                  QRegularExpression::MultilineOption);
    QString rewritten = sdp;
    // For track "mic1", "a=msid:s1 mic1" becomes "a=msid:s1 quorvane-monitor-mic1". The received
    // track thus has an id of its own, which the onTrack handler relies on.
    rewritten.replace(line, QStringLiteral("\\1\\2quorvane-monitor-") + trackId);
    return rewritten;
}

// Called after the waits in _start, since close may have run while the coroutine was suspended;
// the throw ends the set-up there.
void LocalAudioMonitor::_ensureOpen() const
{
    if (_closed)
        throw std::logic_error("Audio monitor closed");
}

QCoro::Task<void> LocalAudioMonitor::start(std::shared_ptr<MediaStream> stream, QString inputDeviceId, QString outputDeviceId)
{
    // Keeps the monitor alive until the coroutine ends, even if the caller lets go. The object
    // must therefore be owned by a shared_ptr.
    const auto self = shared_from_this();
    std::exception_ptr failure;
    try {
        co_await _start(std::move(stream), std::move(inputDeviceId), std::move(outputDeviceId));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Whatever step failed, the peers made so far are disposed before the caller gets the
        // original error.
        co_await close();
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> LocalAudioMonitor::_start(std::shared_ptr<MediaStream> stream, QString inputDeviceId,
                                            QString outputDeviceId)
{
    if (stream) {
        for (const auto& track : stream->tracks()) {
            if (track->kind() == QLatin1String("audio")) {
                _track = track;
                break;
            }
        }
    }
    if (!_track)
        throw std::logic_error("Missing microphone track");
    const QString trackId = _track->id();
    const std::weak_ptr<LocalAudioMonitor> weak = weak_from_this();

    const auto sender = co_await _facility->createPeerConnection(monitorConfiguration());
    // This peer is not yet in a member, so a close that ran during the wait could not reach it and
    // it has to be disposed here.
    if (_closed) {
        co_await disposeAudioPeer(sender);
        throw std::logic_error("Audio monitor closed");
    }
    _sender = sender;
    const auto receiver = co_await _facility->createPeerConnection(monitorConfiguration());
    if (_closed) {
        co_await disposeAudioPeer(receiver);
        throw std::logic_error("Audio monitor closed");
    }
    _receiver = receiver;

    // An empty id leaves the current input as it is. A failed input selection fails the start,
    // unlike a failed output, because measuring another microphone would give a false level.
    if (!inputDeviceId.isEmpty()) {
        co_await _facility->selectAudioInput(inputDeviceId);
        _ensureOpen();
    }
    if (!outputDeviceId.isEmpty()) {
        try {
            co_await _facility->selectAudioOutput(outputDeviceId);
        } catch (...) {
            // The system default instead, its failure ignored (below).
            outputDeviceId.clear();
        }
        if (outputDeviceId.isEmpty()) {
            try {
                co_await _facility->selectAudioOutput(QString());
            } catch (...) {
            }
        }
        _ensureOpen();
    }

    // Candidates cross once the other side has its remote description; before, they wait.
    const auto forward = [weak](bool toReceiver, IceCandidate candidate) {
        const auto monitor = weak.lock();
        if (!monitor || monitor->_closed || !candidate.candidate || candidate.candidate->isEmpty())
            return;
        const bool ready = toReceiver ? monitor->_receiverDescribed : monitor->_senderDescribed;
        if (!ready) {
            (toReceiver ? monitor->_toReceiver : monitor->_toSender).push_back(std::move(candidate));
            return;
        }
        const auto target = toReceiver ? monitor->_receiver : monitor->_sender;
        if (target) {
            qv::startQuietly([](std::shared_ptr<PeerConnection> peer, IceCandidate c) -> QCoro::Task<void> {
                co_await peer->addIceCandidate(std::move(c));
            }(target, std::move(candidate)), "monitor candidate", lcCall());
        }
    };
    // Installed before any description is set, because setting the local description starts the
    // gathering and an early candidate would otherwise be lost.
    sender->onIceCandidate = [forward](IceCandidate candidate) { forward(true, std::move(candidate)); };
    receiver->onIceCandidate = [forward](IceCandidate candidate) { forward(false, std::move(candidate)); };
    receiver->onTrack = [weak, trackId](qv::webrtc::RemoteTrack track) {
        const auto monitor = weak.lock();
        if (!monitor || monitor->_closed)
            return;
        // The sent track itself coming back means the rewrite did not hold: the loopback is not trusted.
        if (!trackId.isEmpty() && track.trackId == trackId) {
            qv::startQuietly(monitor->close(), "audio monitor", lcCall());
            return;
        }
        // Never heard.
        for (const QString& stream : track.streamIds) {
            if (monitor->_receiver)
                monitor->_receiver->setRemoteVolume(stream, 0);
        }
    };

    co_await sender->addTrack(_track, stream);
    _ensureOpen();
    const qv::webrtc::SessionDescription offer = co_await sender->createOffer(monitorOfferOptions());
    _ensureOpen();
    // The sender keeps its own offer unchanged; only the copy handed to the receiver carries the
    // rewritten track id.
    co_await sender->setLocalDescription(offer);
    _ensureOpen();
    const qv::webrtc::SessionDescription rewritten{offer.type, receiverSdp(offer.sdp, trackId)};
    co_await receiver->setRemoteDescription(rewritten);
    _ensureOpen();
    // Raised with no wait before the queue is taken, so a candidate is either in the list below or
    // forwarded directly, not left behind in the queue.
    _receiverDescribed = true;
    const std::vector<IceCandidate> toReceiver = std::exchange(_toReceiver, {});
    // One refused candidate does not end the set-up, as another may still connect the two peers.
    for (const IceCandidate& candidate : toReceiver) {
        try {
            co_await receiver->addIceCandidate(candidate);
        } catch (...) {
        }
        _ensureOpen();
    }
    const qv::webrtc::SessionDescription answer = co_await receiver->createAnswer();
    _ensureOpen();
    co_await receiver->setLocalDescription(answer);
    _ensureOpen();
    co_await sender->setRemoteDescription(answer);
    _ensureOpen();
    // The same order for the other direction: the sender can take candidates once it has the
    // answer as its remote description.
    _senderDescribed = true;
    const std::vector<IceCandidate> toSender = std::exchange(_toSender, {});
    for (const IceCandidate& candidate : toSender) {
        try {
            co_await sender->addIceCandidate(candidate);
        } catch (...) {
        }
        _ensureOpen();
    }
}

QCoro::Task<Json> LocalAudioMonitor::getStats()
{
    // An empty list yields no level, so a closed monitor looks to the refresh like one without a
    // reading.
    if (_closed || !_sender)
        co_return Json::array();
    const auto sender = _sender;
    co_return co_await sender->statsFor(_track);
}

QCoro::Task<void> LocalAudioMonitor::close()
{
    // Set before anything is awaited, so a start in progress stops at its next check and the
    // handlers fall silent at once.
    _closed = true;
    // The first call begins the disposal and later ones wait for that same one, so close may be
    // called repeatedly.
    if (!_closing)
        _closing = qv::SharedFuture<void>(_close());
    co_await *_closing;
}

QCoro::Task<void> LocalAudioMonitor::_close()
{
    const auto self = shared_from_this();
    // Taken out of the members before the first wait, so a late handler finds no peer to use.
    const auto sender = std::exchange(_sender, nullptr);
    const auto receiver = std::exchange(_receiver, nullptr);
    _track.reset();
    _toReceiver.clear();
    _toSender.clear();
    co_await disposeAudioPeer(sender);
    co_await disposeAudioPeer(receiver);
}

// ---- The engine's measuring ----

namespace {

// The first text is for a meter that answers without fresh frames, the second for a read that
// throws.
const QString noMicrophoneSamples = QStringLiteral(QV_TR_KEY("Le moteur vocal ne reçoit aucun échantillon du microphone."));
const QString nativeMeterUnavailable = QStringLiteral(QV_TR_KEY("La mesure native du microphone est indisponible."));
const QString monitorUnavailable = QStringLiteral(QV_TR_KEY("La mesure du microphone WebRTC est indisponible."));

std::vector<Json> levelReportsOf(const Json& stats)
{
    std::vector<Json> reports;
    if (stats.is_array()) {
        for (const Json& report : stats) {
            if (report.is_object())
                reports.push_back(report);
        }
    }
    return reports;
}

} // namespace

std::shared_ptr<qv::webrtc::MediaTrack> CallManager::_firstAudioTrack() const
{
    if (!_localStream)
        return nullptr;
    for (const auto& track : _localStream->tracks()) {
        if (track->kind() == QLatin1String("audio"))
            return track;
    }
    return nullptr;
}

// Push-to-talk and deafen act through the track's enabled flag.
bool CallManager::_microphoneLive() const
{
    const auto track = _firstAudioTrack();
    return !_selfMuted && !microphoneUnavailable() && track && track->enabled();
}

bool CallManager::isSpeaking(qint64 memberId) const
{
    // An entry past its time counts as silent even before the next refresh erases it.
    const auto it = _speakingUntil.find(memberId);
    return it != _speakingUntil.end() && it->second > _clock.monotonicMs();
}

std::optional<double> CallManager::diagnosticCaptureLevel() const
{
    if (!_call || _selfMuted || microphoneUnavailable() || (_pushToTalkEnabled && !_pushToTalkPressed))
        return std::nullopt;
    // The level a refresh sets for a microphone that is not live carries no time, so it is not
    // reported. A measured one is given up to an age of 2000 ms and withheld from 2001 on.
    if (!_captureLevelTime || _clock.monotonicMs() - *_captureLevelTime > 2000)
        return std::nullopt;
    if (!_captureLevel || !std::isfinite(*_captureLevel) || *_captureLevel < 0 || *_captureLevel > 1)
        return std::nullopt;
    return _captureLevel;
}

QCoro::Task<void> CallManager::_startLevelMeasuring(quint64 generation)
{
    const qv::StaleGuard alive(this);
    // The guard comes first in the test: if the manager is gone, its members must not be read.
    const auto current = [&] { return alive.stillCurrent() && _callGeneration == generation && _call; };
    if (const auto track = _firstAudioTrack(); track && _webrtc) {
        const auto meter = std::make_shared<NativeAudioMeter>(_webrtc);
        bool attached = true;
        try {
            co_await meter->start(track->id());
        } catch (...) {
            attached = false;
        }
        // A meter that failed, or attached after its call ended, is closed. If the call still
        // runs, measuring goes on with the monitor and the peers.
        if (!attached || !current()) {
            co_await meter->close();
            if (!current())
                co_return;
        } else {
            _nativeMeter = meter;
        }
    }
    // Started even when the native meter works, so that it is ready whenever a native sample is
    // missing or stale.
    co_await _startLocalMonitor(generation);
    if (!current())
        co_return;
    // The timer is made once and reused by later calls; connecting again each time would run the
    // refresh several times per tick.
    if (!_levelTimer) {
        _levelTimer = _clock.createTimer();
        connect(_levelTimer.get(), &qv::Timer::timeout, this, [this] {
            _watchArrivingVideo();
            qv::startDetached(_refreshSpeakerLevels());
        });
    }
    _levelTimer->start(levelRefreshMs, false);
    if (_voiceMode) {
        if (!_voiceActivityTimer) {
            _voiceActivityTimer = _clock.createTimer();
            connect(_voiceActivityTimer.get(), &qv::Timer::timeout, this,
                    [this] { qv::startDetached(_recordVoiceActivityIfSpeaking()); });
        }
        _voiceActivityTimer->start(voiceActivityMs, false);
    }
    // The first levels are read right away instead of after the first interval.
    co_await _refreshSpeakerLevels();
}

QCoro::Task<void> CallManager::_startLocalMonitor(quint64 generation)
{
    if (!_webrtc)
        co_return;
    const qv::StaleGuard alive(this);
    const auto monitor = std::make_shared<LocalAudioMonitor>(_webrtc);
    // Published while the start is under way, so that _stopLevelMeasuring can close a monitor not
    // yet in _localMonitor.
    _startingMonitor = monitor;
    bool started = true;
    try {
        co_await qv::withTimeout(_clock, monitorStartLimitMs, monitor->start(_localStream, _openedMicrophoneId, _speakerId));
    } catch (...) {
        started = false;
    }
    // Cleared only if it is still this monitor, since a newer call may have put its own there
    // during the wait.
    if (alive.stillCurrent() && _startingMonitor == monitor)
        _startingMonitor.reset();
    const bool current = alive.stillCurrent() && _callGeneration == generation && _call && !monitor->closed();
    if (started && current) {
        _localMonitor = monitor;
        _meterError.reset();
        co_return;
    }
    // A monitor that failed or came too late for its call is not kept, and its peers are released
    // here.
    co_await monitor->close();
    if (!started && current && alive.stillCurrent())
        _meterError = monitorUnavailable;
}

QCoro::Task<void> CallManager::_refreshSpeakerLevels()
{
    // One refresh at a time per call: a tick during a slow refresh is skipped. The generation is
    // stored instead of a flag, so a refresh left over from an earlier call does not block the new
    // one.
    if (!_call || _levelRefreshInFlight == _callGeneration)
        co_return;
    const quint64 generation = _callGeneration;
    _levelRefreshInFlight = generation;
    const qv::StaleGuard alive(this);
    const auto current = [&] { return alive.stillCurrent() && _callGeneration == generation && _call; };
    const auto done = [&] {
        // Released only by its holder: a newer call's refresh may have taken the mark, which must
        // then stay.
        if (alive.stillCurrent() && _levelRefreshInFlight == generation)
            _levelRefreshInFlight.reset();
    };
    const double threshold = std::clamp(_voiceSensitivity, minVoiceSensitivity, maxVoiceSensitivity);
    // Remembered to tell at the end whether anything changed and listeners need a notification.
    const std::optional<double> previousLevel = _captureLevel;
    const std::optional<QString> previousError = _meterError;
    _captureLevel.reset();
    _captureLevelTime.reset();
    const qint64 start = _clock.monotonicMs();
    std::set<qint64> speakers;
    const qint64 me = _me();
    const bool live = _microphoneLive();
    const auto track = _firstAudioTrack();
    // Muted, unavailable or disabled: the level is a plain 0 without a time, and the sources of
    // the own level below are skipped.
    if (!live)
        _captureLevel = 0.0;
    const auto ownLevel = [&](std::optional<double> level) {
        if (!level)
            return;
        _captureLevel = level;
        _captureLevelTime = _clock.monotonicMs();
        // Strictly above the threshold: a level equal to it does not count as speech.
        if (*level > threshold)
            speakers.insert(me);
    };

    // Set only by the native meter. Without a usable native sample, both the monitor and the own
    // track on each peer are read.
    bool usable = false;
    if (live && _nativeMeter) {
        const auto meter = _nativeMeter;
        std::optional<NativeAudioSample> sample;
        bool failed = false;
        try {
            sample = co_await meter->read();
        } catch (...) {
            failed = true;
        }
        if (!current()) {
            done();
            co_return;
        }
        if (failed) {
            // The error stands until a later sample is good, and the fallbacks below still supply
            // a level.
            _meterError = nativeMeterUnavailable;
        } else if (sample && sample->frames >= 1 && sample->sampleAgeMs >= 0 && sample->sampleAgeMs < staleSampleMs) {
            // A fresh sample of silence is usable too: a quiet microphone does not set off the
            // fallbacks.
            usable = true;
            _meterError.reset();
            ownLevel(sample->rms);
        } else {
            _meterError = noMicrophoneSamples;
        }
    }
    if (live && !usable && _localMonitor) {
        const auto monitor = _localMonitor;
        try {
            const Json stats = co_await monitor->getStats();
            if (current())
                ownLevel(_activityMeter.reportsLevel(levelReportsOf(stats), QStringLiteral("local-monitor"),
                                                     AudioActivityMeter::Direction::local));
        } catch (...) {
        }
        if (!current()) {
            done();
            co_return;
        }
    }
    // A copy, because peers can join or leave during the waits in the loop, which would invalidate
    // an iterator over the member.
    const std::map<qint64, PeerPtr> peers = _peers;
    for (const auto& [member, peer] : peers) {
        if (live && !usable && track) {
            try {
                const Json stats = co_await peer->statsFor(track);
                if (current())
                    ownLevel(_activityMeter.reportsLevel(levelReportsOf(stats), QStringLiteral("local-%1").arg(member),
                                                         AudioActivityMeter::Direction::local));
            } catch (...) {
            }
            if (!current()) {
                done();
                co_return;
            }
        }
        try {
            // No track given asks for the whole connection's statistics, from which the remote
            // direction picks the received audio.
            const Json stats = co_await peer->statsFor(nullptr);
            if (current()) {
                const std::optional<double> level = _activityMeter.reportsLevel(
                    levelReportsOf(stats), QStringLiteral("remote-%1").arg(member), AudioActivityMeter::Direction::remote);
                if (level && *level > threshold)
                    speakers.insert(member);
            }
        } catch (...) {
        }
        // Checked after each peer, so results of an ended call reach neither the speakers nor the
        // levels of the next one.
        if (!current()) {
            done();
            co_return;
        }
    }

    bool changed = _captureLevel != previousLevel || _meterError != previousError;
    // Speaking is held for a while past the reading, so short pauses between words do not make the
    // indicator flicker.
    const qint64 until = start + speakingHoldMs;
    for (qint64 speaker : speakers) {
        // A member not yet listed starts at 0, below any hold time, so a new speaker is recorded
        // as a change.
        qint64& stored = _speakingUntil[speaker];
        if (stored < until) {
            stored = until;
            changed = true;
        }
    }
    for (auto it = _speakingUntil.begin(); it != _speakingUntil.end();) {
        // Compared with the start of this refresh, so a speaker just extended above stays.
        if (it->second <= start) {
            it = _speakingUntil.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    // Released before notifying, so a listener that reacts by asking for levels does not find this
    // refresh still in flight.
    done();
    if (changed && !_disposed)
        notify();
}

QCoro::Task<void> CallManager::_recordVoiceActivityIfSpeaking()
{
    const auto track = _firstAudioTrack();
    if (!_voiceMode || !_call || _selfMuted || microphoneUnavailable() || !track || !track->enabled())
        co_return;
    const quint64 generation = _callGeneration;
    const qv::StaleGuard alive(this);
    // The held result of the last refresh is enough when it says the member speaks; the peers are
    // asked only otherwise.
    bool talking = isSpeaking(_me());
    if (!talking) {
        const std::map<qint64, PeerPtr> peers = _peers;
        for (const auto& [member, peer] : peers) {
            try {
                const Json stats = co_await peer->statsFor(track);
                if (!alive.stillCurrent() || _callGeneration != generation)
                    co_return;
                // Keyed by the peer's address in hexadecimal under its own prefix, so this poll
                // keeps separate energy totals and does not shorten the refresh's intervals.
                const QString key = QStringLiteral("activity-%1").arg(quintptr(peer.get()), 0, 16);
                const std::optional<double> level =
                    _activityMeter.reportsLevel(levelReportsOf(stats), key, AudioActivityMeter::Direction::local);
                talking = level && *level > _voiceSensitivity;
            } catch (...) {
            }
            // One connection that hears the member is enough, so the others are not asked.
            if (talking)
                break;
        }
    }
    if (!talking || !alive.stillCurrent() || _callGeneration != generation)
        co_return;
    // A failed report is dropped; the next timer tick tries again if the member still speaks.
    try {
        co_await _api().calls.recordVoiceActivity();
    } catch (...) {
    }
}

QCoro::Task<void> CallManager::_stopLevelMeasuring()
{
    if (_levelTimer)
        _levelTimer->stop();
    if (_voiceActivityTimer)
        _voiceActivityTimer->stop();
    _speakingUntil.clear();
    // Without the old totals, the first reading of the next call has no interval computed across
    // the gap.
    _activityMeter.clear();
    _captureLevel.reset();
    _captureLevelTime.reset();
    _meterError.reset();
    _levelRefreshInFlight.reset();
    // All three are taken before the first wait, so a call that starts while these are closing can
    // set its own without having them closed here.
    const auto meter = std::exchange(_nativeMeter, nullptr);
    const auto monitor = std::exchange(_localMonitor, nullptr);
    const auto starting = std::exchange(_startingMonitor, nullptr);
    if (starting)
        co_await starting->close();
    if (meter) {
        // The meter's close lets some errors through; they are caught so that the monitor after it
        // is still closed.
        try {
            co_await meter->close();
        } catch (...) {
        }
    }
    if (monitor)
        co_await monitor->close();
}
