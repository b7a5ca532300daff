#pragma once
// Whole-string regular expression matching. A bare `$` also matches before a final line feed, so a
// check written as ^abc$ would accept "abc\n"; these helpers anchor the pattern at both ends of the text
// (\A … \z) so that only the whole string can match.
#include <QRegularExpression>
#include <QString>
#include <QStringView>

#include <algorithm>

namespace qv {

// A regular expression anchored at both ends of the subject.
QRegularExpression wholeRegex(const QString& pattern,
                              QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption);

// True when the whole of `text` matches `re` (whether or not `re` was built anchored). An invalid
// expression matches nothing.
bool wholeMatch(const QRegularExpression& re, const QString& text);

// The match of the whole text, for reading captured groups; check hasMatch().
QRegularExpressionMatch wholeMatchResult(const QRegularExpression& re, const QString& text);

// True when `text` is not empty and each of its characters passes `allowed`: a whole string of one plain
// character class, checked without a regular expression. The inputs read on every start use it (a version,
// a hash, a file key, a picture's name): an expression is compiled and translated to machine code at its first
// match, which the way to the first frame would pay for each.
template <typename Allowed>
bool wholeOf(QStringView text, Allowed allowed)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [&](QChar c) { return allowed(c.unicode()); });
}

// ASCII classes for wholeOf: other scripts' digits and letters are not accepted.
constexpr bool isAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
constexpr bool isAsciiLetterOrDigit(char16_t c)
{
    return isAsciiDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
constexpr bool isLowerHexDigit(char16_t c) { return isAsciiDigit(c) || (c >= u'a' && c <= u'f'); }

} // namespace qv
