/*
 * Holds two emoji tables as UTF-16 literals, turns each into Qt strings on first use, and picks
 * from a table what a sheet displays. A sheet passes one of the tables to the selection function
 * with its chosen index and search text; the search itself is judged by `emojiMatchesFrench`,
 * which sees both the entry and its group's name. The column rule stands apart and uses neither
 * table. Nothing here changes after the tables are built, so the references handed out stay valid
 * while the program runs.
 */
#include "models/emoji_groups.h"

#include "l10n/translation_key.h"
#include "models/emoji_search.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace {
// Lets the tables below be written as plain nested braces of literals. The pointers refer to
// string literals, which live as long as the program, so nothing here owns or frees them.
struct QvRawEmojiGroup
{
    const char16_t* name;
    // The symbol is kept apart from the entries and need not be one of them: the library's
    // "Animaux" uses U+1F43E, which its entries lack, so no search can return it from there.
    const char16_t* icon;
    std::vector<const char16_t*> entries;
};

// Copies the raw literals into Qt strings, keeping the order of groups and entries. That order
// matters: a group is chosen by its index, and search results follow the table.
std::vector<QvEmojiGroup> qvEmojiGroupsOf(const std::vector<QvRawEmojiGroup>& raw)
{
    std::vector<QvEmojiGroup> groups;
    groups.reserve(raw.size());
    for (const QvRawEmojiGroup& group : raw) {
        QStringList entries;
        entries.reserve(qsizetype(group.entries.size()));
        // fromUtf16 gets no length, so it reads up to the terminating zero of the literal. An
        // entry of several code points, such as a flag pair, stays one string.
        for (const char16_t* entry : group.entries)
            entries.push_back(QString::fromUtf16(entry));
        groups.push_back({QString::fromUtf16(group.name), QString::fromUtf16(group.icon), std::move(entries)});
    }
    return groups;
}
} // namespace

