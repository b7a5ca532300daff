// The Qt Quick back end: one QQmlEngine for every view, a QQuickWindow per view, the event loop of the
// QGuiApplication for queued delivery, and QLibrary for the application library.
#include "quorvane_engine/engine_qt.h"
#include "quorvane_engine/qml_idle_release.h"
#include "quorvane_engine/qml_load_guard.h"

#include "../core/engine_platform.h"
#include "../core/engine_state.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibrary>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QtQuick/private/qquickwindow_p.h>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <time.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

Q_LOGGING_CATEGORY(lcEngine, "quorvane.engine", QtWarningMsg)

using quorvane::engine::core::EnginePlatform;
using quorvane::engine::core::ViewSurface;

std::int64_t monotonicUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Mesa's GL state tracker feeds the attributes of one buffer to the driver as one vertex buffer until the
// bound vertex array has changed at more than four draws; from then on each attribute is a vertex buffer of its
// own. The software driver (llvmpipe, what a machine without a GPU gets) compiles a program's vertex code for
// one such layout, 20 to 30 ms of CPU each time. Qt Quick sets the arrays at every draw, so the switch comes
// within the window's first frame, and every program drawn before it was compiled again at its next draw
// (three of the sign-in page's four vertex compilations). Six empty draws on changed arrays before the first
// frame make the switch before anything is drawn: each program's vertex code is compiled once. An empty draw
// draws nothing and compiles nothing; the array state is put back as it was.
void settleVertexArrayLayout(QOpenGLFunctions* gl)
{
    const auto* renderer = reinterpret_cast<const char*>(gl->glGetString(GL_RENDERER));
    if (!renderer || !std::strstr(renderer, "llvmpipe"))
        return;
    GLint boundArray = 0;
    GLint enabled = 0;
    GLint source = 0;
    GLint size = 4;
    GLint type = GL_FLOAT;
    GLint normalized = GL_FALSE;
    GLint stride = 0;
    void* pointer = nullptr;
    gl->glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &boundArray);
    gl->glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    gl->glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &source);
    gl->glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
    gl->glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
    gl->glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
    gl->glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
    gl->glGetVertexAttribPointerv(0, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);

    // A buffer of our own rather than client memory, which a core profile refuses.
    GLuint buffer = 0;
    gl->glGenBuffers(1, &buffer);
    gl->glBindBuffer(GL_ARRAY_BUFFER, buffer);
    gl->glBufferData(GL_ARRAY_BUFFER, 64, nullptr, GL_STATIC_DRAW);
    gl->glEnableVertexAttribArray(0);
    for (int draw = 0; draw < 6; ++draw) {
        gl->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8,
                                  reinterpret_cast<const void*>(static_cast<quintptr>(8 * draw)));
        gl->glDrawArrays(GL_POINTS, 0, 0);
    }

    if (source != 0) {
        gl->glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(source));
        gl->glVertexAttribPointer(0, size, static_cast<GLenum>(type), static_cast<GLboolean>(normalized), stride,
                                  pointer);
    }
    if (!enabled)
        gl->glDisableVertexAttribArray(0);
    gl->glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(boundArray));
    gl->glDeleteBuffers(1, &buffer);
}

bool isSoftwareGl(QQuickWindow* window)
{
    if (window->rendererInterface()->graphicsApi() != QSGRendererInterface::OpenGL)
        return false;
    QOpenGLContext* context = QOpenGLContext::currentContext();
    const auto* renderer =
        context ? reinterpret_cast<const char*>(context->functions()->glGetString(GL_RENDERER)) : nullptr;
    return renderer && std::strstr(renderer, "llvmpipe");
}

