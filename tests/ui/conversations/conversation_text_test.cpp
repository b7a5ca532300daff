/*
 * Checks the small text helpers of the conversation screens against fixed expected strings. The
 * typing line takes its words through a lookup callback, here the current interface language,
 * while the other helpers are called with plain values. Each test covers the ordinary case and
 * then the edges: nobody typing, blank bodies, unknown font keys, misleading file names.
 */
#include "ui/conversations/conversation_text.h"

#include "l10n/app_language.h"

#include <gtest/gtest.h>

using qv::Json;
using namespace qv::conversations;

TEST(ConversationText, TypingLabel)
{
    const Json ana = {{"username", "Ana"}};
    const Json ben = {{"username", "Ben"}};
    const Json cleo = {{"username", "Cléo"}};
    const Json nameless = {{"id", 4}};
    const auto typingLabel = [](const std::vector<Json>& members) {
        // The qualified name is needed, since the lambda being declared hides the function of the
        // same name.
        return qv::conversations::typingLabel(
            members, [](const QString& key, const QVariantMap& params) { return AppLanguage::current().text(key, params); });
    };
    EXPECT_EQ(typingLabel({}), "");
    EXPECT_EQ(typingLabel({ana}), "Ana écrit…");
    EXPECT_EQ(typingLabel({nameless}), "Un membre écrit…");
    EXPECT_EQ(typingLabel({ana, nameless}), "Ana et Un membre écrivent…");
    // At most two names are shown and the rest are counted: 3 members give 3 - 2 = 1, and the
    // wording stays plural even then.
    EXPECT_EQ(typingLabel({ana, ben, cleo}), "Ana, Ben et 1 autres écrivent…");
    // Entries are counted as given, with the nameless one and the repeated Ana included: 5 - 2 =
    // 3.
    EXPECT_EQ(typingLabel({ana, ben, cleo, nameless, ana}), "Ana, Ben et 3 autres écrivent…");
}

TEST(ConversationText, MessagePreviewFoldsEveryKindOfWhiteSpace)
{
    const struct
    {
        QString body;
        QString preview;
    } cases[] = {
        {QStringLiteral("  Bonjour\n\n  à\ttous  "), QStringLiteral("Bonjour à tous")},
        // No-break, ideographic and line-separator spaces are white space too.
        {QStringLiteral("a\u00a0\u3000b\u2028c"), QStringLiteral("a b c")},
        {QStringLiteral(" \n\u00a0"), QStringLiteral("Message sans texte")},
        {QString(), QStringLiteral("Message sans texte")},
        // A zero-width space is not white space.
        {QStringLiteral("\u200b"), QStringLiteral("\u200b")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(messagePreview(c.body, QStringLiteral("Message sans texte")), c.preview) << c.body.toStdString();
    // The fallback text is the caller's, returned as passed when the body folds to nothing.
    EXPECT_EQ(messagePreview(QStringLiteral(" "), QStringLiteral("Événement d’appel")), QStringLiteral("Événement d’appel"));
}

TEST(ConversationText, PollTotals)
{
    // In French zero takes the singular, so the plural starts at 2.
    EXPECT_EQ(pollTotalLabel(0), "0 vote");
    EXPECT_EQ(pollTotalLabel(1), "1 vote");
    EXPECT_EQ(pollTotalLabel(2), "2 votes");
    EXPECT_EQ(pollTotalLabel(137), "137 votes");
}

TEST(ConversationText, AuthorFonts)
{
    const struct
    {
        const char* key;
        const char* family; // empty: the inherited family
    } cases[] = {
        {"serif", "Georgia"}, {"merriweather", "Georgia"}, {"playfair", "Georgia"}, {"mono", "Consolas"},
        {"fira", "Consolas"}, {"nunito", "Trebuchet MS"}, {"lexend", "Trebuchet MS"}, {"space", "Verdana"},
        {"inter", "Arial"}, {"outfit", "Arial"}, {"rubik", "Arial"}, {"plex", "Arial"}, {"sans", "Arial"},
        {"system", ""}, {"comic", ""}, {"SERIF", ""}, {"", ""},
    };
    for (const auto& c : cases) {
        const auto value = authorMessageFontValue(QString::fromUtf8(c.key));
        // value_or makes a missing value and an empty one equal, so the rows with an empty family
        // accept either.
        EXPECT_EQ(value.value_or(QString()), QString::fromUtf8(c.family)) << c.key;
    }
    // An unknown key becomes "system", while a known one is returned as the key itself, not as the
    // font it maps to.
    EXPECT_EQ(authorMessageFontFamily(QStringLiteral("comic")), "system");
    EXPECT_EQ(authorMessageFontFamily(QStringLiteral("fira")), "fira");
}

TEST(ConversationText, AudioAttachments)
{
    // The name has no extension here, so the type alone decides, whatever its case.
    EXPECT_TRUE(isAudioAttachment(QStringLiteral("note"), QStringLiteral("Audio/Ogg")));
    EXPECT_TRUE(isAudioAttachment(QStringLiteral("note.OPUS"), QString()));
    // A .webm name counts as audio even when the type says video.
    EXPECT_TRUE(isAudioAttachment(QStringLiteral("clip.webm"), QStringLiteral("video/webm")));
    // Only the end of the name counts, so an inner .mp3 does not make a PDF audio.
    EXPECT_FALSE(isAudioAttachment(QStringLiteral("note.mp3.pdf"), QStringLiteral("application/pdf")));
    EXPECT_FALSE(isAudioAttachment(QStringLiteral("rapport.pdf"), QString()));
}
