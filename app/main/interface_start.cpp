/*
 * Hands the engine, the configuration and the window builder over to the multi-window framework.
 */
#include "interface_start.h"

#include "paneweave/paneweave.h"

void startMultiWindowInterface(QvEngineRef engine, qv::paneweave::MultiAppConfig config,
                               qv::paneweave::WindowBuilder builder)
{
    qv::paneweave::runMultiApp(engine, std::move(config), std::move(builder));
}