std::int64_t threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The software GL driver's compilations (LLVM's working memory, freed when each ends) leave 2 to 4 MiB of
// free pages in the render thread's allocator pool, held for the process's life. A frame among a scene
// graph's first sixty that takes the render thread over 15 ms of CPU has compiled (drawing such a frame
// takes a few milliseconds here). Handing the pools' free pages back costs 5 to 15 ms of CPU, so it waits
// until half a second has passed without such a frame, once the pages it compiled for are shown.
void releaseCompilationMemory(QQuickWindow* window)
{
#if defined(__GLIBC__)
    auto* release = new QTimer(window);
    release->setSingleShot(true);
    release->setInterval(500);
    QObject::connect(release, &QTimer::timeout, release, [] { malloc_trim(0); });
    struct Watch {
        bool softwareGl = false;
        int framesLeft = 0;
        std::int64_t frameStart = 0;
    };
    auto watch = std::make_shared<Watch>(); // read and written on the render thread only
    QObject::connect(
        window, &QQuickWindow::sceneGraphInitialized, window,
        [window, watch] {
            watch->softwareGl = isSoftwareGl(window);
            watch->framesLeft = 60;
        },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::beforeFrameBegin, window,
        [watch] {
            if (watch->softwareGl && watch->framesLeft > 0)
                watch->frameStart = threadCpuNs();
        },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::afterFrameEnd, window,
        [watch, release] {
            if (!watch->softwareGl || watch->framesLeft <= 0)
                return;
            --watch->framesLeft;
            if (threadCpuNs() - watch->frameStart > 15'000'000)
                QMetaObject::invokeMethod(release, qOverload<>(&QTimer::start), Qt::QueuedConnection);
        },
        Qt::DirectConnection);
#else
    Q_UNUSED(window);
#endif
}

// What the frame callbacks asked of the windows themselves (a window's opacity) is buffered on the X
// connection until something sends it: a drawn frame's swap does, an undrawn frame sends nothing.
void sendWindowRequests()
{
#if QT_CONFIG(xcb)
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (xcb_connection_t* connection = x11 ? x11->connection() : nullptr)
        xcb_flush(connection);
#endif
}

