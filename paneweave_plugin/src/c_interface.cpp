// The flat C interface. Every export catches whatever the operation throws: nothing crosses the boundary.
#include "paneweave_plugin.h"

#include "plugin_core.h"

#include <cstring>

using namespace paneweave;

namespace {

uint8_t stringBuffer1[PWV_STR_BUF_SIZE];
uint8_t stringBuffer2[PWV_STR_BUF_SIZE];
double rectBuffer[4];
int32_t intBuffer[8];

// The caller's text: up to the first zero byte, never past the end of the buffer.
std::string bufferText(const uint8_t* buffer)
{
    const char* text = reinterpret_cast<const char*>(buffer);
    return std::string(text, strnlen(text, PWV_STR_BUF_SIZE));
}

void writeRect(double x, double y, double width, double height)
{
    rectBuffer[0] = x;
    rectBuffer[1] = y;
    rectBuffer[2] = width;
    rectBuffer[3] = height;
}

template <class R, class F>
R guarded(R fallback, F&& f) noexcept
{
    try {
        return f();
    } catch (...) {
        return fallback;
    }
}

template <class F>
void guarded(F&& f) noexcept
{
    try {
        f();
    } catch (...) {
    }
}

// Runs the channel command of the same purpose on the record of the id; nothing for an unregistered id.
void command(int64_t viewId, const char* method, ValueMap args = {})
{
    guarded([&] {
        if (Paneweave* record = findViewById(viewId))
            runViewCommand(*record, method, args);
    });
}

void flag(int64_t viewId, const char* method, const char* key, int32_t on)
{
    ValueMap args;
    args[key] = Value(on != 0);
    command(viewId, method, std::move(args));
}

void size(int64_t viewId, const char* method, double width, double height)
{
    ValueMap args;
    args["width"] = Value(width);
    args["height"] = Value(height);
    command(viewId, method, std::move(args));
}

// A boolean query answered by a channel command; the default for an unregistered id.
int32_t query(int64_t viewId, const char* method, int32_t fallback)
{
    return guarded(fallback, [&] {
        Paneweave* record = findViewById(viewId);
        if (!record)
            return fallback;
        MethodReply reply = runViewCommand(*record, method, {});
        if (reply.kind != MethodReply::Kind::Success || !reply.result.isBool())
            return fallback;
        return reply.result.asBool() ? 1 : 0;
    });
}

template <class F>
int32_t recordQuery(int64_t viewId, int32_t fallback, F&& f)
{
    return guarded(fallback, [&] {
        Paneweave* record = findViewById(viewId);
        return record ? (f(*record) ? 1 : 0) : fallback;
    });
}

void positionInto(ValueMap& options, int32_t hasPosition, double x, double y)
{
    if (hasPosition != 0)
        options["position"] = Value(ValueMap{{"x", Value(x)}, {"y", Value(y)}});
}

void physicalFrameInto(int64_t viewId, bool logical)
{
    writeRect(0, 0, 0, 0);
    Paneweave* record = findViewById(viewId);
    if (!record || !record->window)
        return;
    if (logical)
        refreshScale(*record);
    Rect rect;
    if (!windows().windowRect(record->window, rect))
        return;
    const double s = logical && record->scale > 0 ? record->scale : 1.0;
    writeRect(rect.left / s, rect.top / s, rect.width() / s, rect.height() / s);
}

} // namespace

namespace paneweave {

size_t utf8CutLength(const std::string& text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text.size();
    // Step back over continuation bytes to the start of the sequence the cut falls in, then keep that
    // sequence only when it ends before the cut.
    size_t start = maxBytes;
    while (start > 0 && (static_cast<uint8_t>(text[start]) & 0xC0) == 0x80)
        --start;
    const auto lead = static_cast<uint8_t>(text[start]);
    size_t length = 1;
    if ((lead & 0xE0) == 0xC0)
        length = 2;
    else if ((lead & 0xF0) == 0xE0)
        length = 3;
    else if ((lead & 0xF8) == 0xF0)
        length = 4;
    if (start == maxBytes || start + length > maxBytes)
        return start;
    return maxBytes;
}

void copyToBuffer(const std::string& text, uint8_t* buffer, size_t size)
{
    const size_t n = utf8CutLength(text, size - 1);
    std::memcpy(buffer, text.data(), n);
    std::memset(buffer + n, 0, size - n);
}

} // namespace paneweave

