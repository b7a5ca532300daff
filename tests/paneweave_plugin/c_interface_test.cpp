// The flat C interface: buffers, defaults for unknown ids, and the maps it builds.
#include "plugin_fixture.h"

#include <cstring>

using namespace paneweave;
using namespace paneweave::testing;

namespace {

// Reads the shared text buffer as a C string, so the result stops at the first zero byte. Bytes
// left behind that point by an earlier, longer text go unseen here, which is why the title test
// also looks at the raw bytes.
std::string bufferText()
{
    return reinterpret_cast<const char*>(pwv_str_buf_ptr());
}

// The terminator is copied along with the text (size() + 1). The buffer keeps what earlier calls
// wrote, so a shorter text without it would run on into old bytes. Text and terminator together
// have to fit in the buffer.
void writeBuffer(uint8_t* buffer, const std::string& text)
{
    std::memcpy(buffer, text.c_str(), text.size() + 1);
}

// Copies the four slots out, so the result survives the next getter call that writes to the same
// buffer. Frame getters fill x, y, width, height; size getters fill width, height and two zeros.
std::vector<double> rect()
{
    const double* r = pwv_rect_buf_ptr();
    return {r[0], r[1], r[2], r[3]};
}

} // namespace

TEST_F(PluginTest, TitlesAreCopiedWithinTheBuffer)
{
    const int64_t id = newWindow();
    uint8_t* buffer = pwv_str_buf_ptr();
    // The address does not change between calls, so the pointer taken once is good for the rest of
    // the test.
    EXPECT_EQ(buffer, pwv_str_buf_ptr());

    // 9000 bytes do not fit: 8191 are kept and the last byte, index 8191, holds the terminator.
    desktop.get(windowOf(id)).title = std::string(9000, 'a');
    EXPECT_EQ(pwv_get_title(id), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 8191), std::string(8191, 'a'));
    EXPECT_EQ(buffer[8191], 0);

    desktop.get(windowOf(id)).title = "0123456789";
    pwv_get_title(id);
    EXPECT_EQ(bufferText(), "0123456789");
    // The title before this one filled the buffer, so a zero in each byte after the ten digits
    // shows that the rest is wiped and not merely cut off by one terminator.
    for (int i = 10; i < PWV_STR_BUF_SIZE; ++i)
        ASSERT_EQ(buffer[i], 0) << i;

    // A long text is cut before a character that would not fit whole, never inside it.
    struct Case {
        size_t asciiPrefix;
        std::string tail;
        // Counted in bytes, not characters: 8188 + 4 would need 8192 and drops the last character,
        // while 8187 + 4 = 8191 just fits.
        size_t kept;
    };
    const Case cases[] = {
        {8190, "é", 8190},          // 2-byte sequence would end at byte 8192
        {8189, "é", 8191},          // fits exactly
        {8189, "€", 8189},          // 3-byte sequence cut after 2 bytes
        {8188, "😀", 8188},         // 4-byte sequence cut after 3 bytes
        {8187, "😀", 8191},
    };
    for (const auto& c : cases) {
        // The "zz" pushes each title over the limit, even where the special character fits: 8187 +
        // 4 + 2 = 8193 bytes.
        desktop.get(windowOf(id)).title = std::string(c.asciiPrefix, 'a') + c.tail + "zz";
        pwv_get_title(id);
        EXPECT_EQ(bufferText().size(), c.kept) << c.asciiPrefix << c.tail;
        EXPECT_EQ(bufferText(), desktop.get(windowOf(id)).title.substr(0, c.kept));
    }

    // Unknown id: 0 and the buffer untouched.
    writeBuffer(buffer, "kept");
    // The return value is the only sign of failure, since the buffer still holds a readable older
    // text.
    EXPECT_EQ(pwv_get_title(999), 0);
    EXPECT_EQ(pwv_get_title_bar_style(999), 0);
    EXPECT_EQ(bufferText(), "kept");

    // The setter takes its text from the same buffer the getters write to, so the window is now
    // named by the "kept" written above.
    pwv_set_title(id);
    EXPECT_EQ(desktop.get(windowOf(id)).title, "kept");
}

TEST_F(PluginTest, TitleBarStyleGoesThroughBothBuffers)
{
    const int64_t id = newWindow();
    writeBuffer(pwv_str_buf_ptr(), "hidden");
    pwv_set_title_bar_style(id, 0);
    // Wipes out the "hidden" passed in, so that the text found below can only have been written by
    // the getter, terminator included.
    std::memset(pwv_str_buf_ptr(), 'x', 20);
    int32_t* ints = pwv_i32_buf_ptr();
    // Sevens serve as markers: a slot the getter did not write would still hold 7 instead of 0.
    ints[0] = ints[1] = ints[2] = 7;
    EXPECT_EQ(pwv_get_title_bar_style(id), 1);
    EXPECT_EQ(bufferText(), "hidden");
    EXPECT_EQ(ints[0], 0);
    EXPECT_EQ(ints[1], 0);
    EXPECT_EQ(ints[2], 0);
}

