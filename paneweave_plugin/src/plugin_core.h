// The plug-in's rules, written once over the native-window interface and the engine port.
#pragma once

#include "engine_port.h"
#include "plugin_state.h"

#include <optional>

namespace paneweave {

// ---- View registry and native windows
Paneweave* findViewById(int64_t viewId);
Paneweave* findViewByWindow(NativeWindow window);
void registerView(NativeWindow window, int64_t viewId, ViewController controller);
void registerMainView(NativeWindow window, int64_t viewId, ViewController controller);
void showView(Paneweave& record);
void showCreatedView(int64_t viewId);
void destroyView(int64_t viewId);
void fitViewToClient(Paneweave& record);
void refreshScale(Paneweave& record);
double primaryScale();
void centerOnWorkArea(Paneweave& record);
void centerOnParent(NativeWindow window, NativeWindow parent);
void updateModalOwner(NativeWindow window);
NativeWindow newestModalDescendant(NativeWindow window);
void nudgeViewSize(Paneweave& record);
NativeWindow viewWindowOf(const Paneweave& record);
// The window procedure of the plug-in's own windows: a result, or none for the default processing.
std::optional<intptr_t> classWindowProc(NativeWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// ---- Window messages and the close protocol
std::optional<intptr_t> handleWindowMessage(NativeWindow window, uint32_t message, uintptr_t wParam,
                                             intptr_t lParam);
// The host's and the plug-in's windows offer every message here: the engine first, then the plug-in.
bool handleWindowProc(NativeWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t* result);
void applyAspectRatio(double ratio, uintptr_t edge, Rect& rect);
void maximizedClientInset(Rect& rect);

// ---- Events
void emitEvent(const char* name, int64_t viewId, int64_t token);
void setEventCallback(PwvEventCallback callback);
int32_t emitToCallback(const char* name, int64_t viewId, int64_t token, int64_t extra);
void detachCallbacks(int64_t generation);

// ---- Method channel "paneweave"
MethodReply dispatchMethod(const std::string& method, const Value& arguments);
// Runs one per-view command on a record; the not-implemented reply for an unknown name.
MethodReply runViewCommand(Paneweave& record, const std::string& method, const ValueMap& args);
// The taskbar progress of a record.
void setProgress(Paneweave& record, double progress);

// ---- View creators
int64_t createWindowView(const ValueMap& options);
int64_t createDialogView(const ValueMap& options);
int64_t createPopupView(const ValueMap& options);

// ---- Displays
double scaleFactorForWindow(NativeWindow window);
double scaleFactorForRect(double x, double y, double width, double height);
std::string displayJson(const Monitor& monitor);
std::string allDisplaysJson();
std::optional<std::string> primaryDisplayJson();
ValueMap displayMap(const Monitor& monitor);
MethodReply dispatchScreenMethod(const std::string& method, const Value& arguments);
int32_t countMonitors();
void handleDisplayChange();
// Writes a number the way the display JSON does: at most six significant digits, general notation.
std::string formatNumber(double value);

// ---- Fixed buffers
// Copies a text into a zero-terminated buffer of `size` bytes: at most size - 1 bytes, never cutting a
// UTF-8 sequence in two, the rest zero-filled.
void copyToBuffer(const std::string& text, uint8_t* buffer, size_t size);
// The length of the longest prefix of `text` of at most `maxBytes` bytes that ends at a sequence boundary.
size_t utf8CutLength(const std::string& text, size_t maxBytes);

} // namespace paneweave
