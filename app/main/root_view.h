#pragma once
// The main window's content. The root view (start-up page, sign-in page, home window) is built from the
// objects start-up made; until it exists the main window shows its background only.
#include "startup.h"

#include "paneweave/window_options.h"

qv::paneweave::ViewContent buildRootView(StartedApplication& application);
