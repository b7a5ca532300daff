/*
 * Implements the native-window interface on QWindow, so the plug-in's rules work in physical
 * pixels and window messages while Qt works in its own scaled units and events. Windows made here
 * get an event filter that turns Qt events into messages for the plug-in's window procedure; the
 * procedure's answer decides whether a close goes on. Style bits, window class and close state are
 * kept per window in a table, and one function derives the Qt flags from that table and the view
 * record, so a change is first stored and then applied. A window must be made or adopted here
 * before style calls have an effect on it. Destruction is deferred: a handle stops counting as a
 * window at once, while its object lives until the event loop deletes it.
 */
#include "qt/qt_window_system.h"

#include "plugin_core.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace paneweave::qt {

namespace {

constexpr int maxWindowSize = 16777215;  // Qt's largest window size
const char* const disabledProperty = "paneweaveDisabled";

// Climbs through real parents; QWindow::parent() leaves transient parents out by default, so a
// dialog resolves to itself and not to its owner. Null gives null.
QWindow* topLevelOf(QWindow* window)
{
    while (window && window->parent())
        window = window->parent();
    return window;
}

int32_t toPhysical(double value, double ratio)
{
    return static_cast<int32_t>(std::lround(value * ratio));
}

// Undoes toPhysical only up to rounding: at a ratio of 1.25, 127 physical gives 101.6 and so 102,
// which converts back to 127.5 and so 128. Code that reads a position and writes it back can
// therefore drift by a pixel.
int toQt(int32_t value, double ratio)
{
    return static_cast<int>(std::lround(value / ratio));
}

// Scales the edges instead of the width, so rectangles that touch in Qt units still touch after
// rounding. At a ratio of 1.25, x 1 with width 1 becomes the edges 1 and 3, a width of 2, though
// the width scaled alone would give 1. The far edge is x plus width because QRect::right() lies
// one less than that.
Rect physicalRect(const QRect& r, double ratio)
{
    return Rect{toPhysical(r.x(), ratio), toPhysical(r.y(), ratio), toPhysical(r.x() + r.width(), ratio),
                toPhysical(r.y() + r.height(), ratio)};
}

Monitor monitorOf(QScreen* screen)
{
    Monitor m;
    m.handle = screen;
    // The screen's own ratio applies to its bounds, its work area and its dpi alike; a ratio of
    // 1.5 is reported as 144 dpi.
    const double ratio = screen->devicePixelRatio();
    m.bounds = physicalRect(screen->geometry(), ratio);
    m.workArea = physicalRect(screen->availableGeometry(), ratio);
    m.dpi = 96.0 * ratio;
    m.deviceName = screen->name().toStdString();
    m.deviceId = screen->serialNumber().toStdString();
    m.widthMm = static_cast<int32_t>(std::lround(screen->physicalSize().width()));
    m.heightMm = static_cast<int32_t>(std::lround(screen->physicalSize().height()));
    m.primary = screen == QGuiApplication::primaryScreen();
    return m;
}

// The events a disabled window swallows. Close, resize, show and hide are left out, so a disabled
// window still reports them.
bool isInputEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

} // namespace

// Passing null asks for the primary screen's ratio, which suits sizes and points not tied to a
// window yet. The final 1.0 keeps toQt from dividing by zero when no screen exists.
double pixelRatio(const QWindow* window)
{
    if (window && window->screen())
        return window->devicePixelRatio();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        return screen->devicePixelRatio();
    return 1.0;
}

// ---- Message translation

WindowMessageTranslator::WindowMessageTranslator(QWindow* window, Procedure procedure)
    : QObject(window), _window(window), _procedure(std::move(procedure))
{
    // The filter sees each event before the window does, which is what lets it stop a close. As a
    // child object of the window, the translator is deleted along with it.
    window->installEventFilter(this);
    // Activation belongs to the top-level window even when the focus sits in its view's child window.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app) {
        // The lambda keeps its own `active` flag between calls and sends messages only when it
        // flips, so focus moving from the window to its child view sends nothing. Using the
        // translator as the context object ends the connection when the translator goes away.
        connect(app, &QGuiApplication::focusWindowChanged, this, [this, active = false](QWindow* focus) mutable {
            if (!_window)
                return;
            const bool nowActive = focus && topLevelOf(focus) == _window;
            if (nowActive == active)
                return;
            active = nowActive;
            send(wm::NcActivate, nowActive ? 1 : 0);
            if (_window)
                send(wm::Activate, nowActive ? 1 : wm::ActiveInactive);
        });
    }
}

