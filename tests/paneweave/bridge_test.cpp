// The bridge over the plug-in's flat C interface: the calls it makes, the texts it writes and reads,
// the events it hands on and the callback generations; and the display reader and window placement.
#include "harness.h"

#include <gtest/gtest.h>

using namespace qv::paneweave;
using qv::test::Harness;


// Compares the complete call list, names and arguments, so an extra, missing or reordered call
// fails. The existence query comes first, and its answer decides whether the resets follow;
// without view 0 it is the only call.
TEST(PaneweaveBridge, CreatingTheRootResetsViewZeroInOrderOnlyWhenItExists)
{
    for (const bool exists : {true, false}) {
        Harness h;
        h.checkExist0 = exists;
        // Building the harness may itself reach the plug-in, so the record is emptied to hold only
        // what createPaneweaveRoot does.
        h.clearCalls();
        const PaneweaveRoot root = createPaneweaveRoot(*h.bridge, {}, h.config());
        EXPECT_EQ(root.hasInitialView, exists);
        std::vector<std::pair<std::string, std::vector<double>>> expected{{"pwv_check_exist", {0}}};
        if (exists) {
            // The first argument is the view id 0 and the rest are the values that undo earlier
            // settings: no close prevention, every window ability on, full opacity.
            expected.insert(expected.end(), {{"pwv_set_prevent_close", {0, 0}},
                                             {"pwv_set_pre_confirm", {0, 0}},
                                             {"pwv_set_confirm", {0, 0}},
                                             {"pwv_set_resizable", {0, 1}},
                                             {"pwv_set_movable", {0, 1}},
                                             {"pwv_set_minimizable", {0, 1}},
                                             {"pwv_set_maximizable", {0, 1}},
                                             {"pwv_set_closable", {0, 1}},
                                             {"pwv_set_always_on_top", {0, 0}},
                                             {"pwv_set_opacity", {0, 1.0}},
                                             {"pwv_set_aspect_ratio", {0, 0.0}},
                                             {"pwv_set_ignore_mouse_events", {0, 0, 0}}});
        }
        std::vector<std::pair<std::string, std::vector<double>>> actual;
        for (const auto& call : fake_pwv::control().calls) {
            actual.emplace_back(call.name, call.args);
        }
        EXPECT_EQ(actual, expected) << "view 0 exists: " << exists;
    }
}

TEST(PaneweaveBridge, TextsAreCutToTheBufferWithoutSplittingACharacter)
{
    Harness h;
    h.bridge->setTitle(3, QString(9000, QLatin1Char('a')));
    ASSERT_EQ(h.calls("pwv_set_title").size(), 1u);
    // The buffer takes 8191 bytes of text, and index 8191 holds the terminating zero, so 9000
    // characters lose their tail.
    EXPECT_EQ(h.calls("pwv_set_title")[0].text, std::string(8191, 'a'));
    EXPECT_EQ(fake_pwv::control().str1[8191], 0);

    // "é" is two bytes: at byte 8190 it would straddle the cut, so it is left out whole.
    h.bridge->setTitle(3, QString(8190, QLatin1Char('b')) + QStringLiteral("é"));
    // 8190 bytes plus the two of é make 8192, one more than fits.
    EXPECT_EQ(h.calls("pwv_set_title")[1].text, std::string(8190, 'b'));

    h.bridge->createWindow(QPointF(4, 5), QStringLiteral("Quorvane · Appel"), QSizeF(480, 420));
    const auto create = h.calls("pwv_create_window").at(0);
    EXPECT_EQ(create.text, "Quorvane · Appel");
    EXPECT_EQ(create.text2, "normal");
    // The bridge takes position, title, size, but the plug-in gets the size before the position:
    // 480 and 420 come ahead of 4 and 5. Swapping them would still compile, as all are plain
    // numbers.
    EXPECT_EQ(create.args, (std::vector<double>{0, 480, 420, 1, 1, 4, 5, -1}));
}

