#pragma once
// Lengths and cuts that never split a character: counts are in code points (a surrogate pair is one),
// UTF-16 cuts keep pairs whole and UTF-8 cuts end on a sequence boundary.
#include <QByteArray>
#include <QString>

namespace qv {

// Code points in `text`; an unpaired surrogate counts as one.
qsizetype codePointCount(const QString& text);

// The first `n` code points of `text` (all of it when shorter; empty when n <= 0).
QString cutCodePoints(const QString& text, qsizetype n);

// At most `maxUnits` UTF-16 units, one fewer when the cut would fall inside a surrogate pair.
QString cutUtf16(const QString& text, qsizetype maxUnits);

// At most `maxBytes` bytes of UTF-8, shortened to the start of a sequence the cut would split.
QByteArray cutUtf8(const QByteArray& utf8, qsizetype maxBytes);

} // namespace qv
