// Window messages: the close protocol, the size-state machine, sizing and frame rules, and who sees what.
#include "plugin_fixture.h"

using namespace paneweave;
using namespace paneweave::testing;

namespace {

// One combination of the record's three flags and the single event a WM_CLOSE must then send.
struct CloseCase {
    bool preConfirm, prevent, confirm;
    const char* event;  // nullptr: the view is destroyed
};

} // namespace

TEST_F(PluginTest, CloseProtocolAsksTheQuestionsInOrder)
{
    // Pre-confirm is looked at first, then prevention, then confirm, and the first one that
    // objects sends its event and ends the close. In the fourth row confirm is already set, yet
    // prevention still answers with "close"; only the last row passes all three.
    const CloseCase cases[] = {
        {false, true, true, "preconfirm-close"},
        {false, false, false, "preconfirm-close"},
        {true, true, false, "close"},
        {true, true, true, "close"},
        {true, false, false, "confirm-close"},
        {true, false, true, nullptr},
    };
    newWindow();  // another window keeps the process alive
    for (const auto& c : cases) {
        const int64_t id = newWindow();
        // This reference dies with the record when the last row destroys the view, so the checks
        // after the close look the id up again.
        Paneweave& r = *findViewById(id);
        r.preConfirmClose = c.preConfirm;
        r.isPreventClose = c.prevent;
        r.confirmClose = c.confirm;
        events.clear();
        // The answer is 0 even when the window stays, because leaving WM_CLOSE to the system would
        // destroy it.
        EXPECT_EQ(send(id, wm::Close), 0);
        if (c.event) {
            EXPECT_EQ(eventNames(), std::vector<std::string>{c.event});
            EXPECT_NE(findViewById(id), nullptr);
        } else {
            EXPECT_TRUE(events.empty());
            EXPECT_EQ(findViewById(id), nullptr);
        }
    }
    EXPECT_FALSE(desktop.quitPosted);
}

TEST_F(PluginTest, CloseWindowCommandRunsTheWholeExchange)
{
    const int64_t id = newWindow();
    const int64_t popup = createPopupView({{"parentId", Value(id)}});
    // The application answers each question as it would: set the flag, close again.
    onEvent = [&](const RecordedEvent& e) {
        if (e.name == "preconfirm-close")
            pwv_set_pre_confirm(e.viewId, 1);
        if (e.name == "confirm-close")
            pwv_set_confirm(e.viewId, 1);
        // Each answer posts a new close rather than closing inside the callback. The exchange
        // takes three closes: the first asks pre-confirm, the second asks confirm, and the third
        // finds both flags set and destroys the view.
        if (e.name == "preconfirm-close" || e.name == "confirm-close")
            pwv_close_window(e.viewId);
    };
    events.clear();
    ASSERT_EQ(dispatchMethod("closeWindow", Value(ValueMap{{"viewId", Value(id)}})).kind, MethodReply::Kind::Success);
    EXPECT_TRUE(events.empty());  // posted, not yet delivered
    // The closes posted by the callback must be delivered too, not just the one that was queued
    // before this call.
    pumpCloses();
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"preconfirm-close", "confirm-close"}));
    EXPECT_EQ(findViewById(id), nullptr);
    // Only a popup is left: the last window's close ends the message loop.
    EXPECT_NE(findViewById(popup), nullptr);
    EXPECT_TRUE(desktop.quitPosted);
}

TEST_F(PluginTest, NoQuitWhenTerminationIsOff)
{
    const int64_t id = newWindow();
    call("setTerminateAfterLastWindowClosed", {{"terminateAfterLastWindowClosed", Value(false)}});
    // Both answers are given in advance, so a single close destroys the view and only the
    // termination setting decides whether a quit follows.
    findViewById(id)->preConfirmClose = findViewById(id)->confirmClose = true;
    send(id, wm::Close);
    EXPECT_EQ(findViewById(id), nullptr);
    EXPECT_FALSE(desktop.quitPosted);
}

TEST_F(PluginTest, PopupIsGoneBeforeItsCloseIsHeard)
{
    const int64_t owner = newWindow();
    const int64_t popup = createPopupView({{"parentId", Value(owner)}});
    // Starts as true so that the test also fails if the event never arrives.
    bool existedWhenHeard = true;
    onEvent = [&](const RecordedEvent& e) { existedWhenHeard = pwv_check_exist(e.viewId) == 1; };
    events.clear();
    EXPECT_EQ(send(popup, wm::Close), 0);
    EXPECT_EQ(eventNames(), std::vector<std::string>{"popup-closed"});
    EXPECT_EQ(events[0].viewId, popup);
    EXPECT_FALSE(existedWhenHeard);
}

