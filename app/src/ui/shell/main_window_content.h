#pragma once
// The main window's builder for the multi-window framework: the root view QuorvaneApp with its view-model.
#include "paneweave/window_options.h"
#include "ui/shell/root_view_model.h"

#include <QUrl>

namespace qv::shell {

QUrl quorvaneAppUrl();

// Every build of the main view shows QuorvaneApp with `model` (kept by the caller).
paneweave::WindowBuilder quorvaneAppBuilder(RootViewModel* model);

} // namespace qv::shell
