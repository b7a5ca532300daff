// The composer's fixed rules: mention matching at the end of the text, markers around a selection, a refused
// text put back, time labels, the outbox summary, the classing of dropped files and the stop of a recording.
#include "ui/conversations/composer/composer_rules.h"

#include <gtest/gtest.h>

namespace qv::composer {
namespace {

// The optional separates two results: an empty query means a bare "@" ends the text, so a mention
// has just begun, while nullopt means no mention is being typed. The "a@b" row shows that the sign
// needs no space before it, and "@a@b" that the last sign wins.
TEST(ComposerRules, MentionQueryOnlyAtTheVeryEnd)
{
    // Forty characters is the longest name still matched: one more gives nullopt rather than a
    // name cut to forty.
    const QString forty(40, QLatin1Char('a'));
    const struct {
        QString text;
        std::optional<QString> query;
    } cases[] = {
        {QStringLiteral("hello @"), QString()},
        {QStringLiteral("hello @al"), QStringLiteral("al")},
        {QStringLiteral("hello @al x"), std::nullopt},
        {QStringLiteral("a@b"), QStringLiteral("b")},
        {QStringLiteral("@al\n"), std::nullopt},           // a final line feed is not the end of the name
        {QStringLiteral("@al\u00a0"), std::nullopt},       // nor a no-break space
        {QStringLiteral("@a@b"), QStringLiteral("b")},
        {QStringLiteral("@") + forty, forty},
        {QStringLiteral("@") + forty + QLatin1Char('a'), std::nullopt},
        {QStringLiteral("@\U0001F600"), QStringLiteral("\U0001F600")},
        {QStringLiteral("plain"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mentionQuery(c.text), c.query) << c.text.toStdString();
}

// The replaced range includes the "@" itself, so "@al" becomes "@alice " with one trailing space,
// and the text before it is untouched.
TEST(ComposerRules, InsertMentionReplacesTheMatchedRange)
{
    EXPECT_EQ(insertMention(QStringLiteral("salut @al"), QStringLiteral("alice")), QStringLiteral("salut @alice "));
    EXPECT_EQ(insertMention(QStringLiteral("@"), QStringLiteral("bob")), QStringLiteral("@bob "));
    // With no mention at the end there is nothing to replace, and the caller gets nullopt, not the
    // text unchanged.
    EXPECT_EQ(insertMention(QStringLiteral("salut @al x"), QStringLiteral("alice")), std::nullopt);
}

TEST(ComposerRules, WrapSelectionKeepsThePartSelectedBetweenTheMarkers)
{
    // The returned positions select the same word in the new text, end excluded: 3 to 6 moves by
    // the two characters of the opening marker to 5 to 8.
    EXPECT_EQ(wrapSelection(QStringLiteral("un mot ici"), 3, 6, QStringLiteral("**"), QStringLiteral("**")),
              (WrappedText{QStringLiteral("un **mot** ici"), 5, 8}));
    // A collapsed caret: the markers at the caret, the caret between them.
    EXPECT_EQ(wrapSelection(QStringLiteral("abc"), 1, 1, QStringLiteral("**"), QStringLiteral("**")),
              (WrappedText{QStringLiteral("a****bc"), 3, 3}));
    // No selection: at the end of the text.
    EXPECT_EQ(wrapSelection(QStringLiteral("abc"), -1, -1, QStringLiteral("||"), QStringLiteral("||")),
              (WrappedText{QStringLiteral("abc||||"), 5, 5}));
    // A selection made backwards.
    EXPECT_EQ(wrapSelection(QStringLiteral("abcd"), 3, 1, QStringLiteral("~~"), QStringLiteral("~~")),
              (WrappedText{QStringLiteral("a~~bc~~d"), 3, 5}));
    EXPECT_EQ(markupMarkers(QStringLiteral("italic")), (std::pair{QStringLiteral("*"), QStringLiteral("*")}));
    // A format name without markers gives nullopt, which differs from a pair of empty markers.
    EXPECT_EQ(markupMarkers(QStringLiteral("underline")), std::nullopt);
}

TEST(ComposerRules, RefusedTextComesBackBeforeWhatWasTypedMeanwhile)
{
    // With an empty field the refused text returns exactly as it was, outer spaces included and no
    // line feed added.
    EXPECT_EQ(restoredText(QStringLiteral("  refusé "), QString()), QStringLiteral("  refusé "));
    EXPECT_EQ(restoredText(QStringLiteral("refusé"), QStringLiteral("nouveau")), QStringLiteral("refusé\nnouveau"));
}

TEST(ComposerRules, TimeLabels)
{
    EXPECT_EQ(voiceNoteDurationLabel(7), "0:07");
    EXPECT_EQ(voiceNoteDurationLabel(59), "0:59");
    EXPECT_EQ(voiceNoteDurationLabel(60), "1:00");
    EXPECT_EQ(voiceNoteDurationLabel(725), "12:05");
    // Minutes are not carried into hours: 6000 seconds stay 100 minutes.
    EXPECT_EQ(voiceNoteDurationLabel(6000), "100:00");
    EXPECT_EQ(playbackTimeLabel(0), "0:00");
    // Playback times are in milliseconds and cut down to the whole second: 65,999 ms is 65 s, so
    // 1:05 and not 1:06.
    EXPECT_EQ(playbackTimeLabel(65'999), "1:05");
    EXPECT_EQ(playbackTimeLabel((3600 + 5 * 60 + 3) * 1000), "5:03");
    // An unknown duration of zero gives no progress instead of a division by zero; a position past
    // the end is held at 1.0.
    EXPECT_EQ(playbackProgress(500, 0), 0.0);
    EXPECT_EQ(playbackProgress(500, 1000), 0.5);
    EXPECT_EQ(playbackProgress(1500, 1000), 1.0);
    EXPECT_EQ(voiceNoteFileName(1700000000123), "note-vocale-1700000000123.wav");
    // A size of zero is labelled with a plain word, not as "0 o". Units change at 1024, so 1536
    // bytes give 1.5 Ko.
    EXPECT_EQ(fileSizeLabel(0), "fichier");
    EXPECT_EQ(fileSizeLabel(1023), "1023 o");
    EXPECT_EQ(fileSizeLabel(1536), "1.5 Ko");
    EXPECT_EQ(fileSizeLabel(1024 * 1024), "1.0 Mo");
}

TEST(ComposerRules, OutboxMediaSummary)
{
    // Each count takes its own plural, and a count of zero drops its part together with the
    // separator.
    EXPECT_EQ(outboxMediaSummary(2, 1), "2 images · 1 document");
    EXPECT_EQ(outboxMediaSummary(1, 0), "1 image");
    EXPECT_EQ(outboxMediaSummary(0, 3), "3 documents");
    EXPECT_EQ(outboxMediaSummary(0, 0), "");
}

TEST(ComposerRules, DroppedFilesAndAudioNames)
{
    EXPECT_EQ(documentExtensions().size(), 18u);
    for (const char* path : {"/a/b.PNG", "/x.heic", "/x.avif", "/x.tar.jpeg"})
        EXPECT_TRUE(isDroppedImage(QString::fromUtf8(path))) << path;
    // Only a suffix of the last path component counts: "/a/png" has no dot, and in "/a.png/notes"
    // the dot belongs to the folder.
    for (const char* path : {"/a/b.pdf", "/a/png", "/a.png/notes", "/x.bmp"})
        EXPECT_FALSE(isDroppedImage(QString::fromUtf8(path))) << path;
    EXPECT_TRUE(isAudioFileName(QStringLiteral("chanson.MP3")));
    EXPECT_TRUE(isAudioFileName(QStringLiteral("note-vocale-1.wav")));
    EXPECT_FALSE(isAudioFileName(QStringLiteral("mp3.txt")));
    EXPECT_EQ(clipboardImageAllowance(0), 4);
    EXPECT_EQ(clipboardImageAllowance(4), 0);
    // Four images is the limit, and being already over it gives 0, never a negative allowance.
    EXPECT_EQ(clipboardImageAllowance(6), 0);
}

TEST(ComposerRules, LayoutSizes)
{
    EXPECT_EQ(fieldMaxLines(400), 5);
    EXPECT_EQ(fieldMaxLines(399), 3);
    // These three values fit the width less 96, held between 40 and 260: 100 falls to the floor,
    // 300 gives 204 and 1000 meets the cap.
    EXPECT_EQ(chipLabelWidth(100), 40);
    EXPECT_EQ(chipLabelWidth(300), 204);
    EXPECT_EQ(chipLabelWidth(1000), 260);
    EXPECT_EQ(attachmentStripMaxHeight(500), 140);
    EXPECT_EQ(attachmentStripMaxHeight(499), 86);
    EXPECT_EQ(outboxPanelMaxHeight(100), 70);
    EXPECT_EQ(outboxPanelMaxHeight(500), 160);
    EXPECT_EQ(outboxPanelMaxHeight(1000), 220);
    EXPECT_TRUE(narrowVoiceButtonShown(400, false));
    EXPECT_FALSE(narrowVoiceButtonShown(399, false));
    // The second argument shows the button even below the 400 threshold.
    EXPECT_TRUE(narrowVoiceButtonShown(300, true));
    QStringList values;
    for (const auto& entry : narrowMenuEntries())
        values << entry.value;
    EXPECT_EQ(values.join(','), "schedule,stickers,images,files,voice,poll,gif,emoji");
}

TEST(ComposerRules, StoppingARecording)
{
    // This sits on the lower limits, a count of 1 and a size of 800, so the rows below fail by
    // changing one fact or more. Their order of precedence matters: the first row also lacks data
    // yet is tooShort, and the noRoom row also fails the last fact yet is not otherRoom.
    const VoiceNoteStopFacts sendable{true, 1, true, 800, true, true};
    EXPECT_EQ(voiceNoteStopOutcome(sendable), VoiceNoteStop::send);
    const struct {
        VoiceNoteStopFacts facts;
        VoiceNoteStop outcome;
    } cases[] = {
        {{false, 5, false, 0, true, true}, VoiceNoteStop::tooShort},
        {{true, 0, true, 96'000, true, true}, VoiceNoteStop::tooShort},
        {{true, 1, true, 799, true, true}, VoiceNoteStop::empty},
        {{true, 1, false, 0, true, true}, VoiceNoteStop::empty},
        {{true, 3, true, 96'000, false, false}, VoiceNoteStop::noRoom},
        {{true, 3, true, 96'000, true, false}, VoiceNoteStop::otherRoom},
    };
    for (const auto& c : cases)
        EXPECT_EQ(voiceNoteStopOutcome(c.facts), c.outcome);
    EXPECT_EQ(voiceNoteStopNotice(VoiceNoteStop::tooShort), "Enregistrez au moins une seconde avant l’envoi.");
    EXPECT_EQ(voiceNoteStopNotice(VoiceNoteStop::send), "");
}

} // namespace
} // namespace qv::composer