TEST_F(PluginTest, SizeStateMachine)
{
    const int64_t id = newWindow();
    events.clear();
    // Minimizing is answered here with 0, while a restore is reported and then left to the system.
    EXPECT_EQ(send(id, wm::Size, wm::SizeMinimized), 0);
    EXPECT_EQ(send(id, wm::Size, wm::SizeRestored), std::nullopt);
    send(id, wm::Size, wm::SizeMaximized);
    send(id, wm::Size, wm::SizeMinimized);
    send(id, wm::Size, wm::SizeMaximized);  // a maximized window comes back maximized
    // The same message means different things by the state before it: after minimized it sends
    // "restore", after maximized "unmaximize", and in the normal state nothing.
    send(id, wm::Size, wm::SizeRestored);
    send(id, wm::Size, wm::SizeRestored);  // nothing changes
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"minimize", "restore", "maximize", "minimize", "maximize",
                                                      "unmaximize"}));

    events.clear();
    // While this flag is set, maximizing and restoring are reported as entering and leaving full
    // screen, each once. Minimizing then sends nothing and is not remembered, so the restore after
    // the flag is cleared has nothing to report.
    findViewById(id)->isFullScreen = true;
    send(id, wm::Size, wm::SizeMaximized);
    send(id, wm::Size, wm::SizeMaximized);
    send(id, wm::Size, wm::SizeRestored);
    send(id, wm::Size, wm::SizeMinimized);
    findViewById(id)->isFullScreen = false;
    send(id, wm::Size, wm::SizeRestored);
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"enter-full-screen", "leave-full-screen"}));
    EXPECT_EQ(findViewById(id)->windowState, 0);
    EXPECT_EQ(desktop.nudges, 1);
}

TEST(AspectRatio, RebuildsTheRectangleFromTheDraggedEdge)
{
    struct Case {
        uintptr_t edge;
        Rect in, out;
    };
    // For the left, right, top-left and bottom-left edges the width decides the height; for the
    // top, top-right and bottom-right edges the height decides the width. The left edge case is
    // 401 wide, so the height becomes 200 and the top moves to 200 - 200 = 0 while the bottom
    // stays. The value 9 is no edge and leaves the rectangle alone.
    const Case cases[] = {
        {wm::EdgeRight, {0, 0, 801, 100}, {0, 0, 801, 400}},
        {wm::EdgeTop, {0, 0, 100, 300}, {0, 0, 600, 300}},
        {wm::EdgeLeft, {100, 100, 501, 200}, {100, 0, 501, 200}},
        {wm::EdgeTopLeft, {100, 100, 500, 200}, {100, 0, 500, 200}},
        {wm::EdgeBottomLeft, {100, 100, 500, 200}, {100, 100, 500, 300}},
        {wm::EdgeTopRight, {0, 100, 50, 200}, {0, 100, 200, 200}},
        {wm::EdgeBottomRight, {0, 0, 10, 300}, {0, 0, 600, 300}},
        {9, {0, 0, 10, 10}, {0, 0, 10, 10}},
    };
    for (const auto& c : cases) {
        Rect r = c.in;
        applyAspectRatio(2.0, c.edge, r);
        EXPECT_EQ(r, c.out) << "edge " << c.edge;
    }
    Rect r{0, 0, 10, 10};
    // A ratio of 0 means that none is set, so the rectangle must stay as it is and no division may
    // take place.
    applyAspectRatio(0, wm::EdgeRight, r);
    EXPECT_EQ(r, (Rect{0, 0, 10, 10}));
}

TEST_F(PluginTest, SizingKeepsTheRatioAndReportsTheGesture)
{
    const int64_t id = newWindow();
    pwv_set_aspect_ratio(id, 2.0);
    events.clear();
    Rect r{0, 0, 801, 100};
    // The rectangle is corrected in place, but the message still goes on to the system.
    EXPECT_EQ(send(id, wm::Sizing, wm::EdgeRight, reinterpret_cast<intptr_t>(&r)), std::nullopt);
    EXPECT_EQ(r.height(), 400);
    EXPECT_EQ(send(id, wm::Moving), 0);
    // The end of the gesture reports both the sizing and the move seen since it began and forgets
    // them, so the second message sends nothing.
    EXPECT_EQ(send(id, wm::ExitSizeMove), 0);
    send(id, wm::ExitSizeMove);
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"resize", "move", "resized", "moved"}));
}

TEST_F(PluginTest, HiddenTitleBarKeepsATopFrameOnlyOnOlderBuilds)
{
    const int64_t id = newWindow({{"titleBarStyle", Value("hidden")}});
    // A build of 0 counts as an older one and keeps the one-pixel top frame. The other sides lose
    // 8 pixels each: 100 becomes 108, 900 becomes 892 and 700 becomes 692.
    for (uint32_t build : {19045u, 22000u, 0u}) {
        desktop.build = build;
        Rect r{100, 100, 900, 700};
        EXPECT_EQ(send(id, wm::NcCalcSize, 1, reinterpret_cast<intptr_t>(&r)), 0);
        EXPECT_EQ(r, (Rect{108, build < 22000 ? 101 : 100, 892, 692})) << build;
    }
    // A maximized borderless window gets exactly the work area.
    findViewById(id)->isFrameless = true;
    desktop.get(windowOf(id)).placement = Placement::Maximized;
    // A maximized window hangs over the screen by its 8-pixel frame on each side, so here the top
    // is moved in by 8 as well, not by 0 or 1.
    Rect r{-8, -8, 1928, 1048};
    send(id, wm::NcCalcSize, 1, reinterpret_cast<intptr_t>(&r));
    EXPECT_EQ(r, (Rect{0, 0, 1920, 1040}));
    // A normal window is left to the system.
    const int64_t plain = newWindow();
    EXPECT_EQ(send(plain, wm::NcCalcSize, 1, reinterpret_cast<intptr_t>(&r)), std::nullopt);
}

