// The host's binding to the multi-window plug-in it links.
#include "main_view.h"

namespace quorvane::host {

void RegisterPlugins(engine::PluginRegistry* registry)
{
    // The multi-window plug-in is the only plug-in library of this program.
    PaneweavePluginRegisterWithRegistrar(registry->registrarForPlugin("PaneweavePlugin"));
}

PaneweaveHostApi linkedPaneweaveApi()
{
    return PaneweaveHostApi{&PaneweavePrepareEngine,  &PaneweaveGetEngineRef,  &PaneweaveCreateMainView,
                            &PaneweaveGetMainViewId,  &PaneweaveGetEngineHwnd, &PaneweaveHandleWindowProc,
                            &RegisterPlugins};
}

} // namespace quorvane::host
