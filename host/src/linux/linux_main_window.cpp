#include "linux_main_window.h"

#include "restart_flag.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QResizeEvent>

#include <unistd.h>

namespace quorvane::host::linux_host {

namespace {

// The window messages the plug-in's window handling reads, with its values.
constexpr uint32_t wmSize = 0x0005;
constexpr uint32_t wmActivate = 0x0006;
constexpr uint32_t wmShowWindow = 0x0018;
constexpr uint32_t wmNcActivate = 0x0086;
constexpr uint64_t sizeRestored = 0;
constexpr uint64_t sizeMinimized = 1;
constexpr uint64_t sizeMaximized = 2;

// The orderly quit, posted to the window so that it runs after the current message.
const QEvent::Type orderlyQuitEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

QIcon programIcon()
{
    QIcon icon;
    for (int size : {16, 32, 64, 128}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath square;
        square.addRoundedRect(QRectF(0, 0, size, size), size * 0.22, size * 0.22);
        painter.fillPath(square, QColor(0x4f, 0x46, 0xe5));
        painter.setPen(QPen(Qt::white, size * 0.11));
        const double r = size * 0.24;
        painter.drawEllipse(QPointF(size * 0.48, size * 0.48), r, r);
        painter.drawLine(QPointF(size * 0.58, size * 0.58), QPointF(size * 0.76, size * 0.76));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

LinuxMainWindow::LinuxMainWindow(engine::EngineProject project, PaneweaveHostApi api)
    : _project(std::move(project)), _api(api), _core(*this)
{
    const QIcon icon = programIcon();
    setIcon(icon);
    _tray.setIcon(icon);
    _tray.setToolTip(QString::fromUtf8(trayToolTip));
    QAction* open = _trayMenu.addAction(QString::fromUtf8(trayOpenText));
    _trayMenu.addSeparator();
    QAction* quit = _trayMenu.addAction(QString::fromUtf8(trayQuitText));
    connect(open, &QAction::triggered, this, [this] { _core.trayCommand(trayOpenCommand); });
    connect(quit, &QAction::triggered, this, [this] { _core.trayCommand(trayQuitCommand); });
    _tray.setContextMenu(&_trayMenu);
    connect(&_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            _core.activateWindow();
    });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::focusWindowChanged, this, &LinuxMainWindow::onFocusWindowChanged);
}

LinuxMainWindow::~LinuxMainWindow()
{
    onDestroy();
    // The view's window belongs to the engine: give it back before this window goes.
    if (_content)
        _content->setParent(nullptr);
}

bool LinuxMainWindow::create(const QString& title, int x, int y, int width, int height)
{
    onDestroy();
    setTitle(title);
    setGeometry(x, y, width, height);
    QWindow::create();
    _exists = handle() != nullptr;
    if (!_exists)
        return false;
    const double ratio = devicePixelRatio();
    const auto clientWidth = static_cast<int32_t>(width * ratio);
    const auto clientHeight = static_cast<int32_t>(height * ratio);
    return createMainView(
        _api, _project, static_cast<QWindow*>(this), clientWidth, clientHeight,
        [this](PaneweaveWindowHandle content) { attachContent(content); }, _core, _engine);
}

void LinuxMainWindow::attachContent(PaneweaveWindowHandle content)
{
    _content = static_cast<QWindow*>(content);
    _content->setParent(this);
    fitContent();
    _content->setVisible(true);
}

void LinuxMainWindow::fitContent()
{
    if (_content)
        _content->setGeometry(0, 0, width(), height());
}

void LinuxMainWindow::offer(uint32_t message, uint64_t wParam, int64_t lParam)
{
    // Messages before the engine exists do not reach the plug-in.
    if (!_engine || !_api.handleWindowProc)
        return;
    int64_t result = 0;
    _api.handleWindowProc(static_cast<QWindow*>(this), message, wParam, lParam, &result);
}

void LinuxMainWindow::flushSize()
{
    _sizePending = false;
    const Qt::WindowStates states = windowStates();
    const uint64_t type = (states & Qt::WindowMinimized)                           ? sizeMinimized
                          : (states & (Qt::WindowMaximized | Qt::WindowFullScreen)) ? sizeMaximized
                                                                                    : sizeRestored;
    const int64_t packed = (static_cast<int64_t>(height() & 0xFFFF) << 16) | (width() & 0xFFFF);
    offer(wmSize, type, packed);
}

void LinuxMainWindow::onFocusWindowChanged(QWindow* focus)
{
    QWindow* top = focus;
    while (top && top->parent())
        top = top->parent();
    const bool active = top == this;
    if (active == _active)
        return;
    _active = active;
    offer(wmNcActivate, active ? 1 : 0);
    offer(wmActivate, active ? 1 : 0);
    if (active && _content)
        _content->requestActivate();
}

bool LinuxMainWindow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Close:
        event->ignore();
        _core.closeWindow();
        return true;
    case QEvent::Resize:
    case QEvent::WindowStateChange:
        fitContent();
        // A state change and the resize it causes come as two events in either order: one size message.
        if (!_sizePending) {
            _sizePending = true;
            QMetaObject::invokeMethod(this, &LinuxMainWindow::flushSize, Qt::QueuedConnection);
        }
        break;
    case QEvent::Show:
        offer(wmShowWindow, 1);
        break;
    case QEvent::Hide:
        offer(wmShowWindow, 0);
        break;
    default:
        if (event->type() == orderlyQuitEvent) {
            _core.orderlyQuit();
            return true;
        }
        break;
    }
    return QWindow::event(event);
}

