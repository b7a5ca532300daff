// The plug-in's host entry points for the Windows host's tests: the in-memory engine, and a plain child
// window standing in for the main view.
#pragma once

#include "main_view.h"

#include <windows.h>

namespace wine_test {

// The state is static because the lambdas in api() capture nothing. It is therefore shared by all
// tests of one program, and a value set in one is still there in the next.
struct FakePlugin {
    static inline QvEngineRef engine = nullptr;
    static inline HWND view = nullptr;
    // Makes the engine look missing without touching it: the getter returns null while `engine`
    // keeps its value.
    static inline bool engineFails = false;

    static quorvane::host::PaneweaveHostApi api()
    {
        return quorvane::host::PaneweaveHostApi{
            [](const quorvane::engine::EngineProject&, PaneweaveWindowHandle) {
                // A second call keeps the engine of the first, so the pointer a test holds stays
                // the current one.
                if (engine)
                    return;
                QvEngineProperties properties{};
                properties.struct_size = sizeof properties;
                engine = QvEngineCreate(&properties);
            },
            []() -> QvEngineRef { return engineFails ? nullptr : engine; },
            [](PaneweaveWindowHandle host, int32_t width, int32_t height, PaneweaveRegisterPlugins) {
                // A child window needs its parent at creation, and Windows destroys it together
                // with that parent.
                view = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                                       static_cast<HWND>(host), nullptr, GetModuleHandleW(nullptr), nullptr);
            },
            [] { return int64_t{0}; },
            [](int64_t) -> PaneweaveWindowHandle { return view; },
            [](PaneweaveWindowHandle, uint32_t, uint64_t, int64_t, int64_t*) { return false; },
            [](quorvane::engine::PluginRegistry*) {}};
    }
};

} // namespace wine_test
