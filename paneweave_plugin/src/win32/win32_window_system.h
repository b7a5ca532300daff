// The Win32 window back end: the plug-in's window classes, DWM and composition attributes, the taskbar
// object, monitors and DPI. Qt-free; the rules stay in the portable core.
#pragma once

#include "engine_port.h"
#include "native_window.h"

namespace paneweave::win32 {

// Holds no data members: what outlasts a call lives in the system's own windows or in statics of
// the source file. Window handles aren't tracked, so whoever creates a window is responsible for
// destroying it.
class Win32WindowSystem final : public NativeWindowSystem {
public:
    // Width and height describe the client area here and in newDialogWindow; the frame is added on
    // top. A null result means creation failed.
    NativeWindow newHostWindow(const std::string& title, int32_t width, int32_t height) override;
    NativeWindow newDialogWindow(const std::string& title, int32_t width, int32_t height, bool modal,
                                 bool windowButtonVisibility, NativeWindow owner) override;
    // The size is used as given, with nothing added for a frame.
    NativeWindow newPopupWindow(int32_t width, int32_t height, NativeWindow owner) override;
    void destroyWindow(NativeWindow window) override;
    bool isWindow(NativeWindow window) override;
    void setParent(NativeWindow child, NativeWindow parent) override;
    NativeWindow firstChild(NativeWindow window) override;
    void setWindowRect(NativeWindow window, const Rect& rect, bool show) override;
    void moveWindow(NativeWindow window, int32_t x, int32_t y) override;
    void resizeWindow(NativeWindow window, int32_t width, int32_t height) override;
    // On false, rect keeps its earlier content; clientRect follows the same rule. Coordinates here
    // are screen coordinates.
    bool windowRect(NativeWindow window, Rect& rect) override;
    bool clientRect(NativeWindow window, Rect& rect) override;
    bool frameBounds(NativeWindow window, Rect& rect) override;
    // Call after setStyles, since Windows caches frame data until it is told to recalculate.
    void frameChanged(NativeWindow window) override;
    void nudgeChild(NativeWindow window) override;
    void show(NativeWindow window, ShowMode mode) override;
    void hide(NativeWindow window) override;
    bool isVisible(NativeWindow window) override;
    bool isEnabled(NativeWindow window) override;
    void setEnabled(NativeWindow window, bool enabled) override;
    Placement placement(NativeWindow window) override;
    void postSysCommand(NativeWindow window, uint32_t command) override;
    // Blocks until the window has handled the command, so the handler may run, and may even
    // destroy the window, before this returns.
    void sendSysCommand(NativeWindow window, uint32_t command) override;
    void postClose(NativeWindow window) override;
    void postQuit(int32_t exitCode) override;
    void setForeground(NativeWindow window) override;
    void bringToFront(NativeWindow window) override;
    bool isForeground(NativeWindow window) override;
    void blur(NativeWindow window) override;
    void setKeyboardFocus(NativeWindow window) override;
    void postVerticalMaximize(NativeWindow window) override;
    std::vector<NativeWindow> ownedWindows(NativeWindow owner) override;
    void setTitle(NativeWindow window, const std::string& utf8) override;
    std::string title(NativeWindow window) override;
    uint32_t styles(NativeWindow window) override;
    // Replaces the whole set of mapped styles. To change one, read styles(), alter that bit and
    // write the result back.
    void setStyles(NativeWindow window, uint32_t styles) override;
    uint32_t exStyles(NativeWindow window) override;
    void setExStyles(NativeWindow window, uint32_t exStyles) override;
    void setTopmost(NativeWindow window, bool topmost) override;
    void setLayeredAlpha(NativeWindow window, uint8_t alpha) override;
    bool classNoClose(NativeWindow window) override;
    void setClassNoClose(NativeWindow window, bool noClose) override;
    void setDarkMode(NativeWindow window, bool dark) override;
    void setCornerPreference(NativeWindow window, CornerPreference preference) override;
    void extendFrame(NativeWindow window, int32_t left, int32_t right, int32_t top, int32_t bottom) override;
    // Takes a COLORREF, laid out as 0x00BBGGRR, so pure red is 0x000000FF. ColourNone is passed
    // through the same attribute to suppress the border.
    void setBorderColour(NativeWindow window, uint32_t colour) override;
    void setCaptionColour(NativeWindow window, uint32_t colour) override;
    void setAccent(NativeWindow window, uint32_t state, uint32_t colour) override;
    void setTaskbarButton(NativeWindow window, bool present) override;
    // The value is used only in the Normal state; None resets it to 0 and Indeterminate ignores
    // it.
    void setProgress(NativeWindow window, ProgressState state, int32_t value) override;
    void startDragging(NativeWindow window) override;
    void startResizing(NativeWindow window, int32_t hitCode) override;
    void popUpWindowMenu(NativeWindow window) override;
    std::vector<Monitor> monitors() override;
    // A result of 0 means the DPI couldn't be determined, not a scale to compute with.
    double windowDpi(NativeWindow window) override;
    // Always resolves to some monitor, even for a window lying off-screen, so false points to a
    // failed query and leaves the output unchanged.
    bool monitorNearestWindow(NativeWindow window, Monitor& monitor) override;
    bool monitorNearestRect(const Rect& rect, Monitor& monitor) override;
    bool monitorAtPointOrPrimary(Point point, Monitor& monitor) override;
    bool cursorPosition(Point& point) override;
    // Compare with care: 0 stands for an unknown build and would pass as older than any real one.
    uint32_t buildNumber() override;
};

// The shell's application identity (AppUserModelID), the jump list's user tasks and the registered
// taskbar-selection message.
class Win32Shell final : public ShellPort {
public:
    void applyApplicationIdentity() override;
    void stampWindowIdentity(NativeWindow window) override;
    bool updateTaskbarMenu(const Value& items) override;
    // The number is assigned at run time, so it can't serve as a case label and must be compared
    // by value.
    uint32_t selectionMessage() override;
    bool forwardTaskbarSelection() override;
    static const std::wstring& applicationIdForTests();
};

// Writes the icon file of a taskbar item from its base64 PNG; its full path, or empty.
std::wstring WriteTaskbarIcon(int32_t id, const std::string& base64);

// Both converters return an empty string for empty input as well as for a failed conversion, so
// the result alone doesn't tell the two apart.
std::wstring toUtf16(const std::string& utf8);
std::string toUtf8(const std::wstring& utf16);

} // namespace paneweave::win32
