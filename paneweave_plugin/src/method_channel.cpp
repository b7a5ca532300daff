/*
 * Turns method calls into operations on views and their native windows. dispatchMethod handles
 * creation, taskbar and application-wide calls itself; any other call must name a viewId, which is
 * resolved to a record and passed through runViewCommand to a table of commands. A command reads
 * its arguments, updates the record and then touches the native window if there is one, so many
 * settings are kept and report success even without a window. Positions and sizes arrive in
 * logical units, are multiplied by the record's scale for the window system and divided by it on
 * the way back.
 */
#include "plugin_core.h"

#include <functional>
#include <unordered_map>

namespace paneweave {

namespace {

MethodReply badArgument(const std::string& key)
{
    return MethodReply::error("BAD_ARGUMENTS", "Missing or mistyped argument: " + key);
}

// Packs the colour with red in the lowest byte and leaves alpha out: R 0x12, G 0x34, B 0x56 gives
// 0x00563412.
uint32_t colourRef(const Paneweave& r)
{
    return static_cast<uint32_t>(r.backgroundColorR) | (static_cast<uint32_t>(r.backgroundColorG) << 8)
        | (static_cast<uint32_t>(r.backgroundColorB) << 16);
}

// Four zero components mean that no colour is set. Opaque black still counts as a colour because
// its alpha is not zero.
bool anyColour(const Paneweave& r)
{
    return r.backgroundColorA != 0 || r.backgroundColorR != 0 || r.backgroundColorG != 0 || r.backgroundColorB != 0;
}

// Applies the background colour as the window's accent, or clears the accent when the window has
// an ordinary title bar. It has to run again after a change to the colour, since nothing here
// watches the record.
void applyAccentColour(Paneweave& r)
{
    if (!r.window)
        return;
    // Popups, windows without the caption style and windows with a hidden title bar take the
    // accent; the others have any earlier accent removed below.
    const bool useColour = r.isPopup || (windows().styles(r.window) & style::Caption) == 0
        || r.titleBarStyle == "hidden";
    if (!useColour) {
        windows().setAccent(r.window, 0, 0);
        return;
    }
    const uint32_t accentState = anyColour(r) ? 1 : 2;
    // Same byte order as colourRef but with alpha on top: A 0x80, R 0x12, G 0x34, B 0x56 gives
    // 0x80563412.
    const uint32_t colour = (static_cast<uint32_t>(r.backgroundColorA) << 24)
        | (static_cast<uint32_t>(r.backgroundColorB) << 16) | (static_cast<uint32_t>(r.backgroundColorG) << 8)
        | static_cast<uint32_t>(r.backgroundColorR);
    windows().setAccent(r.window, accentState, colour);
}

// Reapplies everything about a popup that depends on its shadow and colour, so one call is enough
// after either changes. It does nothing for other kinds of view.
void applyPopupAppearance(Paneweave& r)
{
    if (!r.window || !r.isPopup)
        return;
    NativeWindowSystem& w = windows();
    w.setCornerPreference(r.window, r.hasShadow ? CornerPreference::Round : CornerPreference::DoNotRound);
    // Both cases set the margins, so turning the shadow off also takes back the margin that
    // turning it on had added.
    if (r.hasShadow)
        w.extendFrame(r.window, 0, 0, 0, 1);
    else
        w.extendFrame(r.window, 0, 0, 0, 0);
    // Without a colour, the border and caption get ColourNone rather than black, which is what
    // packing four zeros would produce.
    const uint32_t colour = anyColour(r) ? colourRef(r) : ColourNone;
    w.setBorderColour(r.window, colour);
    w.setCaptionColour(r.window, colour);
    applyAccentColour(r);
}

// Reads the current styles and writes them back with one bit changed, so the other bits survive.
void setStyleBit(NativeWindow window, uint32_t bit, bool on)
{
    const uint32_t styles = windows().styles(window);
    windows().setStyles(window, on ? (styles | bit) : (styles & ~bit));
}

void setExStyleBit(NativeWindow window, uint32_t bit, bool on)
{
    const uint32_t styles = windows().exStyles(window);
    windows().setExStyles(window, on ? (styles | bit) : (styles & ~bit));
}

// Enters or leaves full screen, using the style, rectangle and maximised state saved in the record
// to find the way back. Dialogs are left alone.
void setFullScreen(Paneweave& r, bool on)
{
    if (r.isDialog || !r.window)
        return;
    NativeWindowSystem& w = windows();
    // Saved only while the window is not in full screen. A repeated "on" would otherwise overwrite
    // the values to return to with those of the full-screen window.
    if (!r.isFullScreen) {
        r.savedMaximized = w.placement(r.window) == Placement::Maximized;
        r.savedStyle = w.styles(r.window);
        w.windowRect(r.window, r.savedRect);
    }
    r.isFullScreen = on;
    // Copied out because the maximise command below can run window handlers that remove the view.
    // From there on the code uses the record found again by this id, not r.
    const int64_t id = r.viewId;
    if (on) {
        w.sendSysCommand(r.window, wm::ScMaximize);
        Paneweave* record = findViewById(id);
        // A view that has gone needs nothing more, and a frameless one stays simply maximised with
        // its styles unchanged.
        if (!record || record->isFrameless)
            return;
        // Starts from the style saved before the maximise, so bits that the maximise itself added
        // are not carried over.
        w.setStyles(record->window, record->savedStyle & ~style::FullScreenMask);
        Monitor monitor;
        // Uses the monitor's full bounds rather than its work area, so the window also covers the
        // taskbar. If no monitor is found, the window keeps its maximised rectangle.
        if (w.monitorNearestWindow(record->window, monitor)) {
            w.setWindowRect(record->window, monitor.bounds);
            w.frameChanged(record->window);
        }
        return;
    }
    // The restore is posted, not sent, so the placement check below may still see a maximised
    // window.
    if (!r.savedMaximized && w.placement(r.window) != Placement::Normal)
        w.postSysCommand(r.window, wm::ScRestore);
    w.setStyles(r.window, r.savedStyle | style::FullScreenMask);
    // While the window is still maximised its rectangle is left to the system: the frame is
    // recalculated and the engine's view is fitted to the new client area. The saved rectangle is
    // applied only in the other branch.
    if (w.placement(r.window) == Placement::Maximized) {
        w.frameChanged(r.window);
        NativeWindow view = viewWindowOf(r);
        Rect client;
        if (view && w.clientRect(r.window, client))
            w.setWindowRect(view, client);
        // The window was maximised before full screen, so it is asked to return to that state.
        if (r.savedMaximized)
            w.postSysCommand(r.window, wm::ScMaximize);
    } else {
        w.setWindowRect(r.window, r.savedRect);
    }
}

// Moves the window without resizing it. The scale is chosen for the place the window is going to,
// because the target monitor may differ from the current one.
void setPosition(Paneweave& r, double x, double y)
{
    Rect rect;
    if (!r.window || !windows().windowRect(r.window, rect))
        return;
    // Falls back to 1 so that the divisions below cannot divide by zero.
    const double s = r.scale > 0 ? r.scale : 1.0;
    // The size is first turned back into logical units: 1200 pixels at scale 1.5 count as 800. If
    // the target's scale is 2, an x of 100 then becomes pixel 200.
    r.scale = scaleFactorForRect(x, y, rect.width() / s, rect.height() / s);
    windows().moveWindow(r.window, static_cast<int32_t>(x * r.scale), static_cast<int32_t>(y * r.scale));
    refreshScale(r);
}

void setPopupBounds(Paneweave& r, double x, double y, double width, double height)
{
    if (!r.window)
        return;
    r.scale = scaleFactorForRect(x, y, width, height);
    // Position and size are truncated separately, so the pixel size does not change with the
    // position. With x 10.5, width 100.5 and scale 1.5, left is 15 and the width 150, giving right
    // 165; scaling the sum of 111 would give 166.
    const Rect rect{static_cast<int32_t>(x * r.scale), static_cast<int32_t>(y * r.scale),
                    static_cast<int32_t>(x * r.scale) + static_cast<int32_t>(width * r.scale),
                    static_cast<int32_t>(y * r.scale) + static_cast<int32_t>(height * r.scale)};
    windows().setWindowRect(r.window, rect);
    refreshScale(r);
}

// The flag is stored in every case, but it changes the window only for popups and frameless views.
void setHasShadow(Paneweave& r, bool on)
{
    r.hasShadow = on;
    if (!r.window)
        return;
    if (r.isPopup) {
        applyPopupAppearance(r);
    } else if (r.isFrameless) {
        windows().extendFrame(r.window, 0, 0, on ? 1 : 0, 0);
    }
}

void setOpacity(Paneweave& r, double opacity)
{
    r.opacity = opacity;
    if (!r.window)
        return;
    // From 0.999 upwards the window counts as opaque and loses its layered style. Below that the
    // layered bit is set first, because the alpha applies only to a layered window.
    if (opacity < 0.999) {
        setExStyleBit(r.window, style::ExLayered, true);
        // Truncates to a byte: an opacity of 0.5 gives 127.
        windows().setLayeredAlpha(r.window, static_cast<uint8_t>(opacity * 255));
    } else {
        // Alpha returns to full before the layered bit is removed, the reverse of the order used
        // above.
        windows().setLayeredAlpha(r.window, 255);
        setExStyleBit(r.window, style::ExLayered, false);
        if (r.isPopup)
            applyPopupAppearance(r);
    }
}

// Maps the chosen edges to a hit code: one edge gives that edge, two adjacent ones their corner.
// Every other combination ends at the bottom right corner, including none, three or more, and
// opposite pairs such as top with bottom.
int32_t sizingHitCode(bool top, bool bottom, bool left, bool right)
{
    const int count = int(top) + int(bottom) + int(left) + int(right);
    if (count == 1) {
        if (top)
            return wm::HitTop;
        if (bottom)
            return wm::HitBottom;
        if (left)
            return wm::HitLeft;
        return wm::HitRight;
    }
    if (count == 2) {
        if (top && left)
            return wm::HitTopLeft;
        if (top && right)
            return wm::HitTopRight;
        if (bottom && left)
            return wm::HitBottomLeft;
        if (bottom && right)
            return wm::HitBottomRight;
    }
    return wm::HitBottomRight;
}

using Command = std::function<MethodReply(Paneweave&, const ValueMap&)>;

// A flag command: reads one boolean key strictly and runs the setter.
Command flagCommand(const char* key, std::function<void(Paneweave&, bool)> set)
{
    // The key is captured as a pointer, so callers must pass text that lives as long as the
    // command table, such as a string literal. A missing or mistyped flag is rejected before the
    // setter runs, so the record stays unchanged.
    return [key, set](Paneweave& r, const ValueMap& a) {
        auto v = strictFlag(a, key);
        if (!v)
            return badArgument(key);
        set(r, *v);
        return MethodReply::success();
    };
}

// Answers from the live window style, not from the record, so it reflects changes made elsewhere;
// without a window the answer is false.
Command styleQuery(uint32_t bit)
{
    return [bit](Paneweave& r, const ValueMap&) {
        return MethodReply::success(Value(r.window && (windows().styles(r.window) & bit) != 0));
    };
}

// Changes only the window, so without one the call succeeds and nothing is remembered. Because
// setMovable works on the caption style, it also affects the test in applyAccentColour.
Command styleSetter(const char* key, uint32_t bit)
{
    return flagCommand(key, [bit](Paneweave& r, bool on) {
        if (r.window)
            setStyleBit(r.window, bit, on);
    });
}

// Accepts the call and returns an empty value. For the query commands that use it, the caller
// therefore gets no boolean at all.
MethodReply noEffect(Paneweave&, const ValueMap&)
{
    return MethodReply::success();
}

// Built on first use and shared by all later calls, so commands keep their state in the record
// they are given and not in their captures.
const std::unordered_map<std::string, Command>& viewCommands()
{
    static const std::unordered_map<std::string, Command> commands = {
        {"closeWindow", [](Paneweave& r, const ValueMap&) {
             if (r.window)
                 windows().postClose(r.window);
             return MethodReply::success();
         }},
        {"destroyWindow", [](Paneweave& r, const ValueMap&) {
             // Destroys the view directly, while closeWindow only posts a request. The record must
             // not be used after this call.
             destroyView(r.viewId);
             return MethodReply::success();
         }},
        {"isPreventClose", [](Paneweave& r, const ValueMap&) { return MethodReply::success(Value(r.isPreventClose)); }},
        {"setPreventClose", flagCommand("isPreventClose", [](Paneweave& r, bool v) { r.isPreventClose = v; })},
        {"confirmClose", flagCommand("confirmClose", [](Paneweave& r, bool v) { r.confirmClose = v; })},
        {"preConfirmClose", flagCommand("preConfirmClose", [](Paneweave& r, bool v) { r.preConfirmClose = v; })},
        {"setTitle", [](Paneweave& r, const ValueMap& a) {
             auto title = strictText(a, "title");
             if (!title)
                 return badArgument("title");
             if (r.window)
                 windows().setTitle(r.window, *title);
             return MethodReply::success();
         }},
        {"getTitle", [](Paneweave& r, const ValueMap&) {
             return MethodReply::success(Value(r.window ? windows().title(r.window) : std::string()));
         }},
        {"getTitleBarStyle", [](Paneweave& r, const ValueMap&) {
             ValueMap map;
             map["style"] = Value(r.titleBarStyle);
             map["windowButtonVisibility"] = Value(r.windowButtonVisibility);
             return MethodReply::success(Value(std::move(map)));
         }},
        {"setTitleBarStyle", [](Paneweave& r, const ValueMap& a) {
             auto styleName = strictText(a, "titleBarStyle");
             if (!styleName)
                 return badArgument("titleBarStyle");
             // The text is stored unchecked; in this code only "hidden" changes behaviour.
             r.titleBarStyle = *styleName;
             // This argument is optional, and the earlier visibility stays when it is absent.
             if (auto buttons = strictFlag(a, "windowButtonVisibility"))
                 r.windowButtonVisibility = *buttons;
             // Choosing a title bar style ends frameless mode, so the margins that setHasShadow
             // may have added are reset before the frame is recalculated.
             r.isFrameless = false;
             if (r.window) {
                 windows().extendFrame(r.window, 0, 0, 0, 0);
                 windows().frameChanged(r.window);
             }
             return MethodReply::success();
         }},
        {"setAsFrameless", [](Paneweave& r, const ValueMap&) {
             // Only the flag changes here; the frame has to be recalculated for the window to take
             // it into account.
             r.isFrameless = true;
             if (r.window)
                 windows().frameChanged(r.window);
             return MethodReply::success();
         }},
        {"show", [](Paneweave& r, const ValueMap&) {
             showView(r);
             return MethodReply::success();
         }},
        {"hide", [](Paneweave& r, const ValueMap&) {
             if (r.window)
                 windows().hide(r.window);
             return MethodReply::success();
         }},
        {"isVisible", [](Paneweave& r, const ValueMap&) {
             return MethodReply::success(Value(r.window && windows().isVisible(r.window)));
         }},
        {"focus", [](Paneweave& r, const ValueMap&) {
             if (!r.window)
                 return MethodReply::success();
             if (windows().placement(r.window) == Placement::Minimized)
                 windows().postSysCommand(r.window, wm::ScRestore);
             windows().bringToFront(r.window);
             return MethodReply::success();
         }},
        {"blur", [](Paneweave& r, const ValueMap&) {
             if (r.window)
                 windows().blur(r.window);
             return MethodReply::success();
         }},
        {"isFocused", [](Paneweave& r, const ValueMap&) {
             return MethodReply::success(Value(r.window && windows().isForeground(r.window)));
         }},
        {"isOnActiveSpace", [](Paneweave&, const ValueMap&) { return MethodReply::success(Value(true)); }},
        {"maximize", [](Paneweave& r, const ValueMap& a) {
             // Checked before the window and dialog tests, so a bad argument is an error even
             // where the command would do nothing.
             auto vertically = strictFlag(a, "vertically");
             if (!vertically)
                 return badArgument("vertically");
             if (r.isDialog || !r.window)
                 return MethodReply::success();
             if (*vertically)
                 windows().postVerticalMaximize(r.window);
             else if (windows().placement(r.window) != Placement::Maximized)
                 windows().postSysCommand(r.window, wm::ScMaximize);
             return MethodReply::success();
         }},
        {"unmaximize", [](Paneweave& r, const ValueMap&) {
             if (r.window && windows().placement(r.window) != Placement::Normal)
                 windows().postSysCommand(r.window, wm::ScRestore);
             return MethodReply::success();
         }},
        {"isMaximized", [](Paneweave& r, const ValueMap&) {
             return MethodReply::success(Value(r.window && windows().placement(r.window) == Placement::Maximized));
         }},
        {"minimize", [](Paneweave& r, const ValueMap&) {
             // Full-screen windows and dialogs refuse to minimise but still report success.
             if (r.isDialog || r.isFullScreen || !r.window)
                 return MethodReply::success();
             if (windows().placement(r.window) != Placement::Minimized)
                 windows().postSysCommand(r.window, wm::ScMinimize);
             return MethodReply::success();
         }},
        {"isMinimized", [](Paneweave& r, const ValueMap&) {
             return MethodReply::success(Value(r.window && windows().placement(r.window) == Placement::Minimized));
         }},
        {"isFullScreen", [](Paneweave& r, const ValueMap&) { return MethodReply::success(Value(r.isFullScreen)); }},
        {"setFullScreen", flagCommand("isFullScreen", setFullScreen)},
        {"getBounds", [](Paneweave& r, const ValueMap&) {
             Rect rect;
             // With no window or no readable rectangle the reply is an empty map, so callers must
             // not count on the four keys.
             if (!r.window || !windows().windowRect(r.window, rect))
                 return MethodReply::success(Value(ValueMap{}));
             // The scale is refreshed before it is used as the divisor; at 1.5 a left edge at
             // pixel 300 is reported as 200.
             refreshScale(r);
             ValueMap map;
             map["x"] = Value(rect.left / r.scale);
             map["y"] = Value(rect.top / r.scale);
             map["width"] = Value(rect.width() / r.scale);
             map["height"] = Value(rect.height() / r.scale);
             return MethodReply::success(Value(std::move(map)));
         }},
        {"setSize", [](Paneweave& r, const ValueMap& a) {
             // The size is converted with the current scale: a width of 800 at 1.25 becomes 1000
             // pixels. A missing width or height is read as 0.
             refreshScale(r);
             const double width = readNumber(a, "width", 0);
             const double height = readNumber(a, "height", 0);
             if (r.window)
                 windows().resizeWindow(r.window, static_cast<int32_t>(width * r.scale),
                                        static_cast<int32_t>(height * r.scale));
             return MethodReply::success();
         }},
        {"setPosition", [](Paneweave& r, const ValueMap& a) {
             setPosition(r, readNumber(a, "x", 0), readNumber(a, "y", 0));
             return MethodReply::success();
         }},
        {"setPopupBounds", [](Paneweave& r, const ValueMap& a) {
             setPopupBounds(r, readNumber(a, "x", 0), readNumber(a, "y", 0), readNumber(a, "width", 0),
                            readNumber(a, "height", 0));
             return MethodReply::success();
         }},
        {"center", [](Paneweave& r, const ValueMap&) {
             centerOnWorkArea(r);
             return MethodReply::success();
         }},
        {"setMinimumSize", [](Paneweave& r, const ValueMap& a) {
             // Limits are stored as given, without the scale, unlike the sizes in setSize.
             r.minWidth = static_cast<int32_t>(readNumber(a, "width", 0));
             r.minHeight = static_cast<int32_t>(readNumber(a, "height", 0));
             if (r.window)
                 windows().sizeLimitsChanged(r.window);
             return MethodReply::success();
         }},
        {"setMaximumSize", [](Paneweave& r, const ValueMap& a) {
             // A missing maximum is stored as -1, which keeps it distinct from a limit of zero.
             r.maxWidth = static_cast<int32_t>(readNumber(a, "width", -1));
             r.maxHeight = static_cast<int32_t>(readNumber(a, "height", -1));
             if (r.window)
                 windows().sizeLimitsChanged(r.window);
             return MethodReply::success();
         }},
        {"setAspectRatio", [](Paneweave& r, const ValueMap& a) {
             auto ratio = strictNumber(a, "aspectRatio");
             if (!ratio)
                 return badArgument("aspectRatio");
             // Only stored; the window keeps its present size.
             r.aspectRatio = *ratio;
             return MethodReply::success();
         }},
        {"isResizable", [](Paneweave& r, const ValueMap&) { return MethodReply::success(Value(r.isResizable)); }},
        {"setResizable", flagCommand("isResizable", [](Paneweave& r, bool on) {
             // Kept in the record as well as in the window style, and isResizable answers from the
             // record.
             r.isResizable = on;
             if (r.window)
                 setStyleBit(r.window, style::ThickFrame, on);
         })},
        {"isMovable", styleQuery(style::Caption)},
        {"setMovable", styleSetter("isMovable", style::Caption)},
        {"isMinimizable", styleQuery(style::MinimizeBox)},
        {"setMinimizable", styleSetter("isMinimizable", style::MinimizeBox)},
        {"isMaximizable", styleQuery(style::MaximizeBox)},
        {"setMaximizable", styleSetter("isMaximizable", style::MaximizeBox)},
        {"isClosable", [](Paneweave& r, const ValueMap&) {
             // This is a property of the window class, so windows of the same class share the
             // answer and any change made by setClosable.
             return MethodReply::success(Value(r.window && !windows().classNoClose(r.window)));
         }},
        {"setClosable", flagCommand("isClosable", [](Paneweave& r, bool on) {
             if (r.window)
                 windows().setClassNoClose(r.window, !on);
         })},
        {"isAlwaysOnTop", [](Paneweave& r, const ValueMap&) {
             return MethodReply::success(Value(r.window && (windows().exStyles(r.window) & style::ExTopmost) != 0));
         }},
        {"setAlwaysOnTop", flagCommand("isAlwaysOnTop", [](Paneweave& r, bool on) {
             if (r.window)
                 windows().setTopmost(r.window, on);
         })},
        {"hideAppFromTaskbar", [](Paneweave& r, const ValueMap& a) {
             // Two keys are accepted and isHideAppFromTaskbar, read last, wins when both are
             // present. With neither, skip stays false and the taskbar button is shown.
             bool skip = false;
             if (auto v = strictFlag(a, "isSkipTaskbar"))
                 skip = *v;
             if (auto v = strictFlag(a, "isHideAppFromTaskbar"))
                 skip = *v;
             r.isSkipTaskbar = skip;
             if (r.window)
                 windows().setTaskbarButton(r.window, !skip);
             return MethodReply::success();
         }},
        {"hasShadow", [](Paneweave& r, const ValueMap&) {
             return MethodReply::success(Value(r.isFrameless ? r.hasShadow : true));
         }},
        {"setHasShadow", flagCommand("hasShadow", setHasShadow)},
        {"getOpacity", [](Paneweave& r, const ValueMap&) { return MethodReply::success(Value(r.opacity)); }},
        {"setOpacity", [](Paneweave& r, const ValueMap& a) {
             auto opacity = strictNumber(a, "opacity");
             if (!opacity)
                 return badArgument("opacity");
             setOpacity(r, *opacity);
             return MethodReply::success();
         }},
        {"setBrightness", [](Paneweave& r, const ValueMap& a) {
             auto brightness = strictText(a, "brightness");
             if (!brightness)
                 return badArgument("brightness");
             // Any text other than "dark" selects the light appearance.
             if (r.window)
                 windows().setDarkMode(r.window, *brightness == "dark");
             return MethodReply::success();
         }},
        {"setBackgroundColor", [](Paneweave& r, const ValueMap& a) {
             r.backgroundColorA = readColour(a, "backgroundColorA");
             r.backgroundColorR = readColour(a, "backgroundColorR");
             r.backgroundColorG = readColour(a, "backgroundColorG");
             r.backgroundColorB = readColour(a, "backgroundColorB");
             // The popup path ends in applyAccentColour too, so both kinds of window get the new
             // accent.
             if (r.isPopup)
                 applyPopupAppearance(r);
             else
                 applyAccentColour(r);
             return MethodReply::success();
         }},
        {"setIgnoreMouseEvents", flagCommand("ignore", [](Paneweave& r, bool ignore) {
             if (!r.window)
                 return;
             // Works on one copy of the styles and writes it once, so both bits change together.
             uint32_t ex = windows().exStyles(r.window);
             if (ignore) {
                 ex |= style::ExLayered | style::ExTransparent;
             } else {
                 ex &= ~style::ExTransparent;
                 // The layered style is also what carries a partial opacity, so it is removed only
                 // when setOpacity would not need it. A window at 0.5 keeps it when it starts
                 // taking mouse events again.
                 if (r.opacity >= 0.999)
                     ex &= ~style::ExLayered;
             }
             windows().setExStyles(r.window, ex);
         })},
        {"isIgnoreMouseEvents", [](Paneweave& r, const ValueMap&) {
             ValueMap map;
             map["ignore"] = Value(r.window && (windows().exStyles(r.window) & style::ExTransparent) != 0);
             map["forward"] = Value(false);
             return MethodReply::success(Value(std::move(map)));
         }},
        {"startDragging", [](Paneweave& r, const ValueMap&) {
             if (r.window)
                 windows().startDragging(r.window);
             return MethodReply::success();
         }},
        {"startResizing", [](Paneweave& r, const ValueMap& a) {
             // All four flags are checked first, which is what makes it valid to dereference the
             // optionals below without another test.
             for (const char* key : {"top", "bottom", "left", "right"}) {
                 if (!strictFlag(a, key))
                     return badArgument(key);
             }
             if (r.window)
                 windows().startResizing(r.window, sizingHitCode(*strictFlag(a, "top"), *strictFlag(a, "bottom"),
                                                                 *strictFlag(a, "left"), *strictFlag(a, "right")));
             return MethodReply::success();
         }},
        {"popUpWindowMenu", [](Paneweave& r, const ValueMap&) {
             if (r.window)
                 windows().popUpWindowMenu(r.window);
             return MethodReply::success();
         }},
        {"setBadgeLabel", noEffect},
        {"hideFromCollection", noEffect},
        {"isHideFromCollection", noEffect},
        {"isVisibleOnAllWorkspaces", noEffect},
        {"setVisibleOnAllWorkspaces", noEffect},
    };
    return commands;
}

// True only if no view shows a taskbar button, which includes the case of an empty registry.
bool allSkipTaskbar()
{
    for (auto& [id, record] : state().viewRegistry) {
        if (!record->isSkipTaskbar)
            return false;
    }
    return true;
}

} // namespace

// Progress from 0 to 1 is shown as a truncated percentage, so 0.425 becomes 42. A negative value
// clears the bar, and one above 1 makes it indeterminate.
void setProgress(Paneweave& record, double progress)
{
    if (!record.window)
        return;
    if (progress < 0)
        windows().setProgress(record.window, ProgressState::None, 0);
    else if (progress > 1)
        windows().setProgress(record.window, ProgressState::Indeterminate, 0);
    else
        windows().setProgress(record.window, ProgressState::Normal, static_cast<int32_t>(progress * 100));
}

MethodReply runViewCommand(Paneweave& record, const std::string& method, const ValueMap& args)
{
    const auto& commands = viewCommands();
    // An alias: unmaximize posts a restore for any placement other than normal, so it brings back
    // a minimised window as well.
    if (method == "restore")
        return commands.at("unmaximize")(record, args);
    auto it = commands.find(method);
    if (it == commands.end())
        return MethodReply::notImplemented();
    return it->second(record, args);
}

// Handles a call in order of what it needs: calls known by name first, then the commands that
// require a view. Null arguments count as an empty map, while any other value that is not a map is
// refused.
MethodReply dispatchMethod(const std::string& method, const Value& arguments)
{
    if (!arguments.isNull() && !arguments.isMap())
        return MethodReply::error("BAD_ARGUMENTS", "Arguments must be a map");
    // Static, so the reference below stays valid when the call came without arguments.
    static const ValueMap empty;
    const ValueMap& args = arguments.isMap() ? arguments.asMap() : empty;
    PluginState& s = state();

    if (method == "checkExistViewId")
        return MethodReply::success(Value(findViewById(readInteger(args, "viewId")) != nullptr));
    if (method == "createWindow")
        return MethodReply::success(Value(createWindowView(args)));
    if (method == "createModalDialog")
        return MethodReply::success(Value(createDialogView(args)));
    if (method == "createPopupWindow")
        return MethodReply::success(Value(createPopupView(args)));
    if (method == "completeModalDialogCreate") {
        // Second half of createModalDialog: the caller creates the dialog first and has it shown
        // with this separate call.
        showCreatedView(readInteger(args, "viewId"));
        return MethodReply::success();
    }
    if (method == "setTerminateAfterLastWindowClosed") {
        s.terminateAfterLastWindowClosed = readFlag(args, "terminateAfterLastWindowClosed", true);
        return MethodReply::success();
    }
    if (method == "setAnchorViewId") {
        // The id is not checked here; if no view has it, setProgressBar finds no record and does
        // nothing.
        s.anchorViewId = readInteger(args, "viewId");
        return MethodReply::success();
    }
    if (method == "isHideAppFromTaskbar")
        return MethodReply::success(Value(allSkipTaskbar()));
    if (method == "isHideAppTabFromTaskbar") {
        Paneweave* record = findViewById(readInteger(args, "viewId"));
        // An unknown view answers false here instead of the NO_WINDOW error.
        return MethodReply::success(Value(record && record->isSkipTaskbar));
    }
    if (method == "setProgressBar") {
        // The bar belongs to the anchor view, whichever view the caller has in mind. A missing
        // progress is read as -1, which clears it.
        if (Paneweave* record = findViewById(s.anchorViewId))
            setProgress(*record, readNumber(args, "progress", -1));
        return MethodReply::success();
    }
    if (method == "setTaskbarMenu") {
        const Value* items = find(args, "items");
        shell().updateTaskbarMenu(items ? *items : Value());
        // A choice that could not be forwarded earlier waits here until the application sets its
        // menu, and is then reported as an ordinary selection.
        if (s.pendingSelection) {
            // Copied and cleared before the event goes out, so a listener that sets the menu again
            // does not receive the same selection twice.
            const int32_t id = *s.pendingSelection;
            s.pendingSelection.reset();
            emitEvent("taskbarMenuItemSelected", -1, id);
        }
        return MethodReply::success();
    }

    // The view is resolved before the method name is looked up, so an unknown method on an unknown
    // view yields NO_WINDOW, not a not-implemented reply.
    Paneweave* record = findViewById(readInteger(args, "viewId"));
    if (!record)
        return MethodReply::error("NO_WINDOW", "No window for viewId");
    return runViewCommand(*record, method, args);
}

} // namespace paneweave