TEST_F(PluginTest, FrameQueriesFollowTheRecord)
{
    const int64_t id = newWindow();
    EXPECT_EQ(send(id, wm::NcHitTest), std::nullopt);
    pwv_set_resizable(id, 0);
    EXPECT_EQ(send(id, wm::NcHitTest), 0);

    // 144 DPI is a scale of 1.5, so the minimum width 100 becomes 150 and the maximum height 201
    // becomes 301.5, cut to 301. The 0 and the -1 set no limit, so the system's own values 2 and 3
    // must survive.
    desktop.get(windowOf(id)).dpi = 144;
    pwv_set_min_size(id, 100, 0);
    pwv_set_max_size(id, -1, 201);
    MinMaxInfo info{};
    info.minTrackSize = {1, 2};
    info.maxTrackSize = {3, 4};
    EXPECT_EQ(send(id, wm::GetMinMaxInfo, 0, reinterpret_cast<intptr_t>(&info)), 0);
    EXPECT_EQ(info.minTrackSize.x, 150);
    EXPECT_EQ(info.minTrackSize.y, 2);
    EXPECT_EQ(info.maxTrackSize.x, 3);
    EXPECT_EQ(info.maxTrackSize.y, 301);

    events.clear();
    EXPECT_EQ(send(id, wm::NcActivate, 1), std::nullopt);
    pwv_set_as_frameless(id);
    // Answering 1 accepts the change of activation without the default handling, which would
    // redraw the title bar; the blur is still reported.
    EXPECT_EQ(send(id, wm::NcActivate, 0), 1);
    send(id, wm::ShowWindow, 1);
    send(id, wm::ShowWindow, 0);
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"focus", "blur", "show", "hide"}));

    // The scale comes from the message, 120 / 96 = 1.25, and not from the window, whose DPI is
    // still 144.
    send(id, wm::DpiChanged, 120);
    EXPECT_EQ(findViewById(id)->scale, 1.25);
}

TEST_F(PluginTest, EngineSeesEveryMessageButTheLifecycleOnes)
{
    const int64_t id = newWindow();
    state().anchorViewId = id;
    // The engine is set to claim WM_CLOSE too, so the test would notice if that message were ever
    // offered to it.
    engine.consumes = {wm::NcHitTest, wm::Close};
    intptr_t result = 0;
    EXPECT_TRUE(handleWindowProc(windowOf(id), wm::NcHitTest, 0, 0, &result));
    EXPECT_EQ(result, 42);
    // WM_CLOSE never reaches the engine: it goes to the close protocol.
    events.clear();
    engine.offered.clear();
    for (uint32_t m : {wm::Destroy, wm::Close, wm::QueryEndSession, wm::Quit, wm::EndSession, wm::NcDestroy})
        handleWindowProc(windowOf(id), m, 0, 0, &result);
    EXPECT_TRUE(engine.offered.empty());
    EXPECT_EQ(eventNames(), std::vector<std::string>{"preconfirm-close"});

    // A window without a record reaches the engine through the anchor view; before the plug-in is
    // registered only what the engine handles counts as handled.
    NativeWindow stray = desktop.make(FakeWindow::Kind::Plain, 1, 1);
    EXPECT_TRUE(handleWindowProc(stray, wm::NcHitTest, 0, 0, &result));
    // Without registration the close protocol and the size rules are off. WM_CLOSE is still kept
    // from the engine, so it counts as unhandled although the engine would have claimed it.
    state().pluginRegistered = false;
    EXPECT_FALSE(handleWindowProc(windowOf(id), wm::Close, 0, 0, &result));
    EXPECT_FALSE(handleWindowProc(windowOf(id), wm::Size, wm::SizeMinimized, 0, &result));
    EXPECT_TRUE(handleWindowProc(windowOf(id), wm::NcHitTest, 0, 0, &result));
}

TEST_F(PluginTest, TaskbarSelectionMessageBecomesAnEvent)
{
    const int64_t id = newWindow();
    events.clear();
    // The item's id travels in wParam and comes out as the event's token. The view id is -1
    // because the choice belongs to the application, not to the window that happened to receive
    // the message.
    EXPECT_EQ(send(id, shellPort.selection, 5), 0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "taskbarMenuItemSelected");
    EXPECT_EQ(events[0].viewId, -1);
    EXPECT_EQ(events[0].token, 5);
}
