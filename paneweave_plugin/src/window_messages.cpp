/*
 * Turns native window messages into named plugin events and into changes of the window's record.
 * handleWindowProc is the way in: it offers a message to the engine first, unless it is a
 * lifecycle message, and passes what the engine leaves to handleWindowMessage. That function finds
 * the record by window handle and returns either a result or an empty optional, which becomes
 * false for the caller. Sizing and closing have their own helpers, driven by windowState and the
 * flags in the record.
 */
#include "plugin_core.h"

namespace paneweave {

namespace {

// These messages skip the engine in handleWindowProc, so the plugin's own handling gets them even
// if the engine would have consumed them.
bool isLifecycleMessage(uint32_t message)
{
    switch (message) {
    case wm::Destroy:
    case wm::Close:
    case wm::QueryEndSession:
    case wm::Quit:
    case wm::EndSession:
    case wm::NcDestroy:
        return true;
    default:
        return false;
    }
}

bool isMaximized(NativeWindow window)
{
    return windows().placement(window) == Placement::Maximized;
}

std::optional<intptr_t> onSize(Paneweave& record, uintptr_t sizeType)
{
    const auto fullScreen = static_cast<int32_t>(WindowState::FullScreen);
    // SizeMaximized alone does not tell full screen from maximized. With isFullScreen set it means
    // entering full screen; without the flag it falls through to "maximize" below.
    if (record.isFullScreen && sizeType == wm::SizeMaximized && record.windowState != fullScreen) {
        emitEvent("enter-full-screen", record.viewId, -1);
        record.windowState = fullScreen;
        return std::nullopt;
    }
    if (!record.isFullScreen && sizeType == wm::SizeRestored && record.windowState == fullScreen) {
        nudgeViewSize(record);
        const int64_t id = record.viewId;
        // The state is stored before the event goes out, so a size message raised from inside the
        // event already sees Normal.
        record.windowState = static_cast<int32_t>(WindowState::Normal);
        emitEvent("leave-full-screen", id, -1);
        return std::nullopt;
    }
    // While the state is still full screen, any other size change is swallowed, so no "maximize"
    // or "minimize" is sent for it.
    if (record.windowState == fullScreen)
        return std::nullopt;
    if (sizeType == wm::SizeMaximized) {
        record.windowState = static_cast<int32_t>(WindowState::Maximized);
        emitEvent("maximize", record.viewId, -1);
        return std::nullopt;
    }
    if (sizeType == wm::SizeMinimized) {
        record.windowState = static_cast<int32_t>(WindowState::Minimized);
        emitEvent("minimize", record.viewId, -1);
        return 0;
    }
    // A restored size is named by the state it ends: Maximized gives "unmaximize", Minimized gives
    // "restore". A restored size in the Normal state is a plain resize and sends nothing here.
    if (sizeType == wm::SizeRestored && record.windowState == static_cast<int32_t>(WindowState::Maximized)) {
        record.windowState = static_cast<int32_t>(WindowState::Normal);
        emitEvent("unmaximize", record.viewId, -1);
        return std::nullopt;
    }
    if (sizeType == wm::SizeRestored && record.windowState == static_cast<int32_t>(WindowState::Minimized)) {
        record.windowState = static_cast<int32_t>(WindowState::Normal);
        emitEvent("restore", record.viewId, -1);
        return std::nullopt;
    }
    return std::nullopt;
}

bool onlyPopupsLeft()
{
    for (auto& [id, record] : state().viewRegistry) {
        if (!record->isPopup)
            return false;
    }
    return true;
}

// Closing is a chain of gates. Each unmet gate sends its event and leaves the window open, so a
// later Close message has to come once the flag has changed. Popups skip the gates.
void onClose(Paneweave& record)
{
    const int64_t id = record.viewId;
    if (record.isPopup) {
        destroyView(id);
        emitEvent("popup-closed", id, -1);
        return;
    }
    if (!record.preConfirmClose) {
        emitEvent("preconfirm-close", id, -1);
        return;
    }
    if (record.isPreventClose) {
        emitEvent("close", id, -1);
        return;
    }
    if (!record.confirmClose) {
        emitEvent("confirm-close", id, -1);
        return;
    }
    destroyView(id);
    // Checked after the view is destroyed. An empty registry also counts as having only popups
    // left.
    if (state().terminateAfterLastWindowClosed && onlyPopupsLeft())
        windows().postQuit(0);
}

} // namespace

void applyAspectRatio(double ratio, uintptr_t edge, Rect& rect)
{
    // Written as a negation so that NaN is turned away along with zero and negative ratios; the
    // rectangle then stays as it is.
    if (!(ratio > 0))
        return;
    int32_t w = rect.width();
    int32_t h = rect.height();
    // The leading side keeps its dragged length and the other is computed. With ratio 2 and an 800
    // by 500 rectangle, EdgeRight gives 800 by 400, while EdgeBottomRight gives 1000 by 500.
    const bool widthLeads = edge == wm::EdgeLeft || edge == wm::EdgeRight || edge == wm::EdgeTopLeft
        || edge == wm::EdgeBottomLeft;
    if (widthLeads)
        h = static_cast<int32_t>(w / ratio);
    else
        w = static_cast<int32_t>(h * ratio);
    // The sides opposite the dragged edge stay put: EdgeTopLeft moves left and top while right and
    // bottom hold still.
    switch (edge) {
    case wm::EdgeLeft:
    case wm::EdgeTopLeft:
        rect.left = rect.right - w;
        rect.top = rect.bottom - h;
        break;
    case wm::EdgeTop:
    case wm::EdgeTopRight:
        rect.right = rect.left + w;
        rect.top = rect.bottom - h;
        break;
    case wm::EdgeBottomLeft:
        rect.left = rect.right - w;
        rect.bottom = rect.top + h;
        break;
    case wm::EdgeRight:
    case wm::EdgeBottom:
    case wm::EdgeBottomRight:
        rect.right = rect.left + w;
        rect.bottom = rect.top + h;
        break;
    default:
        break;
    }
}

// Cuts off the part of a maximized window that hangs over the work area, taking the overhang to be
// equal on opposite sides. With the work area starting at 0, left -8 and right 1928 give dx = -8,
// so they become 0 and 1920.
void maximizedClientInset(Rect& rect)
{
    Monitor monitor;
    if (!windows().monitorNearestRect(rect, monitor)) {
        rect.left += 8;
        rect.top += 8;
        rect.right -= 8;
        rect.bottom -= 8;
        return;
    }
    const int32_t dx = rect.left - monitor.workArea.left;
    const int32_t dy = rect.top - monitor.workArea.top;
    rect.left -= dx;
    rect.right += dx;
    rect.top -= dy;
    rect.bottom += dy;
}

std::optional<intptr_t> handleWindowMessage(NativeWindow window, uint32_t message, uintptr_t wParam,
                                             intptr_t lParam)
{
    // This id is obtained at run time, so it cannot be a switch case. It is matched before the
    // record lookup and reported with view id -1.
    const uint32_t selection = shell().selectionMessage();
    if (selection != 0 && message == selection) {
        emitEvent("taskbarMenuItemSelected", -1, static_cast<int32_t>(static_cast<uint32_t>(wParam)));
        return 0;
    }
    if (message == wm::DisplayChange)
        handleDisplayChange();

    Paneweave* record = findViewByWindow(window);
    if (!record)
        return std::nullopt;

    switch (message) {
    case wm::DpiChanged:
        // The low word of wParam is the new DPI: 144 / 96 gives a scale of 1.5.
        record->scale = static_cast<float>(wParam & 0xFFFF) / 96.0f;
        nudgeViewSize(*record);
        return std::nullopt;
    case wm::NcCalcSize: {
        if (wParam == 0)
            return std::nullopt;
        Rect& rect = *reinterpret_cast<Rect*>(lParam);
        if (record->isFullScreen && record->titleBarStyle != "normal") {
            if (record->isFrameless)
                maximizedClientInset(rect);
            // Returning 0 keeps the rectangle as the client area, so no standard frame is drawn
            // around it.
            return 0;
        }
        if (record->isFrameless) {
            if (isMaximized(window))
                maximizedClientInset(rect);
            return 0;
        }
        if (record->titleBarStyle == "hidden") {
            if (isMaximized(window)) {
                maximizedClientInset(rect);
            } else {
                rect.left += 8;
                rect.right -= 8;
                rect.bottom -= 8;
                if (windows().buildNumber() < 22000)
                    rect.top += 1;
            }
            return 0;
        }
        return std::nullopt;
    }
    case wm::NcHitTest:
        if (!record->isResizable)
            return 0;
        return std::nullopt;
    case wm::GetMinMaxInfo: {
        refreshScale(*record);
        auto& info = *reinterpret_cast<MinMaxInfo*>(lParam);
        // The limits are multiplied by the scale just refreshed: a minWidth of 400 at 1.5 becomes
        // 600 pixels. A minimum of 0 and a maximum of -1 mean no limit.
        if (record->minWidth != 0)
            info.minTrackSize.x = static_cast<int32_t>(record->minWidth * record->scale);
        if (record->minHeight != 0)
            info.minTrackSize.y = static_cast<int32_t>(record->minHeight * record->scale);
        if (record->maxWidth != -1)
            info.maxTrackSize.x = static_cast<int32_t>(record->maxWidth * record->scale);
        if (record->maxHeight != -1)
            info.maxTrackSize.y = static_cast<int32_t>(record->maxHeight * record->scale);
        return 0;
    }
    case wm::NcActivate: {
        // Read before the event, since the application may destroy the view while handling it.
        const bool hiddenOrFrameless = record->titleBarStyle == "hidden" || record->isFrameless;
        emitEvent(wParam != 0 ? "focus" : "blur", record->viewId, -1);
        if (hiddenOrFrameless)
            return 1;
        return std::nullopt;
    }
    case wm::ExitSizeMove: {
        const int64_t id = record->viewId;
        // Sizing and Moving set these flags, so a drag that changed nothing ends without "resized"
        // or "moved".
        if (record->isResizing) {
            record->isResizing = false;
            emitEvent("resized", id, -1);
        }
        // The application may have destroyed the view from inside the event.
        record = findViewById(id);
        if (record && record->isMoving) {
            record->isMoving = false;
            emitEvent("moved", id, -1);
        }
        if ((record = findViewById(id)))
            refreshScale(*record);
        return 0;
    }
    case wm::Moving:
        record->isMoving = true;
        emitEvent("move", record->viewId, -1);
        return 0;
    case wm::Sizing: {
        record->isResizing = true;
        const int64_t id = record->viewId;
        emitEvent("resize", id, -1);
        // Looked up again after the event. The rectangle behind lParam is changed in place, which
        // makes the drag itself follow the ratio.
        if ((record = findViewById(id)))
            applyAspectRatio(record->aspectRatio, wParam, *reinterpret_cast<Rect*>(lParam));
        return std::nullopt;
    }
    case wm::Size:
        return onSize(*record, wParam);
    case wm::Close:
        onClose(*record);
        return 0;
    case wm::ShowWindow:
        emitEvent(wParam == 1 ? "show" : "hide", record->viewId, -1);
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

bool handleWindowProc(NativeWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t* result)
{
    PluginState& s = state();
    if (!isLifecycleMessage(message)) {
        Paneweave* record = findViewByWindow(window);
        // A window without a record of its own borrows the anchor view's controller, so the engine
        // can still see its messages.
        if (!record)
            record = findViewById(s.anchorViewId);
        if (record && record->viewController && s.engine
            && s.engine->handleTopLevelMessage(record->viewController, window, message, wParam, lParam, result))
            return true;
    }
    // The engine has had its turn by now; only the plugin's own handling depends on registration.
    if (!s.pluginRegistered)
        return false;
    if (auto handled = handleWindowMessage(window, message, wParam, lParam)) {
        if (result)
            *result = *handled;
        return true;
    }
    return false;
}

} // namespace paneweave
