#pragma once
// The engine's views and frames as the multi-window framework uses them: live view ids, frame-idle state,
// and awaitable "after the end of the frame" points built on the engine's frame callbacks.
#include "core/shared_future.h"
#include "quorvane_engine/engine.h"

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

namespace qv::paneweave {

class EngineFrames {
public:
    explicit EngineFrames(QvEngineRef engine);
    ~EngineFrames();
    EngineFrames(const EngineFrames&) = delete;
    EngineFrames& operator=(const EngineFrames&) = delete;

    QvEngineRef engine() const { return _engine; }
    std::vector<qint64> liveViewIds() const;
    bool isLive(qint64 viewId) const;
    bool isIdle() const;

    // Completes with the frame's time stamp (µs) after the end of the next frame; at once with -1 when the
    // engine has no live view to draw.
    SharedFuture<qint64> endOfFrame();
    // Runs `callback` once after the next frame of that view; false when the view is not live.
    bool afterViewFrame(qint64 viewId, std::function<void(qint64 frameTimeUs)> callback);

    // Called after the engine's set of views or a view's metrics changed; replaces an earlier listener.
    void setViewsListener(std::function<void()> listener);

private:
    static void runCallback(void* token, int64_t frameTimeUs);
    static void runViewsListener(void* userData);
    std::uintptr_t keep(std::function<void(qint64)> callback);

    QvEngineRef _engine;
    std::set<std::uintptr_t> _tokens;
    std::function<void()> _viewsListener;
    int64_t _listenerId = 0;
};

} // namespace qv::paneweave
