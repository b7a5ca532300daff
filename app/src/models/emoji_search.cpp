/*
 * Matches an emoji against a typed search by reducing the search, the group label and the keywords
 * to the same plain form, then looking for each typed word as a substring.
 */
#include "models/emoji_search.h"

#include <QHash>
#include <QRegularExpression>

namespace {
const QHash<QString, QString>& keywordIndex()
{
    static const QHash<QString, QString> index = [] {
        QHash<QString, QString> h;
        for (const auto& [emoji, words] : qvEmojiFrenchKeywords())
            h.insert(emoji, words);
        return h;
    }();
    return index;
}
} // namespace

QString normalizeEmojiSearch(const QString& text)
{
    // The two strings must stay aligned letter by letter: "é" is at index 7, where the other has
    // "e".
    static const QString accented = QStringLiteral("àáâäãåèéêëìíîïòóôöõùúûüÿç");
    static const QString plain = QStringLiteral("aaaaaaeeeeiiiiooooouuuuyc");
    QString s = text.toLower().trimmed();
    s.replace(QStringLiteral("œ"), QStringLiteral("oe"));
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        if (c.unicode() >= 0x0300 && c.unicode() <= 0x036F)
            continue;
        const auto at = accented.indexOf(c);
        out += at >= 0 ? plain[at] : c;
    }
    return out;
}

bool emojiMatchesFrench(const QString& emoji, const QString& search, const QString& groupLabel)
{
    const QString needle = normalizeEmojiSearch(search);
    // The emoji's own text is tried too, so "1" finds the keycap whose sequence begins with that
    // digit.
    if (needle.isEmpty() || emoji.contains(needle))
        return true;
    const QString haystack = normalizeEmojiSearch(groupLabel + u' ' + keywordIndex().value(emoji));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList pieces = needle.split(blanks, Qt::SkipEmptyParts);
    for (const auto& piece : pieces)
        if (!haystack.contains(piece))
            return false;
    return true;
}
