/*
 * Holds the live root of the multi-window interface and a thin facade over it. Construction
 * publishes the root in a global pointer, creates the views manager and registers the main window,
 * so the facade already works while that window's builder runs. A new window goes from the
 * manager's createWindow back into the root, which registers it, builds its content in rebuild and
 * asks for its next frame; that frame releases the coroutine waiting to fade the window in.
 * Registry and engine views can change independently, and rebuild brings the placed content back
 * in line with both.
 */
#include "paneweave/paneweave.h"


#include <algorithm>

namespace qv::paneweave {

namespace {

PaneweaveRootState* g_rootState = nullptr;
const QString kRoot = QStringLiteral("root");
const QString kShift = QStringLiteral("shift");

PwvLog& plog() { return PwvLog::instance(); }

} // namespace

PaneweaveRoot createPaneweaveRoot(FfiBridge& bridge, WindowBuilder builder, MultiAppConfig config)
{
    PaneweaveRoot root{std::move(builder), std::move(config), bridge.checkWindowExist()};
    if (root.hasInitialView) {
        bridge.setInitWindowParamsBeforeShow();
    }
    return root;
}

PaneweaveRootState& globalRootState()
{
    if (!g_rootState) {
        throw std::logic_error("globalRootState not initialized. Use runMultiApp instead of runApp or runWidget");
    }
    return *g_rootState;
}

// ---- Root state ---------------------------------------------------------------------------------------------

PaneweaveRootState::PaneweaveRootState(PaneweaveRoot root, RootDependencies deps)
    : _root(std::move(root)), _deps(deps)
{
    // Set before initialMainView, because the application's builder runs inside this constructor
    // and may call globalRootState().
    g_rootState = this;
    _manager = std::make_unique<ViewsManager>(
        ViewsManagerDeps{_deps.bridge, _deps.frames, _deps.clock, _deps.placement}, _root.config);
    // createWindow calls this instead of registerWindow, so that a new window gets its content as
    // well as its registry entry.
    _manager->setRootRegistration([this](qint64 realId, WindowBuilder builder) {
        addWindowView(realId, std::move(builder));
    });
    connect(&_shellRegistry, &AppShellRegistry::changed, this, &PaneweaveRootState::scheduleBrightnessSync);
    _deps.frames.setViewsListener([this] { onViewsChanged(); });
    try {
        initialMainView();
    } catch (...) {
        // A constructor that throws gets no destructor call, so the listener holding this and the
        // global pointer are undone here.
        _deps.frames.setViewsListener(nullptr);
        g_rootState = nullptr;
        throw;
    }
}

PaneweaveRootState::~PaneweaveRootState()
{
    _deps.frames.setViewsListener(nullptr);
    for (const auto realId : _placed) {
        _deps.contentHost.remove(realId);
    }
    // A newer root may have taken the pointer over; then it is left alone.
    if (g_rootState == this) {
        g_rootState = nullptr;
    }
}

Qt::ApplicationState PaneweaveRootState::lifecycleStateFor(Qt::ApplicationState state) const
{
    if (state == Qt::ApplicationHidden && !_manager->allRealWindowIds().empty()) {
        return Qt::ApplicationInactive;
    }
    return state;
}

void PaneweaveRootState::initialMainView()
{
    const std::vector<qint64> live = _deps.frames.liveViewIds(); // ascending, live ids only
    plog().info(kRoot, QStringLiteral("init main view"),
                {{QStringLiteral("platform"), QStringLiteral("windows")},
                 {QStringLiteral("initPlatformId"), 0},
                 {QStringLiteral("hasInitView"), _root.hasInitialView},
                 {QStringLiteral("dispatcherViewIds"), joinIds(live)},
                 {QStringLiteral("liveViewIds"), joinIds(live)}});
    if (live.empty()) {
        plog().error(kRoot, QStringLiteral("no live engine view for the main window"));
        return;
    }
    registerInitialWindow(live.front());
}

void PaneweaveRootState::registerInitialWindow(qint64 incomingViewId)
{
    plog().info(kShift, QStringLiteral("registerInitialWindow begin"),
                {{QStringLiteral("incomingViewId"), incomingViewId},
                 {QStringLiteral("hasInitView"), _root.hasInitialView},
                 {QStringLiteral("initPlatformId"), 0},
                 {QStringLiteral("preShift"), -1}});
    _manager->setInitialIds(_manager->initialRealId(), -1);
    qint64 realId = incomingViewId;
    if (!_root.hasInitialView) {
        realId = createReplacementMainWindow();
        plog().ids(kShift, QStringLiteral("created replacement main window after restart"), realId);
    }
    // A public id is the real id minus the shift, so the main window gets 1: real id 0 gives shift
    // -1, real id 5 gives shift 4. This must precede setAnchor, which reports the public id to
    // observers.
    _manager->setInitialIds(realId, realId - 1);
    plog().ids(kShift, QStringLiteral("registerInitialWindow"), realId, 1, realId - 1,
               {{QStringLiteral("initRealId"), realId}});
    _manager->setAnchor(realId, true);
    const WindowBuilder application = _root.builder;
    // The wrapper fixes the public id at 1 whatever rebuild passes, and owns a copy of the builder
    // because the registry keeps it beyond this call.
    addWindowView(realId, [application](const BuildContext& context, qint64) { return application(context, 1); });
    WindowOptions mainOptions = _root.config.mainWindowOptions;
    mainOptions.alwaysOnTop.reset();
    _manager->applyWindowOptions(realId, mainOptions);
    // waitFirstFrame returns at once for an id that is not tracked, so tracking has to start
    // before the coroutine below. QCoro starts that task at once, and it goes on although its
    // handle is dropped.
    _manager->trackFirstFrame(realId);
    showMainAfterFirstFrame(realId);
}

qint64 PaneweaveRootState::createReplacementMainWindow()
{
    const QSizeF size(1280, 720);
    const QPointF position = _deps.placement.calcWindowPosition(size, Alignment::center());
    qint64 result = -1;
    try {
        result = _deps.bridge.createWindow(position, QStringLiteral("Quorvane"), size);
    } catch (const std::exception& error) {
        plog().error(kShift, QStringLiteral("create replacement main window threw"),
                     {{QStringLiteral("error"), QString::fromUtf8(error.what())}, {QStringLiteral("stack"), QString()}});
        throw std::runtime_error(std::string("Failed to create new window, tokenId: 0000. Error: ") + error.what()
                                 + ", stack: ");
    }
    // Failure has two forms: an exception, rethrown above as runtime_error, and an error code in
    // place of the id. Both leave through the constructor.
    if (CreateViewError::isErrorCode(result)) {
        plog().error(kShift, QStringLiteral("create replacement main window failed"), {{QStringLiteral("code"), result}});
        throw CreateViewError(CreateViewError::fromCode(result), 0);
    }
    return result;
}

// The order matters: rebuild needs the registry entry to find the builder, and setBrightness
// ignores an id that is not registered.
void PaneweaveRootState::addWindowView(qint64 realId, WindowBuilder builder)
{
    _manager->registerWindow(realId, std::move(builder));
    rebuild();
    syncViewShellBrightness(realId);
}

QCoro::Task<void> PaneweaveRootState::showMainAfterFirstFrame(qint64 realId)
{
    QPointer<PaneweaveRootState> self(this);
    try {
        auto firstFrame = _manager->waitFirstFrame(realId);
        co_await std::move(firstFrame);
        if (!self) {
            co_return;
        }
        if (!_deps.frames.isIdle()) {
            auto frameEnd = _deps.frames.endOfFrame();
            co_await frameEnd;
            if (!self) {
                co_return;
            }
        }
        // waitFirstFrame also returns after its 10-second time-out, so a window that draws nothing
        // is still shown. While waiting, the window may have been closed or another one made the
        // anchor.
        if (_manager->anchor() == realId && _manager->isWindow(realId)) {
            auto fade = _manager->animateOpen(realId);
            co_await std::move(fade);
        }
    } catch (const std::exception& error) {
        plog().error(kRoot, QStringLiteral("show main window failed"), {{QStringLiteral("error"), QString::fromUtf8(error.what())}});
    }
}

// Can be called repeatedly: content already placed stays, views that are gone lose theirs, and
// newly live registered views are built once.
void PaneweaveRootState::rebuild()
{
    std::vector<qint64> ids = _manager->allRealWindowIds();
    std::sort(ids.begin(), ids.end());
    // Views that left the registry or the engine leave the root.
    for (auto it = _placed.begin(); it != _placed.end();) {
        if (!_manager->isWindow(*it) || !_deps.frames.isLive(*it)) {
            _deps.contentHost.remove(*it);
            _lastSentBrightness.erase(*it);
            it = _placed.erase(it);
        } else {
            ++it;
        }
    }
    QPointer<PaneweaveRootState> self(this);
    for (const qint64 realId : ids) {
        if (_placed.count(realId) || !_deps.frames.isLive(realId)) {
            continue;
        }
        const bool main = realId == _manager->initialRealId();
        // Requested before place() so that the frame showing the content is not missed. The
        // callback can outlive the root, hence the QPointer.
        _deps.frames.afterViewFrame(realId, [self, realId, main](qint64) {
            if (!self) {
                return;
            }
            self->_manager->firstFrameReported(realId);
            if (!main) {
                self->syncSecondaryBrightness(realId);
            }
        });
        const ViewWindowEntry* entry = _manager->window(realId);
        const BuildContext context{_deps.contentHost.qmlEngine(), realId};
        // The public id is taken after registerWindow may have moved the shift: with shift 5, real
        // id 7 is built as public id 2.
        const ViewContent content = entry->builder(context, _manager->realToPublic(realId));
        _deps.contentHost.place(realId, content, main ? ViewRole::main : ViewRole::secondary, _shellRegistry);
        _placed.insert(realId);
    }
}

void PaneweaveRootState::onViewsChanged()
{
    std::vector<qint64> gone;
    for (const qint64 realId : _manager->allRealWindowIds()) {
        if (!_deps.frames.isLive(realId)) {
            gone.push_back(realId);
        }
    }
    rebuild();
    for (const qint64 realId : gone) {
        // What an earlier disposal set off, such as an observer's reaction, may already have
        // removed this id.
        if (_manager->isWindow(realId)) {
            _manager->disposeView(realId);
            rebuild();
        }
    }
}

// Leaves _lastSentBrightness alone, so a secondary window is sent the resolved value again after
// its first frame.
void PaneweaveRootState::syncViewShellBrightness(qint64 realId)
{
    if (const auto brightness = _shellRegistry.resolveViewShellBrightness()) {
        _manager->setBrightness(realId, *brightness);
    }
}

void PaneweaveRootState::syncSecondaryBrightness(qint64 realId)
{
    const auto brightness = _shellRegistry.resolveViewShellBrightness();
    if (!brightness || !_placed.count(realId)) {
        return;
    }
    const auto last = _lastSentBrightness.find(realId);
    if (last != _lastSentBrightness.end() && last->second == *brightness) {
        return;
    }
    _lastSentBrightness[realId] = *brightness;
    _manager->setBrightness(realId, *brightness);
}

void PaneweaveRootState::scheduleBrightnessSync()
{
    // Secondary windows follow the shell after the next frame.
    QPointer<PaneweaveRootState> self(this);
    for (const qint64 realId : _placed) {
        if (realId == _manager->initialRealId()) {
            continue;
        }
        // The brightness is resolved when the callback runs, not now: if the shell goes from dark
        // to light and back before the frame, a window last sent dark gets nothing.
        _deps.frames.afterViewFrame(realId, [self, realId](qint64) {
            if (self) {
                self->syncSecondaryBrightness(realId);
            }
        });
    }
}

// ---- Facade -------------------------------------------------------------------------------------------------

QCoro::Task<qint64> Paneweave::addWindow(WindowOptions options, WindowBuilder builder)
{
    // This is not a coroutine, so a missing root throws at the call and not when the task is
    // awaited.
    ViewsManager& manager = globalRootState().manager();
    return addWindowOn(QPointer<ViewsManager>(&manager), std::move(options), std::move(builder));
}

QCoro::Task<qint64> Paneweave::addWindowOn(QPointer<ViewsManager> manager, WindowOptions options,
                                           WindowBuilder builder)
{
    auto creation = manager->createWindow(std::move(options), std::move(builder));
    const qint64 realId = co_await std::move(creation);
    if (!manager) {
        throw std::logic_error("globalRootState not initialized. Use runMultiApp instead of runApp or runWidget");
    }
    // Converted last, because registering the window can change the shift.
    co_return manager->realToPublic(realId);
}

Paneweave Paneweave::fromId(qint64 publicId)
{
    // The handle keeps the real id, so a later change of the shift does not redirect it. The
    // window's existence is not checked.
    return Paneweave(globalRootState().manager().publicToReal(publicId));
}

std::vector<qint64> Paneweave::allWindowViewIds()
{
    return globalRootState().manager().allPublicWindowIds();
}

QCoro::Task<bool> Paneweave::closeWindow() const
{
    // True once the window is closed; false when it does not exist or the close was aborted.
    return globalRootState().manager().closeView(_realId);
}

void Paneweave::focus() const
{
    globalRootState().manager().focus(_realId);
}

void Paneweave::restore() const
{
    globalRootState().manager().restore(_realId);
}

} // namespace qv::paneweave
