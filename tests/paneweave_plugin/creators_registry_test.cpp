// View creators, the registry and the owner chain of modal dialogs.
#include "plugin_fixture.h"

using namespace paneweave;
using namespace paneweave::testing;

TEST_F(PluginTest, WindowWithEmptyOptionsIsCentredDefaultSizedAndAnnounced)
{
    // Has to be set before the window is created, because size and scale are worked out at
    // creation.
    desktop.monitorList[0].dpi = 144;  // primary display at scale 1.5
    const int64_t id = newWindow();
    ASSERT_GE(id, 0);
    FakeWindow& w = desktop.get(windowOf(id));
    // The default 800 x 600 times 1.5 gives 1200 x 900.
    EXPECT_EQ(w.rect.width(), 1200);
    EXPECT_EQ(w.rect.height(), 900);
    EXPECT_EQ(w.rect.left, (1920 - 1200) / 2);
    // Centring uses the work area, 1040 high, not the full 1080 of the monitor: (1040 - 900) / 2 =
    // 70.
    EXPECT_EQ(w.rect.top, (1040 - 900) / 2);
    EXPECT_EQ(w.title, "");
    EXPECT_FALSE(w.visible);  // the caller shows it
    EXPECT_EQ(findViewById(id)->titleBarStyle, "normal");
    EXPECT_EQ(findViewById(id)->scale, 1.5);
    // The view fills the client area and was redrawn before the announcement.
    NativeWindow view = engine.viewWindow(findViewById(id)->viewController);
    EXPECT_EQ(desktop.get(view).parent, windowOf(id));
    // The rectangle is relative to the parent window, so it starts at 0, 0 wherever the window
    // itself stands.
    EXPECT_EQ(desktop.get(view).rect, (Rect{0, 0, 1200, 900}));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "viewCreated");
    EXPECT_EQ(events[0].viewId, id);
    // Without a token in the options the event carries -1.
    EXPECT_EQ(events[0].token, -1);
}

TEST_F(PluginTest, OptionsAreReadByKind)
{
    // A 64-bit width is not a number here and falls back to the default; a 32-bit one is used.
    const int64_t a = newWindow({{"width", Value(int64_t{500})}, {"height", Value(int32_t{300})}});
    EXPECT_EQ(desktop.get(windowOf(a)).rect.width(), 800);
    EXPECT_EQ(desktop.get(windowOf(a)).rect.height(), 300);
    // The token goes back as its low 32 bits, widened again.
    const int64_t b = newWindow({{"token", Value(int64_t{0x100000007})}, {"title", Value("Salon")},
                                 {"position", Value(ValueMap{{"x", Value(10.0)}, {"y", Value(int32_t{20})}})}});
    EXPECT_EQ(events.back().token, 7);
    EXPECT_EQ(desktop.get(windowOf(b)).title, "Salon");
    // Both kinds of number work inside the position, and giving one replaces the centring.
    EXPECT_EQ(desktop.get(windowOf(b)).rect.left, 10);
    EXPECT_EQ(desktop.get(windowOf(b)).rect.top, 20);
}

TEST_F(PluginTest, HiddenTitleBarIsAppliedAtCreation)
{
    const int64_t id = newWindow({{"titleBarStyle", Value("hidden")}, {"windowButtonVisibility", Value(false)}});
    EXPECT_EQ(findViewById(id)->titleBarStyle, "hidden");
    EXPECT_FALSE(findViewById(id)->windowButtonVisibility);
}

TEST_F(PluginTest, CreationFailuresLeaveNothingBehind)
{
    const int64_t owner = newWindow();
    events.clear();
    // Taken after the owner exists, so any native window left over from a failed attempt makes the
    // count differ at the end.
    const size_t windowsBefore = desktop.all.size();

    EXPECT_EQ(createDialogView({{"modal", Value(true)}, {"parentId", Value(int64_t{999})}}), -1);
    EXPECT_EQ(createPopupView({}), -1);
    // Each switch is turned back before the next attempt, so that every failure has a single
    // cause. When no controller can be made, the window meant to hold it must not remain.
    engine.failControllers = true;
    EXPECT_EQ(newWindow(), -1);
    EXPECT_EQ(createPopupView({{"parentId", Value(owner)}}), -1);
    engine.failControllers = false;
    desktop.failMakers = true;
    EXPECT_EQ(newWindow(), -1);
    desktop.failMakers = false;
    // Without a running engine creation is refused, even though windows and controllers could be
    // made again.
    state().engineCreated = false;
    EXPECT_EQ(newWindow(), -1);

    EXPECT_EQ(desktop.all.size(), windowsBefore);
    // The single record is the owner's.
    EXPECT_EQ(state().viewRegistry.size(), 1u);
    EXPECT_TRUE(events.empty());
}

TEST_F(PluginTest, NonModalDialogWithUnknownOwnerIsOwnerlessAndCentred)
{
    // A modal dialog would be refused with this id. Without modality the unknown owner is dropped,
    // and the record says -1 instead of 999.
    const int64_t id = createDialogView({{"parentId", Value(int64_t{999})}});
    ASSERT_GE(id, 0);
    FakeWindow& w = desktop.get(windowOf(id));
    EXPECT_EQ(w.owner, nullptr);
    EXPECT_EQ(w.rect.width(), 400);
    // The default size is 400 x 300, so left is 760 and top, within the work area, (1040 - 300) /
    // 2 = 370.
    EXPECT_EQ(w.rect.left, (1920 - 400) / 2);
    EXPECT_EQ(w.rect.top, (1040 - 300) / 2);
    EXPECT_TRUE(findViewById(id)->isDialog);
    EXPECT_EQ(findViewById(id)->parentId, -1);
}

