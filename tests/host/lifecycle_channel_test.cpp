// The pure rules of the update helper's start: the quoting of the command as one argument and the checks
// that come before anything starts.
#include "lifecycle_channel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quorvane::host;

TEST(UpdateHelperLaunch, QuotingKeepsQuotesAndBackslashesForTheArgumentSplitter)
{
    struct Case {
        std::u16string in, out;
    };
    const std::vector<Case> cases = {
        {u"", u"\"\""},
        {u"exit 3", u"\"exit 3\""},
        {u"C:\\a b\\c", u"\"C:\\a b\\c\""},                      // inner backslashes as they come
        {u"say \"hi\"", u"\"say \\\"hi\\\"\""},                  // a quote is escaped
        {u"a\\\"b", u"\"a\\\\\\\"b\""},                          // one backslash before a quote: three
        {u"a\\\\\"b", u"\"a\\\\\\\\\\\"b\""},                    // two before a quote: five
        {u"C:\\dir\\", u"\"C:\\dir\\\\\""},                      // trailing backslash doubled
        {u"x\\\\", u"\"x\\\\\\\\\""},                            // two trailing: four
        {u"\\\"", u"\"\\\\\\\"\""},                              // backslash then quote only
        {u"& 'C:\\u\\r.ps1' -P \"a\\\" \\", u"\"& 'C:\\u\\r.ps1' -P \\\"a\\\\\\\" \\\\\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuoteWindowsArgument(c.in), c.out);
    EXPECT_EQ(UpdateHelperParameters(u"exit 3"), u"-NoLogo -NoProfile -NonInteractive -Command \"exit 3\"");
}

TEST(UpdateHelperLaunch, CommandLengthAndAbsoluteDriveFolderAreCheckedFirst)
{
    const std::u16string folder = u"C:\\Users\\a\\AppData\\Local\\Temp";
    struct Case {
        std::u16string command, directory;
        bool valid;
    };
    const std::vector<Case> cases = {
        {u"exit 3", folder, true},
        {std::u16string(maxUpdateCommandUnits, u'x'), folder, true},
        {std::u16string(maxUpdateCommandUnits + 1, u'x'), folder, false},
        {u"", folder, false},
        {std::u16string(u"a\0b", 3), folder, false},
        {u"exit 3", u"C:\\", true},
        {u"exit 3", u"C:", false},
        {u"exit 3", u"C:dir", false},                  // relative to the drive's current folder
        {u"exit 3", u"\\\\server\\share\\dir", false},  // UNC
        {u"exit 3", u"dir\\sub", false},
        {u"exit 3", u"C:/dir", false},
        {u"exit 3", std::u16string(u"C:\\a\0b", 6), false},
        {u"exit 3", u"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidUpdateLaunch(c.command, c.directory), c.valid)
            << c.command.size() << " " << std::string(c.directory.begin(), c.directory.end());
}
