// The C interface over the shared engine state. No exception leaves an exported function.
#include "engine_state.h"

#include "quorvane_engine/engine.h"

using quorvane::engine::core::createPlatform;

namespace {
// Runs body and turns an exception into fallback, since unwinding into a C caller is not allowed.
// R is deduced from fallback, which is why callers cast null to the handle type: a bare nullptr
// would make R std::nullptr_t.
template <typename F, typename R>
R guarded(R fallback, F&& body)
{
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

template <typename F>
void guardedVoid(F&& body)
{
    try {
        body();
    } catch (...) {
    }
}

bool validProperties(const QvEngineProperties* properties)
{
    // A larger struct_size passes, as only the fields known here are read; a smaller one would
    // mean reading beyond the caller's struct.
    if (!properties || properties->struct_size < sizeof(QvEngineProperties))
        return false;
    // No arguments with a null array is fine; a positive count needs the array, because the
    // QvEngineState constructor indexes it.
    if (properties->argument_count < 0 || (properties->argument_count > 0 && !properties->arguments))
        return false;
    return true;
}
} // namespace

extern "C" {

QvEngineRef QvEngineCreate(const QvEngineProperties* properties)
{
    return guarded<>(static_cast<QvEngineRef>(nullptr), [&]() -> QvEngineRef {
        if (!validProperties(properties))
            return nullptr;
        auto platform = createPlatform(*properties);
        if (!platform)
            return nullptr;
        // The state takes over the platform. If the constructor throws, both are released during
        // unwinding and the caller gets null.
        return new QvEngineState(std::move(platform), *properties);
    });
}

void QvEngineDestroy(QvEngineRef engine)
{
    guardedVoid([&] { delete engine; });
}

int QvEngineRun(QvEngineRef engine, const char* entry_point)
{
    // A null entry_point is allowed: run then falls back to the name in the properties and after
    // that to the default. The result 1 means the application was loaded and its start queued, not
    // that it has run.
    return guarded(0, [&] { return engine && engine->run(entry_point) ? 1 : 0; });
}

// Returns the number of live views whatever the capacity, so a caller can pass null ids to learn
// the size first. With 3 views and capacity 2, two ids are written and 3 is returned.
size_t QvEngineGetViewIds(QvEngineRef engine, int64_t* ids, size_t capacity)
{
    return guarded(size_t{0}, [&] {
        if (!engine)
            return size_t{0};
        const auto live = engine->liveViewIds();
        for (size_t i = 0; ids && i < live.size() && i < capacity; ++i)
            ids[i] = live[i];
        return live.size();
    });
}

QvViewRef QvEngineGetView(QvEngineRef engine, int64_t view_id)
{
    return guarded(static_cast<QvViewRef>(nullptr), [&]() -> QvViewRef {
        auto* controller = engine ? engine->controllerOf(view_id) : nullptr;
        // The view is a member of its controller, so the pointer ends with the controller.
        return controller ? &controller->view : nullptr;
    });
}

int64_t QvEngineAddViewsListener(QvEngineRef engine, QvViewsChangedCallback callback, void* user_data)
{
    return guarded(int64_t{0}, [&] { return engine ? engine->addViewsListener(callback, user_data) : 0; });
}

void QvEngineRemoveViewsListener(QvEngineRef engine, int64_t listener_id)
{
    guardedVoid([&] {
        if (engine)
            engine->removeViewsListener(listener_id);
    });
}

int64_t QvEngineAddTeardownHook(QvEngineRef engine, QvTeardownHook hook, void* user_data)
{
    return guarded(int64_t{0}, [&] { return engine ? engine->addTeardownHook(hook, user_data) : 0; });
}

void QvEngineRemoveTeardownHook(QvEngineRef engine, int64_t hook_id)
{
    guardedVoid([&] {
        if (engine)
            engine->removeTeardownHook(hook_id);
    });
}

void QvEngineReloadSystemFonts(QvEngineRef engine)
{
    guardedVoid([&] {
        if (engine)
            engine->platform().reloadSystemFonts();
    });
}

void QvEngineResyncOutputStreams(void)
{
    guardedVoid([] { quorvane::engine::core::platformResyncOutputStreams(); });
}

void QvEngineScheduleFrame(QvEngineRef engine)
{
    guardedVoid([&] {
        if (engine)
            engine->scheduleFrame();
    });
}

int QvEngineIsFrameIdle(QvEngineRef engine)
{
    // A missing engine, like an exception, counts as idle, so a caller waiting for idleness is not
    // held up by it.
    return guarded(1, [&] { return !engine || engine->frameIdle() ? 1 : 0; });
}

int QvEngineAddEndOfFrameCallback(QvEngineRef engine, QvFrameCallback callback, void* user_data)
{
    return guarded(0, [&] { return engine && engine->addEndOfFrame(callback, user_data) ? 1 : 0; });
}

int QvEngineAddAfterFrameCallback(QvEngineRef engine, int64_t view_id, QvFrameCallback callback,
                                  void* user_data)
{
    return guarded(0, [&] { return engine && engine->addAfterFrame(view_id, callback, user_data) ? 1 : 0; });
}

QvViewControllerRef QvViewControllerCreate(QvEngineRef engine, int width, int height)
{
    return guarded(static_cast<QvViewControllerRef>(nullptr), [&]() -> QvViewControllerRef {
        return engine ? engine->createController(width, height) : nullptr;
    });
}

void QvViewControllerDestroy(QvViewControllerRef controller)
{
    guardedVoid([&] {
        // Goes through the engine so that the view's entry and pending frame requests are dropped
        // along with the controller. The controller and its view pointer are invalid afterwards.
        if (controller)
            controller->engine->destroyController(controller);
    });
}

int64_t QvViewControllerGetViewId(QvViewControllerRef controller)
{
    // The failure value is -1 because 0 is a view id that can occur: QvRegistrarGetView looks it
    // up first.
    return controller ? controller->id : -1;
}

QvViewRef QvViewControllerGetView(QvViewControllerRef controller)
{
    return controller ? &controller->view : nullptr;
}

void QvViewControllerForceRedraw(QvViewControllerRef controller)
{
    guardedVoid([&] {
        if (controller)
            controller->surface->redraw();
    });
}

int QvViewControllerHandleTopLevelWindowMessage(QvViewControllerRef controller, QvNativeWindow window,
                                                uint32_t message, uint64_t wparam, int64_t lparam,
                                                int64_t* result)
{
    return guarded(0, [&] {
        // A null result is refused up front, since the surface gets the pointer as it is.
        if (!controller || !result)
            return 0;
        return controller->surface->handleTopLevelWindowMessage(window, message, wparam, lparam, result) ? 1
                                                                                                          : 0;
    });
}

QvNativeWindow QvViewGetNativeWindow(QvViewRef view)
{
    return view ? view->controller->surface->nativeWindow() : nullptr;
}

int64_t QvViewGetId(QvViewRef view)
{
    return view ? view->controller->id : -1;
}

uint32_t QvMonitorGetDpi(QvMonitor monitor)
{
    // The 96 is returned only if the platform call throws.
    return guarded(uint32_t{96}, [&] { return quorvane::engine::core::platformMonitorDpi(monitor); });
}

QvRegistrarRef QvEngineGetRegistrarForPlugin(QvEngineRef engine, const char* plugin_name)
{
    return guarded(static_cast<QvRegistrarRef>(nullptr), [&]() -> QvRegistrarRef {
        return engine ? engine->registrar(plugin_name) : nullptr;
    });
}

QvMessengerRef QvRegistrarGetMessenger(QvRegistrarRef registrar)
{
    // Side 0 belongs to the plug-ins and side 1 to the application; what one side sends is
    // delivered to handlers registered on the other.
    return registrar ? registrar->engine->messenger(0) : nullptr;
}

QvViewRef QvRegistrarGetView(QvRegistrarRef registrar)
{
    return guarded(static_cast<QvViewRef>(nullptr), [&]() -> QvViewRef {
        if (!registrar)
            return nullptr;
        const auto ids = registrar->engine->liveViewIds();
        if (ids.empty())
            return nullptr;
        // Prefers the view with id 0 and otherwise takes the first live one. That second lookup
        // cannot miss, because the id has just come from the same set of views.
        auto* main = registrar->engine->controllerOf(0);
        return main ? &main->view : &registrar->engine->controllerOf(ids.front())->view;
    });
}

const char* QvRegistrarGetPluginName(QvRegistrarRef registrar)
{
    // The text belongs to the registrar and lasts as long as it does, which is until the engine is
    // destroyed.
    return registrar ? registrar->pluginName.c_str() : "";
}

void QvRegistrarSetDestructionCallback(QvRegistrarRef registrar, QvRegistrarDestructionCallback callback,
                                       void* user_data)
{
    if (!registrar)
        return;
    // One slot per registrar: a second call replaces the first, and a null callback clears both
    // fields. The engine's destructor makes the call, after the views are gone.
    registrar->destruction = callback;
    registrar->destructionUserData = callback ? user_data : nullptr;
}

QvMessengerRef QvEngineGetApplicationMessenger(QvEngineRef engine)
{
    return engine ? engine->messenger(1) : nullptr;
}

int QvMessengerSend(QvMessengerRef messenger, const char* channel, const uint8_t* message, size_t message_size)
{
    // The result 1 says the message was queued, not that a handler exists or ran. The bytes are
    // copied, so the caller may free them on return.
    return guarded(0, [&] {
        return messenger && messenger->engine->send(messenger, channel, message, message_size, nullptr, nullptr)
                   ? 1
                   : 0;
    });
}

int QvMessengerSendWithReply(QvMessengerRef messenger, const char* channel, const uint8_t* message,
                             size_t message_size, QvReplyCallback reply, void* user_data)
{
    // If the other side has no handler, reply is still called, with null and size 0. It is not
    // called if the engine is destroyed first.
    return guarded(0, [&] {
        return messenger && messenger->engine->send(messenger, channel, message, message_size, reply, user_data)
                   ? 1
                   : 0;
    });
}

void QvMessengerSendResponse(QvMessengerRef messenger, const QvResponseHandle* handle, const uint8_t* data,
                             size_t data_size)
{
    guardedVoid([&] {
        // The messenger only leads to the engine; the handle itself decides which reply callback
        // is answered. A handle that has been answered is freed and must not be used again.
        if (messenger && handle)
            messenger->engine->respond(handle, data, data_size);
    });
}

int QvMessengerSetCallback(QvMessengerRef messenger, const char* channel, QvMessageCallback callback,
                           void* user_data)
{
    return guarded(0, [&] {
        if (!messenger || !channel)
            return 0;
        // Handlers are looked up at delivery, so one set after a send but before the event loop
        // reaches the message still receives it. Setting a channel again replaces its handler.
        if (callback)
            messenger->handlers[channel] = {callback, user_data};
        else
            messenger->handlers.erase(channel);
        return 1;
    });
}

} // extern "C"
