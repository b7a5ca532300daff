// The application identity and taskbar menu rules: the id from the executable's path, the menu switch, the
// items read from the channel, and the ICO file of an item's icon.
#include "taskbar_identity.h"

#include <gtest/gtest.h>

using namespace paneweave;

// The stem starts after the last slash of either kind and ends at the last dot, so
// "chat.client.exe" keeps "chat.client". A colon and the stream name after it are dropped, a
// folder name such as ".." stays whole, and an empty stem falls back to "App".
TEST(TaskbarIdentity, ApplicationIdFromTheExecutablesStem)
{
    const std::vector<std::pair<std::u16string, std::u16string>> cases = {
        {u"C:\\Program Files\\Chat\\chat.client.exe", u"Paneweave.chat.client"},
        {u"C:\\apps\\.exe", u"Paneweave..exe"},  // a leading dot starts no extension
        {u"C:/apps/quorvane_native.exe", u"Paneweave.quorvane_native"},
        {u"C:\\apps\\tool.exe:stream", u"Paneweave.tool"},
        {u"C:\\apps\\noext", u"Paneweave.noext"},
        {u"C:\\apps\\..", u"Paneweave..."},
        {u"C:\\apps\\", u"Paneweave.App"},
        {u"", u"Paneweave.App"},
    };
    // Copying UTF-16 units into chars gives a readable failure message only because these paths
    // are plain ASCII.
    for (const auto& [path, id] : cases)
        EXPECT_EQ(ApplicationIdFromExecutablePath(path), id) << std::string(path.begin(), path.end());
}

TEST(TaskbarIdentity, MenuSwitchIsWrittenAndReadLikeTheCLibraryReadsNumbers)
{
    EXPECT_EQ(TaskbarSwitchArgument(3), u"--pwv-taskbar-menu=3");
    EXPECT_EQ(TaskbarSwitchArgument(-4), u"--pwv-taskbar-menu=-4");
    const std::u16string program = u"C:\\q.exe";
    struct Case {
        std::vector<std::u16string> arguments;
        std::optional<int32_t> id;
    };
    // Parsing skips a leading space, accepts a plus sign, stops at the first non-digit and clamps
    // 99999999999 to the largest 32-bit value. A negative number or a missing one selects nothing,
    // and an unreadable switch does not stop the search: "abc" is passed over and the later 5 is
    // found.
    const std::vector<Case> cases = {
        {{program, u"--pwv-taskbar-menu=7x"}, 7},
        {{program, u"--pwv-taskbar-menu= +12"}, 12},
        {{program, u"--pwv-taskbar-menu=99999999999"}, 2147483647},
        {{program, u"--pwv-taskbar-menu=-1"}, std::nullopt},
        {{program, u"--pwv-taskbar-menu="}, std::nullopt},
        {{program, u"--pwv-taskbar-menu=abc"}, std::nullopt},
        {{program, u"--pwv-taskbar-menu=abc", u"--pwv-taskbar-menu=5"}, 5},
        {{u"--pwv-taskbar-menu=5"}, std::nullopt},  // the program's own path is not read
    };
    for (const Case& c : cases)
        EXPECT_EQ(TaskbarSelectionFromArguments(c.arguments), c.id);
}

TEST(TaskbarIdentity, ItemsNeedAnIntegerIdAndATitle)
{
    auto item = [](Value id, Value title) {
        ValueMap map;
        map.emplace("id", std::move(id));
        map.emplace("title", std::move(title));
        return Value(std::move(map));
    };
    // A 64-bit id keeps its low 32 bits, so 0x100000005 becomes 5. The double id, the empty title,
    // the null title and the entry that is not a map are each dropped without losing the rest of
    // the list.
    ValueList list = {item(int32_t(3), "Nouveau"), item(int64_t(0x100000005), "Cinq"), item(2.0, "double"),
                      item(int32_t(4), ""), item(int32_t(6), Value()), Value("not a map")};
    const auto items = ReadTaskbarItems(Value(list));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].id, 3);
    EXPECT_EQ(items[0].title, "Nouveau");
    EXPECT_EQ(items[1].id, 5);
    EXPECT_TRUE(ReadTaskbarItems(Value()).empty());
}

TEST(TaskbarIdentity, IcoDirectoryPointsAtTheImagesBackToBack)
{
    // The header takes 6 bytes and each of the two directory entries 16, so the first image starts
    // at 38, the second at 38 + 200 = 238, and the file ends at 238 + 500 = 738.
    const std::vector<uint8_t> ico = BuildIcoFile({{16, std::vector<uint8_t>(200, 1)}, {32, std::vector<uint8_t>(500, 2)}});
    ASSERT_EQ(ico.size(), 738u);
    const std::vector<uint8_t> header = {0, 0, 1, 0, 2, 0};
    EXPECT_TRUE(std::equal(header.begin(), header.end(), ico.begin()));
    auto le32 = [&](std::size_t at) { return ico[at] | (ico[at + 1] << 8) | (ico[at + 2] << 16) | (ico[at + 3] << 24); };
    EXPECT_EQ(ico[6], 16);
    EXPECT_EQ(ico[7], 16);
    EXPECT_EQ(ico[10], 1);  // planes
    EXPECT_EQ(le32(14), 200);
    EXPECT_EQ(le32(18), 38);
    EXPECT_EQ(ico[22], 32);
    EXPECT_EQ(le32(30), 500);
    EXPECT_EQ(le32(34), 238);
    // The fill bytes 1 and 2 tell the images apart, so these two checks prove that the offsets
    // lead to the right data.
    EXPECT_EQ(ico[38], 1);
    EXPECT_EQ(ico[238], 2);
}
