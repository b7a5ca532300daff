/*
 * Exports the flat C functions of the plug-in and turns each recorded call into a log entry plus a
 * question to the test's hook. A call goes from its exported wrapper to record(), which stores the
 * name, the arguments as doubles and any buffer texts, then returns what the hook answers. The
 * wrappers, the buffers and the C++ helpers share the one Control object, so a test can read the
 * log, fill a buffer or raise an event from outside. Callers write a string buffer before the call
 * that reads it, because the text is copied when the call is recorded. reset() has to run between
 * tests, since that state lasts as long as the process.
 */
#include "fake_plugin.h"

#include <cstring>

namespace fake_pwv {

// The function-local static is built on first use and returned by reference, so the exported
// functions and the test work on the same object.
Control& control()
{
    static Control state;
    return state;
}

// The generation is left as it is: a number obtained before the reset no longer matches once a
// callback has been registered again, so a late detach cannot remove the new one.
void reset()
{
    Control& c = control();
    c.calls.clear();
    c.hook = nullptr;
    c.eventCallback = nullptr;
    c.screenCallback = nullptr;
    std::memset(c.str1, 0, sizeof c.str1);
    std::memset(c.str2, 0, sizeof c.str2);
    std::memset(c.rect, 0, sizeof c.rect);
    std::memset(c.screenStr, 0, sizeof c.screenStr);
    std::memset(c.screenRect, 0, sizeof c.screenRect);
}

bool emitEvent(const char* name, int64_t viewId, int64_t token)
{
    if (!control().eventCallback) {
        return false;
    }
    // The one token fills both the third and the fourth argument of the callback.
    control().eventCallback(name, viewId, token, token);
    return true;
}

namespace {

std::string bufferText(const uint8_t* buffer)
{
    const auto* text = reinterpret_cast<const char*>(buffer);
    // strnlen stops at the buffer's end, so a text that fills the buffer without a terminating
    // zero is still read within bounds.
    return std::string(text, strnlen(text, PWV_STR_BUF_SIZE));
}

// Logs before asking the hook, so when the hook emits an event that leads to further calls, the
// outer call stands first in the log. The hook gets the local Call rather than the stored element,
// because nested calls may grow the vector and move its elements.
int64_t record(const char* name, std::vector<double> args, bool readsText = false, bool readsText2 = false)
{
    Control& c = control();
    Call call{name, std::move(args), readsText ? bufferText(c.str1) : std::string(),
              readsText2 ? bufferText(c.str2) : std::string()};
    c.calls.push_back(call);
    return c.hook ? c.hook(call) : 0;
}

} // namespace

} // namespace fake_pwv

using fake_pwv::control;
using fake_pwv::record;