// An empty result means that the message was not handled, and a window that is already gone gives
// the same answer.
std::optional<intptr_t> WindowMessageTranslator::send(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (!_window)
        return std::nullopt;
    return _procedure(_window.data(), message, wParam, lParam);
}

// Runs from the event loop after a resize or state change. The pending flag is cleared before the
// message goes out, so a resize made by the message's handler queues another flush. If type and
// size equal those last sent, as after a maximize undone before this ran, no message is sent.
void WindowMessageTranslator::flushSize()
{
    _sizePending = false;
    if (!_window)
        return;
    const uintptr_t type = sizeType();
    if (_lastSizeType == type && _lastSize == _window->size())
        return;
    _lastSizeType = type;
    _lastSize = _window->size();
    send(wm::Size, type);
}

// Qt's states are a combination of flags, so minimized is tested first: a window both minimized
// and maximized counts as minimized. Full screen is reported as maximized.
uintptr_t WindowMessageTranslator::sizeType() const
{
    const Qt::WindowStates states = _window->windowStates();
    if (states & Qt::WindowMinimized)
        return wm::SizeMinimized;
    if (states & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return wm::SizeMaximized;
    return wm::SizeRestored;
}

bool WindowMessageTranslator::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != _window)
        return false;
    const QEvent::Type type = event->type();
    // Input is never translated into a message: it is dropped for a disabled window and passed on
    // to Qt otherwise.
    if (isInputEvent(type))
        return _window->property(disabledProperty).toBool();
    switch (type) {
    case QEvent::Close:
        // Tests whether the procedure returned a result, not what the result is, so a result of 0
        // also stops the close. With no result, the event goes on to the window and Qt closes it
        // in its usual way.
        if (send(wm::Close)) {
            event->ignore();
            return true;
        }
        return false;
    case QEvent::Resize:
    case QEvent::WindowStateChange:
        // Qt reports a state change and the resize it causes as two events, in either order: one size
        // message is sent for both, with the final state and size.
        if (!_sizePending) {
            _sizePending = true;
            QMetaObject::invokeMethod(this, &WindowMessageTranslator::flushSize, Qt::QueuedConnection);
        }
        return false;
    case QEvent::Show:
        send(wm::ShowWindow, 1);
        return false;
    case QEvent::Hide:
        send(wm::ShowWindow, 0);
        return false;
    default:
        return false;
    }
}

// ---- Window system

QtWindowSystem::QtWindowSystem() = default;

QtWindowSystem::~QtWindowSystem() = default;

// Returns null for a window that was neither made nor adopted here. The pointer refers into the
// table, so it must not be kept once the entry may have been removed.
QtWindowSystem::Info* QtWindowSystem::info(NativeWindow window)
{
    auto it = _info.find(q(window));
    return it == _info.end() ? nullptr : &it.value();
}

// Records the window with all frame bits set but does not call applyFlags, so the flags its maker
// gave it stay until a later style change. It gets no translator here. Adopting a known window
// again does nothing, which keeps its stored styles.
void QtWindowSystem::adoptWindow(NativeWindow handle)
{
    QWindow* window = q(handle);
    if (_info.contains(window))
        return;
    Info i;
    i.styles = style::FullScreenMask;
    _info.insert(window, i);
    _order.emplace_back(window);
    // The pointer serves only as a key here, since the QWindow part of the object is already gone
    // when this signal arrives. Both entries must go, because a later window may be allocated at
    // the same address and would otherwise count as destroyed. The guarded pointer in _order turns
    // null by itself.
    QObject::connect(window, &QObject::destroyed, [this, window] { _destroyed.remove(window); _info.remove(window); });
}

