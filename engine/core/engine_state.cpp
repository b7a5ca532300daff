/*
 * Holds the state of one engine: its views, plug-in registrars, the two message sides, frame
 * callbacks, listeners and teardown hooks. Messages, replies, view notifications and the
 * application's start are posted to the platform's event loop, so they run after the call that
 * caused them has returned. Frame requests go to a view's surface or, for a hidden view, to a
 * posted task, and both paths finish in frameDrawn. Posted tasks capture this, so the destructor
 * must release the platform, and with it the queue, before the members they use disappear.
 */
#include "engine_state.h"

#include <algorithm>
#include <utility>

namespace {
std::string text(const char* value)
{
    return value ? std::string(value) : std::string();
}

// Callbacks are C functions; should one throw anyway, the exception stops here and never unwinds into the
// event loop.
template <typename F>
void callSafely(F&& call)
{
    try {
        call();
    } catch (...) {
    }
}
} // namespace

QvEngineState::QvEngineState(std::unique_ptr<quorvane::engine::core::EnginePlatform> platform,
                             const QvEngineProperties& properties)
    : _platform(std::move(platform))
    , _assetsPath(text(properties.assets_path))
    , _icuDataPath(text(properties.icu_data_path))
    , _applicationPath(text(properties.application_path))
    , _entryPoint(text(properties.entry_point))
{
    for (int i = 0; i < properties.argument_count; ++i)
        _arguments.push_back(text(properties.arguments[i]));
    // Pointers are taken only once _arguments is complete, because growing the vector could move
    // the strings and leave earlier pointers dangling.
    for (const auto& argument : _arguments)
        _argumentPointers.push_back(argument.c_str());
    // Ends the array with null as argv does; the count passed to the entry point leaves it out.
    _argumentPointers.push_back(nullptr);
    for (int side = 0; side < 2; ++side) {
        _sides[side].engine = this;
        _sides[side].side = side;
    }
    _platform->attach(this);
}

QvEngineState::~QvEngineState()
{
    // Hooks run while the engine is still whole: _tearingDown is not yet set, so they can still
    // send messages or look up views.
    executionContextEnding();
    // From here on, new views, registrars, hooks and sends are refused and no view notification is
    // posted.
    _tearingDown = true;
    while (!_views.empty())
        destroyController(_views.begin()->second);
    // Registrars go after the views: plug-in objects may still talk to the engine while they are freed.
    // No structured binding captured by the lambdas below: clang before 16 (the sanitizer builds') refuses it.
    for (auto& entry : _registrars) {
        // A callback cannot add to _registrars during this loop, because registrar() returns null
        // while tearing down.
        auto& registrar = entry.second;
        if (registrar->destruction)
            callSafely([&] { registrar->destruction(registrar.get(), registrar->destructionUserData); });
    }
    _registrars.clear();
    // Messages that were never answered still own their handles; they are freed without calling
    // the reply.
    for (auto* handle : _openResponses)
        delete handle;
    _openResponses.clear();
    // Dropping the platform drops every task still queued, so nothing runs against a freed engine.
    _platform.reset();
}

bool QvEngineState::run(const char* entryPoint)
{
    if (_ran || _applicationPath.empty())
        return false;
    std::string name = text(entryPoint);
    if (name.empty())
        name = _entryPoint;
    if (name.empty())
        name = QV_ENGINE_DEFAULT_ENTRY_POINT;
    QvApplicationEntry entry = _platform->loadApplication(_applicationPath, name);
    if (!entry)
        return false;
    // Set only after a successful load, so a failed run can be tried again, while a second run
    // after success is refused.
    _ran = true;
    // The application starts from the event loop, once whoever ran the engine has finished setting up
    // (the host creates its main view right after the run).
    _platform->post([this, entry] {
        callSafely([&] { entry(this, static_cast<int>(_arguments.size()), _argumentPointers.data()); });
    });
    return true;
}

QvViewControllerState* QvEngineState::createController(int width, int height)
{
    if (_tearingDown || width < 0 || height < 0)
        return nullptr;
    const std::int64_t id = _nextViewId;
    auto surface = _platform->createSurface(id, width, height);
    if (!surface)
        return nullptr;
    // The id advances only once a surface exists, so a failed attempt uses none up. Ids are not
    // reused, so a task left over from a destroyed view cannot hit a newer one.
    ++_nextViewId;
    auto* controller = new QvViewControllerState;
    controller->engine = this;
    controller->id = id;
    controller->view.controller = controller;
    controller->surface = std::move(surface);
    _views.emplace(id, controller);
    notifyViewsChanged();
    return controller;
}