TEST(PaneweaveBridge, ColoursAndFramesCrossInTheirNativeForm)
{
    Harness h;
    // The packed value is alpha, red, green, blue: FF, 0B, 0D, 12 cross as four numbers, 255, 11,
    // 13, 18, alpha first.
    h.bridge->setBackgroundColor(1, QColor::fromRgba(0xFF0B0D12u));
    h.bridge->setBackgroundColor(1, QColor(Qt::white));
    const auto colours = h.calls("pwv_set_background_color");
    EXPECT_EQ(colours.at(0).args, (std::vector<double>{1, 255, 11, 13, 18}));
    EXPECT_EQ(colours.at(1).args, (std::vector<double>{1, 255, 255, 255, 255}));

    EXPECT_EQ(h.bridge->getFrame(0), QRectF(0, 0, 1280, 720));
    EXPECT_EQ(h.bridge->getFrame(42), std::nullopt); // 0, 0, 0, 0: unknown window
    // For the same unknown window getBounds gives an empty rectangle, not an empty optional, so
    // callers of the two must test for it differently.
    EXPECT_EQ(h.bridge->getBounds(42), QRectF());

    h.bridge->setBrightness(1, Brightness::dark);
    EXPECT_EQ(h.calls("pwv_set_brightness").at(0).text, "dark");
}

TEST(PaneweaveBridge, EventsBecomeOnEventCallsOfTheDocumentedShape)
{
    Harness h;
    std::vector<QVariantMap> received;
    // The method name is the same for each event; what happened is told by eventName inside the
    // map.
    h.bridge->setMethodCallHandler([&](const QString& method, const QVariantMap& arguments) {
        EXPECT_EQ(method, QStringLiteral("onEvent"));
        received.push_back(arguments);
    });
    struct Case {
        const char* name;
        int64_t viewId;
        int64_t token;
        QVariantMap expected;
    };
    // An id of -1 means absent and its key is left out, not sent as -1. The token is dropped for
    // focus even when it is 9, kept as token for viewCreated, and renamed id for
    // taskbarMenuItemSelected. A null name becomes an empty string.
    const std::vector<Case> cases{
        {"focus", 3, 9, {{"eventName", "focus"}, {"viewId", qint64(3)}}},
        {"blur", -1, -1, {{"eventName", "blur"}}},
        {"viewCreated", 4, 7, {{"eventName", "viewCreated"}, {"viewId", qint64(4)}, {"token", qint64(7)}}},
        {"taskbarMenuItemSelected", -1, 2, {{"eventName", "taskbarMenuItemSelected"}, {"id", qint64(2)}}},
        {nullptr, 5, -1, {{"eventName", ""}, {"viewId", qint64(5)}}},
    };
    for (const auto& c : cases) {
        received.clear();
        ASSERT_TRUE(fake_pwv::emitEvent(c.name, c.viewId, c.token));
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0], c.expected) << (c.name ? c.name : "null");
    }
    // A name that is not UTF-8 never reaches the handler, and nothing unwinds into the plug-in.
    received.clear();
    // C3 opens a two-byte sequence that 28 cannot continue. The true result says only that a
    // callback was registered; the bridge drops the event inside it.
    EXPECT_TRUE(fake_pwv::emitEvent("\xC3\x28", 1, -1));
    EXPECT_TRUE(received.empty());
}

