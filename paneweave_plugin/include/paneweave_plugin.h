/* Flat C interface of the multi-window plug-in. Shared by the plug-in (which defines these functions),
 * the application (which opens the library by name and binds them) and the host.
 *
 * Conventions: view ids are signed 64-bit; on/off values are signed 32-bit (0 off, anything else on);
 * boolean answers are 1 or 0; a failed creation answers -1. No function reports an error: an id without a
 * record makes an operation do nothing and a query answer a fixed default. Texts and rectangles travel
 * through fixed buffers owned by the plug-in whose addresses never change. Every function runs on the
 * thread that owns the windows. */
#pragma once

#include <stdint.h>

#if defined(_WIN32)
#  if defined(PANEWEAVE_PLUGIN_BUILD)
#    define PWV_EXPORT __declspec(dllexport)
#  else
#    define PWV_EXPORT __declspec(dllimport)
#  endif
#else
#  define PWV_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Size of each string buffer; texts hold at most PWV_STR_BUF_SIZE - 1 bytes and a zero byte. */
#define PWV_STR_BUF_SIZE 8192

/* The window-event callback: event name (NUL-terminated UTF-8), view id, token, extra (the token again).
 * A view id or token of -1 means none. */
typedef void (*PwvEventCallback)(const char* name, int64_t viewId, int64_t token, int64_t extra);
/* The display-change callback: "display-added" or "display-removed". */
typedef void (*PwvScreenEventCallback)(const char* name);

/* Creation: the new view id, or -1. Titles and style names are read from the string buffers. */
PWV_EXPORT int64_t pwv_create_window(int64_t token, double width, double height, int32_t windowButtonVisibility,
                                     int32_t hasPosition, double x, double y, int64_t parentId);
PWV_EXPORT int64_t pwv_create_modal_dialog(int64_t token, int64_t parentId, double width, double height,
                                           int32_t modal, int32_t windowButtonVisibility, int32_t hasPosition,
                                           double x, double y);
PWV_EXPORT int64_t pwv_create_popup(int64_t token, int64_t parentId, double width, double height);
PWV_EXPORT void pwv_complete_modal_dialog(int64_t viewId);

/* Window commands. */
PWV_EXPORT void pwv_close_window(int64_t viewId);
PWV_EXPORT void pwv_destroy_window(int64_t viewId);
PWV_EXPORT void pwv_show(int64_t viewId);
PWV_EXPORT void pwv_hide(int64_t viewId);
PWV_EXPORT void pwv_focus(int64_t viewId);
PWV_EXPORT void pwv_blur(int64_t viewId);
PWV_EXPORT void pwv_maximize(int64_t viewId, int32_t vertically);
PWV_EXPORT void pwv_minimize(int64_t viewId);
PWV_EXPORT void pwv_restore(int64_t viewId);
PWV_EXPORT void pwv_unmaximize(int64_t viewId);
PWV_EXPORT void pwv_set_as_frameless(int64_t viewId);
PWV_EXPORT void pwv_start_dragging(int64_t viewId);
PWV_EXPORT void pwv_start_resizing(int64_t viewId, int32_t top, int32_t bottom, int32_t left, int32_t right);
PWV_EXPORT void pwv_pop_up_window_menu(int64_t viewId);

/* Setters. */
PWV_EXPORT void pwv_set_always_on_top(int64_t viewId, int32_t on);
PWV_EXPORT void pwv_set_aspect_ratio(int64_t viewId, double ratio);
PWV_EXPORT void pwv_set_background_color(int64_t viewId, int32_t a, int32_t r, int32_t g, int32_t b);
PWV_EXPORT void pwv_set_brightness(int64_t viewId);
PWV_EXPORT void pwv_set_closable(int64_t viewId, int32_t on);
PWV_EXPORT void pwv_set_confirm(int64_t viewId, int32_t on);
PWV_EXPORT void pwv_set_frame(int64_t viewId, double x, double y, double width, double height);
PWV_EXPORT void pwv_set_physical_frame(int64_t viewId, double x, double y, double width, double height);
PWV_EXPORT void pwv_set_full_screen(int64_t viewId, int32_t on);
PWV_EXPORT void pwv_set_has_shadow(int64_t viewId, int32_t on);
/* The third argument (forward) is accepted and not read. */
PWV_EXPORT void pwv_set_ignore_mouse_events(int64_t viewId, int32_t ignore, int32_t forward);
PWV_EXPORT void pwv_set_max_size(int64_t viewId, double width, double height);
PWV_EXPORT void pwv_set_maximizable(int64_t viewId, int32_t on);
PWV_EXPORT void pwv_set_min_size(int64_t viewId, double width, double height);
PWV_EXPORT void pwv_set_minimizable(int64_t viewId, int32_t on);
PWV_EXPORT void pwv_set_movable(int64_t viewId, int32_t on);
PWV_EXPORT void pwv_set_opacity(int64_t viewId, double opacity);
PWV_EXPORT void pwv_set_position(int64_t viewId, double x, double y);
PWV_EXPORT void pwv_set_pre_confirm(int64_t viewId, int32_t on);
PWV_EXPORT void pwv_set_prevent_close(int64_t viewId, int32_t on);
PWV_EXPORT void pwv_set_resizable(int64_t viewId, int32_t on);
PWV_EXPORT void pwv_set_size(int64_t viewId, double width, double height);
PWV_EXPORT void pwv_set_title(int64_t viewId);
PWV_EXPORT void pwv_set_title_bar_style(int64_t viewId, int32_t windowButtonVisibility);
PWV_EXPORT void pwv_hide_app_from_taskbar(int64_t viewId, int32_t on);

