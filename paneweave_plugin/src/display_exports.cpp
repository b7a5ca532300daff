// Display exports of the flat C interface, and the exports that have no effect on this platform.
#include "paneweave_plugin.h"

#include "plugin_core.h"

using namespace paneweave;

namespace {

uint8_t screenBuffer[PWV_STR_BUF_SIZE];
double screenPointBuffer[4];

} // namespace

extern "C" {

int32_t pwv_get_all_displays(void)
{
    try {
        const std::string json = allDisplaysJson();
        copyToBuffer(json, screenBuffer, PWV_STR_BUF_SIZE);
        return json.empty() ? 0 : 1;
    } catch (...) {
        copyToBuffer("[]", screenBuffer, PWV_STR_BUF_SIZE);
        return 1;
    }
}

int32_t pwv_get_primary_display(void)
{
    try {
        if (auto json = primaryDisplayJson()) {
            copyToBuffer(*json, screenBuffer, PWV_STR_BUF_SIZE);
            return 1;
        }
    } catch (...) {
    }
    copyToBuffer("", screenBuffer, PWV_STR_BUF_SIZE);
    return 0;
}

int32_t pwv_get_cursor_screen_point(double devicePixelRatio)
{
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    Point point;
    windows().cursorPosition(point);
    screenPointBuffer[0] = point.x / ratio;
    screenPointBuffer[1] = point.y / ratio;
    return 1;
}

uint8_t* pwv_screen_str_buf_ptr(void) { return screenBuffer; }
double* pwv_screen_rect_buf_ptr(void) { return screenPointBuffer; }

void pwv_set_screen_event_callback(PwvScreenEventCallback callback) { state().screenEventCallback = callback; }

void pwv_reply_terminate(int32_t) {}
void pwv_hide_from_collection(void) {}
void pwv_set_badge_label(void) {}
void pwv_set_has_taskbar_callback(void) {}
void pwv_set_visible_on_all_workspaces(void) {}
int32_t pwv_is_hide_from_collection(void) { return 0; }
int32_t pwv_is_visible_on_all_workspaces(void) { return 0; }

} // extern "C"
