// Puts the engine and the main view into the host's main window, through the multi-window plug-in's host
// entry points, then opens the host's channels and the tray icon.
#pragma once

#include "main_window_core.h"

#include "paneweave_host.h"

#include <functional>

namespace quorvane::host {

// The plug-in's host entry points, as the host calls them (tests give their own).
struct PaneweaveHostApi {
    void (*prepareEngine)(const engine::EngineProject& project, PaneweaveWindowHandle hostWindow);
    QvEngineRef (*getEngineRef)();
    void (*createMainView)(PaneweaveWindowHandle hostWindow, int32_t width, int32_t height,
                           PaneweaveRegisterPlugins registerPlugins);
    int64_t (*getMainViewId)();
    PaneweaveWindowHandle (*getEngineHwnd)(int64_t viewId);
    bool (*handleWindowProc)(PaneweaveWindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam,
                             int64_t* result);
    PaneweaveRegisterPlugins registerPlugins;
};

// The entry points of the linked plug-in, with RegisterPlugins.
PaneweaveHostApi linkedPaneweaveApi();

// Registers the plug-ins of this program with the engine's registrars (the multi-window plug-in under
// "PaneweavePlugin").
void RegisterPlugins(engine::PluginRegistry* registry);

// Prepares the engine for the window, creates the main view at the client size (physical pixels), attaches
// the view's window as content, opens the channels and adds the tray icon. False when the engine, the view's
// window or the registrar is missing. engineOut receives the engine as soon as it exists.
bool createMainView(const PaneweaveHostApi& api, const engine::EngineProject& project,
                    PaneweaveWindowHandle window, int32_t clientWidth, int32_t clientHeight,
                    const std::function<void(PaneweaveWindowHandle content)>& attachContent, MainWindowCore& core,
                    QvEngineRef& engineOut);

} // namespace quorvane::host
