#pragma once
// The application's start-up order. The objects made here live until the process ends: the server client
// (owned by the controller), the controller, the release notes, the call window's controller and observer.
// Every outside step goes through a StartupEnvironment so that the order can be checked with fakes.
#include "core/clock.h"
#include "services/release_notes/release_notes_service.h"
#include "services/calls/call_window.h"
#include "services/desktop/desktop_services.h"
#include "services/desktop/discord_presence_service.h"
#include "services/update/native_update_service.h"
#include "state/app_controller.h"

#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

namespace quorvane::engine {
class BinaryMessenger;
}

// What start-up made; handed to the root view builder.
struct StartedApplication
{
    std::unique_ptr<AppController> controller;
    std::unique_ptr<ReleaseNotesService> releaseNotes;
    std::unique_ptr<CallWindowController> callWindowController;
    std::shared_ptr<CallWindowObserver> callWindowObserver;
    NativeUpdateService* updates = nullptr;
    // The host's messenger (pending invitations of the home window); none without a host.
    quorvane::engine::BinaryMessenger* hostMessenger = nullptr;
    // Set once the start-up update check began an installation: no session restore follows.
    bool installingUpdate = false;
};

class ServerClient;

class StartupEnvironment
{
public:
    using Operation = std::function<QCoro::Task<void>()>;
    virtual ~StartupEnvironment() = default;

    virtual qv::Clock& clock() = 0;
    virtual void initializeToolkitBinding() = 0;
    virtual NativeUpdateService& updates() = 0;
    virtual QCoro::Task<void> initializeLanguage() = 0;
    virtual QCoro::Task<void> initializeMotion() = 0;
    // The server client behind the controller's server operations.
    virtual QCoro::Task<std::unique_ptr<ServerClient>> createApi() = 0;
    virtual AppControllerEnvironment controllerEnvironment() = 0;
    virtual QUrl baseUri(ServerClient& api) = 0;
    virtual DiscordPresenceService& presence() = 0;
    // Starts the interface in the managed main window with the root view built from `application`;
    // returns as soon as the root is handed over.
    virtual void startUserInterface(StartedApplication& application) = 0;
    // The optional services, in their order, the call engine's preferences last.
    virtual std::vector<Operation> optionalServices(AppController& controller) = 0;
    virtual QCoro::Task<void> initializeStreamerMode() = 0;
};

namespace startup {

// How long one optional service may hold start-up up.
constexpr qint64 optionalServiceLimitMs = 6000;

// Waits for `operation` at most 6 s; its failure or time-out is swallowed (it goes on, its outcome dropped).
QCoro::Task<void> _ignoreStartupFailure(qv::Clock& clock, QCoro::Task<void> operation);
// Starts every optional service in order, each bounded as above, and waits for all of them. Never fails.
QCoro::Task<void> _initializeOptionalServices(qv::Clock& clock, std::vector<StartupEnvironment::Operation> services);
// Mirrors the call engine's state into the rich presence on every change of the call engine.
void addCallStateMirror(CallManager& callManager, DiscordPresenceService& presence);

// The whole start-up, given the process's arguments unchanged. `application` is filled as the objects are
// made (steps 4 to 7) and must outlive the process's interface.
QCoro::Task<void> run(QStringList arguments, StartupEnvironment& environment, StartedApplication& application);

} // namespace startup
