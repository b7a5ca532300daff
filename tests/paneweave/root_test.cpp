// The start of the interface in the main window, the ids, the facade, window creation with its first
// frame and fade, and the two-question close protocol, against the recording plug-in and the in-memory
// engine.
#include "harness.h"

#include <gtest/gtest.h>

using namespace qv::paneweave;
using qv::test::Harness;

namespace {

// Result of a task that the test watches from outside. A failed task leaves `value` empty and
// fills `error`; `done` is set in both cases, so waiting loops test that alone.
template<class T>
struct Outcome {
    std::optional<T> value;
    std::string error;
    bool done = false;
};

// The task and the outcome are taken by value so that both live in the coroutine's own frame
// across suspensions. A failure of the task is thrown again by co_await and becomes text here.
template<class T>
QCoro::Task<void> collect(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome)
{
    try {
        outcome->value = co_await std::move(task);
    } catch (const std::exception& error) {
        outcome->error = error.what();
    }
    // Set last, so whoever sees `done` also finds the value or the error in place.
    outcome->done = true;
}

// A QCoro task starts running when it is called and goes on after its Task object is dropped, so
// the result of collect() need not be kept. A task that never suspends is therefore done before
// this returns, and the shared pointer keeps the outcome alive for one that finishes after the
// caller has gone.
template<class T>
std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<Outcome<T>>();
    collect(std::move(task), outcome);
    return outcome;
}

// A void task has no result to store, so true stands for having ended without an exception.
QCoro::Task<void> collectVoid(QCoro::Task<void> task, std::shared_ptr<Outcome<bool>> outcome)
{
    try {
        co_await std::move(task);
        outcome->value = true;
    } catch (const std::exception& error) {
        outcome->error = error.what();
    }
    outcome->done = true;
}

// Being no template, this overload is chosen for void tasks, where an optional of void could not
// be formed.
std::shared_ptr<Outcome<bool>> start(QCoro::Task<void> task)
{
    auto outcome = std::make_shared<Outcome<bool>>();
    collectVoid(std::move(task), outcome);
    return outcome;
}

WindowBuilder page(const char* source)
{
    // The lambda keeps the pointer, not the text, so `source` has to outlive the builder; string
    // literals do.
    return [source](const BuildContext&, qint64) { return ViewContent{QUrl(QString::fromUtf8(source)), {}}; };
}

// Opens a window through the facade and pumps until it has faded in; returns its public id.
qint64 open(Harness& h, WindowOptions options = {})
{
    auto outcome = start(Paneweave::addWindow(std::move(options), page("call.qml")));
    // The bound of 40 frames, 640 ms of test time, turns a window that never finishes opening into
    // a failed expectation instead of an endless loop.
    for (int i = 0; i < 40 && !outcome->done; ++i) {
        h.pump();
    }
    EXPECT_TRUE(outcome->done);
    EXPECT_EQ(outcome->error, "");
    // A failed creation gives -1.
    return outcome->value.value_or(-1);
}

bool close(Harness& h, qint64 publicId)
{
    // The id is looked up before the task exists, so a missing root throws from here and is not
    // stored in the outcome.
    auto outcome = start(Paneweave::fromId(publicId).closeWindow());
    for (int i = 0; i < 60 && !outcome->done; ++i) {
        h.pump();
    }
    EXPECT_TRUE(outcome->done);
    // False covers both a close that answered false and one that did not finish within 60 frames;
    // the expectation above tells them apart.
    return outcome->value.value_or(false);
}

std::string failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    // A fixed text instead of an empty one makes a missing exception readable when the comparison
    // fails.
    return "no failure";
}

} // namespace

