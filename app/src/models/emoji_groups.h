#pragma once
// The emoji sheets' tables (the composer's library and the reaction picker) and the rules both sheets share:
// which entries a search or a chosen group shows, and how many columns the grid has.
#include <QString>
#include <QStringList>

#include <vector>

// One named group of a sheet: its chip label (also searched), its chip symbol and its entries, each in the
// form it is inserted (variation selectors, zero-width joiners inside sequences, keycaps, flag pairs).
struct QvEmojiGroup
{
    QString name;
    QString icon;
    QStringList emoji;
};

// The composer's library: ten groups, 386 entries.
const std::vector<QvEmojiGroup>& qvEmojiLibraryGroups();
// The reaction picker: five groups, 106 entries.
const std::vector<QvEmojiGroup>& qvReactionEmojiGroups();

// With a blank search, the selected group's entries (none for an index out of range); otherwise every entry
// of every group, in table order, that `emojiMatchesFrench` keeps for the trimmed search, each emoji once.
QStringList qvShownEmojis(const std::vector<QvEmojiGroup>& groups, int selectedGroup, const QString& search);
// The width divided by 44 and rounded down, kept between 1 and `maxColumns`.
int qvEmojiGridColumns(double width, int maxColumns);
