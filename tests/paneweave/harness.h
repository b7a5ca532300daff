// A multi-window run against the in-memory engine and the recording plug-in: the plug-in's windows are
// engine views, its close protocol asks the two questions, and frames are drawn when the test pumps.
#pragma once

#include "core/fake_clock.h"
#include "fake_plugin/fake_plugin.h"
#include "paneweave/paneweave.h"
#include "quorvane_engine/fake_engine.h"

#include <QCoreApplication>

#include <map>
#include <set>

namespace qv::test {

// The bridge opens the library by this name while the harness calls control() directly; both must
// end up at the same loaded library, or the hook and the log would belong to another Control
// object.
inline const char* kFakePluginLibrary = "libpaneweave_fake_plugin.so";

// Records what the root places in which view.
class RecordingContentHost : public paneweave::ViewContentHost {
public:
    QQmlEngine* qmlEngine() const override { return nullptr; }
    void place(qint64 realId, const paneweave::ViewContent& content, paneweave::ViewRole role,
               paneweave::AppShellRegistry&) override
    {
        // Placing content again under the same real id replaces the earlier entry, so the map
        // shows the latest content and role of each view.
        placed[realId] = {content.source.toString(), role};
    }
    void remove(qint64 realId) override { placed.erase(realId); }
    std::map<qint64, std::pair<QString, paneweave::ViewRole>> placed;
};

class RecordingObserver : public paneweave::WindowObserver {
public:
    void onWindowClosed(qint64 publicId) override { closed.push_back(publicId); }
    void onWindowEvent(qint64 publicId, const QString& eventName) override
    {
        // Events are kept as name and public id in one text, such as "move:2", which lets a test
        // compare order, name and id together.
        events.push_back(QStringLiteral("%1:%2").arg(eventName).arg(publicId));
    }
    std::vector<qint64> closed;
    QStringList events;
};

// What the simulated plug-in knows of one window. The controller is null for a window made without
// an engine view, and the two flags hold the answers to the close questions.
struct NativeWindow {
    QvViewControllerRef controller = nullptr;
    QRectF frame;
    bool preConfirm = false;
    bool confirm = false;
};

class Harness {
public:
    // A primary display whose visible area is 0, 0, 1280 × 688, the cursor on it.
    static constexpr const char* kDisplay =
        R"({"id":"1","size":{"width":1280,"height":720},"visiblePosition":{"dx":0,"dy":0},)"
        R"("visibleSize":{"width":1280,"height":688},"physicalBounds":{"x":0,"y":0,"width":1280,"height":720}})";

    // The order matters. The shared plug-in state is cleared first, the engine must exist before
    // frames and views are made from it, and the host view takes the engine's first id before
    // anything else can. The hook is set before the bridge and the screen objects are built, so a
    // call from either is already answered by this harness.
    explicit Harness(bool hostMainView = true, const char* library = kFakePluginLibrary)
    {
        fake_pwv::reset();
        QvEngineProperties properties{};
        properties.struct_size = sizeof properties;
        properties.application_path = "app";
        engine = QvEngineCreate(&properties);
        frames = std::make_unique<paneweave::EngineFrames>(engine);
        if (hostMainView) {
            addHostView();
        }
        fake_pwv::control().hook = [this](const fake_pwv::Call& call) { return answer(call); };
        bridge = std::make_unique<paneweave::FfiBridge>(library);
        screens = std::make_unique<paneweave::ScreenFfi>(library);
        retriever = std::make_unique<paneweave::ScreenRetriever>(*screens);
        placement = std::make_unique<paneweave::WindowPositionCalculator>(
            paneweave::WindowPositionCalculator::underCursorOrPrimary(*retriever));
        observer = std::make_shared<RecordingObserver>();
    }

    // Tears down from the users to what they use: the root state goes before the bridge and the
    // frames, and the frames before the engine. The final reset drops the hook, which holds a
    // pointer to this harness and would otherwise outlive it.
    ~Harness()
    {
        state.reset();
        bridge.reset();
        frames.reset();
        QvEngineDestroy(engine);
        fake_pwv::reset();
    }

    void addHostView()
    {
        NativeWindow window;
        window.controller = QvViewControllerCreate(engine, 1280, 720);
        window.frame = QRectF(0, 0, 1280, 720);
        // Keyed by the id the engine gave the view, which is the real id that later plug-in calls
        // carry.
        windows[QvViewControllerGetViewId(window.controller)] = window;
    }

