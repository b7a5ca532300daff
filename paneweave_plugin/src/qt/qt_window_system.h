// The Qt window back end: top-level QWindows that hold the engine's view windows as children. Qt's window
// events are translated into the plug-in's window messages, so the same rules run here as on Windows.
#pragma once

#include "native_window.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWindow>

#include <functional>
#include <vector>

namespace paneweave::qt {

// Turns a window's Qt events into window messages and hands them to a window procedure; a message the
// procedure leaves unhandled gets Qt's own processing. The host uses it for its main window too.
class WindowMessageTranslator : public QObject {
    Q_OBJECT
public:
    // Returns the result when the message was handled.
    using Procedure = std::function<std::optional<intptr_t>(NativeWindow, uint32_t, uintptr_t, intptr_t)>;

    WindowMessageTranslator(QWindow* window, Procedure procedure);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<intptr_t> send(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
    uintptr_t sizeType() const;
    void flushSize();

    QPointer<QWindow> _window;
    Procedure _procedure;
    std::optional<uintptr_t> _lastSizeType;
    QSize _lastSize;
    bool _sizePending = false;
};

class QtWindowSystem : public NativeWindowSystem {
public:
    QtWindowSystem();
    ~QtWindowSystem() override;

    // Adopts a window made elsewhere (the host's main window) so its styles and owner chain are known.
    void adoptWindow(NativeWindow window) override;

    NativeWindow newHostWindow(const std::string& title, int32_t width, int32_t height) override;
    NativeWindow newDialogWindow(const std::string& title, int32_t width, int32_t height, bool modal,
                                 bool windowButtonVisibility, NativeWindow owner) override;
    NativeWindow newPopupWindow(int32_t width, int32_t height, NativeWindow owner) override;
    void destroyWindow(NativeWindow window) override;
    bool isWindow(NativeWindow window) override;
    void setParent(NativeWindow child, NativeWindow parent) override;
    NativeWindow firstChild(NativeWindow window) override;
    void setWindowRect(NativeWindow window, const Rect& rect, bool show) override;
    void moveWindow(NativeWindow window, int32_t x, int32_t y) override;
    void resizeWindow(NativeWindow window, int32_t width, int32_t height) override;
    bool windowRect(NativeWindow window, Rect& rect) override;
    bool clientRect(NativeWindow window, Rect& rect) override;
    bool frameBounds(NativeWindow window, Rect& rect) override;
    void frameChanged(NativeWindow window) override;
    void nudgeChild(NativeWindow window) override;
    void show(NativeWindow window, ShowMode mode) override;
    void hide(NativeWindow window) override;
    bool isVisible(NativeWindow window) override;
    bool isEnabled(NativeWindow window) override;
    void setEnabled(NativeWindow window, bool enabled) override;
    Placement placement(NativeWindow window) override;
    void postSysCommand(NativeWindow window, uint32_t command) override;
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
    void setStyles(NativeWindow window, uint32_t styles) override;
    uint32_t exStyles(NativeWindow window) override;
    void setExStyles(NativeWindow window, uint32_t exStyles) override;
    void setTopmost(NativeWindow window, bool topmost) override;
    void setLayeredAlpha(NativeWindow window, uint8_t alpha) override;
    bool classNoClose(NativeWindow window) override;
    void setClassNoClose(NativeWindow window, bool noClose) override;
    void setDarkMode(NativeWindow, bool) override {}
    void setCornerPreference(NativeWindow, CornerPreference) override {}
    void extendFrame(NativeWindow, int32_t, int32_t, int32_t, int32_t) override {}
    void setBorderColour(NativeWindow, uint32_t) override {}
    void setCaptionColour(NativeWindow, uint32_t) override {}
    void setAccent(NativeWindow, uint32_t, uint32_t) override {}
    void setTaskbarButton(NativeWindow, bool) override {}
    void setProgress(NativeWindow, ProgressState, int32_t) override {}
    void startDragging(NativeWindow window) override;
    void startResizing(NativeWindow window, int32_t hitCode) override;
    void popUpWindowMenu(NativeWindow) override {}
    std::vector<Monitor> monitors() override;
    double windowDpi(NativeWindow window) override;
    bool monitorNearestWindow(NativeWindow window, Monitor& monitor) override;
    bool monitorNearestRect(const Rect& rect, Monitor& monitor) override;
    bool monitorAtPointOrPrimary(Point point, Monitor& monitor) override;
    bool cursorPosition(Point& point) override;
    uint32_t buildNumber() override { return 0; }
    void sizeLimitsChanged(NativeWindow window) override;

private:
    enum class WindowClass { Host, Popup, Other };
    struct Info {
        WindowClass windowClass = WindowClass::Other;
        uint32_t styles = 0;
        uint32_t exStyles = 0;
        bool dialog = false;
        bool closeGreyed = false;  // modal dialogs: the window menu's Close is greyed
        bool ownNoClose = false;   // windows not made here keep their own flag
        WindowMessageTranslator* translator = nullptr;
    };

    static QWindow* q(NativeWindow window) { return static_cast<QWindow*>(window); }
    QWindow* makeWindow(WindowClass windowClass, uint32_t styles, int32_t width, int32_t height);
    Info* info(NativeWindow window);
    void applyFlags(QWindow* window);
    void applyFixedSize(QWindow* window);

    std::vector<QPointer<QWindow>> _order;  // enumeration order of the top-level windows we know
    QHash<QWindow*, Info> _info;
    QSet<QWindow*> _destroyed;
    bool _hostNoClose = false;
    bool _popupNoClose = false;
};

// Converts between Qt's device-independent coordinates and physical pixels of the window's screen.
double pixelRatio(const QWindow* window);

} // namespace paneweave::qt
