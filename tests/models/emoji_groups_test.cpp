#include "models/emoji_groups.h"
#include "models/emoji_search.h"

#include <QSet>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

QStringList qvGroupNames(const std::vector<QvEmojiGroup>& groups)
{
    QStringList names;
    for (const QvEmojiGroup& group : groups)
        names.push_back(group.name);
    return names;
}

std::vector<int> qvGroupSizes(const std::vector<QvEmojiGroup>& groups)
{
    std::vector<int> sizes;
    for (const QvEmojiGroup& group : groups)
        sizes.push_back(int(group.emoji.size()));
    return sizes;
}

} // namespace

TEST(EmojiGroups, TablesInChipOrderAndEveryEntrySearchable)
{
    const auto& library = qvEmojiLibraryGroups();
    EXPECT_EQ(qvGroupNames(library), QStringList({"Visages", "Gestes", "Cœurs", "Animaux", "Nourriture", "Activités",
                                                  "Voyages", "Objets", "Symboles", "Drapeaux"}));
    EXPECT_EQ(qvGroupSizes(library), std::vector<int>({47, 36, 35, 36, 46, 36, 36, 36, 46, 32}));
    const auto& reactions = qvReactionEmojiGroups();
    EXPECT_EQ(qvGroupNames(reactions), QStringList({"Visages", "Gestes", "Cœurs", "Animaux", "Loisirs"}));
    EXPECT_EQ(qvGroupSizes(reactions), std::vector<int>({24, 20, 22, 20, 20}));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(reactions[std::size_t(i)].icon, library[std::size_t(i)].icon);

    // Every entry but the keycaps (which have no keywords) is the very text the keyword table knows: a
    // sequence that lost its joiner would miss it.
    QSet<QString> known;
    for (const auto& [emoji, words] : qvEmojiFrenchKeywords())
        known.insert(emoji);
    int joined = 0;
    for (const auto* table : {&library, &reactions})
        for (const QvEmojiGroup& group : *table)
            for (const QString& entry : group.emoji) {
                EXPECT_TRUE(known.contains(entry) || entry.endsWith(QChar(0x20E3)))
                    << qPrintable(group.name) << " " << qPrintable(entry);
                joined += entry.contains(QChar(0x200D));
            }
    EXPECT_EQ(joined, 6);
    EXPECT_EQ(library[2].emoji[0], QStringLiteral("\u2764\uFE0F"));
    EXPECT_EQ(library[8].emoji[37], QStringLiteral("#\uFE0F\u20E3"));
    EXPECT_EQ(library[9].emoji[0], QStringLiteral("🇨🇭"));
}

TEST(EmojiGroups, ShownEntriesFollowSearchOrSelectedGroup)
{
    const auto& library = qvEmojiLibraryGroups();
    // Blank search: the selected group as it stands, copies of other groups included.
    EXPECT_EQ(qvShownEmojis(library, 2, "   "), library[2].emoji);
    EXPECT_TRUE(qvShownEmojis(library, 1, "").contains(QStringLiteral("🫡")));
    EXPECT_TRUE(qvShownEmojis(library, 12, "").isEmpty());

    // The group's name takes part in every search, and words match inside longer words.
    EXPECT_EQ(qvShownEmojis(library, 0, "animaux"), library[3].emoji);
    const QStringList chat = qvShownEmojis(library, 0, "chat");
    for (const char* expected : {"🐱", "🏰", "🏯"})
        EXPECT_TRUE(chat.contains(QString::fromUtf8(expected))) << expected;
    const QStringList coeur = qvShownEmojis(library, 5, "coeur");
    EXPECT_EQ(coeur.mid(0, 4), QStringList({"😍", "🥰", "🫶", "🫰"}));
    EXPECT_EQ(coeur.mid(4, library[2].emoji.size()), library[2].emoji);

    // Accents, case and the ligature fold; results ignore the selected group.
    const std::pair<const char*, const char*> same[] = {{"cœur", "coeur"}, {"fête", "fete"}, {"café", "cafe"},
                                                        {"  CAFÉ ", "cafe"}};
    for (const auto& [one, other] : same) {
        EXPECT_FALSE(qvShownEmojis(library, 0, one).isEmpty()) << one;
        EXPECT_EQ(qvShownEmojis(library, 0, one), qvShownEmojis(library, 7, other)) << one;
    }

    // An emoji typed as the query finds every entry that contains it.
    const QStringList hearts = qvShownEmojis(library, 0, QStringLiteral("\u2764\uFE0F"));
    EXPECT_EQ(hearts.mid(0, 3), QStringList({QStringLiteral("\u2764\uFE0F"), QStringLiteral("\u2764\uFE0F\u200D🔥"),
                                             QStringLiteral("\u2764\uFE0F\u200D🩹")}));

    // Entries standing in two groups come once in search results.
    EXPECT_EQ(qvShownEmojis(library, 0, QStringLiteral("🫡")).count(QStringLiteral("🫡")), 1);
    EXPECT_EQ(qvShownEmojis(library, 0, QStringLiteral("📺")), QStringList({"📺"}));
    EXPECT_TRUE(qvShownEmojis(library, 0, "zzzxqw").isEmpty());
    EXPECT_TRUE(qvShownEmojis(qvReactionEmojiGroups(), 0, "zzzxqw").isEmpty());
}

TEST(EmojiGroups, GridColumnsStayBetweenOneAndTheSheetsMaximum)
{
    struct Case
    {
        double width;
        int max;
        int columns;
    };
    const Case cases[] = {{0, 11, 1},   {43.9, 11, 1}, {44, 11, 1},   {88, 11, 2},
                          {483, 11, 10}, {484, 11, 11}, {5000, 11, 11}, {5000, 10, 10},
                          {-20, 10, 1},  {std::numeric_limits<double>::quiet_NaN(), 11, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(qvEmojiGridColumns(c.width, c.max), c.columns) << c.width << " " << c.max;
}
