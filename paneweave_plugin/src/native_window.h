// The small native-window interface the plug-in's rules are written against, and the window messages they
// read. Message numbers and the structures behind lParam have the layout of the desktop system's own, so
// the Win32 back end passes its messages through unchanged; the Qt back end translates its window events
// into the same messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace paneweave {

using NativeWindow = void*;   // an opaque top-level or child window of the back end
using MonitorHandle = void*;  // an opaque monitor of the back end

struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Point {
    int32_t x = 0;
    int32_t y = 0;
};

// Layout of the size-limit query's structure.
struct MinMaxInfo {
    Point reserved;
    Point maxSize;
    Point maxPosition;
    Point minTrackSize;
    Point maxTrackSize;
};

namespace wm {
constexpr uint32_t Destroy = 0x0002;
constexpr uint32_t Size = 0x0005;
constexpr uint32_t Activate = 0x0006;
constexpr uint32_t Close = 0x0010;
constexpr uint32_t QueryEndSession = 0x0011;
constexpr uint32_t Quit = 0x0012;
constexpr uint32_t EraseBackground = 0x0014;
constexpr uint32_t EndSession = 0x0016;
constexpr uint32_t ShowWindow = 0x0018;
constexpr uint32_t GetMinMaxInfo = 0x0024;
constexpr uint32_t DisplayChange = 0x007E;
constexpr uint32_t NcDestroy = 0x0082;
constexpr uint32_t NcCalcSize = 0x0083;
constexpr uint32_t NcHitTest = 0x0084;
constexpr uint32_t NcActivate = 0x0086;
constexpr uint32_t Sizing = 0x0214;
constexpr uint32_t Moving = 0x0216;
constexpr uint32_t ExitSizeMove = 0x0232;
constexpr uint32_t DpiChanged = 0x02E0;

constexpr uintptr_t SizeRestored = 0;
constexpr uintptr_t SizeMinimized = 1;
constexpr uintptr_t SizeMaximized = 2;

constexpr uintptr_t ActiveInactive = 0;

constexpr uintptr_t EdgeLeft = 1;
constexpr uintptr_t EdgeRight = 2;
constexpr uintptr_t EdgeTop = 3;
constexpr uintptr_t EdgeTopLeft = 4;
constexpr uintptr_t EdgeTopRight = 5;
constexpr uintptr_t EdgeBottom = 6;
constexpr uintptr_t EdgeBottomLeft = 7;
constexpr uintptr_t EdgeBottomRight = 8;

constexpr int32_t HitLeft = 10;
constexpr int32_t HitRight = 11;
constexpr int32_t HitTop = 12;
constexpr int32_t HitTopLeft = 13;
constexpr int32_t HitTopRight = 14;
constexpr int32_t HitBottom = 15;
constexpr int32_t HitBottomLeft = 16;
constexpr int32_t HitBottomRight = 17;

constexpr uint32_t ScMinimize = 0xF020;
constexpr uint32_t ScMaximize = 0xF030;
constexpr uint32_t ScRestore = 0xF120;
} // namespace wm

// Window style bits as the plug-in reasons about them (the back end maps them onto its own).
namespace style {
constexpr uint32_t Caption = 1u << 0;
constexpr uint32_t SysMenu = 1u << 1;
constexpr uint32_t ThickFrame = 1u << 2;
constexpr uint32_t MinimizeBox = 1u << 3;
constexpr uint32_t MaximizeBox = 1u << 4;
constexpr uint32_t FullScreenMask = Caption | SysMenu | ThickFrame | MinimizeBox | MaximizeBox;
// Extended style bits.
constexpr uint32_t ExTopmost = 1u << 0;
constexpr uint32_t ExTransparent = 1u << 1;
constexpr uint32_t ExLayered = 1u << 2;
} // namespace style

enum class Placement { Normal, Maximized, Minimized };
enum class ShowMode { Normal, NoActivate };
enum class CornerPreference { Round, DoNotRound };
enum class ProgressState { None, Indeterminate, Normal };

constexpr uint32_t ColourNone = 0xFFFFFFFEu;

struct Monitor {
    MonitorHandle handle = nullptr;
    Rect bounds;      // physical
    Rect workArea;    // physical
    double dpi = 96;  // effective dots per inch
    std::string deviceName;  // UTF-8
    std::string deviceId;    // UTF-8, empty when none is found
    int32_t widthMm = 0;     // 0 when unknown
    int32_t heightMm = 0;
    bool primary = false;
};

// Everything the plug-in asks of the desktop system. All calls run on the thread that owns the windows.
class NativeWindowSystem {
public:
    virtual ~NativeWindowSystem() = default;

    // Makers (sizes in physical pixels); a maker that fails returns null. Windows start hidden.
    virtual NativeWindow newHostWindow(const std::string& title, int32_t width, int32_t height) = 0;
    virtual NativeWindow newDialogWindow(const std::string& title, int32_t width, int32_t height, bool modal,
                                         bool windowButtonVisibility, NativeWindow owner) = 0;
    virtual NativeWindow newPopupWindow(int32_t width, int32_t height, NativeWindow owner) = 0;
    virtual void destroyWindow(NativeWindow window) = 0;
    virtual bool isWindow(NativeWindow window) = 0;

