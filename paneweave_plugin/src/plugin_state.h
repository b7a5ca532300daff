// The plug-in's view records and its process-wide state. Everything here is used on the thread that owns
// the windows only; nothing is locked.
#pragma once

#include "engine_port.h"
#include "native_window.h"
#include "paneweave_plugin.h"
#include "value.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace paneweave {

// The record of one registered view. Its destructor releases only the record's own memory, never its
// window or view controller.
class Paneweave {
public:
    virtual ~Paneweave() = default;

    int64_t viewId = -1;
    ViewController viewController = nullptr;
    NativeWindow window = nullptr;
    int32_t windowState = 0;  // 0 normal, 1 maximized, 2 minimized, 3 full screen
    bool hasShadow = false;
    bool isFrameless = false;
    bool isPreventClose = false;
    bool confirmClose = false;
    bool preConfirmClose = false;
    double aspectRatio = 0;
    int32_t minWidth = 0;
    int32_t minHeight = 0;
    int32_t maxWidth = -1;
    int32_t maxHeight = -1;
    double scale = 1.0;
    bool isResizable = true;
    bool isSkipTaskbar = false;
    bool isDialog = false;
    bool isModal = false;
    bool isPopup = false;
    int64_t parentId = -1;
    std::string titleBarStyle = "normal";
    bool windowButtonVisibility = true;
    double opacity = 1.0;
    int32_t backgroundColorA = 0;
    int32_t backgroundColorR = 0;
    int32_t backgroundColorG = 0;
    int32_t backgroundColorB = 0;
    bool isResizing = false;
    bool isMoving = false;
    bool isFullScreen = false;
    Rect savedRect;
    bool savedMaximized = false;
    uint32_t savedStyle = 0;
};

enum class WindowState : int32_t { Normal = 0, Maximized = 1, Minimized = 2, FullScreen = 3 };

struct PluginState {
    // Bound by the exports (or by tests).
    NativeWindowSystem* windows = nullptr;
    EnginePort* engine = nullptr;
    ShellPort* shell = nullptr;

    bool engineCreated = false;
    NativeWindow hostWindow = nullptr;
    int64_t anchorViewId = -1;
    bool pluginRegistered = false;  // the plug-in object exists: per-window message handling runs
    std::map<int64_t, std::unique_ptr<Paneweave>> viewRegistry;
    bool terminateAfterLastWindowClosed = true;

    // Events.
    PwvEventCallback eventCallback = nullptr;
    int64_t callbackGeneration = 0;
    bool callbackEverAttached = false;
    PwvScreenEventCallback screenEventCallback = nullptr;
    ChannelInvoker channel;  // empty until the plug-in registers its channel

    // Displays.
    int32_t lastMonitorCount = -1;

    // Taskbar.
    std::optional<int32_t> pendingSelection;
    ValueList pendingTaskbarItems;
};

PluginState& state();
// Drops every record and returns the state to its start (the bindings are kept). For tests and unload.
void resetState();

NativeWindowSystem& windows();
ShellPort& shell();

} // namespace paneweave
