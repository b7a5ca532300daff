// An in-memory desktop for the plug-in's rules: windows with rectangles, styles, owners and a message
// queue, monitors, and an engine whose views are child windows of that desktop.
#pragma once

#include "plugin_core.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace paneweave::testing {

// One window of the fake desktop. Most setters of the window system just store their value here,
// so a test reads back what the plug-in asked for. Fields such as placement and dpi are written by
// no method, and a test sets them to play the system's part.
struct FakeWindow {
    enum class Kind { Host, Dialog, Popup, View, Plain };
    Kind kind = Kind::Plain;
    std::string title;
    Rect rect;
    bool visible = false;
    bool enabled = true;
    Placement placement = Placement::Normal;
    uint32_t styles = style::FullScreenMask;
    uint32_t exStyles = 0;
    NativeWindow owner = nullptr;
    NativeWindow parent = nullptr;
    bool modal = false;
    bool taskbarButton = true;
    bool dark = false;
    uint8_t alpha = 255;
    uint32_t accentState = 0;
    uint32_t accentColour = 0;
    uint32_t borderColour = 0;
    int32_t frameTop = 0, frameBottom = 0;
    // Stays 0 until a test sets it, and windowDpi() passes it on unchanged. That is the same
    // answer a window that no longer exists gets.
    double dpi = 0;
    // Counts calls of show() only. A window made visible through setWindowRect() is not counted,
    // which lets a test tell the two ways apart.
    int showCount = 0;
    ShowMode lastShow = ShowMode::Normal;
    ProgressState progress = ProgressState::None;
    int32_t progressValue = 0;
};

struct PostedMessage {
    NativeWindow window;
    uint32_t message;
    uintptr_t wParam;
};

class FakeNativeWindows : public NativeWindowSystem {
public:
    // Owns the windows. A handle is the address of its FakeWindow, and the unique_ptr keeps that
    // address fixed while the map changes.
    std::map<NativeWindow, std::unique_ptr<FakeWindow>> all;
    // Needed beside the map because the map sorts by address, which says nothing about age.
    std::vector<NativeWindow> order;  // creation order = enumeration order
    std::vector<Monitor> monitorList;
    std::deque<PostedMessage> posted;
    // Handles in the order of their destruction. They are for comparison only, since the objects
    // behind them are gone.
    std::vector<NativeWindow> destroyed;
    NativeWindow foreground = nullptr;
    NativeWindow focused = nullptr;
    // Kept per kind and not per window, as a window class style is: setting it through one window
    // changes it for every window of the same class.
    std::map<FakeWindow::Kind, bool> classNoCloseFlag;
    bool quitPosted = false;
    uint32_t build = 22631;
    Point cursor{0, 0};
    // Makes the host, dialog and popup makers return null. make() itself ignores it, so engine
    // views can still be created; FakeEngine::failControllers covers those.
    bool failMakers = false;

    FakeNativeWindows()
    {
        // The desktop starts with a single primary monitor at 96 dpi, where logical and physical
        // pixels are equal. Its work area is 40 pixels shorter than its bounds, so a mix-up of the
        // two shows in a test.
        Monitor m;
        m.handle = reinterpret_cast<MonitorHandle>(1);
        m.bounds = {0, 0, 1920, 1080};
        m.workArea = {0, 0, 1920, 1040};
        m.dpi = 96;
        m.deviceName = "\\\\.\\DISPLAY1";
        m.primary = true;
        monitorList.push_back(m);
    }

    // at() throws for a handle that is unknown or already destroyed, so a stale handle ends the
    // test with an exception instead of reading freed memory. Methods that must accept such
    // handles ask isWindow() first.
    FakeWindow& get(NativeWindow w) { return *all.at(w); }

    NativeWindow make(FakeWindow::Kind kind, int32_t width, int32_t height)
    {
        auto window = std::make_unique<FakeWindow>();
        window->kind = kind;
        window->rect = {0, 0, width, height};
        // The handle is read before the move, because the local pointer is null afterwards.
        NativeWindow handle = window.get();
        all[handle] = std::move(window);
        order.push_back(handle);
        return handle;
    }