// A view shown inside another window (the program's frame) is a child window. When the frame is hidden,
// minimised or unmapped, the window system tells the frame alone: the child stays visible and exposed for Qt,
// so its scene graph went on drawing each change nobody could see (whole frames under a GL driver), and what
// watches the view's exposure (the application's background state) never learnt that it was out of sight. The
// view follows its frame: hidden with it once the frame has shown, and shown again when the frame is.
class FrameFollower final : public QObject {
public:
    explicit FrameFollower(QWindow* view) : QObject(view), _view(view) { view->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (watched == _view && (type == QEvent::Show || type == QEvent::Expose)) {
            // Shown by its owner while hidden with the frame: the owner's word stands.
            if (type == QEvent::Show && !_following)
                _hiddenWithFrame = false;
            // The frame is known once the view is shown in it (the parent is set before).
            watchFrame();
        } else if (watched == _frame && (type == QEvent::Expose || type == QEvent::Show || type == QEvent::Hide ||
                                         type == QEvent::WindowStateChange)) {
            // The frame's state is already updated when each of these arrives.
            follow();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void watchFrame()
    {
        QWindow* top = _view->parent();
        while (top && top->parent())
            top = top->parent();
        if (top == _frame)
            return;
        if (_frame)
            _frame->removeEventFilter(this);
        _frame = top;
        _frameShown = top && top->isExposed();
        if (top)
            top->installEventFilter(this);
    }

    void follow()
    {
        const bool seen =
            _frame->isVisible() && _frame->isExposed() && !(_frame->windowStates() & Qt::WindowMinimized);
        // Before the frame's first showing the view is not hidden, only not shown yet.
        _frameShown = _frameShown || seen;
        if (!seen && _frameShown && _view->isVisible()) {
            _hiddenWithFrame = true;
            setViewVisible(false);
        } else if (seen && _hiddenWithFrame) {
            _hiddenWithFrame = false;
            setViewVisible(true);
            // The keyboard belongs to the view: a frame that has the focus hands it back.
            if (QGuiApplication::focusWindow() == _frame)
                _view->requestActivate();
        }
    }

    void setViewVisible(bool visible)
    {
        _following = true;
        _view->setVisible(visible);
        _following = false;
    }

    QWindow* _view;
    QPointer<QWindow> _frame;
    bool _frameShown = false;
    bool _hiddenWithFrame = false;
    bool _following = false;
};

class QtSurface final : public ViewSurface {
public:
    QtSurface(QvEngineState* engine, QObject* context, std::int64_t id, int width, int height)
        : _window(new QQuickWindow)
    {
        _window->setObjectName(QStringLiteral("quorvane_view_%1").arg(id));
        // The controller is sized in physical pixels; the window takes device-independent ones.
        const qreal ratio = _window->devicePixelRatio() > 0 ? _window->devicePixelRatio() : 1.0;
        _window->resize(qRound(width / ratio), qRound(height / ratio));
        // A frame asked for while the scene is as last drawn is reported one frame interval later, undrawn
        // (requestFrame); a frame drawn meanwhile reports it instead.
        _undrawnFrame = new QTimer(_window.get());
        _undrawnFrame->setSingleShot(true);
        QObject::connect(_undrawnFrame, &QTimer::timeout, context,
                         [engine, id] {
                             engine->frameDrawn(id, monotonicUs());
                             sendWindowRequests();
                         });
        // Frames may be reported from a render thread; callbacks always run on the UI thread. The undrawn
        // frame is dropped before the callbacks run: one of them may ask for the next.
        QObject::connect(
            _window.get(), &QQuickWindow::frameSwapped, _undrawnFrame,
            [this, engine, id] {
                _drawn = true;
                _undrawnFrame->stop();
                engine->frameDrawn(id, monotonicUs());
            },
            Qt::QueuedConnection);
        quorvane::engine::clipDrawingToWindow(_window.get());
        quorvane::engine::settleVertexArraysBeforeFirstFrame(_window.get());
        quorvane::engine::paceFramesWithoutVsync(_window.get());
        releaseCompilationMemory(_window.get());
        new FrameFollower(_window.get());
        const auto metrics = [engine] { engine->viewMetricsChanged(); };
        QObject::connect(_window.get(), &QWindow::widthChanged, context, metrics);
        QObject::connect(_window.get(), &QWindow::heightChanged, context, metrics);
        QObject::connect(_window.get(), &QWindow::screenChanged, context, metrics);
        // A window that is hidden or minimised draws no frame; its pending frame is finished another way.
        QObject::connect(_window.get(), &QWindow::visibleChanged, context, [engine, id](bool visible) {
            if (!visible)
                engine->viewHidden(id);
        });
        QObject::connect(_window.get(), &QWindow::windowStateChanged, context, [engine, id](Qt::WindowState state) {
            if (state == Qt::WindowMinimized)
                engine->viewHidden(id);
        });
    }

    QvNativeWindow nativeWindow() override { return static_cast<QWindow*>(_window.get()); }
    bool canBeSeen() const override
    {
        return _window->isVisible() && _window->windowState() != Qt::WindowMinimized && _window->isExposed();
    }
    // The frame callbacks ask for frames that often change nothing on screen (the window's opening fade sets
    // the window's opacity and waits for a frame, ten times in 150 ms). Qt Quick draws every frame it is asked
    // for in full, the same picture again: under a software GL driver 5 to 10 ms of CPU for each. When nothing
    // in the scene waits for its next frame (no item changed or to lay out) and the window has drawn before,
    // the frame is reported at the next frame time without drawing; an item changed later asks Qt Quick for
    // its own frame.
    void requestFrame() override
    {
        const QQuickWindowPrivate* scene = QQuickWindowPrivate::get(_window.get());
        if (!_drawn || scene->dirtyItemList || !scene->itemsToPolish.isEmpty()) {
            _window->update();
            return;
        }
        if (_undrawnFrame->isActive())
            return;
        const qreal rate = _window->screen() ? _window->screen()->refreshRate() : 0;
        _undrawnFrame->start(rate >= 1 ? qMax(1, qRound(1000 / rate)) : 16);
    }
    void redraw() override { _window->update(); }
    bool handleTopLevelWindowMessage(QvNativeWindow, std::uint32_t, std::uint64_t, std::int64_t,
                                     std::int64_t*) override
    {
        return false; // Qt delivers its windows' messages itself
    }

private:
    std::unique_ptr<QQuickWindow> _window;
    // A child of the window, and the context of its frames' reports: neither outlives this surface.
    QTimer* _undrawnFrame = nullptr;
    // Whether the window has drawn a frame (its first is always drawn); read and written on the UI thread.
    bool _drawn = false;
};

class QtPlatform final : public EnginePlatform {
public:
    QtPlatform() : _context(new QObject), _qml(new QQmlEngine)
    {
        quorvane::engine::guardQmlLoading(_qml.get());
        // Ten seconds: a page or a room is made within a few hundred milliseconds, and a member moving between
        // pages keeps reading; the release waits until they have settled.
        quorvane::engine::releaseUnusedQmlWhenQuiet(_qml.get(), std::chrono::seconds(10));
    }

    void attach(QvEngineState* engine) override
    {
        _engine = engine;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, _context.get(),
                         [engine] { engine->executionContextEnding(); });
    }

    void post(std::function<void()> task) override
    {
        QMetaObject::invokeMethod(_context.get(), std::move(task), Qt::QueuedConnection);
    }

    std::int64_t nowUs() const override { return monotonicUs(); }

    std::unique_ptr<ViewSurface> createSurface(std::int64_t viewId, int width, int height) override
    {
        return std::make_unique<QtSurface>(_engine, _context.get(), viewId, width, height);
    }

    QvApplicationEntry loadApplication(const std::string& path, const std::string& name) override
    {
        QString file = QString::fromStdString(path);
        if (QFileInfo(file).isRelative())
            file = QDir(QCoreApplication::applicationDirPath()).filePath(file);
        // Kept loaded for the life of the process: the application's code may still be on the stack of
        // callbacks when the engine goes.
        auto* library = new QLibrary(file);
        if (!library->load()) {
            qCWarning(lcEngine) << "cannot load the application library" << file << library->errorString();
            delete library;
            return nullptr;
        }
        auto entry = reinterpret_cast<QvApplicationEntry>(library->resolve(name.c_str()));
        if (!entry)
            qCWarning(lcEngine) << "the application library has no entry point" << name.c_str();
        return entry;
    }

    std::uint32_t monitorDpi(QvMonitor monitor) override
    {
        return quorvane::engine::core::platformMonitorDpi(monitor);
    }

    void reloadSystemFonts() override {}

    QQmlEngine* qml() const { return _qml.get(); }

private:
    QvEngineState* _engine = nullptr;
    std::unique_ptr<QObject> _context;
    std::unique_ptr<QQmlEngine> _qml;
};

// The engine's choices of Qt's settings, each read from the environment: a value the member gave, even empty,
// stays.
void chooseUnlessGiven(const char* name, const QByteArray& value)
{
    if (!qEnvironmentVariableIsSet(name))
        qputenv(name, value);
}

// Qt Quick packs the small pictures a window draws into one texture sized after the window (2048 × 1024
// texels for 1280 × 720: 8 MiB). Drawn through a software GL driver (Mesa's llvmpipe, what a machine
// without a GPU gets) that texture is the program's own memory, made whole with the first picture (the
// start-up page's brand mark). 512 × 512, the smallest Qt picks by itself, holds the icons and marks of the first
// pages and dozens of avatars; a picture of 256 texels or more on a side gets a texture of its own
// (1,024 with the window-sized atlas). A size given in the environment is kept.
void limitTextureAtlas()
{
    for (const char* name : {"QSG_ATLAS_WIDTH", "QSG_ATLAS_HEIGHT"})
        chooseUnlessGiven(name, QByteArrayLiteral("512"));
}

// Qt Quick draws opaque pieces front to back against a depth buffer, without blending, and the rest after them
// with blending: a material drawn both ways is two pipelines, so two GL programs (see clipDrawingToWindow for
// what each costs under a software GL driver). Without the depth buffer every piece is drawn in its order with
// blending, which gives an opaque piece's own pixels: the same picture, one program per material. Left out
// unless the environment says otherwise (a value given, even empty, which asks for the depth buffer, is kept).
void leaveOutDepthBuffer()
{
    chooseUnlessGiven("QSG_NO_DEPTH_BUFFER", QByteArrayLiteral("1"));
}

// Qt Quick asks a GL window for a stencil plane, which it uses only to clip to an item turned otherwise than by a
// multiple of 90° (an upright clip is a scissor); no view clips so. A software GL driver's only configurations
// with a stencil also carry a depth plane: 3.5 MiB for a 1280 × 720 window, both cleared at every frame (about
// half the render thread's time of a bare frame). Left out unless the environment says otherwise, as the depth.
void leaveOutStencilBuffer()
{
    chooseUnlessGiven("QSG_NO_STENCIL_BUFFER", QByteArrayLiteral("1"));
}

// Before it picks a render loop for GL, Qt's X11 GL integration makes a throw-away GL context (and a surface for
// it) only to read the driver's names, and refuses a threaded loop to Mesa older than 17 and to one long-gone
// virtual GPU's renderer: about 40 M instructions and 20-30 ms before the window maps under a software GL driver.
// The systems this client is built for carry newer drivers, so the probe is skipped and the loop is the one it
// would give (threaded); a value given in the environment stays, and QSG_RENDER_LOOP=basic still chooses the
// other loop. The setting is read by the X11 GL integration alone.
void skipThreadedGlProbe()
{
    chooseUnlessGiven("QT_OPENGL_NO_SANITY_CHECK", QByteArrayLiteral("1"));
}

} // namespace