// Sequences keep their zero-width joiners (U+200D) so that what is inserted and what the keyword table
// knows are the same text.
const std::vector<QvEmojiGroup>& qvEmojiLibraryGroups()
{
    // Built once, on the first call; C++ makes the initialisation of a local static safe against
    // concurrent first calls. Entries are compared as whole strings, so U+2764 with U+FE0F and
    // U+2764 alone are different emoji to the keyword lookup and to the duplicate check. An entry
    // spelled otherwise than in the keyword table still appears in its group, but a word search
    // then finds it by the group name alone. Adding, removing or moving a group shifts the index
    // by which later ones are selected.
    static const std::vector<QvEmojiGroup> groups = qvEmojiGroupsOf({
        {QV_TR_KEY(u"Visages"), u"\U0001F642",
         {
          u"\U0001F600", u"\U0001F603", u"\U0001F604", u"\U0001F601", u"\U0001F606", u"\U0001F605",
          u"\U0001F602", u"\U0001F923", u"\U0001F60A", u"\U0001F607", u"\U0001F642", u"\U0001F643",
          u"\U0001F609", u"\U0001F60D", u"\U0001F970", u"\U0001F618", u"\U0001F60B", u"\U0001F60E",
          u"\U0001F929", u"\U0001F973", u"\U0001F60F", u"\U0001F612", u"\U0001F614", u"\U0001F622",
          u"\U0001F62D", u"\U0001F624", u"\U0001F621", u"\U0001F92C", u"\U0001F631", u"\U0001F634",
          u"\U0001F914", u"\U0001FAE1", u"\U0001F917", u"\U0001FAE0", u"\U0001F92D", u"\U0001F92B",
          u"\U0001FAE2", u"\U0001FAE3", u"\U0001F608", u"\U0001F480", u"\U0001F916", u"\U0001F47B",
          u"\U0001F383", u"\U0001F920", u"\U0001F97A", u"\U0001FAF6", u"\U0001F62E\U0000200D\U0001F4A8",
         }},
        {QV_TR_KEY(u"Gestes"), u"\U0001F44B",
         {
          u"\U0001F44B", u"\U0001F91A", u"\U0001F590\U0000FE0F", u"\U0000270B", u"\U0001F596", u"\U0001F44C",
          u"\U0001F90C", u"\U0001F90F", u"\U0000270C\U0000FE0F", u"\U0001F91E", u"\U0001FAF0", u"\U0001F91F",
          u"\U0001F918", u"\U0001F919", u"\U0001F448", u"\U0001F449", u"\U0001F446", u"\U0001F447",
          u"\U0000261D\U0000FE0F", u"\U0001F44D", u"\U0001F44E", u"\U0000270A", u"\U0001F44A", u"\U0001F91B",
          u"\U0001F91C", u"\U0001F44F", u"\U0001F64C", u"\U0001F450", u"\U0001F932", u"\U0001F64F",
          u"\U0000270D\U0000FE0F", u"\U0001F485", u"\U0001F91D", u"\U0001FAE1", u"\U0001FAF5", u"\U0001FAF1",
         }},
        {QV_TR_KEY(u"Cœurs"), u"\U00002764\U0000FE0F",
         {
          u"\U00002764\U0000FE0F", u"\U0001FA77", u"\U0001F9E1", u"\U0001F49B", u"\U0001F49A", u"\U0001F499",
          u"\U0001FA75", u"\U0001F49C", u"\U0001F90E", u"\U0001F5A4", u"\U0001FA76", u"\U0001F90D",
          u"\U0001F494", u"\U00002764\U0000FE0F\U0000200D\U0001F525", u"\U00002764\U0000FE0F\U0000200D\U0001FA79", u"\U00002763\U0000FE0F", u"\U0001F495", u"\U0001F49E",
          u"\U0001F493", u"\U0001F497", u"\U0001F496", u"\U0001F498", u"\U0001F49D", u"\U0001F49F",
          u"\U0001F48C", u"\U0001F48B", u"\U0001F4AF", u"\U00002728", u"\U0001F525", u"\U0001F4A5",
          u"\U0001F4AB", u"\U0001F31F", u"\U00002B50", u"\U0001F308", u"\U00002600\U0000FE0F",
         }},
        {QV_TR_KEY(u"Animaux"), u"\U0001F43E",
         {
          u"\U0001F436", u"\U0001F431", u"\U0001F42D", u"\U0001F439", u"\U0001F430", u"\U0001F98A",
          u"\U0001F43B", u"\U0001F43C", u"\U0001F428", u"\U0001F42F", u"\U0001F981", u"\U0001F42E",
          u"\U0001F437", u"\U0001F438", u"\U0001F435", u"\U0001F648", u"\U0001F649", u"\U0001F64A",
          u"\U0001F414", u"\U0001F427", u"\U0001F426", u"\U0001F989", u"\U0001F984", u"\U0001F41D",
          u"\U0001F98B", u"\U0001F422", u"\U0001F40D", u"\U0001F98E", u"\U0001F419", u"\U0001F991",
          u"\U0001F988", u"\U0001F42C", u"\U0001F433", u"\U0001F996", u"\U0001F432", u"\U0001F43A",
         }},
        {QV_TR_KEY(u"Nourriture"), u"\U0001F374",
         {
          u"\U0001F34F", u"\U0001F34E", u"\U0001F350", u"\U0001F34A", u"\U0001F34B", u"\U0001F34C",
          u"\U0001F349", u"\U0001F347", u"\U0001F353", u"\U0001FAD0", u"\U0001F352", u"\U0001F351",
          u"\U0001F96D", u"\U0001F34D", u"\U0001F95D", u"\U0001F345", u"\U0001F951", u"\U0001F955",
          u"\U0001F33D", u"\U0001F336\U0000FE0F", u"\U0001F968", u"\U0001F9C0", u"\U0001F354", u"\U0001F35F",
          u"\U0001F355", u"\U0001F32D", u"\U0001F32E", u"\U0001F32F", u"\U0001F35D", u"\U0001F363",
          u"\U0001F371", u"\U0001F35C", u"\U0001F369", u"\U0001F36A", u"\U0001F382", u"\U0001F36B",
          u"\U00002615", u"\U0001F9CB", u"\U0001F37A", u"\U0001F377", u"\U0001F942", u"\U0001F379",
          u"\U0001F9C3", u"\U0001F964", u"\U0001F37F", u"\U0001F9C2",
         }},
        {QV_TR_KEY(u"Activités"), u"\U0001F3AE",
         {
          u"\U000026BD", u"\U0001F3C0", u"\U0001F3C8", u"\U000026BE", u"\U0001F3BE", u"\U0001F3D0",
          u"\U0001F3C9", u"\U0001F3B1", u"\U0001F3D3", u"\U0001F3F8", u"\U0001F94A", u"\U0001F94B",
          u"\U0001F3AE", u"\U0001F579\U0000FE0F", u"\U0001F3B2", u"\U0001F9E9", u"\U0000265F\U0000FE0F", u"\U0001F3AF",
          u"\U0001F3B3", u"\U0001F3A8", u"\U0001F3AD", u"\U0001F3A4", u"\U0001F3A7", u"\U0001F3BC",
          u"\U0001F3B9", u"\U0001F941", u"\U0001F3B8", u"\U0001F3BB", u"\U0001F3AC", u"\U0001F4FA",
          u"\U0001F3AA", u"\U0001F39F\U0000FE0F", u"\U0001F3C6", u"\U0001F947", u"\U0001F948", u"\U0001F949",
         }},
        {QV_TR_KEY(u"Voyages"), u"\U00002708\U0000FE0F",
         {
          u"\U0001F697", u"\U0001F695", u"\U0001F68C", u"\U0001F68E", u"\U0001F3CE\U0000FE0F", u"\U0001F693",
          u"\U0001F691", u"\U0001F692", u"\U0001F69A", u"\U0001F6B2", u"\U0001F6F4", u"\U0001F3CD\U0000FE0F",
          u"\U00002708\U0000FE0F", u"\U0001F6EB", u"\U0001F6EC", u"\U0001F680", u"\U0001F6F8", u"\U0001F681",
          u"\U000026F5", u"\U0001F6A4", u"\U0001F6F3\U0000FE0F", u"\U0001F6A2", u"\U00002693", u"\U0001F5FA\U0000FE0F",
          u"\U0001F5FD", u"\U0001F5FC", u"\U0001F3F0", u"\U0001F3EF", u"\U0001F3DF\U0000FE0F", u"\U0001F3A1",
          u"\U0001F3A2", u"\U0001F3D6\U0000FE0F", u"\U0001F3DD\U0000FE0F", u"\U0001F3D4\U0000FE0F", u"\U0001F30B", u"\U0001F3D5\U0000FE0F",
         }},
        {QV_TR_KEY(u"Objets"), u"\U0001F4A1",
         {
          u"\U0001F4A1", u"\U0001F526", u"\U0001F56F\U0000FE0F", u"\U0001F4BB", u"\U00002328\U0000FE0F", u"\U0001F5A5\U0000FE0F",
          u"\U0001F5A8\U0000FE0F", u"\U0001F5B1\U0000FE0F", u"\U0001F4F1", u"\U0000260E\U0000FE0F", u"\U0001F4DE", u"\U0001F4F7",
          u"\U0001F4F8", u"\U0001F3A5", u"\U0001F4FA", u"\U0001F4FB", u"\U0000231A", u"\U000023F0",
          u"\U0000231B", u"\U0001F50B", u"\U0001F50C", u"\U0001F4BE", u"\U0001F4BF", u"\U0001F4C0",
          u"\U0001F4DA", u"\U0001F4D6", u"\U0001F4DD", u"\U0000270F\U0000FE0F", u"\U0001F4CC", u"\U0001F4CE",
          u"\U0001F512", u"\U0001F511", u"\U0001F6E0\U0000FE0F", u"\U0001F527", u"\U00002699\U0000FE0F", u"\U0001F9EA",
         }},
        {QV_TR_KEY(u"Symboles"), u"\U0001F523",
         {
          u"\U00002705", u"\U00002611\U0000FE0F", u"\U00002714\U0000FE0F", u"\U0000274C", u"\U0000274E", u"\U000026A0\U0000FE0F",
          u"\U0001F6AB", u"\U000026D4", u"\U00002757", u"\U00002753", u"\U0000203C\U0000FE0F", u"\U00002049\U0000FE0F",
          u"\U0001F534", u"\U0001F7E0", u"\U0001F7E1", u"\U0001F7E2", u"\U0001F535", u"\U0001F7E3",
          u"\U000026AA", u"\U000026AB", u"\U0001F7E4", u"\U0001F53A", u"\U0001F53B", u"\U0001F4A4",
          u"\U0000267B\U0000FE0F", u"\U0001F51E", u"\U0001F4DB", u"\U0001F530", u"\U00002B55", u"\U00002795",
          u"\U00002796", u"\U00002797", u"\U00002716\U0000FE0F", u"\U0000267E\U0000FE0F", u"\U000000A9\U0000FE0F", u"\U000000AE\U0000FE0F",
          u"\U00002122\U0000FE0F", u"\U00000023\U0000FE0F\U000020E3", u"\U0000002A\U0000FE0F\U000020E3", u"\U00000030\U0000FE0F\U000020E3", u"\U00000031\U0000FE0F\U000020E3", u"\U00000032\U0000FE0F\U000020E3",
          u"\U00000033\U0000FE0F\U000020E3", u"\U00000034\U0000FE0F\U000020E3", u"\U00000035\U0000FE0F\U000020E3", u"\U0001F4AC",
         }},
        {QV_TR_KEY(u"Drapeaux"), u"\U0001F3C1",
         {
          u"\U0001F1E8\U0001F1ED", u"\U0001F1EB\U0001F1F7", u"\U0001F1E7\U0001F1EA", u"\U0001F1E8\U0001F1E6", u"\U0001F1E9\U0001F1EA", u"\U0001F1EE\U0001F1F9",
          u"\U0001F1EA\U0001F1F8", u"\U0001F1F5\U0001F1F9", u"\U0001F1EC\U0001F1E7", u"\U0001F1EE\U0001F1EA", u"\U0001F1FA\U0001F1F8", u"\U0001F1EF\U0001F1F5",
          u"\U0001F1F0\U0001F1F7", u"\U0001F1E6\U0001F1FA", u"\U0001F1F3\U0001F1FF", u"\U0001F1E7\U0001F1F7", u"\U0001F1F2\U0001F1FD", u"\U0001F1E6\U0001F1F7",
          u"\U0001F1F8\U0001F1EA", u"\U0001F1F3\U0001F1F4", u"\U0001F1E9\U0001F1F0", u"\U0001F1EB\U0001F1EE", u"\U0001F1F5\U0001F1F1", u"\U0001F1FA\U0001F1E6",
          u"\U0001F1EA\U0001F1FA", u"\U0001F3F3\U0000FE0F", u"\U0001F3F4", u"\U0001F3C1", u"\U0001F6A9", u"\U0001F3F3\U0000FE0F\U0000200D\U0001F308",
          u"\U0001F3F3\U0000FE0F\U0000200D\U000026A7\U0000FE0F", u"\U0001F3F4\U0000200D\U00002620\U0000FE0F",
         }},
    });
    return groups;
}