    // Uses engine view ids up to `next` - 1 so that the next view gets id `next`.
    void burnViewIds(qint64 next)
    {
        // At least one id is used up even when `next` has been reached already. With the host view
        // on 0, asking for 7 creates and destroys views 1 to 6 and stops at 6, as 6 >= 7 - 1.
        for (;;) {
            QvViewControllerRef controller = QvViewControllerCreate(engine, 10, 10);
            const qint64 id = QvViewControllerGetViewId(controller);
            QvViewControllerDestroy(controller);
            if (id >= next - 1) {
                return;
            }
        }
    }

    paneweave::MultiAppConfig config() const
    {
        return paneweave::MultiAppConfig::withObservers({observer});
    }

    static paneweave::ViewContent content(const char* name) { return {QUrl(QString::fromUtf8(name)), {}}; }

    // createPaneweaveRoot and the root state, as runMultiApp makes them.
    void start()
    {
        auto root = paneweave::createPaneweaveRoot(
            *bridge, [](const paneweave::BuildContext&, qint64 publicId) {
                return paneweave::ViewContent{QUrl(QStringLiteral("main.qml")), {{QStringLiteral("publicId"), publicId}}};
            },
            config());
        state = std::make_unique<paneweave::PaneweaveRootState>(
            std::move(root), paneweave::RootDependencies{*bridge, *frames, clock, *placement, contentHost});
    }

    paneweave::ViewsManager& manager() { return state->manager(); }

    // Runs queued work, then draws `count` frames 16 ms apart on both the engine and the clock.
    void pump(int count = 1)
    {
        // Pending engine work and Qt events run both before and after the drawing, so work queued
        // by a frame is finished before the next one begins. The clock moves before the draw, by
        // 16 ms against 16000 µs of frame time, which keeps the two in step.
        for (int i = 0; i < count; ++i) {
            QvFakeEngineRunPending(engine);
            QCoreApplication::processEvents();
            clock.advance(16);
            frameTimeUs += 16000;
            QvFakeEngineDrawFrames(engine, frameTimeUs);
            QvFakeEngineRunPending(engine);
            QCoreApplication::processEvents();
        }
    }

    // Returns copies, so a result stays usable after clearCalls() or further plug-in calls.
    std::vector<fake_pwv::Call> calls(const std::string& name) const
    {
        std::vector<fake_pwv::Call> found;
        for (const auto& call : fake_pwv::control().calls) {
            if (call.name == name) {
                found.push_back(call);
            }
        }
        return found;
    }
    std::vector<std::string> callNames() const
    {
        std::vector<std::string> names;
        for (const auto& call : fake_pwv::control().calls) {
            names.push_back(call.name);
        }
        return names;
    }
    void clearCalls() { fake_pwv::control().calls.clear(); }

    // The opacities set for a view, in order.
    std::vector<double> opacities(qint64 id) const
    {
        std::vector<double> values;
        for (const auto& call : calls("pwv_set_opacity")) {
            // Real ids are logged as doubles, so the id is converted before it is compared;
            // argument 1 holds the opacity.
            if (call.args[0] == double(id)) {
                values.push_back(call.args[1]);
            }
        }
        return values;
    }

    bool checkExist0 = true; // what pwv_check_exist(0) answers (with a host main view)
    bool createWithoutView = false; // the next windows get id 100 and no engine view
    int64_t createOverride = 0; // a non-zero value is returned by pwv_create_window instead of a window
    std::string allDisplays = std::string("[") + kDisplay + "]";
    std::string primaryDisplay = kDisplay;

    FakeClock clock;
    QvEngineRef engine = nullptr;
    int64_t frameTimeUs = 0;
    std::map<qint64, NativeWindow> windows;
    std::unique_ptr<paneweave::EngineFrames> frames;
    std::unique_ptr<paneweave::FfiBridge> bridge;
    std::unique_ptr<paneweave::ScreenFfi> screens;
    std::unique_ptr<paneweave::ScreenRetriever> retriever;
    std::unique_ptr<paneweave::WindowPositionCalculator> placement;
    RecordingContentHost contentHost;
    std::shared_ptr<RecordingObserver> observer;
    std::unique_ptr<paneweave::PaneweaveRootState> state;

private:
    static void writeScreen(const std::string& text)
    {
        // The extra byte is the terminating zero, without which a shorter text would be followed
        // by the rest of the previous one.
        std::memcpy(fake_pwv::control().screenStr, text.c_str(), text.size() + 1);
    }

