#include "linux_main_window.h"

#include "quorvane_engine/first_content_frame.h"
#include "restart_flag.h"


#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QMimeData>
#include <QResizeEvent>
#include <QDropEvent>

#include <memory>
#include <utility>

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

// How often the window looks for a notification area that came or went.
constexpr int trayWatchMs = 2000;

// The orderly quit, posted to the window so that it runs after the current message.
const QEvent::Type orderlyQuitEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

} // namespace

QIcon LinuxMainWindow::programIcon(int resource)
{
    // One colour per icon style, in the order of the icon table.
    static constexpr QRgb colours[appIcons.size()] = {
        0x4f46e5, 0x0284c7, 0x7c3aed, 0xea580c, 0x10b981, 0xf97316, 0x15803d, 0x67e8f9,
        0xd946ef, 0x312e81, 0xf0abfc, 0xdb2777, 0xf9a8d4, 0xd97706, 0xb91c1c, 0x93c5fd,
        0x059669, 0xca8a04, 0x94a3b8, 0xbe185d, 0x8b5cf6, 0x1e3a8a, 0x0f766e, 0x374151};
    std::size_t index = 0;
    for (std::size_t i = 0; i < appIcons.size(); ++i)
        if (appIcons[i].resource == resource)
            index = i;
    QIcon icon;
    for (int size : {16, 32, 64, 128}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath square;
        square.addRoundedRect(QRectF(0, 0, size, size), size * 0.22, size * 0.22);
        painter.fillPath(square, QColor(colours[index]));
        painter.setPen(QPen(Qt::white, size * 0.11));
        const double r = size * 0.24;
        painter.drawEllipse(QPointF(size * 0.48, size * 0.48), r, r);
        painter.drawLine(QPointF(size * 0.58, size * 0.58), QPointF(size * 0.76, size * 0.76));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

LinuxMainWindow::LinuxMainWindow(engine::EngineProject project, PaneweaveHostApi api)
    : _project(std::move(project)), _api(api), _core(*this)
{
    const QIcon icon = programIcon(defaultAppIcon);
    setIcon(icon);
    // The start-up entry's picture is this icon's largest drawing: painted once, not again for the entry.
    _autostartIcon = icon.pixmap(128, 128).toImage();
    QAction* open = _trayMenu.addAction(QString::fromUtf8(trayOpenText));
    _trayMenu.addSeparator();
    QAction* quit = _trayMenu.addAction(QString::fromUtf8(trayQuitText));
    connect(open, &QAction::triggered, this, [this] { _core.trayCommand(trayOpenCommand); });
    connect(quit, &QAction::triggered, this, [this] { _core.trayCommand(trayQuitCommand); });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::focusWindowChanged, this, &LinuxMainWindow::onFocusWindowChanged);
    _trayWatch.setInterval(trayWatchMs);
    connect(&_trayWatch, &QTimer::timeout, this, &LinuxMainWindow::watchTray);
}

QSystemTrayIcon& LinuxMainWindow::tray()
{
    if (!_tray) {
        // Qt connects to the session bus here and asks it for a notification area.
        _tray = std::make_unique<QSystemTrayIcon>();
        _tray->setIcon(icon());
        _tray->setToolTip(QString::fromUtf8(trayToolTip));
        _tray->setContextMenu(&_trayMenu);
        connect(_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                _core.activateWindow();
        });
    }
    return *_tray;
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
    createDesktopBackEnds();
    _trayWatch.start();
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
    // Drops land on the view's window, the window under the pointer.
    _content->installEventFilter(this);
    fitContent();
    // Under the software renderer the view shows once the application has set its page in (or with this
    // window, if that comes first). Shown empty, as the plug-in leaves it, it drew a whole frame of its clear
    // colour on the CPU while the application was still loading and sent the window's image to the X server:
    // a frame inside this window, which shows itself only after the view's first frame, so nobody saw it; the
    // page's frame comes as soon either way. Under a GL driver the empty frame stays: the page's first frame
    // waits for its shaders (a tenth of a second under a software GL driver), and this window shows itself
    // once the view has drawn, so that it maps at once only thanks to the empty one.
    auto* view = qobject_cast<QQuickWindow*>(_content.data());
    if (view && QQuickWindow::sceneGraphBackend() == QLatin1String("software") &&
        view->contentItem()->childItems().isEmpty() && !isVisible()) {
        _content->setVisible(false);
        connect(view->contentItem(), &QQuickItem::childrenChanged, this, &LinuxMainWindow::showContent,
                Qt::SingleShotConnection);
        return;
    }
    showContent();
}

