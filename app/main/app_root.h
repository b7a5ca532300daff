#pragma once
// The application's composition root: every object that lives as long as the application, made once by the
// application's entry in dependency order and destroyed in reverse (members go bottom-up). Each object
// receives what it uses from here, as constructor references; nothing reaches these through a static.
#include "root_view.h"
#include "startup.h"

#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>

typedef struct QvEngineState* QvEngineRef;

class AppIconService;
class WindowsFileDropService;
class HostGameActivityChannel;
class NotificationService;
class ResourceSavingService;
class SoundService;
namespace quorvane::engine {
class EngineMessenger;
}

class AppRoot
{
public:
    explicit AppRoot(QvEngineRef engine);
    ~AppRoot();
    AppRoot(const AppRoot&) = delete;
    AppRoot& operator=(const AppRoot&) = delete;

    // The start-up order with the process's arguments unchanged; a failure is logged and the interface,
    // once started, keeps running.
    QCoro::Task<void> run(QStringList arguments);

private:
    class Startup;

    QvEngineRef _engine;
    // The application's one end of the host's channels, shared by the updater and the restart.
    std::unique_ptr<quorvane::engine::EngineMessenger> _hostMessenger;
    std::unique_ptr<ResourceSavingService> _resourceSaving;
    std::unique_ptr<SoundService> _sound;
    std::unique_ptr<NotificationService> _notifications;
    std::unique_ptr<DiscordPresenceService> _presence;
    std::unique_ptr<AppIconService> _appIcons;
    // Files dropped on the window, for the conversation views' composers.
    std::unique_ptr<WindowsFileDropService> _fileDrop;
    // The running game, as the host program detects it, for the controller's game activity.
    std::unique_ptr<HostGameActivityChannel> _games;
    std::unique_ptr<NativeUpdateService> _updates;
    std::unique_ptr<Startup> _startup;
    // What start-up makes (the controller and the call window among them), then the root view over it.
    StartedApplication _application;
    RootViewParts _rootView;
};
