// The "paneweave" channel: dispatch, per-view commands, and the event fallback onto the channel.
#include "plugin_fixture.h"

#include <cstring>

using namespace paneweave;
using namespace paneweave::testing;

namespace {

// Plays the part of the channel and keeps each method name with its arguments in order of arrival.
struct ChannelLog {
    std::vector<std::pair<std::string, Value>> calls;
    // The returned function holds a pointer to this log, so the log must stay alive and in place
    // for as long as the function may be called.
    ChannelInvoker invoker()
    {
        return [this](const std::string& method, const Value& args) { calls.emplace_back(method, args); };
    }
};

} // namespace

TEST_F(PluginTest, UnknownViewIdFailsEveryPerViewMethod)
{
    const int64_t id = newWindow();
    // The list mixes real methods with an invented one on purpose: the view is looked up before
    // the method name, so "noSuchMethod" also answers NO_WINDOW here and becomes NotImplemented
    // only with a valid id.
    for (const char* method : {"show", "closeWindow", "noSuchMethod", "getTitle"}) {
        MethodReply reply = call(method, {{"viewId", Value(int64_t{999})}});
        EXPECT_EQ(reply.kind, MethodReply::Kind::Error) << method;
        EXPECT_EQ(reply.code, "NO_WINDOW");
        EXPECT_EQ(reply.message, "No window for viewId");
    }
    // Without arguments the id is unreadable: also no window.
    EXPECT_EQ(dispatchMethod("show", Value()).code, "NO_WINDOW");
    EXPECT_EQ(call("noSuchMethod", {{"viewId", Value(id)}}).kind, MethodReply::Kind::NotImplemented);
    // A 32-bit id is read too.
    EXPECT_EQ(call("isVisible", {{"viewId", Value(static_cast<int32_t>(id))}}).kind, MethodReply::Kind::Success);
    // Arguments that are neither a map nor nothing are refused, and the channel stays usable.
    EXPECT_EQ(dispatchMethod("show", Value(int32_t{3})).kind, MethodReply::Kind::Error);
    EXPECT_EQ(call("setTitle", {{"viewId", Value(id)}, {"title", Value(int32_t{1})}}).kind, MethodReply::Kind::Error);
    // Runs after the refused calls to show that an error reply does not stop the channel from
    // answering the next call.
    EXPECT_EQ(call("checkExistViewId", {{"viewId", Value(id)}}).result, Value(true));
}

TEST_F(PluginTest, ProcessWideMethods)
{
    // True while there is no window at all; registering the first one turns the answer to false.
    EXPECT_EQ(call("isHideAppFromTaskbar").result, Value(true));
    const int64_t id = newWindow();
    EXPECT_EQ(call("isHideAppFromTaskbar").result, Value(false));
    EXPECT_EQ(call("isHideAppTabFromTaskbar", {{"viewId", Value(id)}}).result, Value(false));
    // The two flags are separate: the window's own skip flag stays off while the application-wide
    // one goes on, and the answer below follows the latter.
    call("hideAppFromTaskbar", {{"viewId", Value(id)}, {"isSkipTaskbar", Value(false)},
                                {"isHideAppFromTaskbar", Value(true)}});
    EXPECT_EQ(call("isHideAppFromTaskbar").result, Value(true));

    call("setAnchorViewId", {{"viewId", Value(id)}});
    EXPECT_EQ(state().anchorViewId, id);
    call("setProgressBar", {{"progress", Value(0.456)}});
    EXPECT_EQ(desktop.get(windowOf(id)).progress, ProgressState::Normal);
    // 0.456 of 100 is 45.6, cut to 45 and not rounded to 46.
    EXPECT_EQ(desktop.get(windowOf(id)).progressValue, 45);
    // A 32-bit integer is accepted as a number too, and a value above 1 selects the indeterminate
    // state.
    call("setProgressBar", {{"progress", Value(int32_t{2})}});
    EXPECT_EQ(desktop.get(windowOf(id)).progress, ProgressState::Indeterminate);
    // A missing progress value clears the indicator.
    call("setProgressBar");
    EXPECT_EQ(desktop.get(windowOf(id)).progress, ProgressState::None);
    // An id that cannot be read resets the anchor to -1 instead of keeping the former one.
    call("setAnchorViewId", {{"viewId", Value("x")}});
    EXPECT_EQ(state().anchorViewId, -1);

    // A pending taskbar choice is delivered once, by the channel's menu update only.
    state().pendingSelection = 4;
    pwv_taskbar_menu_commit();
    // The commit through the C interface sent its update but left the choice pending: the creation
    // of the window is still the only event.
    EXPECT_TRUE(events.size() == 1 && events[0].name == "viewCreated");
    call("setTaskbarMenu", {{"items", Value(ValueList{})}});
    // The second call shows that the choice was used up by the first. It has no items, so its
    // update reaches the shell as a null value, not as an empty list.
    call("setTaskbarMenu");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].name, "taskbarMenuItemSelected");
    EXPECT_EQ(events[1].token, 4);
    EXPECT_EQ(shellPort.updates.size(), 3u);
    EXPECT_TRUE(shellPort.updates[2].isNull());
}