TEST(PaneweaveRoot, TheFacadeNeedsARunningRoot)
{
    const std::string message = "globalRootState not initialized. Use runMultiApp instead of runApp or runWidget";
    EXPECT_EQ(failureOf([] { Paneweave::allWindowViewIds(); }), message);
    EXPECT_EQ(failureOf([] { Paneweave::fromId(1); }), message);
    // The task is discarded without being awaited, so the message can be seen here only because
    // addWindow throws from the call itself.
    EXPECT_EQ(failureOf([] { (void)Paneweave::addWindow({}, page("x.qml")); }), message);
    {
        // The inner scope ends the harness, and with it the root state, before the last check.
        Harness h;
        h.start();
        EXPECT_EQ(Paneweave::allWindowViewIds(), std::vector<qint64>{1});
    }
    EXPECT_EQ(failureOf([] { Paneweave::allWindowViewIds(); }), message); // the root was disposed
}

TEST(PaneweaveRoot, TheMainWindowGetsItsOptionsAndFadesInAfterItsFirstFrame)
{
    Harness h;
    h.start();
    EXPECT_EQ(h.manager().initialRealId(), 0);
    // A real id is the public id plus the shift, so public 1 is view 0 while the shift is -1.
    EXPECT_EQ(h.manager().shift(), -1);
    EXPECT_EQ(h.manager().anchor(), 0);
    ASSERT_EQ(h.contentHost.placed.count(0), 1u);
    EXPECT_EQ(h.contentHost.placed[0].second, ViewRole::main);

    EXPECT_EQ(h.calls("pwv_set_anchor_view_id").at(0).args, std::vector<double>{0});
    EXPECT_EQ(h.calls("pwv_set_size").at(0).args, (std::vector<double>{0, 1280, 720}));
    // The window is taller than the visible area, so centring gives y = (688 - 720) / 2 = -16; x
    // is (1280 - 1280) / 2 = 0.
    EXPECT_EQ(h.calls("pwv_set_position").at(0).args, (std::vector<double>{0, 0, -16})); // centred on 1280 × 688
    EXPECT_EQ(h.calls("pwv_set_background_color").at(0).args, (std::vector<double>{0, 255, 11, 13, 18}));
    EXPECT_EQ(h.calls("pwv_set_min_size").at(0).args, (std::vector<double>{0, 780, 540}));
    EXPECT_EQ(h.calls("pwv_set_title").at(0).text, "Quorvane");
    EXPECT_TRUE(h.calls("pwv_set_always_on_top").size() == 1); // only the reset of view 0
    EXPECT_TRUE(h.calls("pwv_show").empty());

    h.pump(); // the first frame
    // Another 14 frames are 224 ms, enough for the fade to reach 1.
    h.pump(14);
    ASSERT_EQ(h.calls("pwv_show").size(), 1u);
    const auto values = h.opacities(0);
    ASSERT_GE(values.size(), 4u);
    EXPECT_EQ(values[1], 0.0); // the reset of view 0 set 1.0 first
    // Sorting is checked from the second value on, because the leading 1.0 of the reset would
    // break the rising order.
    EXPECT_TRUE(std::is_sorted(values.begin() + 1, values.end()));
    EXPECT_EQ(values.back(), 1.0);
}

// The limit is tested from both sides: at 9999 ms the creation is still pending, and one
// millisecond later it is not. The clock is moved directly because pump() would draw the missing
// frame.
TEST(PaneweaveRoot, AMainWindowWithoutAFirstFrameIsShownAfterTenSeconds)
{
    Harness h;
    h.start();
    h.clock.advance(9999); // nothing drawn
    EXPECT_TRUE(h.manager().hasPendingCreates());
    h.clock.advance(1);
    EXPECT_FALSE(h.manager().hasPendingCreates());
    // Frames drawn now also let the fade run to its end; a second completion would show up as a
    // second pwv_show.
    h.pump(16); // the late first frame completes nothing twice
    EXPECT_EQ(h.calls("pwv_show").size(), 1u);
    EXPECT_EQ(h.opacities(0).back(), 1.0);
}