namespace quorvane::engine::core {

std::unique_ptr<EnginePlatform> createPlatform(const QvEngineProperties&)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        qCWarning(lcEngine) << "the engine needs a QGuiApplication";
        return nullptr;
    }
    // Before the first window: the scene graph reads the atlas's size when it first makes one, and whether to
    // use a depth buffer and a stencil when it first sets a window's format.
    limitTextureAtlas();
    leaveOutDepthBuffer();
    leaveOutStencilBuffer();
    skipThreadedGlProbe();
    return std::make_unique<QtPlatform>();
}

std::uint32_t platformMonitorDpi(QvMonitor monitor)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 96;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (monitor) {
        // Only a screen that still exists is read.
        const auto screens = QGuiApplication::screens();
        for (QScreen* candidate : screens) {
            if (candidate == monitor)
                screen = candidate;
        }
    }
    if (!screen)
        return 96;
    return static_cast<std::uint32_t>(std::lround(96.0 * screen->devicePixelRatio()));
}

void platformResyncOutputStreams() {}

} // namespace quorvane::engine::core

namespace quorvane::engine {

QQmlEngine* qmlEngine(QvEngineRef engine)
{
    auto* platform = engine ? dynamic_cast<QtPlatform*>(&engine->platform()) : nullptr;
    return platform ? platform->qml() : nullptr;
}

QQuickWindow* quickWindow(QvViewRef view)
{
    return qobject_cast<QQuickWindow*>(static_cast<QWindow*>(QvViewGetNativeWindow(view)));
}

void settleVertexArraysBeforeFirstFrame(QQuickWindow* window)
{
    // On the render thread: once per scene graph (a new one has a new GL context), before its first pass.
    auto settle = std::make_shared<std::atomic<bool>>(false);
    QObject::connect(
        window, &QQuickWindow::sceneGraphInitialized, window,
        [window, settle] {
            if (window->rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGL)
                settle->store(true);
        },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::beforeRenderPassRecording, window,
        [window, settle] {
            if (!settle->exchange(false))
                return;
            QOpenGLContext* context = QOpenGLContext::currentContext();
            if (!context)
                return;
            window->beginExternalCommands();
            settleVertexArrayLayout(context->functions());
            window->endExternalCommands();
        },
        Qt::DirectConnection);
}

namespace {

// Tells the render thread that the window was exposed or resized: the synchronisation that follows either keeps the
// interface thread blocked until its frame is swapped and reported (Qt releases it after afterFrameEnd).
class ExposureWatch final : public QObject {
public:
    ExposureWatch(QWindow* window, std::shared_ptr<std::atomic<bool>> exposed)
        : QObject(window), _exposed(std::move(exposed))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose || event->type() == QEvent::Resize)
            _exposed->store(true);
        return QObject::eventFilter(watched, event);
    }

private:
    std::shared_ptr<std::atomic<bool>> _exposed;
};

} // namespace

