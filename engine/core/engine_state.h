// The engine's state shared by every back end: views and their ids, registrars, the two-sided messenger,
// frame callbacks, listeners and teardown hooks. Standard C++ only.
#pragma once

#include "engine_platform.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Defines the structs behind the C interface's opaque handles, so client code holds raw pointers
// to them and they must stay at one address while in use. The engine state owns its platform and
// registrars and holds both messenger sides by value, while views are kept as plain controller
// pointers keyed by id. Controllers, registrars and messenger sides each carry a pointer to their
// engine, which lets a call on any handle find the shared state. A back end is driven through
// EnginePlatform and reports back through frameDrawn, viewMetricsChanged, viewHidden and
// executionContextEnding.
struct QvEngineState;

// Lives by value inside its controller, so a view handle becomes invalid together with the
// controller.
struct QvViewState {
    QvViewControllerState* controller = nullptr;
};

struct QvViewControllerState {
    QvEngineState* engine = nullptr;
    // Owned here: deleting the controller also destroys the surface, unless it was reset earlier.
    std::int64_t id = -1;
    QvViewState view;
    std::unique_ptr<quorvane::engine::core::ViewSurface> surface;
};

struct QvMessengerState {
    struct Handler {
        QvMessageCallback callback = nullptr;
        void* userData = nullptr;
    };
    QvEngineState* engine = nullptr;
    // Matches the index of this object in the engine's _sides array.
    int side = 0; // 0 platform (host and plug-ins), 1 application
    std::map<std::string, Handler> handlers;
};

struct QvRegistrarState {
    QvEngineState* engine = nullptr;
    std::string pluginName;
    QvRegistrarDestructionCallback destruction = nullptr;
    void* destructionUserData = nullptr;
};

struct QvResponseHandleState {
    int replyToSide = 0;
    QvReplyCallback reply = nullptr;
    void* userData = nullptr;
};

struct QvEngineState {
    struct FrameRequest {
        QvFrameCallback callback = nullptr;
        void* userData = nullptr;
    };
    struct Listener {
        QvViewsChangedCallback callback = nullptr;
        void* userData = nullptr;
    };
    struct Hook {
        QvTeardownHook hook = nullptr;
        void* userData = nullptr;
    };

    explicit QvEngineState(std::unique_ptr<quorvane::engine::core::EnginePlatform> platform,
                           const QvEngineProperties& properties);
    ~QvEngineState();
    // A copy would leave controllers, registrars and messenger sides pointing at the old engine.
    QvEngineState(const QvEngineState&) = delete;
    QvEngineState& operator=(const QvEngineState&) = delete;

    bool run(const char* entryPoint);

    QvViewControllerState* createController(int width, int height);
    void destroyController(QvViewControllerState* controller);
    std::vector<std::int64_t> liveViewIds() const;
    QvViewControllerState* controllerOf(std::int64_t viewId) const;

    QvRegistrarState* registrar(const char* pluginName);

    bool send(QvMessengerState* from, const char* channel, const std::uint8_t* data, std::size_t size,
              QvReplyCallback reply, void* userData);
    void respond(const QvResponseHandle* handle, const std::uint8_t* data, std::size_t size);

    void scheduleFrame();
    bool frameIdle() const;
    bool addEndOfFrame(QvFrameCallback callback, void* userData);
    bool addAfterFrame(std::int64_t viewId, QvFrameCallback callback, void* userData);

    std::int64_t addViewsListener(QvViewsChangedCallback callback, void* userData);
    void removeViewsListener(std::int64_t id);
    std::int64_t addTeardownHook(QvTeardownHook hook, void* userData);
    void removeTeardownHook(std::int64_t id);

    // Reports from the back end, on the UI thread.
    void frameDrawn(std::int64_t viewId, std::int64_t frameTimeUs);
    void viewMetricsChanged();
    // The view stopped being seen (hidden, minimised): a frame it was asked for will not be drawn on screen.
    void viewHidden(std::int64_t viewId);
    void executionContextEnding();

    quorvane::engine::core::EnginePlatform& platform() { return *_platform; }
    // The index is not checked, so side must be 0 or 1. The pointer stays valid as long as the
    // engine.
    QvMessengerState* messenger(int side) { return &_sides[side]; }

private:
    void requestFrame(QvViewControllerState* controller);
    void notifyViewsChanged();

    // Declared first and therefore destroyed last among the members, after the registrars and
    // messenger sides.
    std::unique_ptr<quorvane::engine::core::EnginePlatform> _platform;
    std::string _assetsPath, _icuDataPath, _applicationPath, _entryPoint;
    std::vector<std::string> _arguments;
    std::vector<const char*> _argumentPointers;
    bool _ran = false;

    std::int64_t _nextViewId = 0;
    // Ordered by id, so iteration gives ascending ids and the first entry is the lowest live view.
    std::map<std::int64_t, QvViewControllerState*> _views;
    std::map<std::int64_t, std::vector<FrameRequest>> _afterFrame;
    std::set<std::int64_t> _framesRequested;
    std::set<std::int64_t> _hiddenFramesPosted;
    std::vector<FrameRequest> _endOfFrame;

    std::map<std::string, std::unique_ptr<QvRegistrarState>> _registrars;
    QvMessengerState _sides[2];
    std::set<QvResponseHandleState*> _openResponses;

    // Starts at 1 because the C interface returns 0 for failure; hook ids do the same.
    std::int64_t _nextListenerId = 1;
    std::map<std::int64_t, Listener> _listeners;
    bool _viewsChangedPosted = false;
    std::int64_t _nextHookId = 1;
    // Ids grow with each hook, so newest first means walking this map backwards.
    std::map<std::int64_t, Hook> _hooks;
    bool _tearingDown = false;
};