// The shift is settled by the first secondary window, which is public 2: real 1 gives -1, real 7
// gives 5 and real 6 gives 4. The initial window stays public 1 even where the sum would point
// elsewhere, as in the second case, where 1 + 5 is 6 but the real id is 0.
TEST(PaneweaveIds, PublicIdsFollowTheInitialWindow)
{
    struct Case {
        const char* what;
        bool viewZeroInPlugin;
        qint64 burnTo;        // the engine's next view id before the plug-in creates windows
        qint64 expectedShift; // after the first secondary window
        std::vector<qint64> secondaryRealIds;
    };
    const std::vector<Case> cases{
        {"fresh start", true, 1, -1, {1, 2, 3}},
        {"development restart, next view 7", true, 7, 5, {7, 8}},
        {"replacement main window 5", false, 5, 4, {6, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        // Has to be set before start(), which is when the root finds out whether view 0 exists.
        h.checkExist0 = c.viewZeroInPlugin;
        // The host view has taken id 0, so the next is 1 already; burning ids for that case would
        // use up 1 and move every expected id.
        if (c.burnTo > 1) {
            h.burnViewIds(c.burnTo);
        }
        h.start();
        h.pump(16);
        const qint64 initial = h.manager().initialRealId();
        // Without view 0 the root creates a main window of its own, which gets the next engine id,
        // 5.
        EXPECT_EQ(initial, c.viewZeroInPlugin ? 0 : 5);
        EXPECT_EQ(h.manager().realToPublic(initial), 1);
        std::vector<qint64> expectedPublic{1};
        for (std::size_t i = 0; i < c.secondaryRealIds.size(); ++i) {
            const qint64 publicId = open(h);
            // Public ids count on from the main window's 1, whatever the real ids are.
            EXPECT_EQ(publicId, qint64(i) + 2);
            EXPECT_EQ(Paneweave::fromId(publicId).realId(), c.secondaryRealIds[i]);
            expectedPublic.push_back(publicId);
        }
        EXPECT_EQ(h.manager().shift(), c.expectedShift);
        EXPECT_EQ(Paneweave::fromId(1).realId(), initial);
        EXPECT_EQ(Paneweave::allWindowViewIds(), expectedPublic);
    }
}

TEST(PaneweaveIds, ASmallPublicIdIsStillTranslated)
{
    Harness h;
    h.burnViewIds(7);
    h.start();
    // No secondary window has been opened, so the shift is still -1 despite the burnt ids, and 0 +
    // -1 gives -1.
    EXPECT_EQ(Paneweave::fromId(0).realId(), -1); // 0 + shift: logged, still used
}

TEST(PaneweaveRoot, AMissingLibraryFailsThePlacementOfTheReplacementWindow)
{
    Harness h(true, "libpaneweave_no_such_library.so");
    // The failure leaves start() as an exception. The log stays empty because no call reaches the
    // recording library.
    EXPECT_EQ(failureOf([&] { h.start(); }), "Unable to get primary display.");
    EXPECT_TRUE(h.callNames().empty());
}

TEST(PaneweaveCreate, OptionsAreCompletedAndAppliedInOrder)
{
    Harness h;
    h.start();
    h.pump(16);
    // Drops the calls of the main window's start, so index 0 below belongs to the new window.
    h.clearCalls();
    open(h, {}); // no size, no colour: 800 × 600 and white
    std::vector<std::string> steps;
    for (const auto& name : h.callNames()) {
        // Display and cursor queries are left out, as are the opacity calls, whose number depends
        // on the frames drawn. The frame query stays because its place between creation and
        // positioning is part of the order.
        if (name == "pwv_get_frame" || (name.rfind("pwv_get_", 0) != 0 && name != "pwv_set_opacity")) {
            steps.push_back(name);
        }
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"pwv_create_window", "pwv_get_frame", "pwv_set_position",
                                               "pwv_set_background_color", "pwv_show"}));
    // Centring gives x = (1280 - 800) / 2 = 240 and y = (688 - 600) / 2 = 44. The leading 0 is the
    // token, the two ones are visibility and the position flag, and -1 is the parent.
    EXPECT_EQ(h.calls("pwv_create_window").at(0).args, (std::vector<double>{0, 800, 600, 1, 1, 240, 44, -1}));
    EXPECT_EQ(h.calls("pwv_set_background_color").at(0).args, (std::vector<double>{1, 255, 255, 255, 255}));
    // The size went along with the creation, so no separate call is expected.
    EXPECT_TRUE(h.calls("pwv_set_size").empty());

    h.clearCalls();
    WindowOptions call;
    call.size = QSizeF(480, 420);
    call.minimumSize = QSizeF(360, 340);
    call.backgroundColor = QColor::fromRgba(0xFF0B0D12u);
    call.title = QStringLiteral("Quorvane · Appel");
    call.alwaysOnTop = true;
    call.alignment = Alignment::topRight();
    // Public 3 is real 2 under the shift of -1, which is why the calls below carry 2.
    EXPECT_EQ(open(h, call), 3);
    // Top right puts x at 1280 - 480 = 800 and y at 0.
    EXPECT_EQ(h.calls("pwv_create_window").at(0).args, (std::vector<double>{0, 480, 420, 1, 1, 800, 0, -1}));
    EXPECT_EQ(h.calls("pwv_create_window").at(0).text, "Quorvane · Appel");
    EXPECT_EQ(h.calls("pwv_set_min_size").at(0).args, (std::vector<double>{2, 360, 340}));
    EXPECT_EQ(h.calls("pwv_set_always_on_top").at(0).args, (std::vector<double>{2, 1}));
    EXPECT_EQ(h.contentHost.placed[2].second, ViewRole::secondary);
    EXPECT_EQ(h.opacities(2).back(), 1.0);
}