void LinuxMainWindow::showContent()
{
    if (_content && !_content->isVisible())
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
    if (active != _active) {
        _active = active;
        offer(wmNcActivate, active ? 1 : 0);
        offer(wmActivate, active ? 1 : 0);
    }
    // The keyboard belongs to the view. A window manager gives the focus to this frame window on a click
    // into the view, even while the view has it: handed straight back, the field pressed keeps the focus
    // (left on the frame, the view had none until the next activation).
    if (focus == this && _content && _content->isVisible())
        _content->requestActivate();
}

bool LinuxMainWindow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Close:
        event->ignore();
        // Closing hides the window to the tray, which must exist by then.
        endTrayWait();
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
        showContent();
        offer(wmShowWindow, 1);
        break;
    case QEvent::Expose:
        waitForFirstFrame();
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

// QWindow::show() is showNormal() here: it would un-maximise the window. Showing keeps the window's state.
void LinuxMainWindow::showWindowRestored()
{
    setWindowStates(windowStates() & ~Qt::WindowMinimized);
    setVisible(true);
}

void LinuxMainWindow::showWindowNormal()
{
    setVisible(true);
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
    if (_trayWaits) {
        _trayAsked = true;
        return false;
    }
    if (!_trayAvailable || !QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    tray().show();
    return tray().isVisible();
}

void LinuxMainWindow::removeTrayIcon()
{
    if (_tray)
        _tray->hide();
}

void LinuxMainWindow::endTrayWait()
{
    if (!_trayWaits)
        return;
    _trayWaits = false;
    if (std::exchange(_trayAsked, false))
        _core.addTrayIcon();
}

void LinuxMainWindow::waitForFirstFrame()
{
    // The view is on screen once both it and this window are exposed (either may be told first).
    auto* view = qobject_cast<QQuickWindow*>(_content.data());
    if (!_trayWaits || _frameAwaited || !view || !isExposed() || !view->isExposed())
        return;
    _frameAwaited = true;
    qv::watchFirstContentFrame(view, this, [this] { endTrayWait(); });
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

void LinuxMainWindow::watchTray()
{
    // No frame on screen by now (a window that stays hidden): the tray icon is wanted all the same.
    endTrayWait();
    _core.trayAvailabilityChanged(_trayAvailable && QSystemTrayIcon::isSystemTrayAvailable());
}

void LinuxMainWindow::onDestroy()
{
    _trayWatch.stop();
    // The detector stops before its channel goes: calls still waiting are never answered.
    if (_detector)
        _detector->Stop();
    _core.releaseChannels();
    _detector.reset();
    _core.removeTrayIcon();
    // The presence goes with the window: the pending calls end first, then the activity is cleared.
    _worker.reset();
    if (_discord)
        _discord->ClearActivity();
    _engine = nullptr;
}

void LinuxMainWindow::setDesktopFolders(const QString& discordFolder, const QString& autostartFolder,
                                        const QString& program, const QString& autostartIconFolder)
{
    _discordFolder = discordFolder;
    _autostartFolder = autostartFolder;
    _autostartProgram = program;
    _autostartIconFolder = autostartIconFolder;
}

void LinuxMainWindow::createDesktopBackEnds()
{
    if (!_clipboard)
        _clipboard = std::make_unique<QtClipboardImages>();
    if (!_autostart)
        _autostart = std::make_unique<AutostartEntry>(
            _autostartFolder, _autostartProgram, _autostartIcon, _autostartIconFolder);
    if (!_discord)
        _discord = std::make_unique<DiscordPresenceClient>(std::make_unique<UnixDiscordPipe>(_discordFolder),
                                                           static_cast<std::uint32_t>(::getpid()));
    if (!_worker) {
        QPointer<LinuxMainWindow> window(this);
        _worker = std::make_unique<BackgroundWorker>([window] {
            QMetaObject::invokeMethod(
                window.data(),
                [window] {
                    if (window && window->_worker)
                        window->_worker->drainCompleted();
                },
                Qt::QueuedConnection);
        });
    }
    if (!_detector) {
        // Without its worker thread the program runs on, and the channel says detection is unavailable.
        QPointer<LinuxMainWindow> window(this);
        _detector = quorvane_game_activity::StartDetector(
            [home = QDir::homePath().toStdString()] { return std::make_unique<LinuxSystemAccess>(home); },
            [window] {
                QMetaObject::invokeMethod(
                    window.data(),
                    [window] {
                        if (window && window->_detector)
                            window->_detector->DeliverResults();
                    },
                    Qt::QueuedConnection);
            });
    }
    DesktopBackEnds backEnds;
    backEnds.clipboard = _clipboard.get();
    backEnds.startup = _autostart.get();
    backEnds.appIcon = this;
    backEnds.discord = _discord.get();
    backEnds.worker = _worker.get();
    backEnds.trayMessage = this;
    backEnds.gameActivity = _detector.get();
    _core.setDesktopBackEnds(backEnds);
}

bool LinuxMainWindow::trayMessagesAvailable()
{
    return _trayAvailable && QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages();
}

bool LinuxMainWindow::showTrayMessage(const std::string& title, const std::string& body)
{
    if (!trayMessagesAvailable())
        return false;
    // The bubble belongs to the tray icon: it shows the icon while the window is open as well.
    QSystemTrayIcon& trayIcon = tray();
    if (!trayIcon.isVisible())
        trayIcon.show();
    if (!trayIcon.isVisible())
        return false;
    trayIcon.showMessage(QString::fromStdString(title), QString::fromStdString(body), trayIcon.icon(), 10'000);
    return true;
}

bool LinuxMainWindow::applyIcon(int resource)
{
    if (!AppIconKey(resource))
        return false;
    const QIcon icon = programIcon(resource);
    setIcon(icon);
    // The tray shows the new icon now, or when it is made later.
    if (_tray)
        _tray->setIcon(icon);
    return true;
}

void LinuxMainWindow::dropUrls(const QList<QUrl>& urls)
{
    std::vector<std::u16string> entries;
    for (const QUrl& url : urls) {
        if (entries.size() >= maxDropEntriesExamined)
            break;
        // Only local files: a URL of another scheme or with a host is not a local path.
        entries.push_back(url.isLocalFile() && url.host().isEmpty() ? url.toLocalFile().toStdU16String()
                                                                     : std::u16string());
    }
    const std::vector<std::string> paths = FilterDroppedPaths(
        entries, false, [](const std::u16string& path) { return InspectLocalPath(QString::fromStdU16String(path)); });
    _core.filesDropped(paths);
}

bool LinuxMainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _content) {
        switch (event->type()) {
        case QEvent::Expose:
            waitForFirstFrame();
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDropEvent*>(event);
            // Only file lists are accepted; anything else gets the no-drop cursor.
            if (drag->mimeData() && drag->mimeData()->hasUrls()) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (drop->mimeData() && drop->mimeData()->hasUrls()) {
                dropUrls(drop->mimeData()->urls());
                drop->setDropAction(Qt::CopyAction);
                drop->accept();
            } else {
                drop->ignore();
            }
            return true;
        }
        case QEvent::FocusOut:
            // A window manager focuses this frame on a click into the view, before the click arrives. For the
            // view that is no loss of focus: told of one, its items would let go of it (an open drop-down
            // closes and the click lands on what lay under its list). The focus comes straight back
            // (onFocusWindowChanged).
            if (QGuiApplication::focusWindow() == this)
                return true;
            break;
        default:
            break;
        }
    }
    return QWindow::eventFilter(watched, event);
}

} // namespace quorvane::host::linux_host
