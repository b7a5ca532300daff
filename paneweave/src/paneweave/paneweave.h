#pragma once
// Start of the multi-window interface and its public facade. runMultiApp starts the application's
// interface in the host's main window (public id 1, the anchor); Paneweave opens, lists, focuses,
// restores and closes further windows by public id.
#include "core/clock.h"
#include "paneweave/app_shell.h"
#include "paneweave/content_host.h"
#include "paneweave/engine_frames.h"
#include "paneweave/ffi_bridge.h"
#include "paneweave/views_manager.h"
#include "paneweave/window_options.h"

#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <set>
#include <stdexcept>

namespace qv::paneweave {

// What createPaneweaveRoot returns: the application builder, the configuration, and whether the plug-in
// held view 0 when the root was made.
struct PaneweaveRoot {
    WindowBuilder builder;
    MultiAppConfig config;
    bool hasInitialView = false;
};

// Reads view 0's existence and, when it exists, resets its window flags.
PaneweaveRoot createPaneweaveRoot(FfiBridge& bridge, WindowBuilder builder, MultiAppConfig config);

struct RootDependencies {
    FfiBridge& bridge;
    EngineFrames& frames;
    Clock& clock;
    WindowPositionCalculator& placement;
    ViewContentHost& contentHost;
};

// The live root: the views manager, the shared shell registry and the views shown in the engine.
class PaneweaveRootState : public QObject {
    Q_OBJECT
public:
    // Becomes the global root state and registers the initial window. Throws when a replacement main
    // window cannot be created or placed.
    PaneweaveRootState(PaneweaveRoot root, RootDependencies deps);
    ~PaneweaveRootState() override;

    ViewsManager& manager() { return *_manager; }
    AppShellRegistry& shellRegistry() { return _shellRegistry; }

    // The application state reported in place of the given one: hidden reads as inactive while a window
    // is registered.
    Qt::ApplicationState lifecycleStateFor(Qt::ApplicationState state) const;
    // The engine's views changed: views whose engine view is gone are disposed.
    void onViewsChanged();
    void rebuild();

private:
    void initialMainView();
    void registerInitialWindow(qint64 incomingViewId);
    qint64 createReplacementMainWindow();
    void addWindowView(qint64 realId, WindowBuilder builder);
    QCoro::Task<void> showMainAfterFirstFrame(qint64 realId);
    void syncViewShellBrightness(qint64 realId);
    void syncSecondaryBrightness(qint64 realId);
    void scheduleBrightnessSync();

    PaneweaveRoot _root;
    RootDependencies _deps;
    AppShellRegistry _shellRegistry;
    std::unique_ptr<ViewsManager> _manager;
    std::set<qint64> _placed;
    std::map<qint64, Brightness> _lastSentBrightness;
};

// The live root state; throws std::logic_error before runMultiApp or after the root was disposed.
PaneweaveRootState& globalRootState();

// Starts the interface in the main window. Called once by the application's entry with its engine.
void runMultiApp(QvEngineRef engine, MultiAppConfig config, WindowBuilder builder);

// The facade over the application's windows, by public id.
class Paneweave {
public:
    static QCoro::Task<qint64> addWindow(WindowOptions options, WindowBuilder builder);
    static Paneweave fromId(qint64 publicId);
    static std::vector<qint64> allWindowViewIds();

    QCoro::Task<bool> closeWindow() const;
    void focus() const;
    void restore() const;
    qint64 realId() const { return _realId; }

private:
    explicit Paneweave(qint64 realId) : _realId(realId) {}
    static QCoro::Task<qint64> addWindowOn(QPointer<ViewsManager> manager, WindowOptions options,
                                           WindowBuilder builder);
    qint64 _realId;
};

} // namespace qv::paneweave
