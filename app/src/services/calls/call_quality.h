#pragma once
// Grading the connection to each member of a call from the WebRTC statistics, and the one snapshot the
// call's quality indicator shows. A request gate keeps a slow facility from ever running two statistics
// requests for one connection.
#include "core/clock.h"
#include "core/json.h"
#include "services/webrtc/webrtc_facility.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

// Ordered: a snapshot keeps the grade that comes last.
enum class CallQualityGrade { unknown, connecting, good, unstable, poor };

enum class CallMicrophoneState { unavailable, muted, missingTrack, waitingForPeer, unknown, sending, noRecentPackets };

// "CallMicrophoneState." and the value's name.
QString callMicrophoneStateText(CallMicrophoneState state);
// "unknown", "connecting", "good", "unstable", "poor".
QString callQualityGradeName(CallQualityGrade grade);

// A value of a statistics report: a finite number, or a text that reads as one; anything else is absent.
std::optional<double> statsNumber(const qv::Json& report, const char* key);
// A value as text: a text unchanged, another value in its JSON form, empty when absent.
QString statsText(const qv::Json& report, const char* key);

// One member's last sample.
struct PeerCallQuality
{
    CallQualityGrade grade = CallQualityGrade::unknown;
    std::optional<double> roundTripMs;
    // Of the received audio packets, over the last interval.
    std::optional<double> lossPercent;
    std::optional<double> jitterMs;
    // Audio packets sent over the last interval.
    std::optional<qint64> outgoingPackets;
    // The selected candidate pair goes through a relay.
    std::optional<bool> relay;
};

struct CallQualitySnapshot
{
    CallQualityGrade grade = CallQualityGrade::unknown;
    int peerCount = 0;
    int measuredPeerCount = 0;
    std::optional<double> roundTripMs;
    std::optional<double> lossPercent;
    std::optional<double> jitterMs;
    CallMicrophoneState microphone = CallMicrophoneState::unknown;
    std::optional<qint64> outgoingPackets;
};

class CallQualityTracker
{
public:
    struct SnapshotInputs
    {
        bool hasAudioTrack = false;
        // The last inspection started less than 10 s ago.
        bool recentInspection = false;
        bool microphoneUnavailable = false;
        // Self-muted, microphone unavailable, or push-to-talk on and the key up (deafen does not count).
        bool mutedForSending = false;
        int peerCount = 0;
    };

    // Forgets the members that no longer have a connection.
    void retainPeers(const std::set<qint64>& members);
    // `reports`: the statistics as maps with "id", "type" and "timestamp"; `state`: "connected",
    // "connecting", "failed", "disconnected", "closed" or "new".
    PeerCallQuality addSample(qint64 member, const std::vector<qv::Json>& reports, const QString& state);
    // The member could not be measured: its counters are forgotten.
    void unavailable(qint64 member);
    void clear();
    CallQualitySnapshot snapshot(const SnapshotInputs& inputs) const;
    const std::map<qint64, PeerCallQuality>& peers() const { return _peers; }

private:
    // The RTP counters of one report at the previous sample.
    struct _Counters
    {
        std::optional<double> packetsReceived;
        std::optional<double> packetsLost;
        std::optional<double> packetsSent;
        std::optional<double> timestamp;
    };
    static CallQualityGrade _grade(const QString& state, std::optional<double> roundTripMs,
                                   std::optional<double> lossPercent, std::optional<double> jitterMs);

    std::map<qint64, std::map<QString, _Counters>> _counters;
    std::map<qint64, PeerCallQuality> _peers;
};

// At most one statistics request per connection at any time; the caller waits at most 2 s, while a slow
// request stays counted until it really ends.
class CallStatsRequestGate
{
public:
    static constexpr qint64 timeoutMs = 2000;

    explicit CallStatsRequestGate(qv::Clock& clock);
    // Throws "Collector disposed", "Statistics request still pending", qv::TimeoutError or the request's failure.
    QCoro::Task<qv::Json> sample(std::shared_ptr<qv::webrtc::PeerConnection> peer,
                                 std::function<QCoro::Task<qv::Json>()> request);
    void dispose();

private:
    struct Pending
    {
        std::weak_ptr<qv::webrtc::PeerConnection> peer;
        quint64 token = 0;
    };
    struct State
    {
        bool disposed = false;
        quint64 tokens = 0;
        // Weak: a closed connection is not kept alive by its running request.
        std::map<const qv::webrtc::PeerConnection*, Pending> pending;
    };
    static QCoro::Task<qv::Json> _tracked(std::shared_ptr<State> state, const qv::webrtc::PeerConnection* key,
                                          quint64 token, QCoro::Task<qv::Json> request);

    qv::Clock& _clock;
    std::shared_ptr<State> _state;
};
