#include "root_view.h"

qv::paneweave::ViewContent buildRootView(StartedApplication& application)
{
    // The root view comes with the interface's own pages; nothing is placed yet.
    (void)application;
    return {};
}