TEST(PaneweaveBridge, ALaterRunClearsTheEarlierCallbackAndTheEarlierTeardownLeavesTheNewOne)
{
    Harness h;
    // Held by pointer so that its teardown can be made to happen after the later bridge has
    // registered, the order in which the two could collide.
    auto earlier = std::make_unique<FfiBridge>(qv::test::kFakePluginLibrary);
    earlier->setMethodCallHandler([](const QString&, const QVariantMap&) {});
    ASSERT_NE(fake_pwv::control().eventCallback, nullptr);

    int laterEvents = 0;
    FfiBridge later(qv::test::kFakePluginLibrary); // clears what the earlier run left
    EXPECT_EQ(fake_pwv::control().eventCallback, nullptr);
    later.setMethodCallHandler([&](const QString&, const QVariantMap&) { ++laterEvents; });

    earlier.reset(); // its teardown carries an old generation
    // Teardown must clear the callback only if it is still its own. Clearing it regardless would
    // cut the later bridge off from events without any error.
    ASSERT_NE(fake_pwv::control().eventCallback, nullptr);
    fake_pwv::emitEvent("focus", 1, -1);
    EXPECT_EQ(laterEvents, 1);

    // This generation is the current one, so closing does remove the callback, and emitting then
    // finds nobody to call.
    later.closeIsolateLocal();
    EXPECT_FALSE(fake_pwv::emitEvent("focus", 1, -1));
}

TEST(PaneweaveBridge, AMissingLibraryLeavesAnInertBridge)
{
    Harness h;
    h.clearCalls();
    // The harness's plug-in is recording all the while, so the empty call list below proves that
    // the inert bridge did not fall through to it.
    FfiBridge inert("libpaneweave_no_such_library.so");
    EXPECT_TRUE(inert.isInert());
    // Each call has a quiet answer without a library: -1 for creation, false for existence, no
    // value for a frame, and nothing at all for setters.
    EXPECT_EQ(inert.createWindow(QPointF(0, 0), QStringLiteral("t"), QSizeF(10, 10)), -1);
    EXPECT_FALSE(inert.checkWindowExist());
    EXPECT_EQ(inert.getFrame(0), std::nullopt);
    inert.setTitle(0, QStringLiteral("t"));
    inert.setMethodCallHandler([](const QString&, const QVariantMap&) {});
    EXPECT_TRUE(h.callNames().empty());

    ScreenFfi screens("libpaneweave_no_such_library.so");
    ScreenRetriever retriever(screens);
    // Building the screen reader, retriever and calculator without a library does not throw; the
    // failure appears only when a placement needs the displays.
    WindowPositionCalculator placement(WindowPositionCalculator::underCursorOrPrimary(retriever));
    try {
        placement.calcWindowPosition(QSizeF(800, 600), Alignment::center());
        FAIL() << "placement without displays";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unable to get primary display.");
    }
}

TEST(PaneweavePlacement, AlignmentsInsideTheVisibleArea)
{
    struct Case {
        Alignment alignment;
        QPointF expected;
    };
    // The free space is 480 by 88, and an alignment from -1 to 1 picks a share of it, (a + 1) / 2.
    // Centre takes half, 240 and 44; 0.5 takes three quarters of 480, 360; -0.5 takes a quarter of
    // 88, 22.
    const std::vector<Case> cases{{Alignment::center(), {240, 44}},
                                  {Alignment::bottomRight(), {480, 88}},
                                  {Alignment::topRight(), {480, 0}},
                                  {Alignment::topLeft(), {0, 0}},
                                  {{0.5, -0.5}, {360, 22}}};
    for (const auto& c : cases) {
        // The last two arguments are the area's height and then its width, the reverse of the
        // QSizeF before them.
        EXPECT_EQ(WindowPositionCalculator::calcPosition(c.alignment, 0, 0, QSizeF(800, 600), 688, 1280), c.expected);
    }
    // No clamping: a window larger than the area starts before its origin.
    EXPECT_EQ(WindowPositionCalculator::calcPosition(Alignment::center(), 0, 0, QSizeF(1400, 700), 688, 1280),
              QPointF(-60, -6));

    // Read through the plug-in: without "visibleSize" the full size is used, from the visible origin.
    Harness h;
    h.primaryDisplay = R"({"id":"1","size":{"width":1000,"height":800},"visiblePosition":{"dx":10,"dy":20}})";
    h.allDisplays = "[" + h.primaryDisplay + "]";
    // The display leaves 200 free each way, so half is 100, and the visible origin 10, 20 is added
    // to give 110, 120.
    EXPECT_EQ(h.placement->calcWindowPosition(QSizeF(800, 600), Alignment::center()), QPointF(110, 120));
}

