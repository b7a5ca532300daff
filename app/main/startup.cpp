#include "startup.h"

#include "core/time_limit.h"
#include "l10n/app_language.h"
#include "services/api/server_client.h"

#include <QPointer>

namespace startup {

QCoro::Task<void> _ignoreStartupFailure(qv::Clock& clock, QCoro::Task<void> operation)
{
    (void)co_await qv::waitAtMost(clock, optionalServiceLimitMs, std::move(operation));
}

QCoro::Task<void> _initializeOptionalServices(qv::Clock& clock, std::vector<StartupEnvironment::Operation> services)
{
    // Each one runs up to its first wait in this order; then they go on together.
    std::vector<qv::SharedFuture<void>> wrappers;
    wrappers.reserve(services.size());
    for (const auto& service : services) {
        QCoro::Task<void> operation = [](StartupEnvironment::Operation start) -> QCoro::Task<void> {
            co_await start();
        }(service);
        wrappers.emplace_back(_ignoreStartupFailure(clock, std::move(operation)));
    }
    for (const auto& wrapper : wrappers) {
        try {
            co_await wrapper;
        } catch (...) {
        }
    }
}

void addCallStateMirror(CallManager& callManager, DiscordPresenceService& presence)
{
    QPointer<CallManager> manager(&callManager);
    QPointer<DiscordPresenceService> service(&presence);
    const auto mirror = [manager, service] {
        if (!manager || !service)
            return;
        // An outgoing call that still rings does not count.
        const bool inCall = manager->call().has_value() && !manager->waiting();
        (void)service->updateCallState(inCall, static_cast<qint64>(manager->participants().size()), manager->title(),
                                       manager->voiceMode());
    };
    QObject::connect(&callManager, &CallManager::changed, &presence, mirror);
    // The call's name is in the member's language: a new language gives it again.
    QObject::connect(&AppLanguage::current(), &AppLanguage::changed, &presence, mirror);
}

QCoro::Task<void> run(QStringList arguments, StartupEnvironment& environment, StartedApplication& application)
{
    // 1-3: toolkit, update acknowledgement, language and motion.
    environment.initializeToolkitBinding();
    NativeUpdateService& updates = environment.updates();
    application.updates = &updates;
    co_await updates.acknowledgeAppliedUpdate(arguments);
    // The start-up update check goes out now and is awaited at its place below, before the session restore:
    // its round trip (name lookup, connection, the server's answer) runs while the language, the controller
    // and the interface are made, instead of after them, and the sign-in page no longer waits for it on top.
    QCoro::Task<bool> startupCheck = updates.checkAndInstallAtStartup();
    QCoro::Task<void> language = environment.initializeLanguage();
    QCoro::Task<void> motion = environment.initializeMotion();
    co_await language;
    co_await motion;

    // 4-7: the objects that live for the whole process.
    std::unique_ptr<ServerClient> api = co_await environment.createApi();
    const QUrl baseUri = environment.baseUri(*api);
    application.controller = std::make_unique<AppController>(std::move(api), environment.controllerEnvironment());
    AppController& controller = *application.controller;
    application.releaseNotes = std::make_unique<ReleaseNotesService>(baseUri);
    addCallStateMirror(controller.callManager(), environment.presence());
    application.callWindowController = std::make_unique<CallWindowController>(controller.callManager());
    application.callWindowObserver = std::make_shared<CallWindowObserver>(*application.callWindowController);

    // 8: the interface; the start-up page shows while the phase is "starting".
    environment.startUserInterface(application);

    // 9: optional services in the background.
    (void)_initializeOptionalServices(environment.clock(), environment.optionalServices(controller));

    // 10-12: streamer mode, the start-up update check's answer, then the session restore and automatic checks.
    co_await environment.initializeStreamerMode();
    if (co_await startupCheck) {
        application.installingUpdate = true;
        co_return;
    }
    co_await controller.bootstrap();
    updates.startAutomaticChecks();
}

} // namespace startup