bool LinuxMainWindow::windowExists() const
{
    return _exists;
}

bool LinuxMainWindow::windowMinimized() const
{
    return windowStates() & Qt::WindowMinimized;
}

void LinuxMainWindow::showWindowRestored()
{
    setWindowStates(windowStates() & ~Qt::WindowMinimized);
    QWindow::show();
}

void LinuxMainWindow::showWindowNormal()
{
    QWindow::show();
}

void LinuxMainWindow::hideWindow()
{
    QWindow::hide();
}

void LinuxMainWindow::minimizeWindow()
{
    QWindow::showMinimized();
}

void LinuxMainWindow::bringWindowToFront()
{
    raise();
    requestActivate();
}

bool LinuxMainWindow::showTrayIcon()
{
    if (!_trayAvailable || !QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    _tray.show();
    return _tray.isVisible();
}

void LinuxMainWindow::removeTrayIcon()
{
    _tray.hide();
}

void LinuxMainWindow::destroyWindow()
{
    onDestroy();
    QWindow::hide();
    _exists = false;
}

bool LinuxMainWindow::postOrderlyQuit()
{
    QCoreApplication::postEvent(this, new QEvent(orderlyQuitEvent));
    return true;
}

void LinuxMainWindow::quitEventLoop()
{
    QCoreApplication::exit(0);
}

UpdateHelperLaunch LinuxMainWindow::launchUpdateHelper(const std::string&, const std::string&, bool)
{
    // The update helper is a Windows program; this platform has none to start.
    return UpdateHelperLaunch{0, errorNotSupported};
}

std::optional<UpdateHelperProcess> LinuxMainWindow::updateHelperProcess(std::uint32_t)
{
    return std::nullopt;
}

bool LinuxMainWindow::startRestartedInstance()
{
    const QString program = QCoreApplication::applicationFilePath();
    if (program.isEmpty())
        return false;
    const QString flag = QString::fromStdString(restartFlag(static_cast<std::uint32_t>(::getpid())));
    return QProcess::startDetached(program, {flag});
}

DefaultAudioInput LinuxMainWindow::defaultAudioInput()
{
    // The call engine picks the system's default source itself here.
    return {};
}

void LinuxMainWindow::onDestroy()
{
    _core.releaseChannels();
    _core.removeTrayIcon();
    _engine = nullptr;
}

} // namespace quorvane::host::linux_host
