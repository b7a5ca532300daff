/*
 * Turns the engine's C callbacks for frames and view changes into std::function callbacks and
 * futures. A waiting callback sits in one process-wide map under an integer token, and the engine
 * carries that token, cast to a pointer, as its user data. keep() stores the entry, and
 * runCallback() takes it out and runs it once. The owner mirrors its tokens in _tokens, so its
 * destructor can withdraw whatever still waits.
 */
#include "paneweave/engine_frames.h"

#include <map>

namespace qv::paneweave {

namespace {

struct Pending {
    EngineFrames* owner;
    std::function<void(qint64)> callback;
};

// Callbacks waiting for a frame, by token. The engine holds only the token, so a callback whose owner is
// gone is dropped safely.
std::map<std::uintptr_t, Pending>& pendingCallbacks()
{
    static std::map<std::uintptr_t, Pending> pending;
    return pending;
}

// Counts up from 1 and is never set back, so a late call with an old token finds no entry instead
// of someone else's callback.
std::uintptr_t g_nextToken = 1;

} // namespace

EngineFrames::EngineFrames(QvEngineRef engine) : _engine(engine) {}

EngineFrames::~EngineFrames()
{
    // Erasing the entries is enough for frame callbacks, since runCallback() ignores an unknown
    // token. The views listener was registered with the raw `this`, so it has to be removed from
    // the engine itself.
    for (const auto token : _tokens) {
        pendingCallbacks().erase(token);
    }
    if (_listenerId) {
        QvEngineRemoveViewsListener(_engine, _listenerId);
    }
}

std::vector<qint64> EngineFrames::liveViewIds() const
{
    std::vector<int64_t> ids(64);
    std::size_t count = QvEngineGetViewIds(_engine, ids.data(), ids.size());
    // The returned count can exceed the buffer: with 70 views the first call answers 70, the
    // vector grows from 64 to 70 and the second call fills it.
    if (count > ids.size()) {
        ids.resize(count);
        count = QvEngineGetViewIds(_engine, ids.data(), ids.size());
    }
    // Covers a count that changed between the two calls: an answer of 71 with 70 slots keeps 70
    // ids, a smaller one drops the unused tail.
    ids.resize(std::min(count, ids.size()));
    return {ids.begin(), ids.end()};
}

bool EngineFrames::isLive(qint64 viewId) const
{
    return viewId >= 0 && QvEngineGetView(_engine, viewId) != nullptr;
}

bool EngineFrames::isIdle() const
{
    return QvEngineIsFrameIdle(_engine) != 0;
}

std::uintptr_t EngineFrames::keep(std::function<void(qint64)> callback)
{
    const std::uintptr_t token = g_nextToken++;
    pendingCallbacks().emplace(token, Pending{this, std::move(callback)});
    _tokens.insert(token);
    return token;
}

void EngineFrames::runCallback(void* token, int64_t frameTimeUs)
{
    const auto key = reinterpret_cast<std::uintptr_t>(token);
    auto& pending = pendingCallbacks();
    const auto found = pending.find(key);
    if (found == pending.end()) {
        return;
    }
    // The entry leaves the map and the owner's set before the callback runs. The callback may then
    // register another frame callback or destroy the owner, because neither is touched afterwards.
    Pending entry = std::move(found->second);
    pending.erase(found);
    entry.owner->_tokens.erase(key);
    try {
        entry.callback(frameTimeUs);
    } catch (...) {
        // A frame callback never unwinds into the engine.
    }
}

SharedFuture<qint64> EngineFrames::endOfFrame()
{
    SharedFuture<qint64> done;
    const auto token = keep([done](qint64 time) mutable { done.setValue(time); });
    if (!QvEngineAddEndOfFrameCallback(_engine, &EngineFrames::runCallback, reinterpret_cast<void*>(token))) {
        pendingCallbacks().erase(token);
        _tokens.erase(token);
        // The engine refused the callback, so the future is completed here; otherwise its waiter
        // would never be woken.
        done.setValue(-1);
    }
    return done;
}

bool EngineFrames::afterViewFrame(qint64 viewId, std::function<void(qint64)> callback)
{
    const auto token = keep(std::move(callback));
    if (!QvEngineAddAfterFrameCallback(_engine, viewId, &EngineFrames::runCallback, reinterpret_cast<void*>(token))) {
        pendingCallbacks().erase(token);
        _tokens.erase(token);
        return false;
    }
    return true;
}

void EngineFrames::setViewsListener(std::function<void()> listener)
{
    _viewsListener = std::move(listener);
    // Registers with the engine once; later calls only swap the stored function. An empty listener
    // keeps the registration, and runViewsListener() then does nothing.
    if (!_listenerId && _viewsListener) {
        _listenerId = QvEngineAddViewsListener(_engine, &EngineFrames::runViewsListener, this);
    }
}

void EngineFrames::runViewsListener(void* userData)
{
    auto* self = static_cast<EngineFrames*>(userData);
    if (self->_viewsListener) {
        try {
            // Runs a copy, so a listener that calls setViewsListener() does not destroy the
            // function being executed.
            const auto listener = self->_viewsListener;
            listener();
        } catch (...) {
        }
    }
}

} // namespace qv::paneweave
