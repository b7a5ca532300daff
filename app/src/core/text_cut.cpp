#include "core/text_cut.h"

namespace qv {

namespace {

bool isPairAt(const QString& text, qsizetype i)
{
    return i + 1 < text.size() && text.at(i).isHighSurrogate() && text.at(i + 1).isLowSurrogate();
}

bool isContinuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Length of the sequence a lead byte announces (1 for ASCII and for bytes that cannot start one).
qsizetype sequenceLength(char byte)
{
    const auto b = static_cast<unsigned char>(byte);
    if ((b & 0xE0) == 0xC0) return 2;
    if ((b & 0xF0) == 0xE0) return 3;
    if ((b & 0xF8) == 0xF0) return 4;
    return 1;
}

} // namespace

qsizetype codePointCount(const QString& text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++count) {
        if (isPairAt(text, i)) {
            ++i;
        }
    }
    return count;
}

QString cutCodePoints(const QString& text, qsizetype n)
{
    if (n <= 0) {
        return {};
    }
    qsizetype i = 0;
    for (qsizetype count = 0; i < text.size() && count < n; ++i, ++count) {
        if (isPairAt(text, i)) {
            ++i;
        }
    }
    return text.left(i);
}

QString cutUtf16(const QString& text, qsizetype maxUnits)
{
    if (maxUnits <= 0) {
        return {};
    }
    if (text.size() <= maxUnits) {
        return text;
    }
    qsizetype end = maxUnits;
    if (text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate()) {
        --end;
    }
    return text.left(end);
}

QByteArray cutUtf8(const QByteArray& utf8, qsizetype maxBytes)
{
    if (maxBytes <= 0) {
        return {};
    }
    if (utf8.size() <= maxBytes) {
        return utf8;
    }
    // Walk back to the lead byte of the sequence the cut falls in (at most three continuation bytes).
    qsizetype lead = maxBytes;
    while (lead > 0 && maxBytes - lead < 3 && isContinuation(utf8.at(lead))) {
        --lead;
    }
    if (lead == maxBytes || !isContinuation(utf8.at(lead))) {
        // The cut falls at `lead` + k inside the sequence starting at `lead`: keep it only if complete.
        if (lead < maxBytes && lead + sequenceLength(utf8.at(lead)) > maxBytes) {
            return utf8.left(lead);
        }
    }
    return utf8.left(maxBytes);
}

} // namespace qv
