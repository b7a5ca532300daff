// A stand-in for the multi-window plug-in's library: the same exports, and no engine (creation fails), so
// that the real program links and starts under Wine.
#include "paneweave_host.h"

void PaneweavePrepareEngine(const quorvane::engine::EngineProject&, PaneweaveWindowHandle) {}
QvEngineRef PaneweaveGetEngineRef()
{
    return nullptr;
}
void PaneweaveCreateMainView(PaneweaveWindowHandle, int32_t, int32_t, PaneweaveRegisterPlugins) {}
int64_t PaneweaveGetMainViewId()
{
    return -1;
}
PaneweaveWindowHandle PaneweaveGetEngineHwnd(int64_t)
{
    return nullptr;
}
bool PaneweaveHandleWindowProc(PaneweaveWindowHandle, uint32_t, uint64_t, int64_t, int64_t*)
{
    return false;
}
void PaneweaveInitializeShellIntegration() {}
bool PaneweaveTryForwardTaskbarMenuActivation()
{
    return false;
}
extern "C" void PaneweavePluginRegisterWithRegistrar(QvRegistrarRef) {}