    NativeWindow newHostWindow(const std::string& title, int32_t width, int32_t height) override
    {
        if (failMakers)
            return nullptr;
        NativeWindow w = make(FakeWindow::Kind::Host, width, height);
        get(w).title = title;
        return w;
    }
    NativeWindow newDialogWindow(const std::string& title, int32_t width, int32_t height, bool modal, bool,
                                 NativeWindow owner) override
    {
        if (failMakers)
            return nullptr;
        // A modeless dialog drops the owner it was given, so ownedWindows() lists a dialog under
        // its owner only when it is modal.
        NativeWindow w = make(FakeWindow::Kind::Dialog, width, height);
        get(w).title = title;
        get(w).modal = modal;
        get(w).owner = modal ? owner : nullptr;
        return w;
    }
    NativeWindow newPopupWindow(int32_t width, int32_t height, NativeWindow owner) override
    {
        if (failMakers)
            return nullptr;
        NativeWindow w = make(FakeWindow::Kind::Popup, width, height);
        get(w).owner = owner;
        return w;
    }
    // Removes just this window and records its handle. No message is sent, children and owned
    // windows stay, and the foreground and focus fields keep their values, so whatever else must
    // go has to be cleaned up by the caller.
    void destroyWindow(NativeWindow w) override
    {
        all.erase(w);
        std::erase(order, w);
        destroyed.push_back(w);
    }
    bool isWindow(NativeWindow w) override { return all.count(w) != 0; }
    void setParent(NativeWindow child, NativeWindow parent) override { get(child).parent = parent; }
    // Returns the oldest child that is still alive, or null when there is none.
    NativeWindow firstChild(NativeWindow w) override
    {
        for (NativeWindow c : order) {
            if (get(c).parent == w)
                return c;
        }
        return nullptr;
    }
    // The flag can only make a window visible. Passing false leaves the visibility as it was and
    // does not hide the window.
    void setWindowRect(NativeWindow w, const Rect& rect, bool show) override
    {
        get(w).rect = rect;
        if (show)
            get(w).visible = true;
    }
    void moveWindow(NativeWindow w, int32_t x, int32_t y) override
    {
        // The right-hand side is built completely before it is assigned, so width() and height()
        // still see the old rectangle. Moving {100, 100, 300, 200} to 10, 20 gives {10, 20, 210,
        // 120}.
        Rect& r = get(w).rect;
        r = {x, y, x + r.width(), y + r.height()};
    }
    void resizeWindow(NativeWindow w, int32_t width, int32_t height) override
    {
        Rect& r = get(w).rect;
        r.right = r.left + width;
        r.bottom = r.top + height;
    }
    bool windowRect(NativeWindow w, Rect& rect) override
    {
        if (!isWindow(w))
            return false;
        rect = get(w).rect;
        return true;
    }
    // No frame is modelled, so the client area is the whole window moved to the origin. A
    // minimized window gives an empty rectangle, which lets tests check that such a size is not
    // taken for a real one.
    bool clientRect(NativeWindow w, Rect& rect) override
    {
        if (!isWindow(w))
            return false;
        const FakeWindow& f = get(w);
        if (f.placement == Placement::Minimized)
            rect = {};
        else
            rect = {0, 0, f.rect.width(), f.rect.height()};
        return true;
    }
    // Equal to the window rectangle, so no difference for an invisible border ever enters the
    // numbers of a test.
    bool frameBounds(NativeWindow w, Rect& rect) override { return windowRect(w, rect); }
    void frameChanged(NativeWindow) override {}
    void nudgeChild(NativeWindow) override { ++nudges; }
    int nudges = 0;

