/*
 * Delivers each event along one of two routes, the attached callback or the method channel, with
 * the choice resting on whether a callback was ever attached.
 */
#include "plugin_core.h"

#include <string>

namespace paneweave {

void setEventCallback(PwvEventCallback callback)
{
    PluginState& s = state();
    s.callbackGeneration += 1;
    s.eventCallback = callback;
    if (callback)
        s.callbackEverAttached = true;
}

int32_t emitToCallback(const char* name, int64_t viewId, int64_t token, int64_t extra)
{
    PluginState& s = state();
    if (s.eventCallback && name) {
        s.eventCallback(name, viewId, token, extra);
        return 1;
    }
    // Once a callback has been attached, events raised while it is detached count as delivered and
    // are dropped, not sent to the channel.
    return s.callbackEverAttached ? 1 : 0;
}

// A detach carrying an old generation is ignored, so it cannot remove a callback that was set
// later.
void detachCallbacks(int64_t generation)
{
    PluginState& s = state();
    if (generation != s.callbackGeneration)
        return;
    s.eventCallback = nullptr;
    s.screenEventCallback = nullptr;
}

void emitEvent(const char* name, int64_t viewId, int64_t token)
{
    if (emitToCallback(name, viewId, token, token) == 1)
        return;
    PluginState& s = state();
    if (!s.channel)
        return;
    ValueMap map;
    map["eventName"] = Value(std::string(name));
    if (viewId != -1)
        map["viewId"] = Value(viewId);
    const std::string event(name);
    if (event == "viewCreated")
        map["token"] = Value(token);
    if (event == "taskbarMenuItemSelected")
        map["id"] = Value(token);
    s.channel("onEvent", Value(std::move(map)));
}

} // namespace paneweave