void QvEngineState::destroyController(QvViewControllerState* controller)
{
    if (!controller)
        return;
    // Looked up by id and compared by pointer, so a controller that is not the registered one is
    // left alone.
    const auto it = _views.find(controller->id);
    if (it == _views.end() || it->second != controller)
        return;
    // The entry goes before the delete: should the surface report a frame while being destroyed,
    // frameDrawn finds no view and returns. Dropping its pending request also keeps frameIdle from
    // waiting on a view that is gone.
    _views.erase(it);
    _afterFrame.erase(controller->id);
    _framesRequested.erase(controller->id);
    _hiddenFramesPosted.erase(controller->id);
    delete controller;
    notifyViewsChanged();
}

std::vector<std::int64_t> QvEngineState::liveViewIds() const
{
    std::vector<std::int64_t> ids;
    ids.reserve(_views.size());
    for (const auto& [id, controller] : _views)
        ids.push_back(id);
    return ids;
}

QvViewControllerState* QvEngineState::controllerOf(std::int64_t viewId) const
{
    const auto it = _views.find(viewId);
    return it == _views.end() ? nullptr : it->second;
}

QvRegistrarState* QvEngineState::registrar(const char* pluginName)
{
    if (_tearingDown || !pluginName || !*pluginName)
        return nullptr;
    auto& slot = _registrars[pluginName];
    if (!slot) {
        slot = std::make_unique<QvRegistrarState>();
        slot->engine = this;
        slot->pluginName = pluginName;
    }
    // The same name yields the same registrar on each call, owned by the engine.
    return slot.get();
}

bool QvEngineState::send(QvMessengerState* from, const char* channel, const std::uint8_t* data,
                         std::size_t size, QvReplyCallback reply, void* userData)
{
    if (_tearingDown || !channel || (!data && size > 0))
        return false;
    // Sides are 0 and 1, so 1 - side is the other one.
    const int target = 1 - from->side;
    std::vector<std::uint8_t> message(data, data + size);
    _platform->post([this, target, name = std::string(channel), message = std::move(message), reply,
                     userData] {
        const auto it = _sides[target].handlers.find(name);
        if (it == _sides[target].handlers.end()) {
            if (reply)
                callSafely([&] { reply(nullptr, 0, userData); });
            return;
        }
        // Copied because the callback may replace or remove its own handler, which would
        // invalidate the iterator.
        const QvMessengerState::Handler handler = it->second;
        // A handle is made even when the sender wants no reply; respond then just frees it.
        auto* handle = new QvResponseHandleState{1 - target, reply, userData};
        _openResponses.insert(handle);
        // The channel and message pointers refer to this task's own copies and are valid only
        // during the callback. An empty message is passed as null.
        const QvChannelMessage incoming{sizeof(QvChannelMessage), name.c_str(), message.empty() ? nullptr : message.data(),
                                 message.size(), handle};
        try {
            handler.callback(&_sides[target], &incoming, handler.userData);
        } catch (...) {
            // Handlers are C; an escaping exception is answered as "no answer" below.
            if (_openResponses.count(handle))
                respond(handle, nullptr, 0);
        }
    });
    return true;
}

void QvEngineState::respond(const QvResponseHandle* handle, const std::uint8_t* data, std::size_t size)
{
    auto* state = const_cast<QvResponseHandleState*>(handle);
    // The pointer is looked up before anything is read through it, so an address no longer in the
    // set is ignored.
    const auto it = _openResponses.find(state);
    if (it == _openResponses.end())
        return; // unknown or already answered
    _openResponses.erase(it);
    // The fields are copied out because the state is deleted before the reply is posted.
    const QvReplyCallback reply = state->reply;
    void* userData = state->userData;
    delete state;
    if (!reply || _tearingDown)
        return;
    // Null data gives zero bytes whatever the size. The receiver then gets null and 0, the same
    // answer as for a channel without a handler.
    std::vector<std::uint8_t> bytes(data, data + (data ? size : 0));
    _platform->post([reply, userData, bytes = std::move(bytes)] {
        callSafely([&] { reply(bytes.empty() ? nullptr : bytes.data(), bytes.size(), userData); });
    });
}

void QvEngineState::requestFrame(QvViewControllerState* controller)
{
    const std::int64_t id = controller->id;
    if (controller->surface->canBeSeen()) {
        // Recorded before asking, so a surface that reports its frame at once still finds the
        // request to clear.
        _framesRequested.insert(id);
        controller->surface->requestFrame();
        return;
    }
    // A view that cannot be seen draws nothing on screen; its frame is done as soon as the loop turns.
    if (!_hiddenFramesPosted.insert(id).second)
        return;
    // Further requests before the task runs return above, so one posted task serves them all.
    _framesRequested.insert(id);
    _platform->post([this, id] {
        // Nothing to erase means the view was destroyed after the task was posted.
        if (_hiddenFramesPosted.erase(id) == 0)
            return;
        frameDrawn(id, _platform->nowUs());
    });
}

