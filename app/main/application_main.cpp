// The application library's entry: the engine calls it once, on the UI thread, with the process's arguments
// exactly as the host received them.
#include "interface_start.h"
#include "root_view.h"
#include "startup.h"

#include "core/log.h"
#include "l10n/app_language.h"
#include "services/api/native_api.h"
#include "services/notifications/notification_service.h"
#include "services/push/native_push_service.h"
#include "services/sounds/sound_service.h"
#include "ui/calls/sound_screens.h"
#include "services/preferences/app_motion_service.h"
#include "services/preferences/interface_scale_service.h"
#include "services/preferences/personal_theme_service.h"
#include "services/preferences/preference_file.h"
#include "services/preferences/streamer_mode_service.h"
#include "state/native_api_controller_api.h"
#include "ui/shell/host_restart.h"

#include <quorvane_engine/binary_messenger.h>

#include <QCoreApplication>
#include <QPointer>

namespace {

// Hands the framework's window-closed events to the call window.
class CallWindowFrameworkObserver final : public qv::paneweave::WindowObserver
{
public:
    explicit CallWindowFrameworkObserver(std::shared_ptr<CallWindowObserver> observer) : _observer(std::move(observer)) {}
    void onWindowClosed(qint64 publicId) override { _observer->onWindowClosed(publicId); }

private:
    std::shared_ptr<CallWindowObserver> _observer;
};

class ProductionStartup final : public StartupEnvironment
{
public:
    // The application's one end of the host's channels, shared by the updater and the restart. Never
    // released: the engine may be gone when static objects are destroyed.
    explicit ProductionStartup(QvEngineRef engine)
        : _engine(engine), _hostMessenger(new quorvane::engine::EngineMessenger(QvEngineGetApplicationMessenger(engine)))
    {
    }

    qv::Clock& clock() override { return qv::Clock::system(); }
    // The engine has set the toolkit up before it entered the application.
    void initializeToolkitBinding() override {}
    NativeUpdateService& updates() override
    {
        if (!_updates) {
            NativeUpdateEnvironment environment;
            environment.clock = &qv::Clock::system();
            // The server client's own address; a refused one leaves the updater without a server, so its
            // checks fail visibly instead of reaching an unchecked address.
            environment.serverBaseAddress =
                NativeApi::acceptedBaseAddress(QStringLiteral(QUORVANE_SERVER_BASE)).value_or(QUrl());
            environment.supportFolder = &qv::prefs::AppSupportFolder::standard();
            environment.messenger = _hostMessenger;
            environment.processId = QCoreApplication::applicationPid();
            environment.executablePath = QCoreApplication::applicationFilePath();
            // No installation scripts ship with this build yet: an installation ends in the general failure.
            _updates = new NativeUpdateService(std::move(environment));
            NativeUpdateService::setInstance(_updates);
        }
        return *_updates;
    }
    QCoro::Task<void> initializeLanguage() override { return AppLanguage::instance().initialize(); }
    QCoro::Task<void> initializeMotion() override { return AppMotionService::instance().initialize(); }
    QCoro::Task<std::unique_ptr<ControllerApi>> createApi() override
    {
        std::unique_ptr<NativeApi> api = co_await NativeApi::create();
        co_return std::make_unique<NativeApiControllerApi>(std::move(api));
    }
    AppControllerEnvironment controllerEnvironment() override { return {}; }
    QUrl baseUri(ControllerApi& api) override { return api.nativeApi() ? api.nativeApi()->baseUri() : QUrl(); }
    DiscordPresenceService& presence() override { return DiscordPresenceService::instance(); }
    void startUserInterface(StartedApplication& application) override
    {
        auto observer = std::make_shared<CallWindowFrameworkObserver>(application.callWindowObserver);
        qv::paneweave::MultiAppConfig config = qv::paneweave::MultiAppConfig::withObservers({observer});
        StartedApplication* started = &application;
        qv::shell::HostRestart restart = qv::shell::hostRestartOver(_hostMessenger);
        startMultiWindowInterface(_engine, std::move(config), [started, restart](const qv::paneweave::BuildContext& context, qint64) {
            return buildRootView(*started, context, restart);
        });
    }
    std::vector<Operation> optionalServices(AppController& controller) override
    {
        QPointer<CallManager> calls(&controller.callManager());
        // The sound screens open over this controller's server client and call engine.
        AppController* owner = &controller;
        SoundScreens::instance().configure([owner] { return owner->api().nativeApi(); }, &controller.callManager());
        return {
            [] { return DiscordPresenceService::instance().start(); },
            [] { return WindowsBranding::refreshShortcuts(false); },
            [] { return AppIconService::instance().initialize(false); },
            [] { return NotificationService::instance().initialize(); },
            [] { return PersonalThemeService::instance().initialize(); },
            [] { return InterfaceScaleService::instance().initialize(); },
            [] { return SoundService::instance().initialize(); },
            [] { return NativePushService::instance().initialize(); },
            [calls]() -> QCoro::Task<void> {
                const QString folder = co_await qv::prefs::AppSupportFolder::standard().path();
                if (calls)
                    co_await calls->initializePreferences(folder);
            },
        };
    }
    QCoro::Task<void> initializeStreamerMode() override { return StreamerModeService::instance().initialize(); }

private:
    QvEngineRef _engine;
    quorvane::engine::EngineMessenger* _hostMessenger;
    // Never released: the root view and the host's channel use it until the process ends.
    NativeUpdateService* _updates = nullptr;
};

QCoro::Task<void> runApplication(QStringList arguments, QvEngineRef engine)
{
    // Never released: these objects live until the process ends.
    static ProductionStartup environment(engine);
    static StartedApplication application;
    try {
        co_await startup::run(std::move(arguments), environment, application);
    } catch (const std::exception& error) {
        // The interface, once started, keeps running.
        qCWarning(lcState) << "start-up ended early:" << error.what();
    } catch (...) {
        qCWarning(lcState) << "start-up ended early";
    }
}

} // namespace

#if defined(_WIN32)
#define QV_APPLICATION_EXPORT __declspec(dllexport)
#else
#define QV_APPLICATION_EXPORT __attribute__((visibility("default")))
#endif

extern "C" QV_APPLICATION_EXPORT int qv_application_main(QvEngineRef engine, int argumentCount, const char* const* arguments)
{
    try {
        QStringList list;
        for (int i = 0; i < argumentCount; ++i)
            list << QString::fromUtf8(arguments[i]);
        (void)runApplication(std::move(list), engine);
        return 0;
    } catch (...) {
        return 1;
    }
}
