/*
 * Turns one quality reading of the call into the label keys and maps that the quality chip and the
 * details dialog show. Both views go through the same grade, microphone and millisecond helpers,
 * so they agree on wording and on which measurements count as missing. Words leave here as French
 * keys still to be translated, while numbers are already formatted as text. Nothing is stored
 * between calls, so a view depends on its argument alone and the functions can be called in any
 * order.
 */
#include "ui/calls/call_quality.h"

#include "l10n/translation_key.h"

#include <algorithm>
#include <cmath>

namespace qv::calls {

// Only the good grade looks at the counts: with 2 of 3 peers measured it adds that the measure is
// partial, with 3 of 3 it does not.
QString qualityGradeLabel(QualityGrade grade, int measured, int total)
{
    switch (grade) {
    case QualityGrade::unknown: return QStringLiteral(QV_TR_KEY("Qualité en attente"));
    case QualityGrade::connecting: return QStringLiteral(QV_TR_KEY("Connexion en cours…"));
    case QualityGrade::good:
        return measured < total ? QStringLiteral(QV_TR_KEY("Connexion bonne · mesure partielle"))
                                : QStringLiteral(QV_TR_KEY("Connexion bonne"));
    case QualityGrade::unstable: return QStringLiteral(QV_TR_KEY("Connexion instable"));
    case QualityGrade::poor: return QStringLiteral(QV_TR_KEY("Connexion dégradée"));
    }
    // Reached only by a value outside the enumerators. The switch has no default branch, which
    // lets a compiler warn when a new grade has no label.
    return {};
}

QString microphoneSendingLabel(MicrophoneSending state)
{
    switch (state) {
    case MicrophoneSending::unavailable: return QStringLiteral(QV_TR_KEY("Micro indisponible dans ce salon"));
    case MicrophoneSending::muted: return QStringLiteral(QV_TR_KEY("Micro coupé"));
    case MicrophoneSending::missingTrack: return QStringLiteral(QV_TR_KEY("Aucune piste micro ouverte"));
    case MicrophoneSending::waitingForPeer: return QStringLiteral(QV_TR_KEY("En attente d’un autre participant"));
    case MicrophoneSending::unknown: return QStringLiteral(QV_TR_KEY("Mesure de l’envoi audio indisponible"));
    case MicrophoneSending::sending: return QStringLiteral(QV_TR_KEY("Paquets audio envoyés"));
    case MicrophoneSending::noRecentPackets: return QStringLiteral(QV_TR_KEY("Aucun paquet audio récent mesuré"));
    }
    return {};
}

QString qualityMilliseconds(std::optional<double> ms)
{
    // NaN and infinity are treated like a missing value, because llround has no meaningful result
    // for them. A value of 152.5 becomes "153 ms".
    if (!ms || !std::isfinite(*ms))
        return QStringLiteral(QV_TR_KEY("En attente"));
    return QString::number(std::llround(*ms)) + QStringLiteral(" ms");
}

QVariantMap captureLevelView(std::optional<double> level)
{
    // The comparisons and isfinite reject NaN, infinities and anything outside 0..1, so the
    // logarithm below never sees a negative number.
    const bool valid = level && std::isfinite(*level) && *level >= 0 && *level <= 1;
    if (!valid)
        return {{QStringLiteral("key"), QStringLiteral(QV_TR_KEY("Niveau capté : mesure indisponible"))},
                {QStringLiteral("valid"), false},
                {QStringLiteral("fill"), 0.0}};
    // Zero is a real measurement, so it stays valid, but its logarithm is minus infinity and it
    // has to leave before the conversion.
    if (*level == 0)
        return {{QStringLiteral("key"), QStringLiteral(QV_TR_KEY("Niveau capté : silence mesuré"))},
                {QStringLiteral("valid"), true},
                {QStringLiteral("fill"), 0.0}};
    // The bar covers the 60 dB below full scale. A level of 0.1 is -20 dBFS and fills (-20 + 60) /
    // 60, about 0.67; 0.001 is -60 dBFS and gives an empty bar, as does anything quieter.
    const double db = 20 * std::log10(*level);
    return {{QStringLiteral("key"), QStringLiteral(QV_TR_KEY("Niveau capté : {level} dBFS"))},
            {QStringLiteral("level"), QString::number(std::llround(db))},
            {QStringLiteral("valid"), true},
            {QStringLiteral("fill"), std::clamp((db + 60) / 60, 0.0, 1.0)}};
}

QVariantMap qualityChipView(const QualityReading& reading)
{
    // Neutral remains for the unknown and connecting grades, which judge nothing yet.
    QString tone = QStringLiteral("neutral");
    if (reading.grade == QualityGrade::good)
        tone = QStringLiteral("good");
    else if (reading.grade == QualityGrade::unstable)
        tone = QStringLiteral("unstable");
    else if (reading.grade == QualityGrade::poor)
        tone = QStringLiteral("poor");
    // Without a usable round trip the chip gets an empty string, so the waiting text of
    // qualityMilliseconds appears in the details only.
    const bool roundTrip = reading.roundTripMs && std::isfinite(*reading.roundTripMs);
    return {{QStringLiteral("gradeLabel"), qualityGradeLabel(reading.grade, reading.measured, reading.total)},
            {QStringLiteral("roundTrip"), roundTrip ? QStringLiteral(" · ") + qualityMilliseconds(reading.roundTripMs) : QString()},
            {QStringLiteral("tone"), tone},
            {QStringLiteral("microphoneLabel"), microphoneSendingLabel(reading.microphone)}};
}

QVariantMap qualityDetailsView(const QualityReading& reading)
{
    // This placeholder is a key to translate while a device name is shown as it is, so
    // microphoneNameTranslated tells the two apart. It is also true for a label that already
    // equals the placeholder.
    const QString unnamed = QStringLiteral(QV_TR_KEY("Nom du microphone indisponible"));
    const bool loss = reading.lossPercent && std::isfinite(*reading.lossPercent);
    const MicrophoneSending mic = reading.microphone;
    // Loss and packets are empty strings when unknown, so a measured zero stays distinct as "0.0
    // %" or "0". The advice flags come from the grade and the microphone state alone, not from the
    // individual measurements, and network advice can appear together with one of the microphone
    // ones.
    return {
        {QStringLiteral("gradeLabel"), qualityGradeLabel(reading.grade, reading.measured, reading.total)},
        {QStringLiteral("microphoneName"), reading.microphoneLabel.isEmpty() ? unnamed : reading.microphoneLabel},
        {QStringLiteral("microphoneNameTranslated"), reading.microphoneLabel.isEmpty() || reading.microphoneLabel == unnamed},
        {QStringLiteral("capture"), captureLevelView(reading.captureLevel)},
        {QStringLiteral("meterError"), reading.meterError.value_or(QString())},
        {QStringLiteral("roundTrip"), qualityMilliseconds(reading.roundTripMs)},
        {QStringLiteral("loss"), loss ? QString::number(*reading.lossPercent, 'f', 1) + QStringLiteral(" %") : QString()},
        {QStringLiteral("jitter"), qualityMilliseconds(reading.jitterMs)},
        {QStringLiteral("microphoneLabel"), microphoneSendingLabel(mic)},
        {QStringLiteral("packets"), reading.outgoingPackets ? QString::number(*reading.outgoingPackets) : QString()},
        {QStringLiteral("measured"), QString::number(reading.measured)},
        {QStringLiteral("total"), QString::number(reading.total)},
        {QStringLiteral("networkAdvice"), reading.grade == QualityGrade::unstable || reading.grade == QualityGrade::poor},
        {QStringLiteral("silenceAdvice"), mic == MicrophoneSending::noRecentPackets || mic == MicrophoneSending::unknown ||
                                              mic == MicrophoneSending::missingTrack},
        {QStringLiteral("unavailableAdvice"), mic == MicrophoneSending::unavailable},
    };
}

} // namespace qv::calls