TEST_F(PluginTest, PopupStartsPastTheCloseQuestionsWithoutTaskbarButton)
{
    const int64_t owner = newWindow();
    const int64_t id = createPopupView({{"parentId", Value(owner)}});
    ASSERT_GE(id, 0);
    Paneweave& r = *findViewById(id);
    EXPECT_TRUE(r.isPopup);
    // Both close questions count as already answered, so closing a popup does not ask them.
    EXPECT_TRUE(r.confirmClose);
    EXPECT_TRUE(r.preConfirmClose);
    EXPECT_TRUE(r.isFrameless);
    EXPECT_TRUE(r.hasShadow);
    EXPECT_TRUE(r.isSkipTaskbar);
    FakeWindow& w = desktop.get(r.window);
    EXPECT_FALSE(w.taskbarButton);
    EXPECT_EQ(w.owner, windowOf(owner));
    // Without a size or position a popup gets 240 x 320 at the origin and, unlike windows and
    // dialogs, is not centred.
    EXPECT_EQ(w.rect, (Rect{0, 0, 240, 320}));
    EXPECT_EQ(w.accentState, 2u);  // no colour: transparent
    EXPECT_EQ(w.borderColour, ColourNone);

    showCreatedView(id);
    // A popup is shown without being activated, so opening it does not take the activation from
    // another window.
    EXPECT_EQ(w.lastShow, ShowMode::NoActivate);
}

TEST_F(PluginTest, RegisteringAnIdAgainReplacesTheRecordOnly)
{
    // Made directly on the desktop, with no creator or controller involved, so that only the
    // bookkeeping of the registry is tested.
    NativeWindow first = desktop.make(FakeWindow::Kind::Plain, 10, 10);
    NativeWindow second = desktop.make(FakeWindow::Kind::Plain, 10, 10);
    registerView(first, 50, nullptr);
    registerView(second, 50, nullptr);
    EXPECT_EQ(findViewById(50)->window, second);
    // The replaced record is no longer found by its window either, yet the window lives on:
    // registering again does not destroy what the old record pointed to.
    EXPECT_EQ(findViewByWindow(first), nullptr);
    EXPECT_TRUE(desktop.isWindow(first));
}

TEST_F(PluginTest, DestroyingTheMainViewDestroysTheHostWindow)
{
    NativeWindow host = desktop.make(FakeWindow::Kind::Plain, 800, 600);
    ViewController controller = engine.createViewController(800, 600);
    state().hostWindow = host;
    // Registering the main view also makes it the anchor, which the destroy call below relies on
    // to find its id.
    registerMainView(host, engine.viewId(controller), controller);
    EXPECT_EQ(state().anchorViewId, engine.viewId(controller));
    EXPECT_EQ(findViewByWindow(host)->viewId, engine.viewId(controller));

    destroyView(state().anchorViewId);
    EXPECT_FALSE(desktop.isWindow(host));
    // The stored handle is cleared along with the window, so nothing keeps pointing to a destroyed
    // host.
    EXPECT_EQ(state().hostWindow, nullptr);
    EXPECT_EQ(engine.destroyedControllers, 1);
}

TEST_F(PluginTest, FitLeavesTheViewAloneWhileMinimized)
{
    const int64_t id = newWindow();
    NativeWindow view = engine.viewWindow(findViewById(id)->viewController);
    desktop.get(windowOf(id)).placement = Placement::Minimized;
    // A size no fit would choose: if the view were adjusted in spite of the minimized window, the
    // 5 x 5 would be gone.
    desktop.get(view).rect = {0, 0, 5, 5};
    fitViewToClient(*findViewById(id));
    EXPECT_EQ(desktop.get(view).rect, (Rect{0, 0, 5, 5}));
}

TEST_F(PluginTest, ModalChainFollowsTheNewestDialog)
{
    const int64_t owner = newWindow();
    const int64_t older = createDialogView({{"modal", Value(true)}, {"parentId", Value(owner)}});
    showCreatedView(older);
    const int64_t newer = createDialogView({{"modal", Value(true)}, {"parentId", Value(owner)}});
    showCreatedView(newer);
    EXPECT_FALSE(desktop.get(windowOf(owner)).enabled);
    // Both dialogs name the same owner, yet the older one is blocked as well: only the newest in
    // the chain accepts input.
    EXPECT_FALSE(desktop.get(windowOf(older)).enabled);
    EXPECT_TRUE(desktop.get(windowOf(newer)).enabled);

    // Closing the newest hands input and foreground back by one step, to the older dialog. The
    // owner stays disabled until the last modal dialog over it is gone.
    destroyView(newer);
    EXPECT_FALSE(desktop.get(windowOf(owner)).enabled);
    EXPECT_TRUE(desktop.get(windowOf(older)).enabled);
    EXPECT_EQ(desktop.foreground, windowOf(older));

    destroyView(older);
    EXPECT_TRUE(desktop.get(windowOf(owner)).enabled);
    EXPECT_EQ(desktop.foreground, windowOf(owner));
}

TEST_F(PluginTest, SkipTaskbarWindowLosesItsButtonOnEveryShow)
{
    const int64_t id = newWindow();
    call("hideAppFromTaskbar", {{"viewId", Value(id)}, {"isSkipTaskbar", Value(true)}});
    // Puts the button back by hand, so that its absence below is the work of the show call and not
    // of the earlier hide command.
    desktop.get(windowOf(id)).taskbarButton = true;
    call("show", {{"viewId", Value(id)}});
    EXPECT_FALSE(desktop.get(windowOf(id)).taskbarButton);
    EXPECT_EQ(desktop.foreground, windowOf(id));
    EXPECT_EQ(desktop.get(windowOf(id)).lastShow, ShowMode::Normal);
}