extern "C" {

// Argument positions matter to hooks: 1 and 2 are the size, 5 and 6 the position, 7 the parent.
// Both string buffers are captured.
PWV_EXPORT int64_t pwv_create_window(int64_t token, double width, double height, int32_t visibility,
                                     int32_t hasPosition, double x, double y, int64_t parentId)
{
    return record("pwv_create_window", {double(token), width, height, double(visibility), double(hasPosition), x, y,
                                        double(parentId)},
                  true, true);
}
PWV_EXPORT int32_t pwv_check_exist(int64_t id) { return int32_t(record("pwv_check_exist", {double(id)})); }
PWV_EXPORT void pwv_set_anchor_view_id(int64_t id) { record("pwv_set_anchor_view_id", {double(id)}); }
PWV_EXPORT void pwv_reply_terminate(int32_t confirm) { record("pwv_reply_terminate", {double(confirm)}); }
PWV_EXPORT void pwv_get_frame(int64_t id) { record("pwv_get_frame", {double(id)}); }
PWV_EXPORT void pwv_set_size(int64_t id, double w, double h) { record("pwv_set_size", {double(id), w, h}); }
PWV_EXPORT void pwv_set_position(int64_t id, double x, double y) { record("pwv_set_position", {double(id), x, y}); }
PWV_EXPORT void pwv_set_min_size(int64_t id, double w, double h) { record("pwv_set_min_size", {double(id), w, h}); }
PWV_EXPORT void pwv_set_background_color(int64_t id, int32_t a, int32_t r, int32_t g, int32_t b)
{
    record("pwv_set_background_color", {double(id), double(a), double(r), double(g), double(b)});
}
PWV_EXPORT void pwv_set_title(int64_t id) { record("pwv_set_title", {double(id)}, true); }
PWV_EXPORT void pwv_set_always_on_top(int64_t id, int32_t on) { record("pwv_set_always_on_top", {double(id), double(on)}); }
PWV_EXPORT void pwv_close_window(int64_t id) { record("pwv_close_window", {double(id)}); }
PWV_EXPORT void pwv_destroy_window(int64_t id) { record("pwv_destroy_window", {double(id)}); }
PWV_EXPORT void pwv_focus(int64_t id) { record("pwv_focus", {double(id)}); }
PWV_EXPORT void pwv_set_pre_confirm(int64_t id, int32_t on) { record("pwv_set_pre_confirm", {double(id), double(on)}); }
PWV_EXPORT void pwv_set_confirm(int64_t id, int32_t on) { record("pwv_set_confirm", {double(id), double(on)}); }
PWV_EXPORT void pwv_set_prevent_close(int64_t id, int32_t on) { record("pwv_set_prevent_close", {double(id), double(on)}); }
PWV_EXPORT void pwv_set_brightness(int64_t id) { record("pwv_set_brightness", {double(id)}, true); }
PWV_EXPORT void pwv_set_opacity(int64_t id, double value) { record("pwv_set_opacity", {double(id), value}); }
PWV_EXPORT void pwv_set_aspect_ratio(int64_t id, double ratio) { record("pwv_set_aspect_ratio", {double(id), ratio}); }
PWV_EXPORT void pwv_show(int64_t id) { record("pwv_show", {double(id)}); }
PWV_EXPORT void pwv_hide(int64_t id) { record("pwv_hide", {double(id)}); }
PWV_EXPORT void pwv_restore(int64_t id) { record("pwv_restore", {double(id)}); }
PWV_EXPORT void pwv_set_resizable(int64_t id, int32_t on) { record("pwv_set_resizable", {double(id), double(on)}); }
PWV_EXPORT void pwv_set_movable(int64_t id, int32_t on) { record("pwv_set_movable", {double(id), double(on)}); }
PWV_EXPORT void pwv_set_minimizable(int64_t id, int32_t on) { record("pwv_set_minimizable", {double(id), double(on)}); }
PWV_EXPORT void pwv_set_maximizable(int64_t id, int32_t on) { record("pwv_set_maximizable", {double(id), double(on)}); }
PWV_EXPORT void pwv_set_closable(int64_t id, int32_t on) { record("pwv_set_closable", {double(id), double(on)}); }
PWV_EXPORT void pwv_set_ignore_mouse_events(int64_t id, int32_t ignore, int32_t forward)
{
    record("pwv_set_ignore_mouse_events", {double(id), double(ignore), double(forward)});
}
PWV_EXPORT void pwv_set_event_callback(PwvEventCallback callback)
{
    // A callback is logged as 1 for set and 0 for null, as a pointer has no useful value as a
    // double.
    record("pwv_set_event_callback", {callback ? 1.0 : 0.0});
    control().eventCallback = callback;
    // Null registrations count too, so the generation changes with each call of this function.
    ++control().generation;
}
PWV_EXPORT void pwv_set_screen_event_callback(PwvScreenEventCallback callback)
{
    record("pwv_set_screen_event_callback", {callback ? 1.0 : 0.0});
    control().screenCallback = callback;
}
PWV_EXPORT int64_t pwv_event_callback_generation(void) { return control().generation; }
PWV_EXPORT void pwv_detach_isolate_callbacks(int64_t generation)
{
    record("pwv_detach_isolate_callbacks", {double(generation)});
    // A detach from an earlier registration is logged but changes nothing: after two registrations
    // from zero the generation is 2, and a detach with 1 leaves both callbacks in place.
    if (generation == control().generation) {
        control().eventCallback = nullptr;
        control().screenCallback = nullptr;
    }
}
// The buffer getters are not recorded, so they never appear in the call order that tests compare.
PWV_EXPORT uint8_t* pwv_str_buf_ptr(void) { return control().str1; }
PWV_EXPORT uint8_t* pwv_str_buf2_ptr(void) { return control().str2; }
PWV_EXPORT double* pwv_rect_buf_ptr(void) { return control().rect; }
PWV_EXPORT int32_t pwv_get_all_displays(void) { return int32_t(record("pwv_get_all_displays", {})); }
PWV_EXPORT int32_t pwv_get_primary_display(void) { return int32_t(record("pwv_get_primary_display", {})); }
PWV_EXPORT int32_t pwv_get_cursor_screen_point(double ratio)
{
    return int32_t(record("pwv_get_cursor_screen_point", {ratio}));
}
PWV_EXPORT uint8_t* pwv_screen_str_buf_ptr(void) { return control().screenStr; }
PWV_EXPORT double* pwv_screen_rect_buf_ptr(void) { return control().screenRect; }

} // extern "C"
