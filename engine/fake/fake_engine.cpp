// The in-memory back end: a task queue the test runs, views as records, frames drawn on request.
#include "quorvane_engine/fake_engine.h"

#include "../core/engine_platform.h"
#include "../core/engine_state.h"

#include <deque>
#include <map>
#include <string>
#include <utility>

namespace {

using quorvane::engine::core::EnginePlatform;
using quorvane::engine::core::ViewSurface;

// Implements the back end with state that a test moves by hand: posted tasks wait in a queue until
// runPending drains it, and a frame request is just a flag until drawFrames or setVisible reports
// it to the engine. Surfaces enter and remove themselves in their platform's map, which is how the
// platform finds them by view id. The C functions at the end reach one engine's platform through
// fake(), while applications, monitor values, creation failures and the resync count sit in a
// registry shared by the whole process.
struct Registry {
    std::map<std::pair<std::string, std::string>, QvApplicationEntry> applications;
    std::map<QvMonitor, std::uint32_t> dpis;
    int failEngineCreations = 0;
    int outputResyncs = 0;
};

// Built on first use and kept until the process exits, so settings carry over from one engine or
// test to the next.
Registry& registry()
{
    static Registry instance;
    return instance;
}

class FakePlatform;

class FakeSurface final : public ViewSurface {
public:
    FakeSurface(FakePlatform& platform, std::int64_t id, QvNativeWindow window);
    ~FakeSurface() override;
    // Without a factory window, the address of a member serves as the handle: distinct for each
    // live surface, but only an identity and not a real window.
    QvNativeWindow nativeWindow() override { return _window ? _window : &_ownAddress; }
    bool canBeSeen() const override;
    // Repeated requests before a draw collapse into one frame.
    void requestFrame() override { requested = true; }
    bool handleTopLevelWindowMessage(QvNativeWindow window, std::uint32_t message, std::uint64_t wparam,
                                     std::int64_t lparam, std::int64_t* result) override;

    bool requested = false;

private:
    FakePlatform& _platform;
    std::int64_t _id;
    QvNativeWindow _window;
    char _ownAddress = 0;
};

class FakePlatform final : public EnginePlatform {
public:
    explicit FakePlatform(const QvEngineProperties& properties)
    {
        // Null strings become empty ones, so the record later shows "" where the caller passed
        // null.
        auto copy = [](const char* value) { return value ? std::string(value) : std::string(); };
        _assets = copy(properties.assets_path);
        _icu = copy(properties.icu_data_path);
        _application = copy(properties.application_path);
        _entryPoint = copy(properties.entry_point);
        for (int i = 0; i < properties.argument_count; ++i)
            _arguments.push_back(copy(properties.arguments[i]));
        // Needs its own loop after all strings are stored: growing the vector can move them, and
        // pointers taken earlier would dangle.
        for (const auto& argument : _arguments)
            _argumentPointers.push_back(argument.c_str());
        for (int i = 0; i < 3; ++i)
            _record.options[i] = properties.options[i];
    }

    void attach(QvEngineState* engine) override { _engine = engine; }
    // Only queues the task, so nothing runs inside the call that posted it.
    void post(std::function<void()> task) override { _queue.push_back(std::move(task)); }
    std::int64_t nowUs() const override { return _now; }

    std::unique_ptr<ViewSurface> createSurface(std::int64_t viewId, int width, int height) override
    {
        // Checked before the factory runs, so a forced failure creates no window that would need
        // destroying.
        if (_failViewCreations > 0) {
            --_failViewCreations;
            return nullptr;
        }
        QvNativeWindow window = nullptr;
        if (_createWindow) {
            window = _createWindow(_windowUserData, viewId, width, height);
            if (!window)
                return nullptr;
        }
        // The constructor adds the surface to _surfaces; the caller owns the object.
        return std::make_unique<FakeSurface>(*this, viewId, window);
    }

    // Path and name must both match a registered pair exactly. A miss leaves the run count and the
    // recorded entry point unchanged.
    QvApplicationEntry loadApplication(const std::string& path, const std::string& name) override
    {
        const auto& applications = registry().applications;
        const auto it = applications.find({path, name});
        if (it == applications.end())
            return nullptr;
        ++_record.run_count;
        _runEntryPoint = name;
        return it->second;
    }