    // Records the mode but leaves placement alone: a test that needs a maximized or minimized
    // window sets that field itself.
    void show(NativeWindow w, ShowMode mode) override
    {
        FakeWindow& f = get(w);
        f.visible = true;
        f.showCount++;
        f.lastShow = mode;
    }
    void hide(NativeWindow w) override { get(w).visible = false; }
    bool isVisible(NativeWindow w) override { return get(w).visible; }
    bool isEnabled(NativeWindow w) override { return get(w).enabled; }
    void setEnabled(NativeWindow w, bool enabled) override { get(w).enabled = enabled; }
    Placement placement(NativeWindow w) override { return get(w).placement; }
    // Posted messages wait in the queue and sent ones go to a list of their own, so a test can
    // check which way a command took. Neither is carried out.
    void postSysCommand(NativeWindow w, uint32_t command) override { posted.push_back({w, 0x0112, command}); }
    void sendSysCommand(NativeWindow w, uint32_t command) override { sent.push_back({w, 0x0112, command}); }
    std::vector<PostedMessage> sent;
    // Only queues the close. The window lives on until the test takes the message out and delivers
    // it.
    void postClose(NativeWindow w) override { posted.push_back({w, wm::Close, 0}); }
    void postQuit(int32_t) override { quitPosted = true; }
    void setForeground(NativeWindow w) override { foreground = w; }
    void bringToFront(NativeWindow w) override { foreground = w; }
    bool isForeground(NativeWindow w) override { return foreground == w; }
    // Clears the foreground whichever window is named, so afterwards no window is in front.
    void blur(NativeWindow) override { foreground = nullptr; }
    void setKeyboardFocus(NativeWindow w) override { focused = w; }
    void postVerticalMaximize(NativeWindow w) override { posted.push_back({w, 0x00A3, 0}); }
    // Lists owned windows oldest first. Views are left out because their owner is null, and they
    // would otherwise turn up when the unowned windows are asked for.
    std::vector<NativeWindow> ownedWindows(NativeWindow owner) override
    {
        std::vector<NativeWindow> owned;
        for (NativeWindow w : order) {
            if (get(w).owner == owner && get(w).kind != FakeWindow::Kind::View)
                owned.push_back(w);
        }
        return owned;
    }
    void setTitle(NativeWindow w, const std::string& title) override { get(w).title = title; }
    std::string title(NativeWindow w) override { return get(w).title; }
    uint32_t styles(NativeWindow w) override { return get(w).styles; }
    void setStyles(NativeWindow w, uint32_t s) override { get(w).styles = s; }
    uint32_t exStyles(NativeWindow w) override { return get(w).exStyles; }
    void setExStyles(NativeWindow w, uint32_t s) override { get(w).exStyles = s; }
    // Topmost is nothing more than a bit of the extended styles, so exStyles() shows it and a
    // later setExStyles() without that bit takes it away.
    void setTopmost(NativeWindow w, bool on) override
    {
        get(w).exStyles = on ? (get(w).exStyles | style::ExTopmost) : (get(w).exStyles & ~style::ExTopmost);
    }
    void setLayeredAlpha(NativeWindow w, uint8_t alpha) override { get(w).alpha = alpha; }
    // Dialogs and host windows share one class, so both read and write the same no-close flag.
    // Each other kind has its own.
    FakeWindow::Kind classOf(NativeWindow w)
    {
        const auto kind = get(w).kind;
        return kind == FakeWindow::Kind::Dialog ? FakeWindow::Kind::Host : kind;
    }
    bool classNoClose(NativeWindow w) override { return classNoCloseFlag[classOf(w)]; }
    void setClassNoClose(NativeWindow w, bool on) override { classNoCloseFlag[classOf(w)] = on; }
    void setDarkMode(NativeWindow w, bool dark) override { get(w).dark = dark; }
    void setCornerPreference(NativeWindow, CornerPreference) override {}
    void extendFrame(NativeWindow w, int32_t, int32_t, int32_t top, int32_t bottom) override
    {
        get(w).frameTop = top;
        get(w).frameBottom = bottom;
    }
    void setBorderColour(NativeWindow w, uint32_t colour) override { get(w).borderColour = colour; }
    void setCaptionColour(NativeWindow, uint32_t) override {}
    void setAccent(NativeWindow w, uint32_t state, uint32_t colour) override
    {
        get(w).accentState = state;
        get(w).accentColour = colour;
    }
    void setTaskbarButton(NativeWindow w, bool present) override { get(w).taskbarButton = present; }
    void setProgress(NativeWindow w, ProgressState state, int32_t value) override
    {
        get(w).progress = state;
        get(w).progressValue = value;
    }
    void startDragging(NativeWindow) override {}
    void startResizing(NativeWindow w, int32_t hit) override { posted.push_back({w, 0x00A1, uintptr_t(hit)}); }
    void popUpWindowMenu(NativeWindow) override {}
    std::vector<Monitor> monitors() override { return monitorList; }
    // Accepts a destroyed handle, unlike most getters here, and answers 0 for it.
    double windowDpi(NativeWindow w) override { return isWindow(w) ? get(w).dpi : 0; }
    bool monitorNearestWindow(NativeWindow w, Monitor& monitor) override
    {
        return monitorNearestRect(get(w).rect, monitor);
    }
    // Looks only at the top left corner and measures no distance. Right and bottom edges are
    // exclusive, so a left of 1920 belongs to a neighbour that starts there and not to a monitor
    // ending there. When no monitor contains the corner, the first in the list is used.
    bool monitorNearestRect(const Rect& rect, Monitor& monitor) override
    {
        if (monitorList.empty())
            return false;
        monitor = monitorList.front();
        for (const Monitor& m : monitorList) {
            if (rect.left >= m.bounds.left && rect.left < m.bounds.right && rect.top >= m.bounds.top
                && rect.top < m.bounds.bottom)
                monitor = m;
        }
        return true;
    }
    // Ignores the point and looks for the primary flag. Without a flagged monitor it returns false
    // and leaves the output as it was.
    bool monitorAtPointOrPrimary(Point, Monitor& monitor) override
    {
        for (const Monitor& m : monitorList) {
            if (m.primary) {
                monitor = m;
                return true;
            }
        }
        return false;
    }
    bool cursorPosition(Point& p) override
    {
        p = cursor;
        return true;
    }
    uint32_t buildNumber() override { return build; }
};

