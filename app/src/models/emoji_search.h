#pragma once
// Filtering the emoji pickers by a French search text typed without care for accents or case.
#include <QString>
#include <utility>
#include <vector>

// Lower case, trimmed, "œ" as "oe", accented Latin letters folded, combining marks removed.
QString normalizeEmojiSearch(const QString& text);
// True when the emoji is shown for the search text: an empty search, the emoji itself, or every word of the
// search found in the group label or the emoji's keywords.
bool emojiMatchesFrench(const QString& emoji, const QString& search, const QString& groupLabel);
// The French keyword table, in the pickers' order.
const std::vector<std::pair<QString, QString>>& qvEmojiFrenchKeywords();
