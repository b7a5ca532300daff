#pragma once
// The main window's content: the root view (start-up page, sign-in page, home window) built from the
// objects start-up made.
#include "startup.h"

#include "paneweave/window_options.h"
#include "ui/shell/root_view_model.h"

// `hostRestart` restarts the program through the host (Ctrl/Meta+R).
qv::paneweave::ViewContent buildRootView(StartedApplication& application, const qv::paneweave::BuildContext& context,
                                         const qv::shell::HostRestart& hostRestart);