// Under a software GL driver the swap does not wait for the screen's refresh, so the render thread drew as fast as it
// could whenever something animated on it (animators: the start-up page's spinner turns there): a whole window every 1
// to 2 ms, each sent whole to the X server, on the cores the interface thread needed (the start-up page drew 1,700
// frames in 3 s while the server was slow to answer, a core's worth of CPU). And since the render thread's animation
// clock moves one refresh interval per frame, the spinner turned some twenty times its speed. Each frame is now
// followed by a wait until one refresh interval after it began, as a swap that waits for the screen would have it. The
// interface thread ends the wait as it asks for a frame (just before it blocks for the synchronisation), so a page it
// changed is drawn at once; a frame that follows an exposure or a resize is not followed by a wait, since the interface
// thread stays blocked until it is over. Nothing changes under another driver or renderer, or in the render loop that
// draws on the interface thread.
void paceFramesWithoutVsync(QQuickWindow* window)
{
    struct Pace {
        std::mutex mutex;
        std::condition_variable wake;
        bool interfaceWaits = false; // guarded by mutex
        std::atomic<std::int64_t> intervalUs{16'667};
        std::shared_ptr<std::atomic<bool>> exposed = std::make_shared<std::atomic<bool>>(false);
        // Read and written on the render thread only.
        bool softwareGl = false;
        bool afterExposure = false;
        std::chrono::steady_clock::time_point began;
    };
    auto pace = std::make_shared<Pace>();
    new ExposureWatch(window, pace->exposed);
    const auto readInterval = [window, pace] {
        const qreal rate = window->screen() ? window->screen()->refreshRate() : 0;
        pace->intervalUs = rate >= 1 ? std::llround(1e6 / rate) : 16'667;
    };
    readInterval();
    QObject::connect(window, &QWindow::screenChanged, window, readInterval);
    QObject::connect(
        window, &QQuickWindow::sceneGraphInitialized, window,
        [window, pace] {
            // Only a render thread of its own waits: the render loop that draws on the interface thread does not.
            pace->softwareGl = isSoftwareGl(window) && QThread::currentThread() != window->thread();
        },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::beforeFrameBegin, window,
        [pace] {
            pace->began = std::chrono::steady_clock::now();
            pace->afterExposure = false;
        },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::beforeSynchronizing, window,
        [pace] {
            pace->afterExposure = pace->exposed->exchange(false);
            const std::lock_guard<std::mutex> lock(pace->mutex);
            pace->interfaceWaits = false;
        },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::afterFrameEnd, window,
        [pace] {
            if (!pace->softwareGl || pace->afterExposure)
                return;
            const auto due = pace->began + std::chrono::microseconds(pace->intervalUs.load());
            std::unique_lock<std::mutex> lock(pace->mutex);
            pace->wake.wait_until(lock, due, [&pace] { return pace->interfaceWaits; });
        },
        Qt::DirectConnection);
    // On the interface thread, as it is about to ask the render thread for a synchronisation.
    QObject::connect(
        window, &QQuickWindow::afterAnimating, window,
        [pace] {
            {
                const std::lock_guard<std::mutex> lock(pace->mutex);
                pace->interfaceWaits = true;
            }
            pace->wake.notify_all();
        },
        Qt::DirectConnection);
}

// A scene graph keeps a pipeline for each material and state it draws with, and a GL driver makes each pipeline
// a program of its own: through a software GL driver (Mesa's llvmpipe) every program holds its compiled forms in
// the program's own memory. Whether a draw is clipped is part of that state, and the lists, pages and scrollers
// of the interface clip, so every material drawn both inside and outside a clip was two programs (the home with
// "Grande salle" open: 12 programs for 5 materials). Clipped to the window, which shows nothing past its edges
// anyway, everything draws with the clipped ones. Read before the first frame: a program made for an unclipped
// draw would stay. The software scene graph keeps no pipelines.
void clipDrawingToWindow(QQuickWindow* window)
{
    if (QQuickWindow::graphicsApi() == QSGRendererInterface::OpenGL)
        window->contentItem()->setClip(true);
}

} // namespace quorvane::engine