// Two failures at different depths: a negative code from the plug-in's creation call, and a
// display lookup that fails before that call is made. In both the message arrives in the task's
// outcome rather than as an exception from addWindow.
TEST(PaneweaveCreate, NativeFailuresReachTheCallerAndRegisterNothing)
{
    for (const auto& [code, message] : std::vector<std::pair<int64_t, std::string>>{
             {-1, "Failed to create view, tokenId: 0. Error: timeout"},
             {-2, "Failed to create view, tokenId: 0. Error: force close"}}) {
        Harness h;
        h.start();
        h.createOverride = code;
        auto outcome = start(Paneweave::addWindow({}, page("x.qml")));
        h.pump();
        EXPECT_TRUE(outcome->done);
        EXPECT_EQ(outcome->error, message);
        EXPECT_EQ(Paneweave::allWindowViewIds(), std::vector<qint64>{1});
    }
    Harness h;
    h.start();
    // Cleared after start(), because placing the main window needs the display as well.
    h.primaryDisplay.clear();
    h.clearCalls();
    auto outcome = start(Paneweave::addWindow({}, page("x.qml")));
    // Read without pumping, since the lookup fails before the task first suspends.
    EXPECT_EQ(outcome->error, "Unable to get primary display.");
    EXPECT_TRUE(h.calls("pwv_create_window").empty());
}