TEST_F(PluginTest, CreateWindowBuildsItsOptionsFromArgumentsAndBuffers)
{
    writeBuffer(pwv_str_buf_ptr(), "Fenêtre");
    writeBuffer(pwv_str_buf2_ptr(), "hidden");
    // The fifth argument decides whether the position counts. With 0 the 50 and 60 are ignored and
    // the window is centred, left = (1920 - 300) / 2 = 810; with 1, as in the next call, they are
    // used.
    const int64_t centred = pwv_create_window(3, 300, 200, 1, 0, 50, 60, -1);
    ASSERT_GE(centred, 0);
    EXPECT_EQ(desktop.get(windowOf(centred)).title, "Fenêtre");
    EXPECT_EQ(findViewById(centred)->titleBarStyle, "hidden");
    EXPECT_EQ(desktop.get(windowOf(centred)).rect.left, (1920 - 300) / 2);
    EXPECT_EQ(events.back().token, 3);

    const int64_t placed = pwv_create_window(4, 300, 200, 1, 1, 50, 60, centred);
    // Right and bottom are position plus size: 50 + 300 = 350 and 60 + 200 = 260.
    EXPECT_EQ(desktop.get(windowOf(placed)).rect, (Rect{50, 60, 350, 260}));

    // A modal dialog needs a registered owner; a popup too.
    EXPECT_EQ(pwv_create_modal_dialog(5, 999, 100, 100, 1, 1, 0, 0, 0), -1);
    const int64_t dialog = pwv_create_modal_dialog(5, centred, 100, 100, 1, 0, 0, 0, 0);
    ASSERT_GE(dialog, 0);
    EXPECT_TRUE(findViewById(dialog)->isModal);
    EXPECT_EQ(findViewById(dialog)->parentId, centred);
    EXPECT_FALSE(findViewById(dialog)->windowButtonVisibility);
    EXPECT_EQ(pwv_create_popup(6, 999, 10, 10), -1);
    EXPECT_GE(pwv_create_popup(6, centred, 10, 10), 0);
}

TEST_F(PluginTest, UnregisteredIdsAnswerFixedDefaults)
{
    const int64_t unknown = 12345;
    struct Query {
        const char* name;
        int32_t (*fn)(int64_t);
        int32_t expected;
    };
    // The answers describe an ordinary visible window: abilities such as closing, moving and
    // resizing read 1, special states such as maximized or full screen read 0.
    const Query queries[] = {
        {"check_exist", pwv_check_exist, 0},       {"has_shadow", pwv_has_shadow, 1},
        {"is_always_on_top", pwv_is_always_on_top, 0}, {"is_closable", pwv_is_closable, 1},
        {"is_focused", pwv_is_focused, 0},         {"is_full_screen", pwv_is_full_screen, 0},
        {"is_hide_app_tab", pwv_is_hide_app_tab_from_taskbar, 0},
        {"is_ignore_mouse", pwv_is_ignore_mouse_events, 0}, {"is_maximizable", pwv_is_maximizable, 1},
        {"is_maximized", pwv_is_maximized, 0},     {"is_minimizable", pwv_is_minimizable, 1},
        {"is_minimized", pwv_is_minimized, 0},     {"is_movable", pwv_is_movable, 1},
        {"is_prevent_close", pwv_is_prevent_close, 0}, {"is_resizable", pwv_is_resizable, 1},
        {"is_visible", pwv_is_visible, 1},
    };
    for (const auto& q : queries)
        EXPECT_EQ(q.fn(unknown), q.expected) << q.name;
    EXPECT_EQ(pwv_get_opacity(unknown), 1.0);
    for (void (*getter)(int64_t) : {pwv_get_frame, pwv_get_physical_frame, pwv_get_min_size, pwv_get_max_size}) {
        // The 5 makes a getter that returns without writing fail. Unlike the title getter, these
        // have to overwrite their buffer with zeros for an unknown id.
        pwv_rect_buf_ptr()[0] = 5;
        getter(unknown);
        EXPECT_EQ(rect(), (std::vector<double>{0, 0, 0, 0}));
    }
    // Commands do nothing.
    pwv_close_window(unknown);
    pwv_show(unknown);
    pwv_set_size(unknown, 1, 1);
    pwv_set_physical_frame(unknown, 1, 1, 1, 1);
    EXPECT_TRUE(desktop.posted.empty());
    // No window is registered in this test, and in that state the application counts as hidden
    // from the taskbar.
    EXPECT_EQ(pwv_is_hide_app_from_taskbar(), 1);
    EXPECT_EQ(pwv_is_on_active_space(), 1);
}