// Leaves the Qt flags to the caller, which first completes the entry, for example with the dialog
// fields. The size is converted with the primary screen's ratio and kept to at least 1 by 1.
QWindow* QtWindowSystem::makeWindow(WindowClass windowClass, uint32_t styles, int32_t width, int32_t height)
{
    auto* window = new QWindow();
    Info i;
    i.windowClass = windowClass;
    i.styles = styles;
    i.translator = new WindowMessageTranslator(window, classWindowProc);
    _info.insert(window, i);
    _order.emplace_back(window);
    QObject::connect(window, &QObject::destroyed, [this, window] { _destroyed.remove(window); _info.remove(window); });
    const double ratio = pixelRatio(nullptr);
    window->resize(std::max(1, toQt(width, ratio)), std::max(1, toQt(height, ratio)));
    return window;
}

NativeWindow QtWindowSystem::newHostWindow(const std::string& title, int32_t width, int32_t height)
{
    QWindow* window = makeWindow(WindowClass::Host, style::FullScreenMask, width, height);
    window->setTitle(QString::fromStdString(title));
    applyFlags(window);
    return window;
}

NativeWindow QtWindowSystem::newDialogWindow(const std::string& title, int32_t width, int32_t height, bool modal,
                                             bool windowButtonVisibility, NativeWindow owner)
{
    // A dialog can be resized but has no minimize or maximize box; the system menu depends on
    // windowButtonVisibility.
    const uint32_t styles = style::Caption | style::ThickFrame | (windowButtonVisibility ? style::SysMenu : 0);
    QWindow* window = makeWindow(WindowClass::Host, styles, width, height);
    // Both fields must be set before applyFlags below reads them: a greyed close leaves the close
    // button hint out. Only a modal dialog gets its owner as transient parent, so ownedWindows
    // does not list a modeless one.
    Info& i = _info[window];
    i.dialog = true;
    i.closeGreyed = modal;
    window->setTitle(QString::fromStdString(title));
    if (modal && owner)
        window->setTransientParent(q(owner));
    applyFlags(window);
    return window;
}

NativeWindow QtWindowSystem::newPopupWindow(int32_t width, int32_t height, NativeWindow owner)
{
    // No style bits are needed, since applyFlags gives popups a fixed set of flags by their class.
    QWindow* window = makeWindow(WindowClass::Popup, 0, width, height);
    if (owner)
        window->setTransientParent(q(owner));
    window->setPosition(0, 0);
    applyFlags(window);
    return window;
}

void QtWindowSystem::destroyWindow(NativeWindow handle)
{
    QWindow* window = q(handle);
    if (!isWindow(handle))
        return;
    // From here on isWindow is false for this handle, so a second destroy returns early and queued
    // commands are dropped, although the object still exists.
    _destroyed.insert(window);
    std::erase_if(_order, [window](const QPointer<QWindow>& w) { return w == window || !w; });
    // Child windows belong to their view controllers, never to this window.
    for (QObject* child : window->children()) {
        if (auto* childWindow = qobject_cast<QWindow*>(child)) {
            childWindow->setVisible(false);
            childWindow->setParent(nullptr);
        }
    }
    window->hide();
    window->deleteLater();  // it may be inside one of its own events
}

// The handle may point to an object already deleted, so it is only compared with known pointers
// and never dereferenced.
bool QtWindowSystem::isWindow(NativeWindow handle)
{
    QWindow* window = q(handle);
    return window && !_destroyed.contains(window) && QGuiApplication::allWindows().contains(window);
}

void QtWindowSystem::setParent(NativeWindow child, NativeWindow parent)
{
    q(child)->setParent(parent ? q(parent) : nullptr);
}

// Skips children that are not windows, such as the message translator. The result has to be
// converted to the handle from a QWindow pointer, not from the QObject one, because nudgeChild
// casts it straight back to QWindow.
NativeWindow QtWindowSystem::firstChild(NativeWindow window)
{
    for (QObject* child : q(window)->children()) {
        if (auto* childWindow = qobject_cast<QWindow*>(child))
            return childWindow;
    }
    return nullptr;
}