const std::vector<QvEmojiGroup>& qvReactionEmojiGroups()
{
    // Not a subset of the library: U+1F92F and U+1F4AA stand only here, and U+1FAF6 is under
    // "Gestes" here but under "Visages" there. An index therefore has a meaning only with the
    // table it was chosen from: 4 is "Loisirs" here and "Nourriture" in the library, while 7 is
    // "Objets" there and out of range here.
    static const std::vector<QvEmojiGroup> groups = qvEmojiGroupsOf({
        {QV_TR_KEY(u"Visages"), u"\U0001F642",
         {
          u"\U0001F600", u"\U0001F603", u"\U0001F604", u"\U0001F601", u"\U0001F606", u"\U0001F605",
          u"\U0001F602", u"\U0001F923", u"\U0001F60A", u"\U0001F607", u"\U0001F642", u"\U0001F643",
          u"\U0001F609", u"\U0001F60D", u"\U0001F929", u"\U0001F618", u"\U0001F60E", u"\U0001F914",
          u"\U0001F62E", u"\U0001F622", u"\U0001F62D", u"\U0001F621", u"\U0001F92F", u"\U0001F634",
         }},
        {QV_TR_KEY(u"Gestes"), u"\U0001F44B",
         {
          u"\U0001F44D", u"\U0001F44E", u"\U0001F44F", u"\U0001F64C", u"\U0001F44B", u"\U0001F91D",
          u"\U0001F4AA", u"\U0001F64F", u"\U0000270C\U0000FE0F", u"\U0001F91E", u"\U0001F44C", u"\U0001F90C",
          u"\U0001FAF6", u"\U0001F440", u"\U0001F9E0", u"\U0001F4AF", u"\U00002705", u"\U0000274C",
          u"\U000026A1", u"\U0001F389",
         }},
        {QV_TR_KEY(u"Cœurs"), u"\U00002764\U0000FE0F",
         {
          u"\U00002764\U0000FE0F", u"\U0001F9E1", u"\U0001F49B", u"\U0001F49A", u"\U0001F499", u"\U0001F49C",
          u"\U0001F5A4", u"\U0001F90D", u"\U0001F90E", u"\U0001F494", u"\U00002763\U0000FE0F", u"\U0001F495",
          u"\U0001F496", u"\U0001F497", u"\U0001F498", u"\U0001F49D", u"\U00002728", u"\U00002B50",
          u"\U0001F31F", u"\U0001F525", u"\U0001F4A5", u"\U0001F4AB",
         }},
        {QV_TR_KEY(u"Animaux"), u"\U0001F43E",
         {
          u"\U0001F436", u"\U0001F431", u"\U0001F42D", u"\U0001F439", u"\U0001F430", u"\U0001F98A",
          u"\U0001F43B", u"\U0001F43C", u"\U0001F428", u"\U0001F42F", u"\U0001F981", u"\U0001F42E",
          u"\U0001F437", u"\U0001F438", u"\U0001F435", u"\U0001F984", u"\U0001F43A", u"\U0001F419",
          u"\U0001F98B", u"\U0001F41D",
         }},
        {QV_TR_KEY(u"Loisirs"), u"\U0001F680",
         {
          u"\U0001F3AE", u"\U0001F3B5", u"\U0001F3AC", u"\U0001F4F7", u"\U0001F4BB", u"\U0001F4F1",
          u"\U0001F6E0\U0000FE0F", u"\U0001F680", u"\U0001F6F8", u"\U0001F381", u"\U0001F388", u"\U0001F340",
          u"\U0001F308", u"\U00002615", u"\U0001F355", u"\U0001F354", u"\U0001F35F", u"\U0001F369",
          u"\U0001F36A", u"\U0001F9CB",
         }},
    });
    return groups;
}