TEST(PaneweaveClose, ASecondaryWindowClosesThroughTheTwoQuestions)
{
    Harness h;
    h.start();
    h.pump(16);
    const qint64 second = open(h);
    h.clearCalls();
    EXPECT_TRUE(close(h, second));
    std::vector<std::string> protocol;
    for (const auto& name : h.callNames()) {
        // Fade steps are removed because their number depends on the frames, while the protocol
        // calls have a fixed order.
        if (name != "pwv_set_opacity") {
            protocol.push_back(name);
        }
    }
    // Each pwv_close_window meets the next state of the plug-in: the first raises the first
    // question, the second, after pre-confirm is set, raises the other, and the third finds both
    // flags set and destroys the window.
    EXPECT_EQ(protocol, (std::vector<std::string>{"pwv_close_window", "pwv_set_pre_confirm", "pwv_close_window",
                                                  "pwv_set_confirm", "pwv_set_prevent_close", "pwv_close_window"}));
    // The plug-in is addressed by real id, so public window 2 is looked up as 1 here, while the
    // observer below is told 2.
    const auto fade = h.opacities(1);
    ASSERT_GE(fade.size(), 3u);
    EXPECT_EQ(fade.front(), 1.0);
    EXPECT_EQ(fade.back(), 0.0);
    EXPECT_EQ(h.observer->closed, std::vector<qint64>{2});
    EXPECT_EQ(h.windows.count(1), 0u); // destroyed by the plug-in
    EXPECT_EQ(Paneweave::allWindowViewIds(), std::vector<qint64>{1});
    // An id without a window answers false rather than failing, so callers may close twice.
    EXPECT_FALSE(close(h, second)); // already gone
    EXPECT_FALSE(close(h, 9));      // never existed
}

// The second request arrives while the first is still running. Both must end with true, and the
// observer must hear of the window once.
TEST(PaneweaveClose, TwoClosesOfOneWindowShareOneWait)
{
    Harness h;
    h.start();
    h.pump(16);
    const qint64 second = open(h);
    auto first = start(Paneweave::fromId(second).closeWindow());
    auto again = start(Paneweave::fromId(second).closeWindow());
    for (int i = 0; i < 40 && !(first->done && again->done); ++i) {
        h.pump();
    }
    EXPECT_EQ(first->value, true);
    EXPECT_EQ(again->value, true);
    EXPECT_EQ(h.observer->closed, std::vector<qint64>{2});
}

TEST(PaneweaveClose, ClosingTheAnchorClosesTheOthersNewestFirst)
{
    Harness h;
    h.start();
    h.pump(16);
    // With the host view on 0, this uses up 1 and 2, so the window opened next is real 3; the
    // later call uses up 4 in the same way. The gaps make real and public ids differ clearly, so a
    // mix-up of the two would show.
    h.burnViewIds(3);
    open(h); // real 3
    h.burnViewIds(5);
    open(h); // real 5
    EXPECT_TRUE(close(h, 1));
    std::vector<double> confirmed;
    for (const auto& call : h.calls("pwv_set_confirm")) {
        // Calls that switch the confirmation off are skipped, leaving one entry for each window
        // whose close was confirmed.
        if (call.args[1] == 1) {
            confirmed.push_back(call.args[0]);
        }
    }
    EXPECT_EQ(confirmed, (std::vector<double>{5, 3, 0}));
    // The public ids are computed from the real ones, as the gaps in the engine's ids carry over
    // to them.
    EXPECT_EQ(h.observer->closed, (std::vector<qint64>{h.manager().realToPublic(5), h.manager().realToPublic(3), 1}));
    // The initial window is hidden and made transparent to the mouse, not destroyed.
    EXPECT_EQ(h.calls("pwv_hide").at(0).args, std::vector<double>{0});
    // The last call counts, since earlier ones may have set the same property; the values mean
    // ignoring on and forwarding off for view 0.
    EXPECT_EQ(h.calls("pwv_set_ignore_mouse_events").back().args, (std::vector<double>{0, 1, 0}));
    EXPECT_EQ(h.windows.count(0), 1u);
}

