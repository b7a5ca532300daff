// Entry points of the multi-window plug-in for the host program: engine set-up, the main view inside the
// host's main window, plug-in registration and the host's window messages. The flat C interface for the
// application is paneweave_plugin.h.
//
// A window handle is the back end's native window: a QWindow* on the Qt back end, an HWND on Windows.
#pragma once

#include "paneweave_plugin.h"

#include "quorvane_engine/engine.h"
#include "quorvane_engine/engine_project.h"
#include "quorvane_engine/plugin_registrar.h"

#include <cstdint>

using PaneweaveWindowHandle = void*;
// The host's plug-in registration: registers every plug-in through the registry, which is valid only
// during the call.
using PaneweaveRegisterPlugins = void (*)(quorvane::engine::PluginRegistry* registry);

// Applies the application identity, creates and runs the engine once (a second call only replaces the host
// window) and remembers the host's main window.
PWV_EXPORT void PaneweavePrepareEngine(const quorvane::engine::EngineProject& project,
                                       PaneweaveWindowHandle hostWindow);
// The engine, or null when its creation failed or never happened.
PWV_EXPORT QvEngineRef PaneweaveGetEngineRef();
// Creates the main view (physical client size), puts it into the host window and registers the plug-ins:
// through the callback when given, else this plug-in alone under "PaneweavePlugin".
PWV_EXPORT void PaneweaveCreateMainView(PaneweaveWindowHandle hostWindow, int32_t width, int32_t height,
                                        PaneweaveRegisterPlugins registerPlugins);
// The anchor (main) view's id, -1 before the main view exists.
PWV_EXPORT int64_t PaneweaveGetMainViewId();
// The view's own child window; null for an unknown id or a record without a view.
PWV_EXPORT PaneweaveWindowHandle PaneweaveGetEngineHwnd(int64_t viewId);
// Offers a window message to the engine and to the plug-in's window handling; true when handled and the
// result written.
PWV_EXPORT bool PaneweaveHandleWindowProc(PaneweaveWindowHandle window, uint32_t message, uint64_t wParam,
                                          int64_t lParam, int64_t* result);
// Applies the application identity of the process (the host sets its own first).
PWV_EXPORT void PaneweaveInitializeShellIntegration();
// Forwards a taskbar-menu start to the running instance; false when none took it.
PWV_EXPORT bool PaneweaveTryForwardTaskbarMenuActivation();

extern "C" {
// Registers the plug-in object, its "paneweave" channel and its display channel with a registrar.
PWV_EXPORT void PaneweavePluginRegisterWithRegistrar(QvRegistrarRef registrar);
}