// Creates its views as windows of the fake desktop, so parenting, sizes and destruction of views
// can be checked there like those of any other window. It keeps a reference to the desktop, which
// must outlive it.
class FakeEngine : public EnginePort {
public:
    explicit FakeEngine(FakeNativeWindows& windows) : _windows(windows) {}

    struct Controller {
        int64_t id;
        NativeWindow view;
        int redraws = 0;
    };
    // Entries stay here after destruction, so the pointers handed out remain valid and a test can
    // still read the redraw count of a destroyed view.
    std::vector<std::unique_ptr<Controller>> controllers;
    // Ids start at 1 and are not used twice by one engine.
    int64_t nextId = 1;
    bool failControllers = false;
    std::vector<uint32_t> offered;                 // messages offered to the engine
    std::vector<uint32_t> consumes;                // messages the engine consumes
    int destroyedControllers = 0;

    ViewController createViewController(int32_t width, int32_t height) override
    {
        // Fails before an id is taken, so a failed creation leaves no gap in the ids.
        if (failControllers)
            return nullptr;
        auto c = std::make_unique<Controller>();
        c->id = nextId++;
        c->view = _windows.make(FakeWindow::Kind::View, width, height);
        controllers.push_back(std::move(c));
        return controllers.back().get();
    }
    int64_t viewId(ViewController c) override { return static_cast<Controller*>(c)->id; }
    NativeWindow viewWindow(ViewController c) override { return static_cast<Controller*>(c)->view; }
    void forceRedraw(ViewController c) override { static_cast<Controller*>(c)->redraws++; }
    void destroyViewController(ViewController c) override
    {
        // The view may already have gone with its window. The check keeps its handle from being
        // listed twice among the destroyed windows.
        auto* controller = static_cast<Controller*>(c);
        if (_windows.isWindow(controller->view))
            _windows.destroyWindow(controller->view);
        ++destroyedControllers;
    }
    bool handleTopLevelMessage(ViewController, NativeWindow, uint32_t message, uintptr_t, intptr_t,
                               intptr_t* result) override
    {
        // Recorded before the decision, so the list also holds messages that the engine then
        // declines.
        offered.push_back(message);
        for (uint32_t m : consumes) {
            // A consumed message sets a result of 42, which a test can recognise as the engine's
            // answer. For a declined message the result is not touched.
            if (m == message) {
                *result = 42;
                return true;
            }
        }
        return false;
    }

private:
    FakeNativeWindows& _windows;
};

} // namespace paneweave::testing