// For a child window the rectangle is relative to its parent and has no frame. For a top-level
// window it includes the frame, while Qt's resize takes the inner size: a width of 800 at a ratio
// of 2 with side margins of 8 each gives 400 - 16 = 384.
void QtWindowSystem::setWindowRect(NativeWindow handle, const Rect& rect, bool show)
{
    QWindow* window = q(handle);
    const double ratio = pixelRatio(window);
    if (window->parent()) {
        window->setGeometry(toQt(rect.left, ratio), toQt(rect.top, ratio), std::max(1, toQt(rect.width(), ratio)),
                            std::max(1, toQt(rect.height(), ratio)));
    } else {
        const QMargins margins = window->frameMargins();
        window->setFramePosition(QPoint(toQt(rect.left, ratio), toQt(rect.top, ratio)));
        window->resize(std::max(1, toQt(rect.width(), ratio) - margins.left() - margins.right()),
                       std::max(1, toQt(rect.height(), ratio) - margins.top() - margins.bottom()));
    }
    if (show)
        window->setVisible(true);
}

void QtWindowSystem::moveWindow(NativeWindow handle, int32_t x, int32_t y)
{
    QWindow* window = q(handle);
    const double ratio = pixelRatio(window);
    if (window->parent())
        window->setPosition(toQt(x, ratio), toQt(y, ratio));
    else
        window->setFramePosition(QPoint(toQt(x, ratio), toQt(y, ratio)));
}

// The size includes the frame for a top-level window; a child uses empty margins. The result is
// kept to at least 1, even when the frame is larger than the requested size.
void QtWindowSystem::resizeWindow(NativeWindow handle, int32_t width, int32_t height)
{
    QWindow* window = q(handle);
    const double ratio = pixelRatio(window);
    const QMargins margins = window->parent() ? QMargins() : window->frameMargins();
    window->resize(std::max(1, toQt(width, ratio) - margins.left() - margins.right()),
                   std::max(1, toQt(height, ratio) - margins.top() - margins.bottom()));
}

bool QtWindowSystem::windowRect(NativeWindow handle, Rect& rect)
{
    if (!isWindow(handle))
        return false;
    QWindow* window = q(handle);
    rect = physicalRect(window->parent() ? window->geometry() : window->frameGeometry(), pixelRatio(window));
    return true;
}

bool QtWindowSystem::clientRect(NativeWindow handle, Rect& rect)
{
    if (!isWindow(handle))
        return false;
    QWindow* window = q(handle);
    // A minimized window succeeds with an empty rectangle, so callers must not take true to mean
    // that there is an area to lay out.
    if (window->windowStates() & Qt::WindowMinimized) {
        rect = Rect{};
        return true;
    }
    const double ratio = pixelRatio(window);
    rect = Rect{0, 0, toPhysical(window->width(), ratio), toPhysical(window->height(), ratio)};
    return true;
}

bool QtWindowSystem::frameBounds(NativeWindow handle, Rect& rect)
{
    return windowRect(handle, rect);
}

void QtWindowSystem::frameChanged(NativeWindow window)
{
    if (isWindow(window))
        applyFlags(q(window));
}

void QtWindowSystem::nudgeChild(NativeWindow window)
{
    if (auto* child = static_cast<QWindow*>(firstChild(window))) {
        const QSize size = child->size();
        child->resize(size.width() + 1, size.height());
        child->resize(size);
    }
}

// showNormal also leaves a minimized, maximized or full-screen state, while setVisible keeps the
// state the window has.
void QtWindowSystem::show(NativeWindow handle, ShowMode mode)
{
    QWindow* window = q(handle);
    if (mode == ShowMode::NoActivate)
        window->setVisible(true);
    else
        window->showNormal();
}

void QtWindowSystem::hide(NativeWindow window)
{
    q(window)->hide();
}

bool QtWindowSystem::isVisible(NativeWindow window)
{
    return isWindow(window) && q(window)->isVisible();
}

bool QtWindowSystem::isEnabled(NativeWindow window)
{
    return !q(window)->property(disabledProperty).toBool();
}

// QWindow has no enabled state of its own, so this is a mere property that the translator's event
// filter reads.
void QtWindowSystem::setEnabled(NativeWindow window, bool enabled)
{
    q(window)->setProperty(disabledProperty, !enabled);
}