TEST_F(PluginTest, FramesAndSizeLimits)
{
    const int64_t id = newWindow();
    desktop.get(windowOf(id)).dpi = 144;
    desktop.get(windowOf(id)).rect = {300, 150, 1200, 750};
    pwv_get_frame(id);
    // 144 dpi is a scale of 1.5, so 300, 150 and the size 900 x 600 become 200, 100 and 600 x 400.
    // The physical getter below skips this division.
    EXPECT_EQ(rect(), (std::vector<double>{200, 100, 600, 400}));
    pwv_get_physical_frame(id);
    EXPECT_EQ(rect(), (std::vector<double>{300, 150, 900, 600}));
    pwv_get_max_size(id);
    // Without a limit set, the maximum size reads -1 in both directions.
    EXPECT_EQ(rect(), (std::vector<double>{-1, -1, 0, 0}));
    pwv_set_min_size(id, 320.9, 240);
    pwv_get_min_size(id);
    EXPECT_EQ(rect(), (std::vector<double>{320, 240, 0, 0}));

    pwv_set_physical_frame(id, 10.9, -20.9, 100.5, 50);
    // Each number is cut toward zero before the sum: -20.9 gives -20, not -21, and right is 10 +
    // 100 = 110, where adding first (111.4) would give 111.
    EXPECT_EQ(desktop.get(windowOf(id)).rect, (Rect{10, -20, 110, 30}));

    pwv_set_position(id, 100, 50);  // logical, on the window's display scale
    // Scaling by the window's own 144 dpi would have given 150.
    EXPECT_EQ(desktop.get(windowOf(id)).rect.left, 100);  // the rectangle's display is at 96 dpi
}

TEST_F(PluginTest, RestoreAndUnmaximizeAreOneOperation)
{
    const int64_t id = newWindow();
    for (void (*fn)(int64_t) : {pwv_restore, pwv_unmaximize}) {
        desktop.posted.clear();
        fn(id);
        EXPECT_TRUE(desktop.posted.empty());
        desktop.get(windowOf(id)).placement = Placement::Maximized;
        fn(id);
        ASSERT_EQ(desktop.posted.size(), 1u);
        EXPECT_EQ(desktop.posted[0].wParam, wm::ScRestore);
        // Put back by hand so that the second function also starts from a normal window, where it
        // must post nothing.
        desktop.get(windowOf(id)).placement = Placement::Normal;
    }
}

TEST_F(PluginTest, ProgressFallsBackToTheFirstWindowButNeverToAPopup)
{
    const int64_t owner = newWindow();
    const int64_t popup = createPopupView({{"parentId", Value(owner)}});
    // Without an anchor the progress call has to look for a window itself, and destroying the
    // owner leaves it nothing but the popup.
    state().anchorViewId = -1;
    pwv_destroy_window(owner);
    pwv_set_progress_bar(0.5);
    EXPECT_EQ(desktop.get(windowOf(popup)).progress, ProgressState::None);
    const int64_t window = newWindow();
    pwv_set_progress_bar(0.5);
    EXPECT_EQ(desktop.get(windowOf(window)).progress, ProgressState::Normal);
    EXPECT_EQ(desktop.get(windowOf(window)).progressValue, 50);
}

TEST_F(PluginTest, TaskbarItemsAreCollectedUntilCommitted)
{
    writeBuffer(pwv_str_buf_ptr(), "Nouveau message");
    writeBuffer(pwv_str_buf2_ptr(), "");
    pwv_taskbar_menu_add(1);
    writeBuffer(pwv_str_buf2_ptr(), "iVBORw0=");
    // Adding reads the title without clearing it, so the second item gets the same title with no
    // new write.
    pwv_taskbar_menu_add(2);
    EXPECT_TRUE(shellPort.updates.empty());
    pwv_taskbar_menu_commit();
    ASSERT_EQ(shellPort.updates.size(), 1u);
    EXPECT_EQ(shellPort.updates[0],
              Value(ValueList{Value(ValueMap{{"id", Value(int32_t{1})}, {"title", Value("Nouveau message")}}),
                              Value(ValueMap{{"id", Value(int32_t{2})}, {"title", Value("Nouveau message")},
                                             {"icon", Value("iVBORw0=")}})}));
    pwv_taskbar_menu_add(3);
    // Clearing drops the pending item 3 but sends nothing; the commit after it still goes out,
    // with an empty list.
    pwv_taskbar_menu_clear();
    pwv_taskbar_menu_commit();
    EXPECT_EQ(shellPort.updates[1], Value(ValueList{}));
}

TEST_F(PluginTest, CallerTextWithoutTerminatorIsReadWithinTheBuffer)
{
    const int64_t id = newWindow();
    // No zero byte is left anywhere, so the read has to stop at the buffer's size and the title
    // gets all of its bytes.
    std::memset(pwv_str_buf_ptr(), 'b', PWV_STR_BUF_SIZE);
    pwv_set_title(id);
    EXPECT_EQ(desktop.get(windowOf(id)).title.size(), size_t(PWV_STR_BUF_SIZE));
    // Terminates the buffer again, so that a later read as a C string ends inside it.
    pwv_str_buf_ptr()[0] = 0;
}
