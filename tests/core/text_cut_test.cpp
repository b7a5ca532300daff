/*
 * Checks cutting text to a limit counted in code points, UTF-16 units or UTF-8 bytes. One mixed
 * sample serves all three, since its emoji has a different length in each; a cut that would split
 * a character drops it whole.
 */
#include "core/text_cut.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

const QString kMixed = QStringLiteral("a😀bc"); // 4 code points, 5 UTF-16 units, 7 UTF-8 bytes

TEST(TextCut, CountsCodePoints)
{
    EXPECT_EQ(codePointCount(QString()), 0);
    EXPECT_EQ(codePointCount(QStringLiteral("abc")), 3);
    EXPECT_EQ(codePointCount(kMixed), 4);
    EXPECT_EQ(codePointCount(QStringLiteral("😀😀")), 2);
    // A high surrogate without its partner still counts as one code point, so the total is 2.
    const QString loneHigh = QStringLiteral("a") + QChar(0xD83D);
    EXPECT_EQ(codePointCount(loneHigh), 2);
}

TEST(TextCut, CodePointCuts)
{
    struct Case {
        qsizetype n;
        QString expected;
    };
    // A limit beyond the end gives the whole text, and zero or a negative limit gives an empty
    // one.
    const Case cases[] = {
        {3, QStringLiteral("a😀b")}, {2, QStringLiteral("a😀")}, {1, QStringLiteral("a")},
        {4, kMixed},                 {10, kMixed},               {0, QString()},
        {-1, QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cutCodePoints(kMixed, c.n), c.expected) << c.n;
    }
}

TEST(TextCut, Utf16CutsKeepSurrogatePairsWhole)
{
    struct Case {
        qsizetype units;
        QString expected;
    };
    const Case cases[] = {
        {1, QStringLiteral("a")},   {2, QStringLiteral("a")}, // unit 2 would be half the emoji
        {3, QStringLiteral("a😀")}, {5, kMixed}, {0, QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cutUtf16(kMixed, c.units), c.expected) << c.units;
    }
    // When even the first character does not fit, nothing is left.
    EXPECT_EQ(cutUtf16(QStringLiteral("😀"), 1), QString());
}

TEST(TextCut, Utf8CutsEndOnSequenceBoundaries)
{
    const QByteArray text = kMixed.toUtf8(); // 61 F0 9F 98 80 62 63
    struct Case {
        qsizetype bytes;
        QByteArray expected;
    };
    // The emoji fills bytes 2 to 5, so limits 2, 3 and 4 fall back to "a" and only 5 takes it in.
    const Case cases[] = {
        {1, "a"}, {2, "a"}, {3, "a"}, {4, "a"}, {5, QStringLiteral("a😀").toUtf8()},
        {6, QStringLiteral("a😀b").toUtf8()}, {7, text}, {100, text}, {0, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cutUtf8(text, c.bytes), c.expected) << c.bytes;
    }
    EXPECT_EQ(cutUtf8(QStringLiteral("é’").toUtf8(), 4), QStringLiteral("é").toUtf8()); // 2 + 3 bytes
}

} // namespace
} // namespace qv
