#include "models/emoji_search.h"

#include <QSet>
#include <gtest/gtest.h>

TEST(EmojiSearch, Table)
{
    const auto& table = qvEmojiFrenchKeywords();
    ASSERT_EQ(table.size(), 387u);
    QSet<QString> keys;
    int selectors = 0, joined = 0;
    for (const auto& [emoji, words] : table) {
        keys.insert(emoji);
        selectors += emoji.contains(QChar(0xFE0F));
        joined += emoji.contains(QChar(0x200D));
        EXPECT_EQ(normalizeEmojiSearch(words), words);
    }
    EXPECT_EQ(keys.size(), 387);
    EXPECT_EQ(selectors, 47);
    EXPECT_EQ(joined, 6);
    const QString pirate = QStringLiteral("🏴\u200D☠️");
    EXPECT_TRUE(keys.contains(pirate));
    EXPECT_TRUE(emojiMatchesFrench(pirate, "pirate", ""));
    EXPECT_TRUE(emojiMatchesFrench(QStringLiteral("🏳️\u200D🌈"), "fierté", ""));
}

TEST(EmojiSearch, Normalisation)
{
    EXPECT_EQ(normalizeEmojiSearch("  CŒUR Été  "), "coeur ete");
    EXPECT_EQ(normalizeEmojiSearch(QStringLiteral("e\u0301te\u0300")), "ete");
    EXPECT_EQ(normalizeEmojiSearch("æ"), "æ");
}

TEST(EmojiSearch, Matching)
{
    const QString red = QStringLiteral("❤️"), blue = QStringLiteral("💙"), swiss = QStringLiteral("🇨🇭");
    EXPECT_TRUE(emojiMatchesFrench(blue, "   ", "Cœurs"));
    for (const char* search : {"coeur rouge", "rouge coeur", "CŒUR ROUGE", "cœur", "coe rou"})
        EXPECT_TRUE(emojiMatchesFrench(red, search, "Symboles")) << search;
    EXPECT_FALSE(emojiMatchesFrench(blue, "coeur rouge", "Symboles"));
    EXPECT_TRUE(emojiMatchesFrench(QStringLiteral("🤔"), "réfléchir", ""));
    EXPECT_TRUE(emojiMatchesFrench(swiss, "drapeaux", "Drapeaux"));
    EXPECT_TRUE(emojiMatchesFrench(swiss, swiss, ""));
    // An emoji without keywords is found only through its group label or itself.
    const QString other = QStringLiteral("🦩");
    EXPECT_TRUE(emojiMatchesFrench(other, "animaux", "Animaux"));
    EXPECT_TRUE(emojiMatchesFrench(other, other, "Animaux"));
    EXPECT_FALSE(emojiMatchesFrench(other, "flamant", "Animaux"));
    EXPECT_FALSE(emojiMatchesFrench(red, "æ", "Symboles"));
}
