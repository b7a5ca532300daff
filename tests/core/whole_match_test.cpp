/*
 * Checks matching of a whole text against a regular expression. A table of patterns, options and
 * texts goes through the matcher twice, once as a plain expression and once pre-anchored, and both
 * must give the same verdict.
 */
#include "core/whole_match.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(WholeMatch, OnlyTheWholeStringMatches)
{
    struct Case {
        const char* pattern;
        QRegularExpression::PatternOptions options;
        QString text;
        bool matches;
    };
    const auto none = QRegularExpression::NoPatternOption;
    // In the multiline row ^abc$ fits each line by itself, yet the two lines together must be
    // refused.
    const Case cases[] = {
        {"^abc$", none, "abc", true},
        {"^abc$", none, "abc\n", false}, // a bare $ would accept the final line feed
        {"abc", none, "xabc", false},
        {"abc", none, "abcx", false},
        {"a|ab", none, "ab", true},      // the first alternative alone does not cover the text
        {"[0-9]+", none, "12a", false},
        {"[0-9]+", none, "", false},
        {"[a-z]*", none, "", true},
        {"^abc$", QRegularExpression::MultilineOption, "abc\nabc", false},
        {"abc", QRegularExpression::CaseInsensitiveOption, "ABC", true},
        {"(", none, "(", false},          // an invalid expression matches nothing
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wholeMatch(QRegularExpression(c.pattern, c.options), c.text), c.matches)
            << c.pattern << " / " << c.text.toStdString();
        EXPECT_EQ(wholeMatch(wholeRegex(c.pattern, c.options), c.text), c.matches)
            << "pre-anchored " << c.pattern << " / " << c.text.toStdString();
    }
}

TEST(WholeMatch, CapturesComeFromTheWholeMatch)
{
    // A group added for anchoring must not capture, or "user" would move from group 1 to group 2.
    const auto m = wholeMatchResult(QRegularExpression("(\\w+)@(\\w+)"), "user@host");
    ASSERT_TRUE(m.hasMatch());
    EXPECT_EQ(m.captured(1), "user");
    EXPECT_EQ(m.captured(2), "host");
}

} // namespace
} // namespace qv