Placement QtWindowSystem::placement(NativeWindow window)
{
    const Qt::WindowStates states = q(window)->windowStates();
    if (states & Qt::WindowMinimized)
        return Placement::Minimized;
    if (states & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return Placement::Maximized;
    return Placement::Normal;
}

void QtWindowSystem::sendSysCommand(NativeWindow handle, uint32_t command)
{
    QWindow* window = q(handle);
    Qt::WindowState target = Qt::WindowNoState;
    if (command == wm::ScMaximize)
        target = Qt::WindowMaximized;
    else if (command == wm::ScMinimize)
        target = Qt::WindowMinimized;
    else if (command != wm::ScRestore)
        return;
    // The show functions would make a hidden window visible, so the state is only stored on it and
    // takes effect when the window is shown. Commands other than maximize, minimize and restore
    // have already returned.
    if (!window->isVisible()) {
        window->setWindowStates(target);
        return;
    }
    switch (target) {
    case Qt::WindowMaximized: window->showMaximized(); break;
    case Qt::WindowMinimized: window->showMinimized(); break;
    default: window->showNormal(); break;
    }
}

void QtWindowSystem::postSysCommand(NativeWindow handle, uint32_t command)
{
    // Two checks are needed when the command finally runs: the guarded pointer covers a deleted
    // window, and isWindow covers one that is waiting for its deletion.
    QPointer<QWindow> window = q(handle);
    QMetaObject::invokeMethod(
        window, [this, window, command] {
            if (window && isWindow(window.data()))
                sendSysCommand(window.data(), command);
        },
        Qt::QueuedConnection);
}

// The event passes through the translator's filter like a close by the user, so the window
// procedure can still refuse it. Qt takes ownership of the posted event.
void QtWindowSystem::postClose(NativeWindow window)
{
    QCoreApplication::postEvent(q(window), new QCloseEvent());
}

// Queued, so the handler that asks for the exit returns before the event loop is told to stop.
void QtWindowSystem::postQuit(int32_t exitCode)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
}

void QtWindowSystem::setForeground(NativeWindow window)
{
    q(window)->requestActivate();
}

void QtWindowSystem::bringToFront(NativeWindow window)
{
    q(window)->raise();
    q(window)->requestActivate();
}

bool QtWindowSystem::isForeground(NativeWindow window)
{
    // The focus may sit in the view's child window, so its top-level window is compared. With no
    // focused window in the application the answer is false.
    QWindow* focus = QGuiApplication::focusWindow();
    return focus && topLevelOf(focus) == q(window);
}

// Candidates are tried in the order in which they were made or adopted, and the first visible one
// is activated. If there is none, the window keeps its activation.
void QtWindowSystem::blur(NativeWindow handle)
{
    QWindow* window = q(handle);
    for (const QPointer<QWindow>& other : _order) {
        if (other && other != window && isWindow(other.data()) && other->isVisible()) {
            other->requestActivate();
            return;
        }
    }
}

void QtWindowSystem::setKeyboardFocus(NativeWindow window)
{
    q(window)->requestActivate();
}

void QtWindowSystem::postVerticalMaximize(NativeWindow handle)
{
    QPointer<QWindow> window = q(handle);
    QMetaObject::invokeMethod(
        window, [window] {
            if (!window || !window->screen())
                return;
            // Works in Qt units throughout, so no ratio is applied. Left edge and width stay; a
            // work area 1040 high with margins of 31 and 8 gives an inner height of 1001.
            const QRect work = window->screen()->availableGeometry();
            const QMargins margins = window->frameMargins();
            window->setFramePosition(QPoint(window->framePosition().x(), work.top()));
            window->resize(window->width(), work.height() - margins.top() - margins.bottom());
        },
        Qt::QueuedConnection);
}

// Ownership is the transient parent, and the order is that of making or adopting. A null owner
// matches the windows that have no transient parent.
std::vector<NativeWindow> QtWindowSystem::ownedWindows(NativeWindow owner)
{
    std::vector<NativeWindow> owned;
    for (const QPointer<QWindow>& window : _order) {
        if (window && isWindow(window.data()) && window->transientParent() == q(owner))
            owned.push_back(window.data());
    }
    return owned;
}