TEST(PaneweavePlacement, TheDisplayUnderTheCursorWinsAndTiesKeepTheEarlierOne)
{
    const auto display = [](const char* json) { return Display::fromJson(json); };
    const Display left = display(R"({"id":"a","size":{"width":100,"height":100}})");
    const Display same = display(R"({"id":"b","size":{"width":100,"height":100}})");
    // This display starts at x = 100, where the other two end.
    const Display right = display(R"({"id":"c","size":{"width":100,"height":100},"visiblePosition":{"dx":100,"dy":0}})");

    // A cursor on the display scores 30, as the next check shows, and one off it scores less, so
    // the higher score wins.
    EXPECT_DOUBLE_EQ(DisplayMatcher::scoreOf(left, QPointF(600, 50), QPointF()), 7.5); // 500 to the right
    EXPECT_DOUBLE_EQ(DisplayMatcher::scoreOf(left, QPointF(50, 50), QPointF()), 30);
    // Physical bounds without a height are dropped as a whole instead of being read with a zero.
    // The score therefore stays at 30, from the logical position alone, even though the third
    // argument is also a point on the display.
    const Display noHeight = display(
        R"({"id":"d","size":{"width":100,"height":100},"physicalBounds":{"x":0,"y":0,"width":100}})");
    EXPECT_FALSE(noHeight.physicalBounds.has_value());
    EXPECT_DOUBLE_EQ(DisplayMatcher::scoreOf(noHeight, QPointF(50, 50), QPointF(50, 50)), 30);

    // The right display is passed as the primary one, yet the cursor at 50, 50 lies on the left,
    // which shows that the cursor outranks the primary display.
    const Display chosen = DisplayMatcher::pick({left, same, right}, right, QPointF(50, 50), QPointF());
    EXPECT_EQ(chosen.logicalBounds(), left.logicalBounds());
    EXPECT_EQ(DisplayMatcher::pick({left, right}, left, QPointF(150, 50), QPointF()).logicalBounds(),
              right.logicalBounds());
    // With no displays to score, the primary one is the fallback.
    EXPECT_EQ(DisplayMatcher::pick({}, right, QPointF(), QPointF()).logicalBounds(), right.logicalBounds());
}

TEST(PaneweavePlacement, DisplayQueriesFailWithTheirMessages)
{
    Harness h;
    // Catches any standard exception, whatever its type, and returns fixed words when nothing was
    // thrown, so a query that wrongly succeeds cannot match an expected message.
    const auto failure = [](const std::function<void()>& query) {
        try {
            query();
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
        return std::string("no failure");
    };
    h.allDisplays = "[]"; // the primary display is known, the list is empty
    EXPECT_EQ(failure([&] { h.retriever->getAllDisplays(); }), "Unable to get all displays.");
    // The list may also come wrapped in an object under displays, besides the bare array used
    // elsewhere.
    h.allDisplays = R"({"displays":[)" + std::string(Harness::kDisplay) + "]}";
    EXPECT_EQ(h.retriever->getAllDisplays().size(), 1u);
    h.allDisplays = R"([{"id":"1","size":{"width":"wide","height":1}}])";
    // A malformed size fails the whole query rather than skipping that display; only the failure
    // is checked here, not its wording.
    EXPECT_NE(failure([&] { h.retriever->getAllDisplays(); }), "no failure");
    h.primaryDisplay = "\xC3\x28"; // not UTF-8: refused, not guessed
    EXPECT_NE(failure([&] { h.retriever->getPrimaryDisplay(); }), "no failure");
    h.primaryDisplay.clear();
    EXPECT_EQ(failure([&] { h.retriever->getPrimaryDisplay(); }), "Unable to get primary display.");
}
