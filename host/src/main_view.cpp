/*
 * Brings up the engine, then the main view, then the host's channels, stopping at the first step
 * that yields nothing.
 */
#include "main_view.h"

namespace quorvane::host {

bool createMainView(const PaneweaveHostApi& api, const engine::EngineProject& project,
                    PaneweaveWindowHandle window, int32_t clientWidth, int32_t clientHeight,
                    const std::function<void(PaneweaveWindowHandle content)>& attachContent, MainWindowCore& core,
                    QvEngineRef& engineOut)
{
    api.prepareEngine(project, window);
    engineOut = api.getEngineRef();
    if (!engineOut)
        return false;
    api.createMainView(window, clientWidth, clientHeight, api.registerPlugins);
    PaneweaveWindowHandle content = api.getEngineHwnd(api.getMainViewId());
    if (!content)
        return false;
    attachContent(content);
    if (!core.openChannels(engineOut))
        return false;
    // Comes last, so that a start that failed earlier leaves no tray icon behind.
    core.addTrayIcon();
    return true;
}

} // namespace quorvane::host