void QvEngineState::scheduleFrame()
{
    for (const auto& [id, controller] : _views)
        requestFrame(controller);
}

bool QvEngineState::frameIdle() const
{
    return _framesRequested.empty();
}

bool QvEngineState::addEndOfFrame(QvFrameCallback callback, void* userData)
{
    if (!callback || _views.empty())
        return false;
    // Runs with the next frame reported by whichever view comes first. If frames are already
    // pending the callback joins them; otherwise one is requested from every view.
    _endOfFrame.push_back({callback, userData});
    if (frameIdle())
        scheduleFrame();
    return true;
}

bool QvEngineState::addAfterFrame(std::int64_t viewId, QvFrameCallback callback, void* userData)
{
    auto* controller = controllerOf(viewId);
    if (!callback || !controller)
        return false;
    _afterFrame[viewId].push_back({callback, userData});
    requestFrame(controller);
    return true;
}

void QvEngineState::frameDrawn(std::int64_t viewId, std::int64_t frameTimeUs)
{
    if (!controllerOf(viewId))
        return;
    // Cleared before the callbacks run, so a request made by one of them is kept for the following
    // frame.
    _framesRequested.erase(viewId);
    // Take the lists first: a callback that asks for another frame waits for that next frame.
    std::vector<FrameRequest> afterFrame;
    if (const auto it = _afterFrame.find(viewId); it != _afterFrame.end()) {
        afterFrame = std::move(it->second);
        _afterFrame.erase(it);
    }
    std::vector<FrameRequest> endOfFrame = std::move(_endOfFrame);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly before callbacks
    // can append to it.
    _endOfFrame.clear();
    for (const auto& request : afterFrame)
        callSafely([&] { request.callback(request.userData, frameTimeUs); });
    for (const auto& request : endOfFrame)
        callSafely([&] { request.callback(request.userData, frameTimeUs); });
}

void QvEngineState::viewHidden(std::int64_t viewId)
{
    auto* controller = controllerOf(viewId);
    // The last test also removes the pending request. A surface that has been hidden may not
    // report its frame, so the request is made anew below and, while the view cannot be seen,
    // takes the posted path. If a hidden frame is already posted, nothing is needed.
    if (!controller || _hiddenFramesPosted.count(viewId) || !_framesRequested.erase(viewId))
        return;
    requestFrame(controller);
}

std::int64_t QvEngineState::addViewsListener(QvViewsChangedCallback callback, void* userData)
{
    if (!callback)
        return 0;
    const std::int64_t id = _nextListenerId++;
    _listeners.emplace(id, Listener{callback, userData});
    return id;
}

void QvEngineState::removeViewsListener(std::int64_t id)
{
    _listeners.erase(id);
}

void QvEngineState::viewMetricsChanged()
{
    notifyViewsChanged();
}

void QvEngineState::notifyViewsChanged()
{
    // Several changes before the loop turns share a single notification; creating two views in a
    // row calls each listener once.
    if (_tearingDown || _viewsChangedPosted)
        return;
    _viewsChangedPosted = true;
    _platform->post([this] {
        // Reset before the calls, so a change made by a listener posts another round.
        _viewsChangedPosted = false;
        // A listener may remove listeners: copy first and skip the removed ones.
        const auto listeners = _listeners;
        for (const auto& entry : listeners) {
            const auto& listener = entry.second;
            if (_listeners.count(entry.first))
                callSafely([&] { listener.callback(listener.userData); });
        }
    });
}

std::int64_t QvEngineState::addTeardownHook(QvTeardownHook hook, void* userData)
{
    if (!hook || _tearingDown)
        return 0;
    const std::int64_t id = _nextHookId++;
    _hooks.emplace(id, Hook{hook, userData});
    return id;
}

void QvEngineState::removeTeardownHook(std::int64_t id)
{
    _hooks.erase(id);
}

void QvEngineState::executionContextEnding()
{
    // Newest first; each hook runs once, and a hook may remove or add others.
    while (!_hooks.empty()) {
        // Ids increase with each hook added, so the last entry is the newest.
        const auto last = std::prev(_hooks.end());
        const Hook hook = last->second;
        // Copied and erased before the call, so a hook that removes itself finds nothing and one
        // that throws is not run again. Hooks added meanwhile are picked up by the loop.
        _hooks.erase(last);
        callSafely([&] { hook.hook(hook.userData); });
    }
}
