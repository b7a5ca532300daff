#pragma once
// The registry of the application's windows and everything that happens to them: ids (real ids of the
// engine and plug-in, public ids of the application), the anchor, creation with its first frame and fade,
// the two-question close protocol and the events of the plug-in.
#include "core/clock.h"
#include "core/shared_future.h"
#include "paneweave/engine_frames.h"
#include "paneweave/ffi_bridge.h"
#include "paneweave/window_options.h"

#include <QObject>
#include <qcoro/qcorotask.h>

#include <map>
#include <optional>
#include <vector>

namespace qv::paneweave {

// Waits for closes: every waiter of one window's close shares one answer.
class CascadeCloseService {
public:
    void attach(qint64 realId);
    QCoro::Task<bool> wait(qint64 realId);
    void complete(qint64 realId);
    void abort(qint64 realId);
    bool isAttached(qint64 realId) const { return _pending.count(realId) != 0; }

private:
    std::map<qint64, SharedFuture<bool>> _pending;
};

struct ViewWindowEntry {
    WindowBuilder builder;
    std::optional<qint64> parentRealId; // never set: windows here have no parent
};

struct ViewsManagerDeps {
    FfiBridge& bridge;
    EngineFrames& frames;
    Clock& clock;
    WindowPositionCalculator& placement;
};

class ViewsManager : public QObject {
    Q_OBJECT
public:
    // Registers a window with the root (inside a rebuild) and pushes the shell's brightness to it.
    using RootRegistration = std::function<void(qint64 realId, WindowBuilder builder)>;

    ViewsManager(ViewsManagerDeps deps, MultiAppConfig config);
    ~ViewsManager() override;

    void setRootRegistration(RootRegistration registration) { _rootRegistration = std::move(registration); }

    // Ids.
    qint64 realToPublic(qint64 realId) const;
    qint64 publicToReal(qint64 publicId) const;
    std::vector<qint64> allRealWindowIds() const { return _windowOrder; }
    std::vector<qint64> allPublicWindowIds() const;
    bool isWindow(qint64 realId) const { return _windows.count(realId) != 0; }
    const ViewWindowEntry* window(qint64 realId) const;
    std::vector<qint64> anchorCandidates(std::optional<qint64> excluding = {}) const;
    std::optional<qint64> anchor() const { return _anchor; }
    qint64 shift() const { return _shift; }
    qint64 initialRealId() const { return _initialRealId; }
    void setInitialIds(qint64 initialRealId, qint64 shift);

    // Registry.
    void registerWindow(qint64 realId, WindowBuilder builder);
    void removeWindow(qint64 realId);
    void setAnchor(qint64 realId, bool force);
    void notifyObservers(const std::function<void(WindowObserver&)>& notification);

    // Creation.
    QCoro::Task<qint64> createWindow(WindowOptions options, WindowBuilder builder);
    qint64 createNativeWindow(const WindowOptions& options);
    void applyWindowOptions(qint64 realId, const WindowOptions& options);
    void trackFirstFrame(qint64 realId);
    void firstFrameReported(qint64 realId);
    QCoro::Task<std::optional<qint64>> waitFirstFrame(qint64 realId);
    bool hasPendingCreates() const;
    QCoro::Task<void> waitAllCreatingViews();

    // Fades.
    QCoro::Task<void> animateOpen(qint64 realId);
    QCoro::Task<void> animateClose(qint64 realId);
    void cancelAnimations(qint64 realId) { ++_generations[realId]; }

    // Proxies: skipped for a view that is not registered or has no live engine view.
    bool exists(qint64 realId, bool dialogsAllowed) const;
    void setOpacity(qint64 realId, double value);
    void setBrightness(qint64 realId, Brightness brightness);
    void show(qint64 realId);
    void focus(qint64 realId);
    void restore(qint64 realId);

    // Closing.
    QCoro::Task<bool> closeView(qint64 realId);
    void handleEvent(const QString& method, const QVariantMap& arguments);
    QCoro::Task<void> firstCloseStep(qint64 realId);
    QCoro::Task<void> lastCloseStep(qint64 realId);
    QCoro::Task<void> closeSubtreeByMode(qint64 realId);
    void disposeView(qint64 realId);

    CascadeCloseService& cascade() { return _cascade; }
    FfiBridge& bridge() { return _deps.bridge; }
    EngineFrames& frames() { return _deps.frames; }
    const MultiAppConfig& config() const { return _config; }

signals:
    void windowIdsChanged();

private:
    void preConfirmClose(qint64 realId, bool force);
    QCoro::Task<void> runFade(qint64 realId, quint64 generation, double from, double to, int durationMs);
    QCoro::Task<void> closeStepAfterFrame(qint64 realId, bool first);
    QString closeModeText() const { return closeModeName(_closeMode); }

    ViewsManagerDeps _deps;
    MultiAppConfig _config;
    CloseMode _closeMode;
    CascadeCloseService _cascade;
    RootRegistration _rootRegistration;

    std::map<qint64, ViewWindowEntry> _windows;
    std::vector<qint64> _windowOrder; // insertion order
    std::optional<qint64> _anchor;
    qint64 _initialRealId = 0;
    qint64 _shift = 0;
    bool _shiftSettled = false;

    std::map<qint64, SharedFuture<std::optional<qint64>>> _pendingCreates;
    std::map<qint64, quint64> _generations;
};

// The ease-in curve (cubic Bézier 0.42, 0, 1, 1) at t in 0..1.
double easeIn(double t);

} // namespace qv::paneweave
