#pragma once
// Whole-string regular expression matching. A bare `$` also matches before a final line feed, so a
// check written as ^abc$ would accept "abc\n"; these helpers anchor the pattern at both ends of the text
// (\A … \z) so that only the whole string can match.
#include <QRegularExpression>
#include <QString>

namespace qv {

// A regular expression anchored at both ends of the subject.
QRegularExpression wholeRegex(const QString& pattern,
                              QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption);

// True when the whole of `text` matches `re` (whether or not `re` was built anchored). An invalid
// expression matches nothing.
bool wholeMatch(const QRegularExpression& re, const QString& text);

// The match of the whole text, for reading captured groups; check hasMatch().
QRegularExpressionMatch wholeMatchResult(const QRegularExpression& re, const QString& text);

} // namespace qv
