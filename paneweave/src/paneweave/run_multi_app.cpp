/*
 * Starts a run: it builds the services for one engine, then the root state that uses them, and
 * keeps both in one process-wide object. The engine's teardown hook drops that object, and so does
 * the next start.
 */
#include "paneweave/paneweave.h"

#include "quorvane_engine/engine_qt.h"

#include <QQuickWindow>

namespace qv::paneweave {

// ---- runMultiApp --------------------------------------------------------------------------------------------

namespace {

// The process-wide pieces of a run, dropped when the engine's application context ends.
struct Run {
    explicit Run(QvEngineRef engine)
        : frames(engine), contentHost(engine),
          retriever(ScreenFfi::instance(),
                    [this] {
                        const auto ids = frames.liveViewIds();
                        QQuickWindow* window = ids.empty() ? nullptr
                                               : quorvane::engine::quickWindow(QvEngineGetView(frames.engine(), ids.front()));
                        return window ? window->devicePixelRatio() : 1.0;
                    }),
          placement(WindowPositionCalculator::underCursorOrPrimary(retriever))
    {
    }
    // Members are initialised in this order and destroyed in reverse: the retriever reads frames,
    // placement uses the retriever, and state, which refers to the others, is the first to go.
    EngineFrames frames;
    QuickContentHost contentHost;
    ScreenRetriever retriever;
    WindowPositionCalculator placement;
    std::unique_ptr<PaneweaveRootState> state;
};

std::unique_ptr<Run> g_run;

void endRun(void*)
{
    if (g_run) {
        g_run->state.reset();
        g_run.reset();
    }
}

} // namespace

void runMultiApp(QvEngineRef engine, MultiAppConfig config, WindowBuilder builder)
{
    // Read before config is moved into the root below.
    PwvLog::instance().configure(config.log);
    registerPaneweaveQmlTypes();
    FfiBridge& bridge = FfiBridge::instance();
    bridge.attachToEngine(engine);
    PaneweaveRoot root = createPaneweaveRoot(bridge, std::move(builder), std::move(config));
    endRun(nullptr);
    g_run = std::make_unique<Run>(engine);
    // Registered before the root state is built, so a run whose root throws is still dropped with
    // the engine.
    QvEngineAddTeardownHook(engine, &endRun, nullptr);
    g_run->state = std::make_unique<PaneweaveRootState>(
        std::move(root), RootDependencies{bridge, g_run->frames, Clock::system(), g_run->placement, g_run->contentHost});
}

} // namespace qv::paneweave
