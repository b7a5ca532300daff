// Display records, their JSON, the scale lookups and display-change events.
#include "plugin_fixture.h"

using namespace paneweave;
using namespace paneweave::testing;

namespace {

// Builds a monitor with only the fields these tests vary. The handle and the primary flag keep
// their defaults, so a test that needs a primary monitor has to set the flag itself.
Monitor monitor(Rect bounds, Rect work, double dpi, std::string name = "\\\\.\\DISPLAY1")
{
    Monitor m;
    m.bounds = bounds;
    m.workArea = work;
    m.dpi = dpi;
    m.deviceName = std::move(name);
    return m;
}

// Kept at file level because the C callback receives only a name and no context pointer. A test
// has to clear it before it starts recording.
std::vector<std::string> screenEvents;
void recordScreenEvent(const char* name)
{
    screenEvents.emplace_back(name);
}

} // namespace

TEST(DisplayJson, NumbersUseSixSignificantDigits)
{
    // The cases pin both ends of plain notation: 1234567 needs seven digits and turns to an
    // exponent, 0.0001 is still written out, and 0.00001 is not. Trailing zeros are dropped, so
    // 1.25 stays "1.25".
    const std::pair<double, const char*> cases[] = {
        {1920, "1920"}, {1.25, "1.25"}, {4.0 / 3, "1.33333"}, {1462.857, "1462.86"}, {1234567, "1.23457e+06"},
        {0, "0"}, {-8, "-8"}, {0.0001, "0.0001"}, {0.00001, "1e-05"}, {144, "144"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(formatNumber(value), text);
}

TEST(DisplayJson, RecordOfAScaledMonitorWithTaskbar)
{
    // 144 dpi over the base of 96 gives a scale of 1.5, so 1920x1080 becomes 1280x720 and the work
    // height 1032 becomes 688. The physical rectangles keep the undivided pixels.
    Monitor m = monitor({0, 0, 1920, 1080}, {0, 0, 1920, 1032}, 144);
    m.deviceId = "MONITOR\\ABC";
    EXPECT_EQ(displayJson(m),
              "{\"id\":\"MONITOR\\\\ABC\",\"name\":\"\\\\\\\\.\\\\DISPLAY1\",\"size\":{\"width\":1280,\"height\":720},"
              "\"visiblePosition\":{\"dx\":0,\"dy\":0},\"visibleSize\":{\"width\":1280,\"height\":688},"
              "\"scaleFactor\":1.5,\"dpi\":144,\"physicalBounds\":{\"x\":0,\"y\":0,\"width\":1920,\"height\":1080},"
              "\"physicalWorkArea\":{\"x\":0,\"y\":0,\"width\":1920,\"height\":1032}}");

    // 168 / 96 is 1.75. 2560 / 1.75 is 1462.857 and 1440 / 1.75 is 822.857, so the expected 1463
    // and 823 show that sizes are rounded to the nearest whole number, not cut.
    Monitor big = monitor({0, 0, 2560, 1440}, {0, 0, 2560, 1440}, 168, "a\"b\tc\nd");
    big.widthMm = 600;
    big.heightMm = 340;
    const std::string json = displayJson(big);
    EXPECT_NE(json.find("\"name\":\"a\\\"b\tc\\nd\""), std::string::npos);
    EXPECT_NE(json.find("\"size\":{\"width\":1463,\"height\":823}"), std::string::npos);
    EXPECT_NE(json.find("\"scaleFactor\":1.75"), std::string::npos);
    EXPECT_NE(json.find(",\"physicalWidthMm\":600,\"physicalHeightMm\":340}"), std::string::npos);
    big.heightMm = 0;  // one unknown: neither is written
    EXPECT_EQ(displayJson(big).find("Mm"), std::string::npos);
    EXPECT_EQ(displayMap(big).count("physicalWidthMm"), 0u);
}

TEST_F(PluginTest, DisplayExportsWriteTheScreenBuffer)
{
    desktop.monitorList = {monitor({0, 0, 100, 100}, {0, 0, 100, 90}, 96)};
    desktop.monitorList[0].primary = true;
    EXPECT_EQ(pwv_get_all_displays(), 1);
    // Copied into a string at once, because the next display export writes to the same buffer.
    const std::string all = reinterpret_cast<const char*>(pwv_screen_str_buf_ptr());
    EXPECT_EQ(all.front(), '[');
    EXPECT_EQ(all.back(), ']');
    EXPECT_EQ(pwv_get_primary_display(), 1);
    // With one monitor the list is that monitor's record between brackets, so stripping the first
    // and last character must give the primary record.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pwv_screen_str_buf_ptr())), all.substr(1, all.size() - 2));

    desktop.monitorList.clear();
    // An empty desktop is a valid answer for the list, which succeeds with "[]". The primary
    // display has nothing to return: it reports 0 and leaves an empty string, not the previous
    // text.
    EXPECT_EQ(pwv_get_all_displays(), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(pwv_screen_str_buf_ptr()), "[]");
    EXPECT_EQ(pwv_get_primary_display(), 0);
    EXPECT_EQ(pwv_screen_str_buf_ptr()[0], 0);
    EXPECT_EQ(dispatchScreenMethod("getPrimaryDisplay", Value()).code, "NO_MONITOR");
    EXPECT_EQ(dispatchScreenMethod("getAllDisplays", Value()).result,
              Value(ValueMap{{"displays", Value(ValueList{})}}));

    desktop.cursor = {300, 150};
    // A ratio of zero or below cannot divide, and the point comes back as if the ratio were 1.
    for (double ratio : {0.0, -2.0}) {
        EXPECT_EQ(pwv_get_cursor_screen_point(ratio), 1);
        EXPECT_EQ(pwv_screen_rect_buf_ptr()[0], 300);
    }
    // 300 / 1.5 is 200 and 150 / 1.5 is 100.
    pwv_get_cursor_screen_point(1.5);
    EXPECT_EQ(pwv_screen_rect_buf_ptr()[0], 200);
    EXPECT_EQ(pwv_screen_rect_buf_ptr()[1], 100);
    // A ratio sent as an int32 leaves the point undivided: 300 and 150 come back, not 150 and 75.
    EXPECT_EQ(dispatchScreenMethod("getCursorScreenPoint", Value(ValueMap{{"devicePixelRatio", Value(int32_t{2})}})).result,
              Value(ValueMap{{"dx", Value(300.0)}, {"dy", Value(150.0)}}));
    EXPECT_EQ(dispatchScreenMethod("nope", Value()).kind, MethodReply::Kind::NotImplemented);
}

TEST_F(PluginTest, DisplayRectPicksTheLargestOverlapAndTheLaterOnTies)
{
    // The second monitor has a scale of 1.5, so its work area of 2880x1560 pixels starting at 1920
    // is reported as 1920x1040 starting at 1280.
    desktop.monitorList = {monitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96),
                           monitor({1920, 0, 4800, 1620}, {1920, 0, 4800, 1560}, 144)};
    pwv_get_display_rect(100, 100, 200, 200);
    EXPECT_EQ(std::vector<double>(pwv_rect_buf_ptr(), pwv_rect_buf_ptr() + 4), (std::vector<double>{0, 0, 1920, 1040}));
    pwv_get_display_rect(-5000, -5000, 10, 10);  // no overlap: the last readable monitor
    EXPECT_EQ(std::vector<double>(pwv_rect_buf_ptr(), pwv_rect_buf_ptr() + 4), (std::vector<double>{1280, 0, 1920, 1040}));
    desktop.monitorList.clear();
    // With no monitor at all a fixed 2560x1440 area at the origin is reported, so callers still
    // get a usable rectangle.
    pwv_get_display_rect(0, 0, 1, 1);
    EXPECT_EQ(std::vector<double>(pwv_rect_buf_ptr(), pwv_rect_buf_ptr() + 4), (std::vector<double>{0, 0, 2560, 1440}));
}

TEST_F(PluginTest, ScaleForARectangle)
{
    desktop.monitorList = {monitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96),
                           monitor({1920, 0, 4800, 1620}, {1920, 0, 4800, 1560}, 144)};
    EXPECT_EQ(scaleFactorForRect(100, 100, 200, 200), 1.0);
    // The rectangle is in logical units. It fits inside both logical areas, 0 to 1920 on the first
    // monitor and 1280 to 3200 on the second, and the second one's scale is expected.
    EXPECT_EQ(scaleFactorForRect(1400, 100, 200, 200), 1.5);
    // Touching no monitor: the largest diagonal; on equal diagonals the first.
    EXPECT_EQ(scaleFactorForRect(-9000, -9000, 1, 1), 1.5);
    // Both monitors now measure 1920x1080, while the second keeps its 144 dpi, so the scale
    // returned tells which one was picked.
    desktop.monitorList[1].bounds = {1920, 0, 3840, 1080};
    EXPECT_EQ(scaleFactorForRect(-9000, -9000, 1, 1), 1.0);
    desktop.monitorList.clear();
    EXPECT_EQ(scaleFactorForRect(0, 0, 1, 1), 1.0);
}

TEST_F(PluginTest, DisplayChangesReportOnlyACountChange)
{
    screenEvents.clear();
    pwv_set_screen_event_callback(&recordScreenEvent);
    const int64_t a = newWindow();
    const int64_t b = newWindow();
    send(a, wm::DisplayChange);  // before any count is stored: nothing to compare with
    desktop.monitorList.push_back(desktop.monitorList[0]);
    send(a, wm::DisplayChange);
    send(b, wm::DisplayChange);  // the second window finds the count unchanged
    // A new resolution leaves the count at two, so this message must add no event.
    desktop.monitorList[0].bounds.right = 2560;
    send(a, wm::DisplayChange);
    desktop.monitorList.pop_back();
    // The count drops from two to one. It is shared by the windows, so it does not matter that
    // window b gets this message while a had the one before.
    send(b, wm::DisplayChange);
    EXPECT_EQ(screenEvents, (std::vector<std::string>{"display-added", "display-removed"}));
}
