// What the shared engine core needs of a back end: an event loop to post to, view surfaces, loading of the
// application library, and monitors. The Qt Quick engine and the in-memory fake each provide one.
#pragma once

#include "quorvane_engine/engine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct QvEngineState;

namespace quorvane::engine::core {

// One view's drawing surface and window. It reports its frames back through
// QvEngineState::frameDrawn on the UI thread.
class ViewSurface {
public:
    virtual ~ViewSurface() = default;
    virtual QvNativeWindow nativeWindow() = 0;
    // Whether a frame requested now would be drawn (the window is shown and exposed).
    virtual bool canBeSeen() const = 0;
    // A frame for the frame callbacks: the surface may report it without drawing when the scene has not
    // changed since its last frame (the picture would be the same).
    virtual void requestFrame() = 0;
    // A frame drawn whether or not the scene changed.
    virtual void redraw() { requestFrame(); }
    virtual bool handleTopLevelWindowMessage(QvNativeWindow window, std::uint32_t message,
                                             std::uint64_t wparam, std::int64_t lparam,
                                             std::int64_t* result) = 0;
};

class EnginePlatform {
public:
    virtual ~EnginePlatform() = default;
    // Set once by the engine right after creation; the platform reports frames, metrics changes and the
    // end of the application's execution context to it.
    virtual void attach(QvEngineState* engine) = 0;
    // Runs task later on the UI thread's event loop, in posting order. Tasks still queued when the
    // platform is destroyed are dropped.
    virtual void post(std::function<void()> task) = 0;
    // Monotonic time in microseconds.
    virtual std::int64_t nowUs() const = 0;
    virtual std::unique_ptr<ViewSurface> createSurface(std::int64_t viewId, int width, int height) = 0;
    // Loads the application library at path (relative to the executable's folder when relative) and
    // returns its entry point called name, or null.
    virtual QvApplicationEntry loadApplication(const std::string& path, const std::string& name) = 0;
    virtual std::uint32_t monitorDpi(QvMonitor monitor) = 0;
    virtual void reloadSystemFonts() = 0;
};

// Made by the back end linked in (one definition per engine library); null when the back end cannot run
// (for instance, no GUI application object).
std::unique_ptr<EnginePlatform> createPlatform(const QvEngineProperties& properties);
// The back end's answer for monitors without an engine (QvMonitorGetDpi takes no engine).
std::uint32_t platformMonitorDpi(QvMonitor monitor);
void platformResyncOutputStreams();

} // namespace quorvane::engine::core