    std::uint32_t monitorDpi(QvMonitor monitor) override { return quorvane::engine::core::platformMonitorDpi(monitor); }
    void reloadSystemFonts() override { ++_record.font_reloads; }

    std::size_t runPending()
    {
        std::size_t count = 0;
        while (!_queue.empty()) {
            // Taken off the queue before it runs, because the task may post more. With two tasks
            // queued and the first posting a third, all three run and the result is 3; a task that
            // keeps reposting itself would keep this loop going forever.
            auto task = std::move(_queue.front());
            _queue.pop_front();
            task();
            ++count;
        }
        return count;
    }

    // Works in two passes because frameDrawn hands control to the engine, which may add or remove
    // surfaces and so disturb a loop over the map. With views 0 and 1 requested and visible, a
    // call at time 16000 collects both ids, adds 2 to frames_drawn and reports each with 16000.
    void drawFrames(std::int64_t time)
    {
        _now = time;
        std::vector<std::int64_t> due;
        for (auto& [id, surface] : _surfaces) {
            if (surface->requested && surface->canBeSeen()) {
                // Cleared before reporting, so a request made during frameDrawn survives and waits
                // for the next drawFrames call.
                surface->requested = false;
                due.push_back(id);
            }
        }
        for (const auto id : due) {
            ++_record.frames_drawn;
            _engine->frameDrawn(id, time);
        }
    }

    // Becoming visible reports nothing and leaves requests for drawFrames. Hiding withdraws each
    // outstanding request and reports it through viewHidden, without counting it as drawn; ids are
    // collected first for the same reason as in drawFrames.
    void setVisible(bool value)
    {
        visible = value;
        if (value)
            return;
        std::vector<std::int64_t> pending;
        for (auto& [id, surface] : _surfaces) {
            if (surface->requested) {
                surface->requested = false;
                pending.push_back(id);
            }
        }
        for (const auto id : pending)
            _engine->viewHidden(id);
    }

    // Refreshes the pointers and the process-wide count on each call, since a run can change
    // _runEntryPoint and its buffer. The strings belong to this platform and go away with it.
    const QvFakeEngineRecord* record()
    {
        _record.assets_path = _assets.c_str();
        _record.icu_data_path = _icu.c_str();
        _record.application_path = _application.c_str();
        _record.entry_point = _entryPoint.c_str();
        _record.argument_count = static_cast<int>(_arguments.size());
        _record.arguments = _argumentPointers.data();
        _record.run_entry_point = _runEntryPoint.c_str();
        _record.output_resyncs = registry().outputResyncs;
        return &_record;
    }

    std::int64_t _now = 0;
    bool visible = true;
    int _failViewCreations = 0;
    QvFakeWindowCreate _createWindow = nullptr;
    QvFakeWindowDestroy _destroyWindow = nullptr;
    void* _windowUserData = nullptr;
    QvFakeWindowMessageHandler _messageHandler = nullptr;
    void* _messageUserData = nullptr;
    // Does not own the surfaces; an entry lasts exactly as long as its surface object.
    std::map<std::int64_t, FakeSurface*> _surfaces;

private:
    QvEngineState* _engine = nullptr;
    std::deque<std::function<void()>> _queue;
    std::string _assets, _icu, _application, _entryPoint, _runEntryPoint;
    std::vector<std::string> _arguments;
    std::vector<const char*> _argumentPointers;
    QvFakeEngineRecord _record{};
};

FakeSurface::FakeSurface(FakePlatform& platform, std::int64_t id, QvNativeWindow window)
    : _platform(platform), _id(id), _window(window)
{
    _platform._surfaces[id] = this;
}

// Leaves the map first, so the destroy callback cannot cause a lookup of a half-destroyed surface.
// The platform must outlive its surfaces, because this code uses it. The callback is the one
// installed now, not the one present when the window was made.
FakeSurface::~FakeSurface()
{
    _platform._surfaces.erase(_id);
    if (_window && _platform._destroyWindow)
        _platform._destroyWindow(_platform._windowUserData, _window);
}

bool FakeSurface::canBeSeen() const
{
    return _platform.visible;
}

// Without a handler, result is left untouched. Any nonzero answer counts as consumed.
bool FakeSurface::handleTopLevelWindowMessage(QvNativeWindow window, std::uint32_t message, std::uint64_t wparam,
                                              std::int64_t lparam, std::int64_t* result)
{
    if (!_platform._messageHandler)
        return false;
    return _platform._messageHandler(_platform._messageUserData, _id, window, message, wparam, lparam, result) != 0;
}

// Gives null for a null engine or one running on another kind of platform; the C functions below
// then do nothing or return 0 or null.
FakePlatform* fake(QvEngineRef engine)
{
    return engine ? dynamic_cast<FakePlatform*>(&engine->platform()) : nullptr;
}

} // namespace