// The anchor closes the others one at a time, newest first, so abandoning window 5 must stop the
// sequence before 3 and 0 are asked anything.
TEST(PaneweaveClose, AnAbortedCloseKeepsTheRemainingWindowsAndTheAnchor)
{
    Harness h;
    h.start();
    h.pump(16);
    h.burnViewIds(3);
    open(h);
    h.burnViewIds(5);
    open(h);
    auto anchorClose = start(Paneweave::fromId(1).closeWindow());
    // Let the anchor's first step begin on window 5, then abandon 5's close.
    for (int i = 0; i < 40 && !h.manager().cascade().isAttached(5); ++i) {
        h.pump();
    }
    ASSERT_TRUE(h.manager().cascade().isAttached(5));
    // From here the log holds what happens after the abort, so a single pre-confirm for 3 or 0 is
    // proof that the sequence went on.
    h.clearCalls();
    h.manager().cascade().abort(5);
    h.pump(30);
    for (const auto& call : h.calls("pwv_set_pre_confirm")) {
        EXPECT_NE(call.args[0], 3.0);
        EXPECT_NE(call.args[0], 0.0);
    }
    EXPECT_TRUE(h.manager().isWindow(3));
    EXPECT_TRUE(h.manager().isWindow(0));
    // The caller's task is neither completed nor failed by the abort; it stays waiting.
    EXPECT_FALSE(anchorClose->done);
}

TEST(PaneweaveClose, TheTitleBarButtonClosesWithoutAWaiter)
{
    Harness h;
    h.start();
    h.pump(16);
    const qint64 second = open(h);
    // The bridge takes the real id, unlike the facade. No task waits for this close, so the test
    // pumps a fixed 30 frames and then looks at the observer.
    h.bridge->softCloseWindow(Paneweave::fromId(second).realId()); // what the plug-in does for the button
    h.pump(30);
    EXPECT_EQ(h.observer->closed, std::vector<qint64>{second});
    EXPECT_EQ(Paneweave::allWindowViewIds(), std::vector<qint64>{1});
}

TEST(PaneweaveClose, ACloseWaitsForAPendingCreation)
{
    Harness h;
    h.start();
    h.pump(16);
    const qint64 second = open(h);
    h.clearCalls();
    // Switched on after the second window has opened, so just the late one is given id 100 without
    // an engine view.
    h.createWithoutView = true; // its first frame never comes
    auto creating = start(Paneweave::addWindow({}, page("late.qml")));
    EXPECT_TRUE(h.manager().hasPendingCreates());
    auto closing = start(Paneweave::fromId(second).closeWindow());
    h.pump(30);
    // After 480 ms the close has not reached its first confirmation, because the creation is still
    // pending.
    EXPECT_TRUE(h.calls("pwv_set_pre_confirm").empty());
    EXPECT_FALSE(closing->done);
    // Uses up the ten seconds that a creation waits for its first frame. That ends the pending
    // state and lets the held close go on, and both tasks then finish while pumping.
    h.clock.advance(10000); // the creation's wait is over
    for (int i = 0; i < 60 && !(closing->done && creating->done); ++i) {
        h.pump();
    }
    EXPECT_EQ(closing->value, true);
    EXPECT_TRUE(creating->done);
}

TEST(PaneweaveEvents, EventsReachTheObserversAndVanishedViewsAreDisposedOnce)
{
    Harness h;
    h.start();
    h.pump(16);
    const qint64 second = open(h);
    const qint64 real = Paneweave::fromId(second).realId();
    // Events carry real ids, and the observer gets them translated to public ones, hence "move:2"
    // for real 1.
    fake_pwv::emitEvent("move", real, -1);
    fake_pwv::emitEvent("focus", real, -1);
    fake_pwv::emitEvent("focus", -1, -1); // no view id: ignored
    fake_pwv::emitEvent("focus", 77, -1); // not a window: ignored
    EXPECT_EQ(h.observer->events, (QStringList{QStringLiteral("move:2"), QStringLiteral("focus:2")}));

    QvViewControllerDestroy(h.windows[real].controller); // the engine view goes away on its own
    // The plug-in's table must lose the window too, or the existence check would still answer yes
    // for it. No event announces the loss, so the root has to notice it while frames are pumped.
    h.windows.erase(real);
    h.pump(2);
    EXPECT_EQ(h.observer->closed, std::vector<qint64>{second});
    EXPECT_EQ(h.contentHost.placed.count(real), 0u);
    EXPECT_EQ(Paneweave::allWindowViewIds(), std::vector<qint64>{1});
}