/* Geometry and text getters (results in the buffers). */
PWV_EXPORT void pwv_get_frame(int64_t viewId);
PWV_EXPORT void pwv_get_physical_frame(int64_t viewId);
PWV_EXPORT void pwv_get_min_size(int64_t viewId);
PWV_EXPORT void pwv_get_max_size(int64_t viewId);
PWV_EXPORT void pwv_get_display_rect(double x, double y, double width, double height);
PWV_EXPORT int32_t pwv_get_title(int64_t viewId);
PWV_EXPORT int32_t pwv_get_title_bar_style(int64_t viewId);

/* State queries. */
PWV_EXPORT int32_t pwv_check_exist(int64_t viewId);
PWV_EXPORT double pwv_get_opacity(int64_t viewId);
PWV_EXPORT int32_t pwv_has_shadow(int64_t viewId);
PWV_EXPORT int32_t pwv_is_always_on_top(int64_t viewId);
PWV_EXPORT int32_t pwv_is_closable(int64_t viewId);
PWV_EXPORT int32_t pwv_is_focused(int64_t viewId);
PWV_EXPORT int32_t pwv_is_full_screen(int64_t viewId);
PWV_EXPORT int32_t pwv_is_hide_app_tab_from_taskbar(int64_t viewId);
PWV_EXPORT int32_t pwv_is_ignore_mouse_events(int64_t viewId);
PWV_EXPORT int32_t pwv_is_maximizable(int64_t viewId);
PWV_EXPORT int32_t pwv_is_maximized(int64_t viewId);
PWV_EXPORT int32_t pwv_is_minimizable(int64_t viewId);
PWV_EXPORT int32_t pwv_is_minimized(int64_t viewId);
PWV_EXPORT int32_t pwv_is_movable(int64_t viewId);
PWV_EXPORT int32_t pwv_is_prevent_close(int64_t viewId);
PWV_EXPORT int32_t pwv_is_resizable(int64_t viewId);
PWV_EXPORT int32_t pwv_is_visible(int64_t viewId);
PWV_EXPORT int32_t pwv_is_hide_app_from_taskbar(void);
PWV_EXPORT int32_t pwv_is_on_active_space(void);

/* Process-wide settings. */
PWV_EXPORT void pwv_set_anchor_view_id(int64_t viewId);
PWV_EXPORT void pwv_set_terminate_after_last(int32_t on);
PWV_EXPORT void pwv_set_progress_bar(double progress);

/* Buffer addresses: the same address on every call; never freed by the caller. */
PWV_EXPORT uint8_t* pwv_str_buf_ptr(void);
PWV_EXPORT uint8_t* pwv_str_buf2_ptr(void);
PWV_EXPORT double* pwv_rect_buf_ptr(void);
PWV_EXPORT int32_t* pwv_i32_buf_ptr(void);

/* Window events. */
PWV_EXPORT void pwv_set_event_callback(PwvEventCallback callback);
PWV_EXPORT int64_t pwv_event_callback_generation(void);
PWV_EXPORT void pwv_detach_isolate_callbacks(int64_t generation);
PWV_EXPORT int32_t pwv_emit_event(const char* name, int64_t viewId, int64_t token, int64_t extra);

/* Taskbar menu. */
PWV_EXPORT void pwv_taskbar_menu_add(int32_t itemId);
PWV_EXPORT void pwv_taskbar_menu_clear(void);
PWV_EXPORT void pwv_taskbar_menu_commit(void);

/* Displays. */
PWV_EXPORT int32_t pwv_get_all_displays(void);
PWV_EXPORT int32_t pwv_get_primary_display(void);
PWV_EXPORT int32_t pwv_get_cursor_screen_point(double devicePixelRatio);
PWV_EXPORT uint8_t* pwv_screen_str_buf_ptr(void);
PWV_EXPORT double* pwv_screen_rect_buf_ptr(void);
PWV_EXPORT void pwv_set_screen_event_callback(PwvScreenEventCallback callback);

/* No effect on this platform. */
PWV_EXPORT void pwv_reply_terminate(int32_t confirm);
PWV_EXPORT void pwv_hide_from_collection(void);
PWV_EXPORT void pwv_set_badge_label(void);
PWV_EXPORT void pwv_set_has_taskbar_callback(void);
PWV_EXPORT void pwv_set_visible_on_all_workspaces(void);
PWV_EXPORT int32_t pwv_is_hide_from_collection(void);
PWV_EXPORT int32_t pwv_is_visible_on_all_workspaces(void);

#ifdef __cplusplus
}
#endif
