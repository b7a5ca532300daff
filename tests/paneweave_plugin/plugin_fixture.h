// Fixture of the plug-in's rules: a fake desktop and engine bound to the process-wide state, the plug-in
// registered, and every window event recorded through the C callback.
#pragma once

#include "fake_native_windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace paneweave::testing {

struct RecordedEvent {
    std::string name;
    int64_t viewId;
    int64_t token;
    int64_t extra;
};

class FakeShell : public ShellPort {
public:
    // Every menu handed over, in order. The update itself always succeeds.
    std::vector<Value> updates;
    uint32_t selection = 0xC123;
    bool updateTaskbarMenu(const Value& items) override
    {
        updates.push_back(items);
        return true;
    }
    uint32_t selectionMessage() override { return selection; }
};

class PluginTest : public ::testing::Test {
protected:
    FakeNativeWindows desktop;
    // Declared after the desktop because it holds a reference to it: members are built in this
    // order and destroyed in reverse.
    FakeEngine engine{desktop};
    FakeShell shellPort;
    // Static because the C callback has no context pointer to find the fixture by. SetUp()
    // therefore empties it for each test.
    static inline std::vector<RecordedEvent> events;
    // Lets a test act from inside an event, for instance to change a setting while the plug-in is
    // still reporting. It runs after the event was recorded.
    static inline std::function<void(const RecordedEvent&)> onEvent;

    static void recordEvent(const char* name, int64_t viewId, int64_t token, int64_t extra)
    {
        events.push_back({name, viewId, token, extra});
        if (onEvent)
            onEvent(events.back());
    }

    void SetUp() override
    {
        // The ports are bound before the reset, and the two flags are set after it, so tests can
        // create windows without going through the real start-up.
        state().windows = &desktop;
        state().engine = &engine;
        state().shell = &shellPort;
        resetState();
        state().engineCreated = true;
        state().pluginRegistered = true;
        events.clear();
        onEvent = nullptr;
        setEventCallback(&recordEvent);
    }

    void TearDown() override
    {
        onEvent = nullptr;
        // The reset runs while the ports are still bound. Only then are the pointers cleared,
        // because the objects behind them die with this fixture.
        resetState();
        state().windows = nullptr;
        state().engine = nullptr;
        state().shell = nullptr;
    }

    std::vector<std::string> eventNames() const
    {
        std::vector<std::string> names;
        for (const auto& e : events)
            names.push_back(e.name);
        return names;
    }

    // The id must belong to a living view, since the lookup result is used unchecked.
    NativeWindow windowOf(int64_t viewId) { return findViewById(viewId)->window; }

    // An empty optional means the plug-in left the message to default handling, which differs from
    // a message handled with the result 0.
    std::optional<intptr_t> send(int64_t viewId, uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0)
    {
        intptr_t result = 0;
        if (handleWindowProc(windowOf(viewId), message, wParam, lParam, &result))
            return result;
        return std::nullopt;
    }

    // Delivers the posted window closes, as the message loop would.
    void pumpCloses()
    {
        while (!desktop.posted.empty()) {
            PostedMessage m = desktop.posted.front();
            // Taken out before it is delivered, so a close posted by the handler is appended and
            // delivered in this same loop. Other messages are dropped, as are closes for windows
            // that no longer exist.
            desktop.posted.pop_front();
            if (m.message == wm::Close && desktop.isWindow(m.window))
                classWindowProc(m.window, wm::Close, 0, 0);
        }
    }

    MethodReply call(const std::string& method, ValueMap args = {})
    {
        return dispatchMethod(method, Value(std::move(args)));
    }

    int64_t newWindow(ValueMap options = {}) { return createWindowView(options); }
};

} // namespace paneweave::testing
