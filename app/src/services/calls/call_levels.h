#pragma once
// How loud the member's own microphone and each remote member are: levels read from WebRTC statistics, the
// facility's native capture meter, and a loopback pair of local connections that sends the microphone to
// itself when the native meter gives nothing.
#include "core/json.h"
#include "core/shared_future.h"
#include "services/webrtc/webrtc_facility.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

// Levels from statistics reports: the instant "audioLevel" and, between two readings of one report, the
// level of the energy added over the time added.
class AudioActivityMeter
{
public:
    enum class Direction { local, remote };
    struct Totals
    {
        double duration = 0;
        double energy = 0;
    };

    // The loudest matching report (ties keep the earlier), none when no report gives a level. `prefix`
    // keeps the totals of different uses apart ("local-monitor", "local-7", "remote-7", "activity-…").
    std::optional<double> reportsLevel(const std::vector<qv::Json>& reports, const QString& prefix, Direction direction);
    std::optional<double> level(const qv::Json& report, const QString& prefix);
    static bool isAudioReport(const qv::Json& report, Direction direction);
    void clear() { _totals.clear(); }

private:
    std::map<QString, Totals> _totals;
};

// One reading of the native meter.
struct NativeAudioSample
{
    double rms = 0;
    qint64 frames = 0;
    qint64 sampleAgeMs = -1;
    // "rms" clamped to 0..1 (0 when not a number); "frames" 0 and "sampleAgeMs" -1 when absent. Throws when a
    // present value is not a number.
    static NativeAudioSample fromMap(const qv::Json& map);
};

// The facility's capture meter, reached through its own methods; a newer start or a close makes the replies
// of an older one harmless.
class NativeAudioMeter
{
public:
    explicit NativeAudioMeter(std::shared_ptr<qv::webrtc::WebRtcFacility> facility) : _facility(std::move(facility)) {}
    QCoro::Task<void> start(QString trackId);
    QCoro::Task<std::optional<NativeAudioSample>> read();
    QCoro::Task<void> close();
    const std::optional<QString>& trackId() const { return _trackId; }

private:
    QCoro::Task<void> _detach();
    std::shared_ptr<qv::webrtc::WebRtcFacility> _facility;
    std::optional<QString> _trackId;
    quint64 _generation = 0;
};

// A loopback pair of connections (sender → receiver) carrying the microphone track, whose sender
// statistics measure what goes out. Nothing of it is played.
class LocalAudioMonitor : public std::enable_shared_from_this<LocalAudioMonitor>
{
public:
    explicit LocalAudioMonitor(std::shared_ptr<qv::webrtc::WebRtcFacility> facility) : _facility(std::move(facility)) {}
    // Fails with "Missing microphone track" without an audio track, "Audio monitor closed" when closed
    // meanwhile; any failure closes the monitor.
    QCoro::Task<void> start(std::shared_ptr<qv::webrtc::MediaStream> stream, QString inputDeviceId, QString outputDeviceId);
    QCoro::Task<qv::Json> getStats();
    QCoro::Task<void> close();
    bool closed() const { return _closed; }

    // The receiver's copy of the offer: in every msid line (and ssrc msid line) the monitored track id
    // becomes "quorvane-monitor-<id>", so the received track never takes the sent one's id.
    static QString receiverSdp(const QString& sdp, const QString& trackId);

private:
    QCoro::Task<void> _start(std::shared_ptr<qv::webrtc::MediaStream> stream, QString inputDeviceId,
                             QString outputDeviceId);
    QCoro::Task<void> _close();
    void _ensureOpen() const;

    std::shared_ptr<qv::webrtc::WebRtcFacility> _facility;
    std::shared_ptr<qv::webrtc::PeerConnection> _sender;
    std::shared_ptr<qv::webrtc::PeerConnection> _receiver;
    std::shared_ptr<qv::webrtc::MediaTrack> _track;
    bool _closed = false;
    std::optional<qv::SharedFuture<void>> _closing;
    bool _senderDescribed = false;
    bool _receiverDescribed = false;
    std::vector<qv::webrtc::IceCandidate> _toReceiver;
    std::vector<qv::webrtc::IceCandidate> _toSender;
};