namespace quorvane::engine::core {

// The shared engine code gets this back end by linking against this definition. With a failure
// count of 2, two calls return null and the third creates a platform.
std::unique_ptr<EnginePlatform> createPlatform(const QvEngineProperties& properties)
{
    if (registry().failEngineCreations > 0) {
        --registry().failEngineCreations;
        return nullptr;
    }
    return std::make_unique<FakePlatform>(properties);
}

std::uint32_t platformMonitorDpi(QvMonitor monitor)
{
    const auto& dpis = registry().dpis;
    // Uses find rather than indexing, so asking about an unknown monitor adds no entry.
    const auto it = dpis.find(monitor);
    return it == dpis.end() ? 96u : it->second;
}

void platformResyncOutputStreams()
{
    ++registry().outputResyncs;
}

} // namespace quorvane::engine::core

extern "C" {

size_t QvFakeEngineRunPending(QvEngineRef engine)
{
    auto* platform = fake(engine);
    return platform ? platform->runPending() : 0;
}

void QvFakeEngineDrawFrames(QvEngineRef engine, int64_t frame_time_us)
{
    if (auto* platform = fake(engine))
        platform->drawFrames(frame_time_us);
}

// Moves only the clock; no frame is drawn and no task runs.
void QvFakeEngineSetTime(QvEngineRef engine, int64_t now_us)
{
    if (auto* platform = fake(engine))
        platform->_now = now_us;
}

void QvFakeEngineSetViewsVisible(QvEngineRef engine, int visible)
{
    if (auto* platform = fake(engine))
        platform->setVisible(visible != 0);
}

void QvFakeRegisterApplication(const char* path, const char* name, QvApplicationEntry entry)
{
    // A second registration of the same pair replaces the first. The lookup happens at run time,
    // so registering after the engine was created still works.
    if (path && name)
        registry().applications[{path, name}] = entry;
}

// Leaves the registry's monitor values, pending creation failures and resync count as they are.
void QvFakeClearApplications(void)
{
    registry().applications.clear();
}

void QvFakeFailEngineCreations(int count)
{
    // Replaces the remaining count instead of adding to it, so 0 cancels failures not yet used.
    registry().failEngineCreations = count;
}

void QvFakeEngineFailViewCreations(QvEngineRef engine, int count)
{
    if (auto* platform = fake(engine))
        platform->_failViewCreations = count;
}

// Both callbacks share user_data. Views that already have a window will pass it to the new destroy
// callback, so change factories only when that callback can handle those windows.
void QvFakeEngineSetWindowFactory(QvEngineRef engine, QvFakeWindowCreate create, QvFakeWindowDestroy destroy,
                                  void* user_data)
{
    if (auto* platform = fake(engine)) {
        platform->_createWindow = create;
        platform->_destroyWindow = destroy;
        platform->_windowUserData = user_data;
    }
}

void QvFakeEngineSetWindowMessageHandler(QvEngineRef engine, QvFakeWindowMessageHandler handler, void* user_data)
{
    if (auto* platform = fake(engine)) {
        platform->_messageHandler = handler;
        platform->_messageUserData = user_data;
    }
}

void QvFakeSetMonitorDpi(QvMonitor monitor, uint32_t dpi)
{
    registry().dpis[monitor] = dpi;
}

const QvFakeEngineRecord* QvFakeEngineGetRecord(QvEngineRef engine)
{
    auto* platform = fake(engine);
    return platform ? platform->record() : nullptr;
}

} // extern "C"