extern "C" {

int64_t pwv_create_window(int64_t token, double width, double height, int32_t windowButtonVisibility,
                          int32_t hasPosition, double x, double y, int64_t parentId)
{
    return guarded<int64_t>(-1, [&] {
        ValueMap options;
        options["token"] = Value(token);
        options["width"] = Value(width);
        options["height"] = Value(height);
        options["title"] = Value(bufferText(stringBuffer1));
        options["titleBarStyle"] = Value(bufferText(stringBuffer2));
        options["windowButtonVisibility"] = Value(windowButtonVisibility != 0);
        positionInto(options, hasPosition, x, y);
        if (parentId >= 0)
            options["parentId"] = Value(parentId);
        return createWindowView(options);
    });
}

int64_t pwv_create_modal_dialog(int64_t token, int64_t parentId, double width, double height, int32_t modal,
                                int32_t windowButtonVisibility, int32_t hasPosition, double x, double y)
{
    return guarded<int64_t>(-1, [&] {
        ValueMap options;
        options["token"] = Value(token);
        options["parentId"] = Value(parentId);
        options["width"] = Value(width);
        options["height"] = Value(height);
        options["modal"] = Value(modal != 0);
        options["title"] = Value(bufferText(stringBuffer1));
        options["titleBarStyle"] = Value(bufferText(stringBuffer2));
        options["windowButtonVisibility"] = Value(windowButtonVisibility != 0);
        positionInto(options, hasPosition, x, y);
        return createDialogView(options);
    });
}

int64_t pwv_create_popup(int64_t token, int64_t parentId, double width, double height)
{
    return guarded<int64_t>(-1, [&] {
        ValueMap options;
        options["token"] = Value(token);
        options["parentId"] = Value(parentId);
        options["width"] = Value(width);
        options["height"] = Value(height);
        return createPopupView(options);
    });
}

void pwv_complete_modal_dialog(int64_t viewId)
{
    guarded([&] { showCreatedView(viewId); });
}

void pwv_close_window(int64_t viewId) { command(viewId, "closeWindow"); }
void pwv_destroy_window(int64_t viewId) { command(viewId, "destroyWindow"); }
void pwv_show(int64_t viewId) { command(viewId, "show"); }
void pwv_hide(int64_t viewId) { command(viewId, "hide"); }
void pwv_focus(int64_t viewId) { command(viewId, "focus"); }
void pwv_blur(int64_t viewId) { command(viewId, "blur"); }
void pwv_maximize(int64_t viewId, int32_t vertically) { flag(viewId, "maximize", "vertically", vertically); }
void pwv_minimize(int64_t viewId) { command(viewId, "minimize"); }
void pwv_restore(int64_t viewId) { command(viewId, "restore"); }
void pwv_unmaximize(int64_t viewId) { command(viewId, "restore"); }
void pwv_set_as_frameless(int64_t viewId) { command(viewId, "setAsFrameless"); }
void pwv_start_dragging(int64_t viewId) { command(viewId, "startDragging"); }

void pwv_start_resizing(int64_t viewId, int32_t top, int32_t bottom, int32_t left, int32_t right)
{
    ValueMap args;
    args["top"] = Value(top != 0);
    args["bottom"] = Value(bottom != 0);
    args["left"] = Value(left != 0);
    args["right"] = Value(right != 0);
    command(viewId, "startResizing", std::move(args));
}

void pwv_pop_up_window_menu(int64_t viewId) { command(viewId, "popUpWindowMenu"); }

void pwv_set_always_on_top(int64_t viewId, int32_t on) { flag(viewId, "setAlwaysOnTop", "isAlwaysOnTop", on); }

void pwv_set_aspect_ratio(int64_t viewId, double ratio)
{
    command(viewId, "setAspectRatio", ValueMap{{"aspectRatio", Value(ratio)}});
}

void pwv_set_background_color(int64_t viewId, int32_t a, int32_t r, int32_t g, int32_t b)
{
    command(viewId, "setBackgroundColor",
            ValueMap{{"backgroundColorA", Value(a)}, {"backgroundColorR", Value(r)},
                     {"backgroundColorG", Value(g)}, {"backgroundColorB", Value(b)}});
}

void pwv_set_brightness(int64_t viewId)
{
    guarded([&] { command(viewId, "setBrightness", ValueMap{{"brightness", Value(bufferText(stringBuffer1))}}); });
}

void pwv_set_closable(int64_t viewId, int32_t on) { flag(viewId, "setClosable", "isClosable", on); }
void pwv_set_confirm(int64_t viewId, int32_t on) { flag(viewId, "confirmClose", "confirmClose", on); }

void pwv_set_frame(int64_t viewId, double x, double y, double width, double height)
{
    command(viewId, "setPopupBounds",
            ValueMap{{"x", Value(x)}, {"y", Value(y)}, {"width", Value(width)}, {"height", Value(height)}});
}

void pwv_set_physical_frame(int64_t viewId, double x, double y, double width, double height)
{
    guarded([&] {
        Paneweave* record = findViewById(viewId);
        if (!record || !record->window)
            return;
        const auto left = static_cast<int32_t>(x);
        const auto top = static_cast<int32_t>(y);
        windows().setWindowRect(record->window,
                                Rect{left, top, left + static_cast<int32_t>(width), top + static_cast<int32_t>(height)});
        refreshScale(*record);
    });
}

void pwv_set_full_screen(int64_t viewId, int32_t on) { flag(viewId, "setFullScreen", "isFullScreen", on); }
void pwv_set_has_shadow(int64_t viewId, int32_t on) { flag(viewId, "setHasShadow", "hasShadow", on); }

void pwv_set_ignore_mouse_events(int64_t viewId, int32_t ignore, int32_t /*forward*/)
{
    flag(viewId, "setIgnoreMouseEvents", "ignore", ignore);
}

void pwv_set_max_size(int64_t viewId, double width, double height) { size(viewId, "setMaximumSize", width, height); }
void pwv_set_maximizable(int64_t viewId, int32_t on) { flag(viewId, "setMaximizable", "isMaximizable", on); }
void pwv_set_min_size(int64_t viewId, double width, double height) { size(viewId, "setMinimumSize", width, height); }
void pwv_set_minimizable(int64_t viewId, int32_t on) { flag(viewId, "setMinimizable", "isMinimizable", on); }
void pwv_set_movable(int64_t viewId, int32_t on) { flag(viewId, "setMovable", "isMovable", on); }

void pwv_set_opacity(int64_t viewId, double opacity)
{
    command(viewId, "setOpacity", ValueMap{{"opacity", Value(opacity)}});
}

void pwv_set_position(int64_t viewId, double x, double y)
{
    command(viewId, "setPosition", ValueMap{{"x", Value(x)}, {"y", Value(y)}});
}

void pwv_set_pre_confirm(int64_t viewId, int32_t on) { flag(viewId, "preConfirmClose", "preConfirmClose", on); }
void pwv_set_prevent_close(int64_t viewId, int32_t on) { flag(viewId, "setPreventClose", "isPreventClose", on); }
void pwv_set_resizable(int64_t viewId, int32_t on) { flag(viewId, "setResizable", "isResizable", on); }
void pwv_set_size(int64_t viewId, double width, double height) { size(viewId, "setSize", width, height); }

void pwv_set_title(int64_t viewId)
{
    guarded([&] { command(viewId, "setTitle", ValueMap{{"title", Value(bufferText(stringBuffer1))}}); });
}

void pwv_set_title_bar_style(int64_t viewId, int32_t windowButtonVisibility)
{
    guarded([&] {
        command(viewId, "setTitleBarStyle",
                ValueMap{{"titleBarStyle", Value(bufferText(stringBuffer1))},
                         {"windowButtonVisibility", Value(windowButtonVisibility != 0)}});
    });
}

void pwv_hide_app_from_taskbar(int64_t viewId, int32_t on)
{
    flag(viewId, "hideAppFromTaskbar", "isHideAppFromTaskbar", on);
}

void pwv_get_frame(int64_t viewId)
{
    guarded([&] { physicalFrameInto(viewId, true); });
}

void pwv_get_physical_frame(int64_t viewId)
{
    guarded([&] { physicalFrameInto(viewId, false); });
}

void pwv_get_min_size(int64_t viewId)
{
    Paneweave* record = findViewById(viewId);
    if (record)
        writeRect(record->minWidth, record->minHeight, 0, 0);
    else
        writeRect(0, 0, 0, 0);
}

void pwv_get_max_size(int64_t viewId)
{
    Paneweave* record = findViewById(viewId);
    if (record)
        writeRect(record->maxWidth, record->maxHeight, 0, 0);
    else
        writeRect(0, 0, 0, 0);
}

void pwv_get_display_rect(double x, double y, double width, double height)
{
    guarded([&] {
        double bestArea = -1;
        bool chosen = false;
        double out[4] = {0, 0, 2560, 1440};
        for (const Monitor& m : windows().monitors()) {
            const double s = m.dpi > 0 ? m.dpi / 96.0 : 1.0;
            const double left = m.workArea.left / s;
            const double top = m.workArea.top / s;
            const double w = m.workArea.width() / s;
            const double h = m.workArea.height() / s;
            const double horizontal = std::min(left + w, x + width) - std::max(left, x);
            const double vertical = std::min(top + h, y + height) - std::max(top, y);
            const double area = horizontal > 0 && vertical > 0 ? horizontal * vertical : 0;
            if (!chosen || area >= bestArea) {
                chosen = true;
                bestArea = area;
                out[0] = left;
                out[1] = top;
                out[2] = w;
                out[3] = h;
            }
        }
        writeRect(out[0], out[1], out[2], out[3]);
    });
}

int32_t pwv_get_title(int64_t viewId)
{
    return guarded<int32_t>(0, [&] {
        Paneweave* record = findViewById(viewId);
        if (!record)
            return 0;
        copyToBuffer(record->window ? windows().title(record->window) : std::string(), stringBuffer1,
                     PWV_STR_BUF_SIZE);
        return 1;
    });
}

int32_t pwv_get_title_bar_style(int64_t viewId)
{
    return guarded<int32_t>(0, [&] {
        Paneweave* record = findViewById(viewId);
        if (!record)
            return 0;
        copyToBuffer(record->titleBarStyle, stringBuffer1, PWV_STR_BUF_SIZE);
        const int32_t buttons = record->windowButtonVisibility ? 1 : 0;
        intBuffer[0] = intBuffer[1] = intBuffer[2] = buttons;
        return 1;
    });
}

int32_t pwv_check_exist(int64_t viewId) { return findViewById(viewId) ? 1 : 0; }

double pwv_get_opacity(int64_t viewId)
{
    Paneweave* record = findViewById(viewId);
    return record ? record->opacity : 1.0;
}

int32_t pwv_has_shadow(int64_t viewId) { return query(viewId, "hasShadow", 1); }
int32_t pwv_is_always_on_top(int64_t viewId) { return query(viewId, "isAlwaysOnTop", 0); }
int32_t pwv_is_closable(int64_t viewId) { return query(viewId, "isClosable", 1); }
int32_t pwv_is_focused(int64_t viewId) { return query(viewId, "isFocused", 0); }
int32_t pwv_is_full_screen(int64_t viewId) { return query(viewId, "isFullScreen", 0); }

int32_t pwv_is_hide_app_tab_from_taskbar(int64_t viewId)
{
    return recordQuery(viewId, 0, [](Paneweave& r) { return r.isSkipTaskbar; });
}

int32_t pwv_is_ignore_mouse_events(int64_t viewId)
{
    intBuffer[0] = 0;
    return recordQuery(viewId, 0, [](Paneweave& r) {
        return r.window && (windows().exStyles(r.window) & style::ExTransparent) != 0;
    });
}

int32_t pwv_is_maximizable(int64_t viewId) { return query(viewId, "isMaximizable", 1); }
int32_t pwv_is_maximized(int64_t viewId) { return query(viewId, "isMaximized", 0); }
int32_t pwv_is_minimizable(int64_t viewId) { return query(viewId, "isMinimizable", 1); }
int32_t pwv_is_minimized(int64_t viewId) { return query(viewId, "isMinimized", 0); }
int32_t pwv_is_movable(int64_t viewId) { return query(viewId, "isMovable", 1); }
int32_t pwv_is_prevent_close(int64_t viewId) { return query(viewId, "isPreventClose", 0); }
int32_t pwv_is_resizable(int64_t viewId) { return query(viewId, "isResizable", 1); }
int32_t pwv_is_visible(int64_t viewId) { return query(viewId, "isVisible", 1); }

int32_t pwv_is_hide_app_from_taskbar(void)
{
    for (auto& [id, record] : state().viewRegistry) {
        if (!record->isSkipTaskbar)
            return 0;
    }
    return 1;
}

int32_t pwv_is_on_active_space(void) { return 1; }

void pwv_set_anchor_view_id(int64_t viewId) { state().anchorViewId = viewId; }
void pwv_set_terminate_after_last(int32_t on) { state().terminateAfterLastWindowClosed = on != 0; }

void pwv_set_progress_bar(double progress)
{
    guarded([&] {
        Paneweave* record = findViewById(state().anchorViewId);
        if (!record) {
            for (auto& [id, candidate] : state().viewRegistry) {
                if (!candidate->isPopup) {
                    record = candidate.get();
                    break;
                }
            }
        }
        if (record)
            setProgress(*record, progress);
    });
}

uint8_t* pwv_str_buf_ptr(void) { return stringBuffer1; }
uint8_t* pwv_str_buf2_ptr(void) { return stringBuffer2; }
double* pwv_rect_buf_ptr(void) { return rectBuffer; }
int32_t* pwv_i32_buf_ptr(void) { return intBuffer; }

void pwv_set_event_callback(PwvEventCallback callback) { setEventCallback(callback); }
int64_t pwv_event_callback_generation(void) { return state().callbackGeneration; }
void pwv_detach_isolate_callbacks(int64_t generation) { detachCallbacks(generation); }

int32_t pwv_emit_event(const char* name, int64_t viewId, int64_t token, int64_t extra)
{
    return emitToCallback(name, viewId, token, extra);
}

void pwv_taskbar_menu_add(int32_t itemId)
{
    guarded([&] {
        ValueMap item;
        item["id"] = Value(itemId);
        item["title"] = Value(bufferText(stringBuffer1));
        if (stringBuffer2[0] != 0)
            item["icon"] = Value(bufferText(stringBuffer2));
        state().pendingTaskbarItems.push_back(Value(std::move(item)));
    });
}

void pwv_taskbar_menu_clear(void) { state().pendingTaskbarItems.clear(); }

void pwv_taskbar_menu_commit(void)
{
    guarded([&] {
        const Value items(state().pendingTaskbarItems);
        shell().updateTaskbarMenu(items);
        state().pendingTaskbarItems.clear();
    });
}

} // extern "C"