QStringList qvShownEmojis(const std::vector<QvEmojiGroup>& groups, int selectedGroup, const QString& search)
{
    // Trimmed first so that a search of spaces alone counts as blank and leaves the chosen group
    // on display.
    const QString query = search.trimmed();
    if (query.isEmpty()) {
        // The size is cast to int so that a negative index is compared as negative; against the
        // unsigned size, -1 would turn into a huge number. Only after this test is the cast to
        // size_t below sound. An empty table rejects every index.
        if (selectedGroup < 0 || selectedGroup >= int(groups.size()))
            return {};
        return groups[std::size_t(selectedGroup)].emoji;
    }
    QStringList shown;
    // Needed because a table may list one emoji under two groups: the library has U+1F4FA in both
    // "Activités" and "Objets". It is shown at its first match. An entry is marked as seen only
    // when it matches, because the group name takes part in the test: an emoji that fails under
    // its first group can still be found through the name of a later one.
    QSet<QString> seen;
    // The selected index plays no part from here on: a search covers the whole table, even when
    // the index is out of range.
    for (const QvEmojiGroup& group : groups)
        for (const QString& entry : group.emoji)
            if (emojiMatchesFrench(entry, query, group.name) && !seen.contains(entry)) {
                seen.insert(entry);
                shown.push_back(entry);
            }
    return shown;
}

int qvEmojiGridColumns(double width, int maxColumns)
{
    // A width that is infinite or not a number, which a layout may give before it has a size,
    // counts as one column. Otherwise 300 / 44 is about 6.8 and gives 6, and a width of 20 gives
    // 0, which the next line raises to 1.
    const double columns = std::isfinite(width) ? std::floor(width / 44.0) : 1.0;
    // The upper bound is raised to at least 1 because std::clamp is undefined when its lower bound
    // exceeds its upper one, as a `maxColumns` of 0 would cause. Clamping comes before the cast,
    // since turning a double too large for int into an int is undefined too. With a width of 500
    // and a maximum of 8, 11 becomes 8.
    return int(std::clamp(columns, 1.0, double(std::max(1, maxColumns))));
}
