// The words of the call quality chip, its details and the capture level for the readings that matter.
#include "ui/calls/call_quality.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace qv::calls;

TEST(CallQualityWords, TheChipNamesTheGradeAndTheRoundTrip)
{
    QualityReading partial;
    // Two of the three connections are measured, and a count below the total is what adds "mesure
    // partielle" to the label. The table below has a good reading at 2 of 2, which stays plain.
    partial.grade = QualityGrade::good;
    partial.total = 3;
    partial.measured = 2;
    // A half rounds up, so 152.5 becomes 153. The text starts with its own separator, which lets a
    // view append it straight after the grade.
    partial.roundTripMs = 152.5;
    partial.microphone = MicrophoneSending::sending;
    const QVariantMap chip = qualityChipView(partial);
    EXPECT_EQ(chip.value("gradeLabel"), "Connexion bonne · mesure partielle");
    EXPECT_EQ(chip.value("roundTrip"), " · 153 ms");
    EXPECT_EQ(chip.value("tone"), "good");
    const QVariantMap details = qualityDetailsView(partial);
    EXPECT_EQ(details.value("measured"), "2");
    EXPECT_EQ(details.value("total"), "3");
    // Neither loss nor jitter was set, and the two answer differently: loss is left empty while
    // jitter says it is waiting.
    EXPECT_EQ(details.value("loss"), "");
    EXPECT_EQ(details.value("jitter"), "En attente");

    struct Case { QualityGrade grade; int measured; int total; const char* label; const char* tone; };
    const Case cases[] = {
        {QualityGrade::unknown, 0, 0, "Qualité en attente", "neutral"},
        {QualityGrade::connecting, 0, 1, "Connexion en cours…", "neutral"},
        {QualityGrade::good, 2, 2, "Connexion bonne", "good"},
        {QualityGrade::unstable, 1, 1, "Connexion instable", "unstable"},
        {QualityGrade::poor, 1, 1, "Connexion dégradée", "poor"},
    };
    // No round trip is set in these readings, so the chip must leave that text empty and not show
    // 0 ms. The connecting case, at 0 of 1, also shows that the partial suffix does not follow
    // from the counts alone.
    for (const Case& c : cases) {
        QualityReading reading;
        reading.grade = c.grade;
        reading.measured = c.measured;
        reading.total = c.total;
        const QVariantMap view = qualityChipView(reading);
        EXPECT_EQ(view.value("gradeLabel"), QString::fromUtf8(c.label));
        EXPECT_EQ(view.value("tone"), QString::fromUtf8(c.tone));
        EXPECT_EQ(view.value("roundTrip"), "");
    }
}

TEST(CallQualityWords, TheDetailsGiveTheAdviceOfTheirStates)
{
    QualityReading poor;
    poor.grade = QualityGrade::poor;
    poor.total = 1;
    poor.measured = 1;
    // A loss of zero is a real measurement and must read "0.0 %", unlike the unset loss of the
    // first test, which gives an empty text.
    poor.lossPercent = 0;
    poor.microphone = MicrophoneSending::noRecentPackets;
    QVariantMap details = qualityDetailsView(poor);
    EXPECT_EQ(details.value("loss"), "0.0 %");
    EXPECT_TRUE(details.value("networkAdvice").toBool());
    EXPECT_TRUE(details.value("silenceAdvice").toBool());
    EXPECT_FALSE(details.value("unavailableAdvice").toBool());
    // Without a device label the name falls back to an interface text, and the flag tells the view
    // to translate it. The label "USB Audio" below comes from the device, so its flag is false.
    EXPECT_EQ(details.value("microphoneName"), "Nom du microphone indisponible");
    EXPECT_TRUE(details.value("microphoneNameTranslated").toBool());

    QualityReading unavailable;
    unavailable.microphone = MicrophoneSending::unavailable;
    unavailable.microphoneLabel = QStringLiteral("USB Audio");
    details = qualityDetailsView(unavailable);
    EXPECT_EQ(details.value("microphoneLabel"), "Micro indisponible dans ce salon");
    EXPECT_TRUE(details.value("unavailableAdvice").toBool());
    EXPECT_FALSE(details.value("silenceAdvice").toBool());
    EXPECT_FALSE(details.value("networkAdvice").toBool());
    EXPECT_EQ(details.value("microphoneName"), "USB Audio");
    EXPECT_FALSE(details.value("microphoneNameTranslated").toBool());
}

TEST(CallQualityWords, TheCaptureLevelReadsDecibelsAndRefusesWhatIsNotALevel)
{
    struct Case { std::optional<double> level; const char* key; const char* db; double fill; bool valid; };
    // The level is 20·log10 of the amplitude and the fill maps -60..0 dBFS onto 0..1. For 0.5 that
    // is -6.02 dB, shown as -6, with a fill of (60 - 6.02) / 60 = 0.8997. Zero has no logarithm,
    // so it gets its own text yet stays valid; values outside 0..1, NaN and no value at all are
    // invalid.
    const Case cases[] = {
        {1.0, "Niveau capté : {level} dBFS", "0", 1.0, true},
        {0.001, "Niveau capté : {level} dBFS", "-60", 0.0, true},
        {0.5, "Niveau capté : {level} dBFS", "-6", 0.8997, true},
        {0.0, "Niveau capté : silence mesuré", "", 0.0, true},
        {std::nullopt, "Niveau capté : mesure indisponible", "", 0.0, false},
        {-0.1, "Niveau capté : mesure indisponible", "", 0.0, false},
        {1.5, "Niveau capté : mesure indisponible", "", 0.0, false},
        {std::numeric_limits<double>::quiet_NaN(), "Niveau capté : mesure indisponible", "", 0.0, false},
    };
    for (const Case& c : cases) {
        const QVariantMap view = captureLevelView(c.level);
        // Used only in the failure messages, to tell which row of the table broke.
        const QString name = c.level ? QString::number(*c.level) : QStringLiteral("none");
        EXPECT_EQ(view.value("key"), QString::fromUtf8(c.key)) << qPrintable(name);
        EXPECT_EQ(view.value("level").toString(), QString::fromUtf8(c.db)) << qPrintable(name);
        EXPECT_NEAR(view.value("fill").toDouble(), c.fill, 0.001) << qPrintable(name);
        EXPECT_EQ(view.value("valid").toBool(), c.valid) << qPrintable(name);
    }
}

} // namespace