TEST_F(PluginTest, DialogsIgnoreMinimizeAndMaximize)
{
    const int64_t dialog = createDialogView({});
    const int64_t window = newWindow();
    for (int64_t id : {dialog, window}) {
        call("minimize", {{"viewId", Value(id)}});
        call("maximize", {{"viewId", Value(id)}, {"vertically", Value(false)}});
    }
    // Four commands were given but two were posted, both for the plain window. The dialog's calls
    // come first in the loop, so a command let through for it would show up at the front.
    ASSERT_EQ(desktop.posted.size(), 2u);
    EXPECT_EQ(desktop.posted[0].window, windowOf(window));
    EXPECT_EQ(desktop.posted[0].wParam, wm::ScMinimize);
    EXPECT_EQ(desktop.posted[1].wParam, wm::ScMaximize);
}

TEST_F(PluginTest, ClosableIsSharedByTheWholeWindowClass)
{
    const int64_t a = newWindow();
    const int64_t b = newWindow();
    const int64_t dialog = createDialogView({});
    const int64_t popup = createPopupView({{"parentId", Value(a)}});
    // Set on one window, the flag also changes the other window and the dialog, since it belongs
    // to the window class they share. The popup is not affected and stays closable.
    call("setClosable", {{"viewId", Value(a)}, {"isClosable", Value(false)}});
    EXPECT_EQ(pwv_is_closable(b), 0);
    EXPECT_EQ(pwv_is_closable(dialog), 0);
    EXPECT_EQ(pwv_is_closable(popup), 1);
}

TEST_F(PluginTest, StartResizingPicksTheHitCode)
{
    struct Case {
        int32_t top, bottom, left, right, hit;
    };
    // Single edges and proper corners map to their own code. Combinations that name no corner,
    // such as top with bottom, none or all four, fall back to the bottom right.
    const Case cases[] = {
        {1, 0, 0, 0, wm::HitTop},     {0, 1, 0, 0, wm::HitBottom},       {0, 0, 1, 0, wm::HitLeft},
        {0, 0, 0, 1, wm::HitRight},   {1, 0, 1, 0, wm::HitTopLeft},      {1, 0, 0, 1, wm::HitTopRight},
        {0, 1, 1, 0, wm::HitBottomLeft}, {0, 1, 0, 1, wm::HitBottomRight}, {1, 1, 0, 0, wm::HitBottomRight},
        {0, 0, 0, 0, wm::HitBottomRight}, {1, 1, 1, 1, wm::HitBottomRight},
    };
    const int64_t id = newWindow();
    for (const auto& c : cases) {
        // Emptied for each case, so that exactly one message, the one for this combination, is
        // looked at.
        desktop.posted.clear();
        pwv_start_resizing(id, c.top, c.bottom, c.left, c.right);
        ASSERT_EQ(desktop.posted.size(), 1u);
        EXPECT_EQ(desktop.posted[0].wParam, uintptr_t(c.hit)) << c.top << c.bottom << c.left << c.right;
    }
}

