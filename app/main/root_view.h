#pragma once
// The main window's content: the root view (start-up page, sign-in page, home window) built from the
// objects start-up made.
#include "startup.h"

#include "paneweave/window_options.h"
#include "ui/shell/root_view_model.h"

#include <memory>

class CallShellControls;
namespace qv::shell {
class AppControllerSession;
}

// The root view's own objects, made with the first window and owned by the application's root: the shell's
// view of the controller, the call controls and the view-model (which uses both), in that order.
struct RootViewParts
{
    RootViewParts();
    ~RootViewParts();
    std::unique_ptr<qv::shell::AppControllerSession> session;
    std::unique_ptr<CallShellControls> calls;
    std::unique_ptr<qv::shell::RootViewModel> model;
};

// `hostRestart` restarts the program through the host (Ctrl/Meta+R).
qv::paneweave::ViewContent buildRootView(StartedApplication& application, RootViewParts& parts,
                                         const qv::paneweave::BuildContext& context,
                                         const qv::shell::HostRestart& hostRestart);