    // Plays the plug-in's side, running inside the exported call that asked. It keeps `windows` up
    // to date and fills the shared buffers before returning, because the caller reads them right
    // after. Names without a branch answer 0; a position change is among them, so a frame keeps
    // the origin it was created with.
    int64_t answer(const fake_pwv::Call& call)
    {
        // Holds a view id just for the calls whose first argument is one. For a window creation
        // that argument is the token, and for the cursor query it is the ratio.
        const auto id = call.args.empty() ? qint64(-1) : qint64(call.args[0]);
        const std::string& name = call.name;
        if (name == "pwv_check_exist") {
            return windows.count(id) && (id != 0 || checkExist0) ? 1 : 0;
        }
        if (name == "pwv_create_window") {
            // Checked before anything is created, so a forced failure code leaves neither an
            // engine view nor an entry in `windows`.
            if (createOverride) {
                return createOverride;
            }
            if (createWithoutView) {
                // The entry makes the existence check succeed for 100, while the null controller
                // means that the engine has no view that could draw a first frame.
                windows[100] = NativeWindow{nullptr, QRectF(call.args[5], call.args[6], call.args[1], call.args[2])};
                return 100;
            }
            NativeWindow window;
            window.controller = QvViewControllerCreate(engine, int(call.args[1]), int(call.args[2]));
            window.frame = QRectF(call.args[5], call.args[6], call.args[1], call.args[2]);
            const qint64 newId = QvViewControllerGetViewId(window.controller);
            windows[newId] = window;
            return newId;
        }
        if (name == "pwv_get_frame") {
            double* rect = fake_pwv::control().rect;
            // An unknown id yields an empty rectangle, which overwrites whatever the previous
            // query left in the buffer.
            const QRectF frame = windows.count(id) ? windows[id].frame : QRectF();
            rect[0] = frame.x();
            rect[1] = frame.y();
            rect[2] = frame.width();
            rect[3] = frame.height();
            return 0;
        }
        if (name == "pwv_set_size" && windows.count(id)) {
            windows[id].frame.setSize(QSizeF(call.args[1], call.args[2]));
        }
        if (name == "pwv_set_pre_confirm" && windows.count(id)) {
            windows[id].preConfirm = call.args[1] != 0;
        }
        if (name == "pwv_set_confirm" && windows.count(id)) {
            windows[id].confirm = call.args[1] != 0;
        }
        // One call advances the protocol by one step at most. Without preConfirm it asks the first
        // question, with that flag alone the second, and with both flags set it destroys the
        // engine view and forgets the window. The event callback may close the window again from
        // inside the emit, which can erase this map entry, so `window` is not touched after an
        // emit.
        if (name == "pwv_close_window" && windows.count(id)) {
            // The plug-in asks twice, then destroys the window.
            NativeWindow& window = windows[id];
            if (!window.preConfirm) {
                fake_pwv::emitEvent("preconfirm-close", id, -1);
            } else if (!window.confirm) {
                fake_pwv::emitEvent("confirm-close", id, -1);
            } else {
                if (window.controller) {
                    QvViewControllerDestroy(window.controller);
                }
                windows.erase(id);
            }
        }
        if (name == "pwv_get_primary_display") {
            // Clearing the text makes the query report failure without touching the buffer.
            if (primaryDisplay.empty()) return 0;
            writeScreen(primaryDisplay);
            return 1;
        }
        if (name == "pwv_get_all_displays") {
            if (allDisplays.empty()) return 0;
            writeScreen(allDisplays);
            return 1;
        }
        if (name == "pwv_get_cursor_screen_point") {
            // The cursor sits at 100, 100 in logical units and is scaled by the ratio passed in: a
            // ratio of 1.5 gives 150, 150.
            fake_pwv::control().screenRect[0] = 100 * call.args[0];
            fake_pwv::control().screenRect[1] = 100 * call.args[0];
            return 1;
        }
        return 0;
    }
};

// Runs a task to its end while pumping frames; the task's exception is returned as text.
template<class T>
struct Outcome {
    std::optional<T> value;
    QString error;
    bool done = false;
};

} // namespace qv::test