void QtWindowSystem::setTitle(NativeWindow window, const std::string& utf8)
{
    q(window)->setTitle(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

std::string QtWindowSystem::title(NativeWindow window)
{
    return q(window)->title().toUtf8().toStdString();
}

uint32_t QtWindowSystem::styles(NativeWindow window)
{
    const Info* i = info(window);
    return i ? i->styles : 0;
}

void QtWindowSystem::setStyles(NativeWindow window, uint32_t styles)
{
    Info* i = info(window);
    if (!i)
        return;
    // The exclusive or leaves the bits that differ, and the mask keeps ThickFrame of them. The
    // size limits depend on that bit, so they are recomputed when it flips, after the new styles
    // are stored.
    const bool resizableChanged = ((i->styles ^ styles) & style::ThickFrame) != 0;
    i->styles = styles;
    applyFlags(q(window));
    if (resizableChanged)
        sizeLimitsChanged(window);
}

uint32_t QtWindowSystem::exStyles(NativeWindow window)
{
    const Info* i = info(window);
    return i ? i->exStyles : 0;
}

void QtWindowSystem::setExStyles(NativeWindow window, uint32_t exStyles)
{
    if (Info* i = info(window)) {
        i->exStyles = exStyles;
        applyFlags(q(window));
    }
}

void QtWindowSystem::setTopmost(NativeWindow window, bool topmost)
{
    if (Info* i = info(window)) {
        i->exStyles = topmost ? (i->exStyles | style::ExTopmost) : (i->exStyles & ~style::ExTopmost);
        applyFlags(q(window));
    }
}

void QtWindowSystem::setLayeredAlpha(NativeWindow window, uint8_t alpha)
{
    q(window)->setOpacity(alpha / 255.0);
}

bool QtWindowSystem::classNoClose(NativeWindow window)
{
    const Info* i = info(window);
    if (!i)
        return false;
    switch (i->windowClass) {
    case WindowClass::Host: return _hostNoClose;
    case WindowClass::Popup: return _popupNoClose;
    default: return i->ownNoClose;
    }
}

// Imitates a class-wide style: hosts share one flag and popups another, and the flags of each
// window of that class are derived again. Dialogs are made with the host class, so they change
// together with the host windows. A window of another class keeps a flag of its own.
void QtWindowSystem::setClassNoClose(NativeWindow window, bool noClose)
{
    Info* i = info(window);
    if (!i)
        return;
    switch (i->windowClass) {
    case WindowClass::Host: _hostNoClose = noClose; break;
    case WindowClass::Popup: _popupNoClose = noClose; break;
    default: i->ownNoClose = noClose; applyFlags(q(window)); return;
    }
    for (auto it = _info.begin(); it != _info.end(); ++it) {
        if (it.value().windowClass == i->windowClass)
            applyFlags(it.key());
    }
}

// Builds the complete set of flags anew on each call, so whatever it reads must be stored first. A
// window without a view record is framed by its style bits alone; after a change of the record's
// isFrameless or titleBarStyle, frameChanged has to be called for it to show.
void QtWindowSystem::applyFlags(QWindow* window)
{
    const Info* i = info(window);
    if (!i || _destroyed.contains(window))
        return;
    const Paneweave* record = findViewByWindow(window);
    const bool frameless = record && (record->isFrameless || record->titleBarStyle == "hidden");
    Qt::WindowFlags flags;
    if (i->windowClass == WindowClass::Popup) {
        flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
    } else {
        // CustomizeWindowHint switches off Qt's default title bar hints, so each button has to be
        // asked for below.
        flags = (i->dialog ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint;
        if ((i->styles & style::Caption) && !frameless)
            flags |= Qt::WindowTitleHint;
        else
            flags |= Qt::FramelessWindowHint;
        if (i->styles & style::SysMenu)
            flags |= Qt::WindowSystemMenuHint;
        if (i->styles & style::MinimizeBox)
            flags |= Qt::WindowMinimizeButtonHint;
        if (i->styles & style::MaximizeBox)
            flags |= Qt::WindowMaximizeButtonHint;
        if (!classNoClose(window) && !i->closeGreyed)
            flags |= Qt::WindowCloseButtonHint;
    }
    if (i->exStyles & style::ExTopmost)
        flags |= Qt::WindowStaysOnTopHint;
    if (i->exStyles & style::ExTransparent)
        flags |= Qt::WindowTransparentForInput;
    // Many calls arrive at the flags already set, such as the loop over a whole window class, and
    // these leave the window untouched.
    if (window->flags() != flags)
        window->setFlags(flags);
}

void QtWindowSystem::startDragging(NativeWindow window)
{
    q(window)->startSystemMove();
}

// HitBottomRight has no case of its own: it takes the default, and so does any unknown code.
void QtWindowSystem::startResizing(NativeWindow window, int32_t hitCode)
{
    Qt::Edges edges;
    switch (hitCode) {
    case wm::HitLeft: edges = Qt::LeftEdge; break;
    case wm::HitRight: edges = Qt::RightEdge; break;
    case wm::HitTop: edges = Qt::TopEdge; break;
    case wm::HitBottom: edges = Qt::BottomEdge; break;
    case wm::HitTopLeft: edges = Qt::TopEdge | Qt::LeftEdge; break;
    case wm::HitTopRight: edges = Qt::TopEdge | Qt::RightEdge; break;
    case wm::HitBottomLeft: edges = Qt::BottomEdge | Qt::LeftEdge; break;
    default: edges = Qt::BottomEdge | Qt::RightEdge; break;
    }
    q(window)->startSystemResize(edges);
}

std::vector<Monitor> QtWindowSystem::monitors()
{
    std::vector<Monitor> list;
    for (QScreen* screen : QGuiApplication::screens())
        list.push_back(monitorOf(screen));
    return list;
}

double QtWindowSystem::windowDpi(NativeWindow window)
{
    return isWindow(window) && q(window)->screen() ? 96.0 * q(window)->devicePixelRatio() : 0;
}

bool QtWindowSystem::monitorNearestWindow(NativeWindow window, Monitor& monitor)
{
    QScreen* screen = isWindow(window) ? q(window)->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    monitor = monitorOf(screen);
    return true;
}

bool QtWindowSystem::monitorNearestRect(const Rect& rect, Monitor& monitor)
{
    const double ratio = pixelRatio(nullptr);
    // The screen is chosen by the rectangle's centre, converted with the primary screen's ratio:
    // left 100 and right 300 give 200 physical, or 100 in Qt units at a ratio of 2. A centre
    // outside all screens falls back to the primary one.
    const QPoint centre(toQt(rect.left + rect.width() / 2, ratio), toQt(rect.top + rect.height() / 2, ratio));
    QScreen* screen = QGuiApplication::screenAt(centre);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    monitor = monitorOf(screen);
    return true;
}

bool QtWindowSystem::monitorAtPointOrPrimary(Point point, Monitor& monitor)
{
    QScreen* screen = QGuiApplication::screenAt(QPoint(point.x, point.y));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    monitor = monitorOf(screen);
    return true;
}

bool QtWindowSystem::cursorPosition(Point& point)
{
    const QPoint pos = QCursor::pos();
    const double ratio = pixelRatio(nullptr);
    point = Point{toPhysical(pos.x(), ratio), toPhysical(pos.y(), ratio)};
    return true;
}

// Qt keeps limits on the window instead of asking for them, so this sends the size-limit query
// itself and stores the answer. It has to run again after each change of the limits.
void QtWindowSystem::sizeLimitsChanged(NativeWindow handle)
{
    if (!isWindow(handle))
        return;
    QWindow* window = q(handle);
    MinMaxInfo limits{};
    // The query starts from no minimum and Qt's largest size, so a limit that no handler fills in
    // stays open. The structure lives on this stack frame and is valid for handlers only during
    // the call.
    limits.maxTrackSize = Point{maxWindowSize, maxWindowSize};
    intptr_t result = 0;
    handleWindowProc(window, wm::GetMinMaxInfo, 0, reinterpret_cast<intptr_t>(&limits), &result);
    const double ratio = pixelRatio(window);
    QSize minimum(toQt(limits.minTrackSize.x, ratio), toQt(limits.minTrackSize.y, ratio));
    // Capped again after conversion, because a ratio below 1 would raise the value above Qt's
    // largest size.
    QSize maximum(std::min(maxWindowSize, toQt(limits.maxTrackSize.x, ratio)),
                  std::min(maxWindowSize, toQt(limits.maxTrackSize.y, ratio)));
    const Info* i = info(handle);
    // Without ThickFrame the window must not be resizable, so both limits are pinned to its
    // current size, overriding the answer to the query. Popups lack that bit too, but the class
    // test leaves them out.
    if (i && !(i->styles & style::ThickFrame) && i->windowClass == WindowClass::Host)
        minimum = maximum = window->size();
    window->setMinimumSize(minimum);
    window->setMaximumSize(maximum);
}

} // namespace paneweave::qt