TEST(PaneweaveFade, ACloseFadeStopsTheRunningOpenFade)
{
    Harness h;
    h.start();
    h.pump(16);
    const qint64 real = Paneweave::fromId(open(h)).realId();
    h.clearCalls();
    // The window is already visible, so the fade is run directly on the manager to have one in
    // progress when the close fade starts.
    auto opening = start(h.manager().animateOpen(real));
    // Three frames are 48 ms, too short for the open fade to finish.
    h.pump(3);
    auto closing = start(h.manager().animateClose(real));
    h.pump(20);
    // The interrupted fade must still complete its task, otherwise a caller awaiting it would
    // hang.
    EXPECT_TRUE(opening->done);
    EXPECT_TRUE(closing->done);
    const auto values = h.opacities(real);
    // The open fade rises below 1; the close fade starts at 1 and only falls: nothing of the open fade
    // is applied after it.
    const auto closeStart = std::find(values.begin() + 1, values.end(), 1.0);
    // The first 1.0 after the opening value marks the start of the close fade; if it is missing,
    // the ranges below would have no boundary.
    ASSERT_NE(closeStart, values.end());
    EXPECT_TRUE(std::is_sorted(values.begin(), closeStart));
    // Walking the tail backwards and finding it ascending means that, read forwards, it never
    // rises. A leftover step of the open fade would break that order.
    EXPECT_TRUE(std::is_sorted(std::make_reverse_iterator(values.end()), std::make_reverse_iterator(closeStart)));
    EXPECT_EQ(values.back(), 0.0);
}

TEST(PaneweaveRoot, HiddenReadsAsInactiveWhileAWindowIsRegistered)
{
    Harness h;
    h.start();
    EXPECT_EQ(h.state->lifecycleStateFor(Qt::ApplicationHidden), Qt::ApplicationInactive);
    EXPECT_EQ(h.state->lifecycleStateFor(Qt::ApplicationActive), Qt::ApplicationActive);
    // Removes the only registered window, after which the hidden state is passed through
    // unchanged.
    h.manager().disposeView(0);
    EXPECT_EQ(h.state->lifecycleStateFor(Qt::ApplicationHidden), Qt::ApplicationHidden);
}

// The brightness goes out when it differs from the last one sent, not whenever the snapshot is
// replaced. Three replacements here lead to one call, and it is addressed to the secondary window
// alone.
TEST(PaneweaveShell, SecondaryWindowsFollowTheMainShellsBrightnessOnce)
{
    Harness h;
    h.start();
    h.pump(16);
    const qint64 real = Paneweave::fromId(open(h)).realId();
    h.clearCalls();
    AppShellSnapshot dark;
    dark.brightness = Brightness::dark;
    h.state->shellRegistry().replace(dark);
    // The frames give the change time to reach the window before the next snapshot replaces it.
    h.pump(2);
    h.state->shellRegistry().replace(dark); // equal: nobody is told
    AppShellSnapshot darkScaled = dark;
    darkScaled.interfaceScale = 1.25; // changed, same brightness: nothing is sent again
    h.state->shellRegistry().replace(darkScaled);
    h.pump(2);
    const auto sent = h.calls("pwv_set_brightness");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].args, std::vector<double>{double(real)});
    EXPECT_EQ(sent[0].text, "dark");

    // A window opened now gets the brightness when it is added.
    h.clearCalls();
    // The registry still holds the dark snapshot and is not replaced again, so a brightness call
    // after the clearing comes from adding this window.
    open(h);
    EXPECT_FALSE(h.calls("pwv_set_brightness").empty());
    EXPECT_EQ(h.calls("pwv_set_brightness").front().text, "dark");
}
