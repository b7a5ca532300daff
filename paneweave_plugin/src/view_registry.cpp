/*
 * Keeps the table of live views and carries out what depends on it: showing and destroying views,
 * fitting and centring them, and deciding which windows of an ownership chain accept input. All of
 * it shares the one PluginState, through which the window system, the engine and the shell are
 * reached. A view enters by registerView and leaves by destroyView, which also gives input back to
 * the owner of a modal dialog. Window messages arrive at classWindowProc, which uses the same
 * table to find their view.
 */
#include "plugin_core.h"

#include <cassert>

namespace paneweave {

PluginState& state()
{
    static PluginState s;
    return s;
}

void resetState()
{
    PluginState& s = state();
    // Only the three ports are carried over; the registry, the anchor and all other fields return
    // to their initial values.
    PluginState fresh;
    fresh.windows = s.windows;
    fresh.engine = s.engine;
    fresh.shell = s.shell;
    s = std::move(fresh);
}

NativeWindowSystem& windows()
{
    assert(state().windows);
    return *state().windows;
}

ShellPort& shell()
{
    static ShellPort none;
    return state().shell ? *state().shell : none;
}

Paneweave* findViewById(int64_t viewId)
{
    auto& registry = state().viewRegistry;
    auto it = registry.find(viewId);
    return it == registry.end() ? nullptr : it->second.get();
}

Paneweave* findViewByWindow(NativeWindow window)
{
    for (auto& [id, record] : state().viewRegistry) {
        if (record->window == window)
            return record.get();
    }
    return nullptr;
}

void registerView(NativeWindow window, int64_t viewId, ViewController controller)
{
    auto record = std::make_unique<Paneweave>();
    record->viewId = viewId;
    record->viewController = controller;
    record->window = window;
    if (window)
        windows().adoptWindow(window);
    record->scale = scaleFactorForWindow(window);
    // Registering an id a second time replaces its record, and pointers to the earlier one are
    // then dangling.
    state().viewRegistry[viewId] = std::move(record);
    shell().stampWindowIdentity(window);
}

void registerMainView(NativeWindow window, int64_t viewId, ViewController controller)
{
    registerView(window, viewId, controller);
    state().anchorViewId = viewId;
}

NativeWindow viewWindowOf(const Paneweave& record)
{
    if (!record.viewController || !state().engine)
        return nullptr;
    return state().engine->viewWindow(record.viewController);
}

void showView(Paneweave& record)
{
    if (!record.window)
        return;
    // Popups return early: they are shown without activation and never brought to the foreground,
    // so the window in use keeps the focus.
    if (record.isPopup) {
        windows().show(record.window, ShowMode::NoActivate);
        return;
    }
    windows().show(record.window, ShowMode::Normal);
    windows().setForeground(record.window);
    if (record.isSkipTaskbar)
        windows().setTaskbarButton(record.window, false);
}

void showCreatedView(int64_t viewId)
{
    Paneweave* record = findViewById(viewId);
    if (!record)
        return;
    showView(*record);
    // Creating a modal dialog leaves its owner enabled; the owner is disabled here, once the
    // dialog is on screen and can take the input.
    if (record->isModal && record->parentId >= 0) {
        Paneweave* parent = findViewById(record->parentId);
        if (parent && parent->window)
            updateModalOwner(parent->window);
    }
}

void destroyView(int64_t viewId)
{
    PluginState& s = state();
    auto it = s.viewRegistry.find(viewId);
    if (it == s.viewRegistry.end())
        return;
    Paneweave& record = *it->second;
    // Copied now because the record is erased before the owner is dealt with.
    const std::optional<int64_t> owner =
        record.isModal ? std::optional<int64_t>(record.parentId) : std::nullopt;

    NativeWindow viewWindow = nullptr;
    ViewController controller = record.viewController;
    // Cleared before the teardown, so that a message handled meanwhile finds no controller and
    // leaves the view alone.
    record.viewController = nullptr;
    if (controller && s.engine) {
        viewWindow = s.engine->viewWindow(controller);
        // The view window is taken out of its parent before the controller goes. It is hidden
        // first, since a visible window without a parent would show up on the desktop by itself.
        if (viewWindow && viewWindow != record.window && windows().isWindow(viewWindow)) {
            windows().hide(viewWindow);
            windows().setParent(viewWindow, nullptr);
        }
        s.engine->destroyViewController(controller);
    }

    NativeWindow window = record.window;
    // Erased before the window is destroyed: messages sent during the destruction find no record,
    // and the count of owned views below no longer includes this one.
    s.viewRegistry.erase(it);

    if (window && window != viewWindow && windows().isWindow(window)) {
        if (s.hostWindow == window)
            s.hostWindow = nullptr;
        windows().destroyWindow(window);
    }

    if (!owner)
        return;
    Paneweave* ownerRecord = findViewById(*owner);
    if (!ownerRecord || !ownerRecord->window)
        return;
    // If the owner has dialogs 5 and 7 and 7 is destroyed, this keeps the owner disabled and
    // enables 5, which is then restored if minimized, brought to the front and given the focus.
    // With no dialog left, the owner itself is enabled and comes forward.
    updateModalOwner(ownerRecord->window);
    NativeWindow top = newestModalDescendant(ownerRecord->window);
    if (!top || !windows().isWindow(top) || !windows().isEnabled(top))
        return;
    Paneweave* topRecord = findViewByWindow(top);
    if (!topRecord)
        return;
    if (windows().placement(top) == Placement::Minimized)
        runViewCommand(*topRecord, "restore", {});
    windows().bringToFront(top);
    if (NativeWindow view = viewWindowOf(*topRecord))
        windows().setKeyboardFocus(view);
}

namespace {

// The owned views of a window: the windows it owns that have a record, in enumeration order.
std::vector<Paneweave*> ownedViews(NativeWindow window)
{
    std::vector<Paneweave*> views;
    for (NativeWindow owned : windows().ownedWindows(window)) {
        if (Paneweave* record = findViewByWindow(owned))
            views.push_back(record);
    }
    return views;
}

// The highest view id counts as the newest; none for an empty list.
Paneweave* newestOf(const std::vector<Paneweave*>& views)
{
    Paneweave* newest = nullptr;
    for (Paneweave* view : views) {
        if (!newest || view->viewId > newest->viewId)
            newest = view;
    }
    return newest;
}

void disableOwnedChain(NativeWindow window)
{
    windows().setEnabled(window, false);
    for (Paneweave* owned : ownedViews(window))
        disableOwnedChain(owned->window);
}

} // namespace

// Leaves input to one window of the ownership tree, the end of the chain of newest views. If
// window 1 owns 5 and 7, and 7 owns 9, then 1, 7 and 5 are disabled and 9 is enabled. Owned views
// count whether or not their record is marked modal.
void updateModalOwner(NativeWindow window)
{
    if (!window || !windows().isWindow(window))
        return;
    const auto owned = ownedViews(window);
    if (owned.empty()) {
        windows().setEnabled(window, true);
        return;
    }
    windows().setEnabled(window, false);
    Paneweave* newest = newestOf(owned);
    updateModalOwner(newest->window);
    for (Paneweave* other : owned) {
        // The older siblings are disabled with everything they own, so no dialog in a side branch
        // stays usable.
        if (other != newest)
            disableOwnedChain(other->window);
    }
}

// Follows the same newest-first path as updateModalOwner, so it ends at the window which that
// function leaves enabled. A window that owns no views is its own result.
NativeWindow newestModalDescendant(NativeWindow window)
{
    if (!window || !windows().isWindow(window))
        return nullptr;
    for (;;) {
        Paneweave* newest = newestOf(ownedViews(window));
        if (!newest)
            return window;
        window = newest->window;
    }
}

void fitViewToClient(Paneweave& record)
{
    if (!record.viewController || !record.window)
        return;
    NativeWindow view = viewWindowOf(record);
    if (!view)
        return;
    Rect client;
    if (!windows().clientRect(record.window, client))
        return;
    // An empty client area, as a minimized window has, leaves the view at its last size.
    if (client.width() < 1 || client.height() < 1)
        return;
    windows().setWindowRect(view, client);
    // The engine is known to be set here, because viewWindowOf gives no view without it.
    state().engine->forceRedraw(record.viewController);
}

void refreshScale(Paneweave& record)
{
    if (record.window)
        record.scale = scaleFactorForWindow(record.window);
}

double primaryScale()
{
    Monitor monitor;
    if (!windows().monitorAtPointOrPrimary(Point{0, 0}, monitor))
        return 1.0;
    // 96 dots per inch is scale 1, so 144 gives 1.5.
    return monitor.dpi / 96.0;
}

void centerOnWorkArea(Paneweave& record)
{
    Rect rect;
    Monitor monitor;
    if (!record.window || !windows().windowRect(record.window, rect)
        || !windows().monitorNearestWindow(record.window, monitor))
        return;
    const Rect& work = monitor.workArea;
    // On a work area from 0 to 1920 a window 800 wide starts at 560. One 2000 wide starts at -40
    // and sticks out equally on both sides.
    windows().moveWindow(record.window, work.left + (work.width() - rect.width()) / 2,
                         work.top + (work.height() - rect.height()) / 2);
}

void centerOnParent(NativeWindow window, NativeWindow parent)
{
    if (!window || !parent)
        return;
    Rect bounds;
    Rect rect;
    if (!windows().frameBounds(parent, bounds) || !windows().windowRect(window, rect))
        return;
    windows().moveWindow(window, bounds.left + (bounds.width() - rect.width()) / 2,
                         bounds.top + (bounds.height() - rect.height()) / 2);
}

void nudgeViewSize(Paneweave& record)
{
    if (record.window)
        windows().nudgeChild(record.window);
}

// A value is the finished result of the message; none leaves the message to the caller.
// handleWindowProc is asked first and can take any message away from the cases below.
std::optional<intptr_t> classWindowProc(NativeWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    intptr_t result = 0;
    if (handleWindowProc(window, message, wParam, lParam, &result))
        return result;
    Paneweave* record = findViewByWindow(window);
    switch (message) {
    case wm::Size:
        if (record)
            fitViewToClient(*record);
        return 0;
    case wm::EraseBackground:
        // A result of 1 says the background is already erased, so nothing is painted behind a
        // popup.
        if (record && record->isPopup)
            return 1;
        return std::nullopt;
    case wm::Activate:
        // The low word holds the activation state and the high word whether the window is
        // minimized, hence the mask.
        if ((wParam & 0xFFFF) != wm::ActiveInactive && record && record->viewController) {
            if (NativeWindow view = viewWindowOf(*record))
                windows().setKeyboardFocus(view);
        }
        return 0;
    default:
        return std::nullopt;
    }
}

} // namespace paneweave