TEST_F(PluginTest, BoundsAreLogical)
{
    const int64_t id = newWindow();
    desktop.get(windowOf(id)).dpi = 144;
    desktop.get(windowOf(id)).rect = {30, 60, 180, 360};
    MethodReply reply = call("getBounds", {{"viewId", Value(id)}});
    // At 144 dpi the scale is 1.5: 30 / 1.5 = 20, 60 / 1.5 = 40, width (180 - 30) / 1.5 = 100 and
    // height (360 - 60) / 1.5 = 200.
    EXPECT_EQ(reply.result, Value(ValueMap{{"x", Value(20.0)}, {"y", Value(40.0)}, {"width", Value(100.0)},
                                           {"height", Value(200.0)}}));
    call("setSize", {{"viewId", Value(id)}, {"width", Value(int32_t{10})}, {"height", Value(int64_t{10})}});
    // The 32-bit width gives 10 * 1.5 = 15, so right = 30 + 15 = 45. The 64-bit height is not read
    // as a number and counts as 0, so bottom stays at the top edge, 60.
    EXPECT_EQ(desktop.get(windowOf(id)).rect, (Rect{30, 60, 45, 60}));
}

TEST_F(PluginTest, AppearanceCommands)
{
    const int64_t id = newWindow();
    const int64_t popup = createPopupView({{"parentId", Value(id)}});
    FakeWindow& w = desktop.get(windowOf(id));
    FakeWindow& p = desktop.get(windowOf(popup));

    // The order is alpha, red, green, blue: 300 becomes 255 and -5 becomes 0. Red sits in the
    // lowest byte of the stored colour, hence 0x000000FF.
    pwv_set_background_color(popup, 0, 300, -5, 0);  // clamped to 0..255
    EXPECT_EQ(p.accentState, 1u);
    EXPECT_EQ(p.accentColour, 0x000000FFu);
    EXPECT_EQ(p.borderColour, 0x000000FFu);
    // With all four parts at zero the window turns transparent and loses its border colour. Alpha
    // 0 alone does not do that, as the call before shows.
    pwv_set_background_color(popup, 0, 0, 0, 0);
    EXPECT_EQ(p.accentState, 2u);
    EXPECT_EQ(p.borderColour, ColourNone);
    // A captioned window with a normal title bar gets no accent.
    pwv_set_background_color(id, 255, 1, 2, 3);
    EXPECT_EQ(w.accentState, 0u);
    EXPECT_EQ(w.accentColour, 0u);
    // Once the window is no longer movable, the very colour refused above is accepted: 255, 1, 2,
    // 3 is stored as alpha, blue, green, red, 0xFF030201.
    pwv_set_movable(id, 0);
    pwv_set_background_color(id, 255, 1, 2, 3);
    EXPECT_EQ(w.accentColour, 0xFF030201u);

    pwv_set_opacity(id, 0.5);
    // 0.5 * 255 = 127.5, cut to 127.
    EXPECT_EQ(w.alpha, 127);
    EXPECT_TRUE(w.exStyles & style::ExLayered);
    pwv_set_ignore_mouse_events(id, 1, 0);
    EXPECT_EQ(pwv_is_ignore_mouse_events(id), 1);
    // Opacity and mouse pass-through share the layered style. Ending one must not remove it while
    // the other needs it, so it goes only when the opacity is back at 1.0.
    pwv_set_ignore_mouse_events(id, 0, 0);
    EXPECT_TRUE(w.exStyles & style::ExLayered);  // still translucent
    pwv_set_opacity(id, 1.0);
    EXPECT_EQ(w.alpha, 255);
    EXPECT_FALSE(w.exStyles & style::ExLayered);

    EXPECT_EQ(pwv_has_shadow(id), 1);  // framed windows always report a shadow
    pwv_set_as_frameless(id);
    EXPECT_EQ(pwv_has_shadow(id), 0);
    pwv_set_has_shadow(id, 1);
    // On a frameless window the shadow is made by extending the frame one unit in from the top.
    EXPECT_EQ(w.frameTop, 1);

    std::strcpy(reinterpret_cast<char*>(pwv_str_buf_ptr()), "dark");
    pwv_set_brightness(id);
    EXPECT_TRUE(w.dark);
    // The comparison is case-sensitive: "Dark" does not count as "dark" and switches the window
    // back to light.
    std::strcpy(reinterpret_cast<char*>(pwv_str_buf_ptr()), "Dark");
    pwv_set_brightness(id);
    EXPECT_FALSE(w.dark);
}