    // Parent-child: the view's window inside a top-level window.
    virtual void setParent(NativeWindow child, NativeWindow parent) = 0;
    virtual NativeWindow firstChild(NativeWindow window) = 0;
    // Moves and sizes a window (physical); `activate` false keeps activation; z-order is kept.
    virtual void setWindowRect(NativeWindow window, const Rect& rect, bool show = false) = 0;
    virtual void moveWindow(NativeWindow window, int32_t x, int32_t y) = 0;
    virtual void resizeWindow(NativeWindow window, int32_t width, int32_t height) = 0;
    virtual bool windowRect(NativeWindow window, Rect& rect) = 0;
    virtual bool clientRect(NativeWindow window, Rect& rect) = 0;
    // The visible frame bounds (without an invisible resize border).
    virtual bool frameBounds(NativeWindow window, Rect& rect) = 0;
    // Re-applies the frame after a style or margin change, in place.
    virtual void frameChanged(NativeWindow window) = 0;
    // Makes the first child one pixel wider and back so the view lays itself out anew.
    virtual void nudgeChild(NativeWindow window) = 0;

    // Visibility, activation, state.
    virtual void show(NativeWindow window, ShowMode mode) = 0;
    virtual void hide(NativeWindow window) = 0;
    virtual bool isVisible(NativeWindow window) = 0;
    virtual bool isEnabled(NativeWindow window) = 0;
    virtual void setEnabled(NativeWindow window, bool enabled) = 0;
    virtual Placement placement(NativeWindow window) = 0;
    virtual void postSysCommand(NativeWindow window, uint32_t command) = 0;
    virtual void sendSysCommand(NativeWindow window, uint32_t command) = 0;
    virtual void postClose(NativeWindow window) = 0;
    virtual void postQuit(int32_t exitCode) = 0;
    virtual void setForeground(NativeWindow window) = 0;
    // Brings a window to the front and makes it the active window even from another thread's input.
    virtual void bringToFront(NativeWindow window) = 0;
    virtual bool isForeground(NativeWindow window) = 0;
    // Gives the foreground to the next visible window below in z-order.
    virtual void blur(NativeWindow window) = 0;
    virtual void setKeyboardFocus(NativeWindow window) = 0;
    // The system's vertical maximize: a double click on the top frame edge at the cursor.
    virtual void postVerticalMaximize(NativeWindow window) = 0;
    // Top-level windows of the whole desktop owned by `owner`, in the system's enumeration order.
    virtual std::vector<NativeWindow> ownedWindows(NativeWindow owner) = 0;

    // Texts and styles.
    virtual void setTitle(NativeWindow window, const std::string& utf8) = 0;
    virtual std::string title(NativeWindow window) = 0;
    virtual uint32_t styles(NativeWindow window) = 0;
    virtual void setStyles(NativeWindow window, uint32_t styles) = 0;
    virtual uint32_t exStyles(NativeWindow window) = 0;
    virtual void setExStyles(NativeWindow window, uint32_t exStyles) = 0;
    virtual void setTopmost(NativeWindow window, bool topmost) = 0;
    virtual void setLayeredAlpha(NativeWindow window, uint8_t alpha) = 0;
    // The "no close" class style is shared by every window of the window's class.
    virtual bool classNoClose(NativeWindow window) = 0;
    virtual void setClassNoClose(NativeWindow window, bool noClose) = 0;

    // Composition (no effect where the system has none).
    virtual void setDarkMode(NativeWindow window, bool dark) = 0;
    virtual void setCornerPreference(NativeWindow window, CornerPreference preference) = 0;
    virtual void extendFrame(NativeWindow window, int32_t left, int32_t right, int32_t top, int32_t bottom) = 0;
    virtual void setBorderColour(NativeWindow window, uint32_t colour) = 0;
    virtual void setCaptionColour(NativeWindow window, uint32_t colour) = 0;
    virtual void setAccent(NativeWindow window, uint32_t state, uint32_t colour) = 0;

    // Taskbar.
    virtual void setTaskbarButton(NativeWindow window, bool present) = 0;
    virtual void setProgress(NativeWindow window, ProgressState state, int32_t value) = 0;

    // Pointer gestures.
    virtual void startDragging(NativeWindow window) = 0;
    virtual void startResizing(NativeWindow window, int32_t hitCode) = 0;
    virtual void popUpWindowMenu(NativeWindow window) = 0;

    // Displays.
    virtual std::vector<Monitor> monitors() = 0;
    // Dots per inch of the window itself, 0 when the system cannot tell.
    virtual double windowDpi(NativeWindow window) = 0;
    virtual bool monitorNearestWindow(NativeWindow window, Monitor& monitor) = 0;
    virtual bool monitorNearestRect(const Rect& rect, Monitor& monitor) = 0;
    // The monitor that holds the point, or else the primary one.
    virtual bool monitorAtPointOrPrimary(Point point, Monitor& monitor) = 0;
    virtual bool cursorPosition(Point& point) = 0;
    // The operating system's build number, 0 when it cannot be told.
    virtual uint32_t buildNumber() = 0;

    // The record's size limits changed. A system that asks for them with the size-limit query whenever it
    // needs them ignores this; one that keeps limits on the window asks the query now and stores them.
    virtual void sizeLimitsChanged(NativeWindow) {}
    // A window made elsewhere (the host's main window) now shows a view.
    virtual void adoptWindow(NativeWindow) {}
};

} // namespace paneweave
