#pragma once
// The call quality chip, its details and the capture level, turned into words from a quality reading of the
// call: the worst grade over the peers, the measurements, and what the microphone sends.
#include <QString>
#include <QVariantMap>

#include <optional>

namespace qv::calls {

enum class QualityGrade { unknown, connecting, good, unstable, poor };
enum class MicrophoneSending { unavailable, muted, missingTrack, waitingForPeer, unknown, sending, noRecentPackets };

struct QualityReading
{
    QualityGrade grade = QualityGrade::unknown;
    int total = 0;    // peer connections of the call
    int measured = 0; // peers with at least one measurement
    std::optional<double> roundTripMs;
    std::optional<double> lossPercent;
    std::optional<double> jitterMs;
    MicrophoneSending microphone = MicrophoneSending::waitingForPeer;
    std::optional<qint64> outgoingPackets;
    QString microphoneLabel;
    std::optional<double> captureLevel; // 0..1
    std::optional<QString> meterError;
};

// The French labels (translated at display).
QString qualityGradeLabel(QualityGrade grade, int measured, int total);
QString microphoneSendingLabel(MicrophoneSending state);
// Milliseconds rounded half away from zero and " ms"; none: "En attente" (a key to translate).
QString qualityMilliseconds(std::optional<double> ms);

// {text: the level line, key, level (the dB when measured), valid, fill 0..1}: the line is one of three
// keys, "{level}" filled after translation.
QVariantMap captureLevelView(std::optional<double> level);
// {gradeLabel, roundTrip (" · 153 ms" or ""), tone ("good", "unstable", "poor", "neutral"), microphoneLabel}
QVariantMap qualityChipView(const QualityReading& reading);
// Every line of the details dialog: {gradeLabel, microphoneName, microphoneNameTranslated, capture,
//  meterError, roundTrip, loss, lossWaiting, jitter, microphoneLabel, packets, packetsKnown, measuredLine,
//  measured, total, networkAdvice, silenceAdvice, unavailableAdvice}
QVariantMap qualityDetailsView(const QualityReading& reading);

} // namespace qv::calls