TEST_F(PluginTest, FullScreenSavesAndRestoresTheWindow)
{
    const int64_t id = newWindow();
    FakeWindow& w = desktop.get(windowOf(id));
    // A copy, because w refers to the live window and its rectangle changes with the next call.
    const Rect before = w.rect;
    pwv_set_full_screen(id, 1);
    EXPECT_TRUE(findViewById(id)->isFullScreen);
    EXPECT_EQ(w.rect, (Rect{0, 0, 1920, 1080}));  // the whole monitor, not the work area
    EXPECT_EQ(w.styles & style::FullScreenMask, 0u);
    // The maximize command is sent here, not posted as it is for the plain maximize call, so it is
    // found in the other list.
    ASSERT_EQ(desktop.sent.size(), 1u);
    EXPECT_EQ(desktop.sent[0].wParam, wm::ScMaximize);
    pwv_set_full_screen(id, 0);
    EXPECT_EQ(w.rect, before);
    EXPECT_EQ(w.styles & style::FullScreenMask, style::FullScreenMask);
    // Dialogs never go full screen.
    const int64_t dialog = createDialogView({});
    pwv_set_full_screen(dialog, 1);
    EXPECT_FALSE(findViewById(dialog)->isFullScreen);
}

TEST_F(PluginTest, EventsFallBackToTheChannelUntilACallbackIsAttached)
{
    ChannelLog channel;
    // Drops the callback that otherwise records the events, so that they take the way over the
    // channel. The state starts empty after this, so the flags and the channel have to be set
    // again before a window is created.
    resetState();
    state().engineCreated = true;
    state().pluginRegistered = true;
    state().channel = channel.invoker();
    // Nothing goes to the channel from this call: the three entries counted below all come from
    // the steps after it.
    EXPECT_EQ(pwv_emit_event("x", 1, 2, 3), 0);

    const int64_t id = newWindow({{"token", Value(int32_t{9})}});
    send(id, wm::Close);
    // Without a view the message carries no "viewId", and the number travels under "id" instead of
    // "token". The close event above likewise leaves out the token it does not have.
    emitEvent("taskbarMenuItemSelected", -1, 6);
    ASSERT_EQ(channel.calls.size(), 3u);
    EXPECT_EQ(channel.calls[0].first, "onEvent");
    EXPECT_EQ(channel.calls[0].second, Value(ValueMap{{"eventName", Value("viewCreated")}, {"viewId", Value(id)},
                                                      {"token", Value(int64_t{9})}}));
    EXPECT_EQ(channel.calls[1].second,
              Value(ValueMap{{"eventName", Value("preconfirm-close")}, {"viewId", Value(id)}}));
    EXPECT_EQ(channel.calls[2].second,
              Value(ValueMap{{"eventName", Value("taskbarMenuItemSelected")}, {"id", Value(int64_t{6})}}));

    // Setting none first attaches nothing; once attached, a detached callback drops the events.
    pwv_set_event_callback(nullptr);
    EXPECT_EQ(pwv_emit_event("x", 1, 2, 3), 0);
    pwv_set_event_callback(&recordEvent);
    pwv_set_event_callback(nullptr);
    // The answer is 1 although nobody receives the event: having had a callback once is
    // remembered, and the channel is not used again.
    EXPECT_EQ(pwv_emit_event("x", 1, 2, 3), 1);
    EXPECT_EQ(pwv_emit_event(nullptr, 1, 2, 3), 1);
    send(id, wm::Close);
    EXPECT_EQ(channel.calls.size(), 3u);
}

TEST_F(PluginTest, CallbackGenerationsProtectTheNewerContext)
{
    const int64_t old = pwv_event_callback_generation();
    // Setting the screen callback does not start a new generation; the count below rises by one,
    // for the event callback alone.
    pwv_set_screen_event_callback([](const char*) {});
    pwv_set_event_callback(&recordEvent);  // a newer context
    const int64_t current = pwv_event_callback_generation();
    EXPECT_EQ(current, old + 1);
    // The number belongs to an earlier context, so the call is ignored and both callbacks stay.
    // With the current number, further down, both are removed together.
    pwv_detach_isolate_callbacks(old);
    EXPECT_EQ(pwv_emit_event("ping", 7, 8, 9), 1);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().extra, 9);
    EXPECT_NE(state().screenEventCallback, nullptr);
    pwv_detach_isolate_callbacks(current);
    EXPECT_EQ(state().eventCallback, nullptr);
    EXPECT_EQ(state().screenEventCallback, nullptr);
    // The plug-in passes the token as the extra argument too.
    pwv_set_event_callback(&recordEvent);
    emitEvent("focus", 3, 11);
    EXPECT_EQ(events.back().token, 11);
    EXPECT_EQ(events.back().extra, 11);
}
