/*
 * Checks the conversions between UTF-8 and UTF-16 and the search for a restart flag among the
 * program's arguments. Malformed text converts to an empty string, never to a partial result, so
 * the result alone does not tell bad input from empty input. The flag test passes the argument
 * list with the process's own id and expects either a process id to wait for or nothing.
 */
#include "host_text.h"
#include "restart_flag.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace quorvane::host;

TEST(HostText, Utf16ToUtf8ConvertsValidTextAndEmptiesInvalidText)
{
    struct Case {
        std::u16string in;
        std::string out;
    };
    const std::vector<Case> cases = {
        {u"quorvane://invite/abcdef", "quorvane://invite/abcdef"},
        {u"\u00e9t\u00e9 \u2019", "\xc3\xa9t\xc3\xa9 \xe2\x80\x99"},
        {u"\U0001F600", "\xf0\x9f\x98\x80"},
        {std::u16string(1, char16_t(0xD83D)), ""},                     // high surrogate alone at the end
        {std::u16string{char16_t(0xD83D), u'a'}, ""},                   // high surrogate before a non-low
        {std::u16string{u'a', char16_t(0xDE00)}, ""},                   // low surrogate alone
        {std::u16string{u'a', u'\0', u'b'}, "a"},                       // reading stops at NUL
        {u"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf16ToUtf8(c.in), c.out);
}

TEST(HostText, Utf16ToUtf8ReadsAtMostTheLongestArgument)
{
    // One x is one unit in UTF-16 and one byte in UTF-8, so the byte count shows where reading
    // stopped.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(40000, u'x')).size(), maxArgumentUnits);
    // The cut falls between the two halves of a pair: what is read is invalid.
    std::u16string cut(maxArgumentUnits - 1, u'x');
    cut += u"\U0001F600";
    EXPECT_EQ(Utf16ToUtf8(cut), "");
}

TEST(HostText, Utf8OrEmptyRefusesMalformedBytes)
{
    // The refused bytes cover a cut sequence, overlong forms (c0 af and e0 80 af both spell a
    // slash), an encoded surrogate (ed a0 80), a value just above U+10FFFF (f4 90 80 80) and a
    // lead byte without its continuation.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"plain", true},          {"\xc3\xa9", true},     {"\xf0\x9f\x98\x80", true},
        {"\xc3", false},          {"\xc0\xaf", false},    {"\xe0\x80\xaf", false},
        {"\xed\xa0\x80", false},  {"\xf4\x90\x80\x80", false}, {"\xff", false},
        {"a\xc3(b", false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(Utf8OrEmpty(text), valid ? text : std::string()) << text;
}

TEST(HostText, Utf8ToUtf16ConvertsValidTextAndEmptiesInvalidText)
{
    EXPECT_EQ(Utf8ToUtf16("C:\\Users\\\xc3\xa9t\xc3\xa9 \xe2\x80\x99"), u"C:\\Users\\\u00e9t\u00e9 \u2019");
    EXPECT_EQ(Utf8ToUtf16("\xf0\x9f\x98\x80!"), u"\U0001F600!");
    // The explicit length of 3 is needed: built from the bare literal, the string would end at the
    // NUL.
    EXPECT_EQ(Utf8ToUtf16(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));  // kept: the launcher refuses it
    EXPECT_EQ(Utf8ToUtf16("ok\xc3"), u"");
    EXPECT_EQ(Utf8ToUtf16("\xed\xa0\x80"), u"");
}

TEST(RestartFlag, OnlyTheFirstFlagWithAUsableLiveIdMeansWaiting)
{
    constexpr std::uint32_t own = 4242;
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::uint32_t> wait;
    };
    // Digits count up to the first other character, so 12ab gives 12. Zero, the own id 4242 and a
    // number beyond 32 bits give nothing. The first flag decides even when unusable: abc followed
    // by 77 gives no wait.
    const std::vector<Case> cases = {
        {{}, std::nullopt},
        {{"quorvane://invite/abcdef"}, std::nullopt},
        {{"--quorvane-restart-after-pid=1234"}, 1234u},
        {{"x", "--quorvane-restart-after-pid=1234"}, 1234u},
        {{"--quorvane-restart-after-pid=12ab"}, 12u},
        {{"--quorvane-restart-after-pid=0"}, std::nullopt},
        {{"--quorvane-restart-after-pid=4242"}, std::nullopt},
        {{"--quorvane-restart-after-pid="}, std::nullopt},
        {{"--quorvane-restart-after-pid=abc"}, std::nullopt},
        {{"--quorvane-restart-after-pid=99999999999"}, std::nullopt},
        {{"--quorvane-restart-after-pid=abc", "--quorvane-restart-after-pid=77"}, std::nullopt},
        {{"--quorvane-restart-after-pid=77", "--quorvane-restart-after-pid=88"}, 77u},
        {{"--Quorvane-restart-after-pid=77"}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(restartPidToWaitFor(c.arguments, own), c.wait) << (c.arguments.empty() ? "" : c.arguments[0]);
    EXPECT_EQ(restartFlag(31), "--quorvane-restart-after-pid=31");
}
