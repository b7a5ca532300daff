#include "app_root.h"

#include "call_shell_controls.h"
#include "interface_start.h"

#include "core/log.h"
#include "core/shared_future.h"
#include "core/strict_url.h"
#include "l10n/app_language.h"
#include "l10n/stock_texts.h"
#include "services/api/server_client.h"
#include "services/api/transport/api_transport.h"
#include "services/desktop/app_icon_service.h"
#include "services/desktop/windows_clipboard_service.h"
#include "services/desktop/windows_file_drop_service.h"
#include "services/game_activity/host_game_activity_channel.h"
#include "services/update/update_scripts.h"
#include "services/notifications/notification_service.h"
#ifdef Q_OS_WIN
#include "services/notifications/windows_toast_notifier.h"
#else
#include "services/notifications/fallback_toast_notifier.h"
#include "services/notifications/linux/dbus_toast_notifier.h"
#include "services/notifications/linux/tray_toast_notifier.h"
#include "ui/foundation/first_shown_frame.h"
#endif
#include "services/preferences/app_motion_service.h"
#include "services/preferences/interface_scale_service.h"
#include "services/preferences/personal_theme_service.h"
#include "services/preferences/preference_file.h"
#include "services/preferences/resource_saving_service.h"
#include "services/preferences/streamer_mode_service.h"
#include "services/push/native_push_service.h"
#include "services/sounds/sound_service.h"
#include "services/media/media_engine.h"
#include "services/webrtc/gst/gst_webrtc_facility.h"
#include "ui/shell/app_controller_session.h"
#include "ui/shell/study_pdf.h"
#include "ui/account/account_tools_access.h"
#include "ui/study/study_access.h"
#include "ui/calls/sound_screens.h"
#include "ui/calls/call_settings_model.h"
#include "call_window_host.h"
#include "ui/rooms/app_controller_rooms.h"
#include "ui/rooms/room_screens.h"
#include "ui/conversations/conversation_view_model.h"
#include "ui/conversations/media/message_media_access.h"
#include "ui/conversations/pickers/sticker_picker_model.h"
#include "ui/calls/call_overlays.h"
#include "models/group_call_presence.h"
#include "services/media/media_image_provider.h"
#include "ui/servers/server_screens.h"
#include "ui/servers/members/server_moderation_access.h"
#include "ui/conversations/composer/composer_model.h"
// Library and themes.
#include "ui/profile/editing/profile_settings.h"
#include "ui/settings/profile_theme_editor_model.h"
#include "ui/settings/settings_page_model.h"
#include "services/preferences/study_mode_service.h"
#include "file_picker.h"
#include "windows_file_picker.h"
#include "ui/shell/host_restart.h"
#include "ui/shell/shell_assets.h"
#include "ui/shell/welcome_page.h"
#include "ui/conversations/room/room_tools_context.h"
#include "ui/conversations/account/account_dialog.h"
#include "ui/conversations/stories/story_gallery_access.h"
#include "ui/settings/windows_startup_setting_model.h"
// Community screens (server tag editor, tag badges).
#include "ui/communities/community_access.h"
#include "ui/communities/registration_codes_model.h"
#include "ui/communities/listings/community_page_access.h"
#include "ui/communities/events/community_events.h"
#include "ui/communities/scheduled/scheduled_messages.h"

#include <quorvane_engine/binary_messenger.h>
#include <quorvane_engine/method_channel.h>
#include <quorvane_engine/method_result.h>

#include <QCoreApplication>
#include <QPointer>

namespace {

#ifndef Q_OS_WIN
// The session bus, once the application has shown its first frame.
DbusToastNotifier::BusSource sessionBusAfterFirstFrame()
{
    // Watching from now on: the window comes later.
    (void)qv::FirstShownFrame::instance();
    return []() -> QCoro::Task<QDBusConnection> {
        qv::SharedFuture<void> shown;
        qv::FirstShownFrame::instance().whenPassed(nullptr, [shown]() mutable { shown.setValue(); });
        co_await shown;
        co_return QDBusConnection::sessionBus();
    };
}
#endif

// Hands the framework's window-closed events to the call window.
class CallWindowFrameworkObserver final : public qv::paneweave::WindowObserver
{
public:
    explicit CallWindowFrameworkObserver(std::shared_ptr<CallWindowObserver> observer) : _observer(std::move(observer)) {}
    void onWindowClosed(qint64 publicId) override { _observer->onWindowClosed(publicId); }

private:
    std::shared_ptr<CallWindowObserver> _observer;
};

} // namespace

// The production start-up steps, over the root's objects.
class AppRoot::Startup final : public StartupEnvironment
{
public:
    explicit Startup(AppRoot& root) : _root(root) {}

    qv::Clock& clock() override { return qv::Clock::system(); }
    // The engine has set the toolkit up before it entered the application; the file picker gets this
    // platform's dialogs.
    void initializeToolkitBinding() override
    {
        // The shell's own dialogs on Windows; Qt's (the desktop portal where there is one) elsewhere.
#ifdef Q_OS_WIN
        qv::files::FilePickerWindows::registerWith();
#else
        qv::files::FilePickerQt::registerWith();
#endif
    }
    NativeUpdateService& updates() override { return *_root._updates; }
    QCoro::Task<void> initializeLanguage() override
    {
        qv::l10n::followWithStockTexts(AppLanguage::instance());
        return AppLanguage::instance().initialize();
    }
    QCoro::Task<void> initializeMotion() override { return AppMotionService::instance().initialize(); }
    QCoro::Task<std::unique_ptr<ServerClient>> createApi() override { return ServerClient::create(); }
    AppControllerEnvironment controllerEnvironment() override
    {
        // Calls: the media engine (media_engine.h) is opened and GStreamer started at the first call; against a
        // loopback server (the local stand-in) ICE gathers on loopback only.
        qv::webrtc::gst::FacilityOptions media;
        const auto base = ApiTransport::acceptedBaseAddress(QStringLiteral(QUORVANE_SERVER_BASE));
        media.loopbackOnly = base && qv::isLoopbackHost(base->host());
        // Call audio: test sources (a tone for the microphone) only when asked and only against a loopback server.
        media.testSource = media.loopbackOnly && qEnvironmentVariable("QUORVANE_TEST_SOURCES") == QLatin1String("1");
        // The member's game: what the host program sees running.
        if (!_root._games)
            _root._games = std::make_unique<HostGameActivityChannel>(_root._hostMessenger.get());
        return AppControllerEnvironment{qv::Clock::system(),    *_root._resourceSaving,
                                        StreamerModeService::instance(), *_root._sound,
                                        *_root._notifications,  NativePushService::instance(),
                                        qv::prefs::AppSupportFolder::standard(),
                                        _root._games.get(),
                                        qv::media::lazyFacility(media)};
    }
    QUrl baseUri(ServerClient& api) override { return api.transport().baseUri(); }
    DiscordPresenceService& presence() override { return *_root._presence; }
    void startUserInterface(StartedApplication& application) override
    {
        // Composer: the conversation views' composers paste from the host's clipboard, take the files dropped
        // on its window, pick files with the platform's dialogs and record voice notes from the microphone.
        if (!_root._fileDrop) {
            _root._fileDrop = std::make_unique<WindowsFileDropService>(_root._hostMessenger.get());
            qv::conversations::ComposerPlatform platform =
                qv::conversations::ComposerPlatform::over(_root._hostMessenger.get(), _root._fileDrop.get());
            // "Programmer" opens the scheduled-message editor over the composer, for the open room and its text.
            platform.scheduledEditor = [](QObject* context, QvRoom room, QString body) -> QCoro::Task<bool> {
                QCoro::Task<bool> shown =
                    qv::communities::showScheduledMessageEditor(context, std::move(body), {}, room.type(), room.id());
                co_return co_await shown;
            };
            qv::conversations::ComposerModel::setDefaultPlatform(std::move(platform));
        }
        application.hostMessenger = _root._hostMessenger.get();
        auto observer = std::make_shared<CallWindowFrameworkObserver>(application.callWindowObserver);
        // The separate call window is a window of the multi-window framework started just below.
        if (application.callWindowController)
            application.callWindowController->setHost(std::make_unique<PaneweaveCallWindowHost>());
        qv::paneweave::MultiAppConfig config = qv::paneweave::MultiAppConfig::withObservers({observer});
        AppRoot* root = &_root;
        qv::shell::HostRestart restart = qv::shell::hostRestartOver(_root._hostMessenger.get());
        // Handed to the engine at the event loop's next turn: the start-up update check, sent just before,
        // then starts its request (name lookup, connection) first, and its round trip runs while the root
        // view is built instead of after it.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [engine = _root._engine, config = std::move(config), root, restart]() mutable {
                startMultiWindowInterface(engine, std::move(config),
                                          [root, restart](const qv::paneweave::BuildContext& context, qint64) {
                                              return buildRootView(root->_application, root->_rootView, context,
                                                                   restart);
                                          });
            },
            Qt::QueuedConnection);
    }
    std::vector<Operation> optionalServices(AppController& controller) override
    {
        // Call audio: the host names its default capture device ({"deviceId", "label"}); a failure or a
        // missing host gives an empty map, and the facility's default input is used.
        std::function<QCoro::Task<qv::Json>()> defaultAudioInput = [messenger = _root._hostMessenger.get()] {
            return [](quorvane::engine::BinaryMessenger* host) -> QCoro::Task<qv::Json> {
                using namespace quorvane::engine;
                qv::SharedFuture<qv::Json> reply;
                auto answer = std::make_unique<MethodResultFunctions>(
                    [reply](const EncodableValue& value) mutable {
                        qv::Json input = qv::Json::object();
                        if (const auto* map = value.getIf<EncodableMap>()) {
                            for (const char* key : {"deviceId", "label"}) {
                                const auto found = map->find(EncodableValue(std::string(key)));
                                if (found != map->end() && found->second.is<std::string>())
                                    input[key] = found->second.get<std::string>();
                            }
                        }
                        reply.setValue(input);
                    },
                    [reply](const std::string&, const std::string&, const EncodableValue&) mutable {
                        reply.setValue(qv::Json::object());
                    },
                    [reply]() mutable { reply.setValue(qv::Json::object()); });
                if (!host)
                    co_return qv::Json::object();
                MethodChannel(host, "quorvane/windows_lifecycle").invokeMethod("getDefaultAudioInput", EncodableValue(),
                                                                              std::move(answer));
                co_return co_await reply;
            }(messenger);
        };
        controller.callManager().setDefaultAudioInput(defaultAudioInput);
        QPointer<CallManager> calls(&controller.callManager());
        DiscordPresenceService* presence = _root._presence.get();
        AppIconService* icons = _root._appIcons.get();
        // The sound screens open over this controller's server client and call engine.
        AppController* owner = &controller;
        SoundScreens::instance().configure([owner] { return &owner->server(); }, &controller.callManager());
        // The call settings: the engine's choices, the microphone test recorded and played as calls capture and play.
        {
            qv::calls::CallSettingsEnvironment callSettings;
            callSettings.calls = &controller.callManager();
            callSettings.recorders = qv::media::systemMicrophoneTestRecorders();
            callSettings.players = qv::media::systemAudioPlayers();
            callSettings.defaultInput = defaultAudioInput;
            CallSettingsModel::setDefaultEnvironment(std::move(callSettings));
        }
        // The room list, the private messages page and the friend dialogs read and act through this controller.
        qv::rooms::RoomScreens::instance().configure(new qv::rooms::AppControllerRooms(owner, owner), qv::Clock::system());
        // The conversation views made by QML follow this controller's open room.
        qv::conversations::ConversationViewModel::setDefaultController(&controller);
        // Message media: the images, files, link previews and viewer of the cards, over this controller.
        qv::conversations::media::MessageMediaAccess::setDefault(qv::conversations::media::MessageMediaAccess::over(owner));
        // Pickers: the sticker picker chooses its images through the desktop file dialog.
        qv::pickers::StickerPickerModel::setDefaultFilePicker(&SoundScreens::pickLocalFile);
        // Room tools (options menu, settings, pinned and saved messages, search, welcome page) over this
        // controller; the group calls of the welcome page join through it.
        qv::conversations::roomTools().controller = &controller;
        qv::conversations::roomTools().pickImage = []() -> QCoro::Task<std::optional<QString>> {
            const std::optional<qv::files::PlatformFile> picked =
                co_await qv::files::FilePicker::pickFile(qv::files::FileType::image);
            co_return picked ? picked->path() : std::nullopt;
        };
        // Library and themes: the profile theme editors made by QML save through this controller.
        qv::settings::ProfileThemeEditorModel::setDefaultController(&controller);
        // The member's own profile editors (form, connections, birthday and location) act through it too.
        qv::profile::ProfileEditing::setController(&controller);
        // The settings page made by the home window reads and acts through this controller and the services.
        qv::settings::SettingsPageEnvironment settingsPage;
        settingsPage.controller = &controller;
        settingsPage.clock = &qv::Clock::system();
        settingsPage.streamerMode = &StreamerModeService::instance();
        settingsPage.motion = &AppMotionService::instance();
        settingsPage.interfaceScale = &InterfaceScaleService::instance();
        settingsPage.personalTheme = &PersonalThemeService::instance();
        settingsPage.appIcons = icons;
        settingsPage.sound = _root._sound.get();
        settingsPage.notifications = _root._notifications.get();
        settingsPage.study = &StudyModeService::instance();
        settingsPage.updates = _root._updates.get();
        settingsPage.discordAuthorizationHost = QStringLiteral(QUORVANE_DISCORD_AUTHORIZATION_HOST);
        settingsPage.pickSoundFile = &SoundScreens::pickLocalFile;
        settingsPage.shownSection = std::make_shared<qv::settings::SettingsPageEnvironment::ShownSection>();
        qv::settings::SettingsPageModel::setDefaultEnvironment(std::move(settingsPage));
        // Stories and gallery: account-bound dialogs close when this controller's member or phase changes; the
        // strip, the gallery and their dialogs read and act through this controller.
        qv::conversations::AccountDialogOpener::setDefaultAccount(qv::conversations::AccountDialogAccount::over(owner));
        qv::conversations::stories::StoryGalleryAccess::setDefault(qv::conversations::stories::StoryGalleryAccess::over(owner));
        // The call screens (incoming banner, dock) over this controller's call engine.
        CallOverlaySources callScreens;
        callScreens.calls = &controller.callManager();
        callScreens.acceptIncoming = [owner] { return owner->acceptIncomingCall(); };
        callScreens.openSoundboard = [] { SoundScreens::instance().openSoundboard(); };
        callScreens.complete = [owner](qv::calls::DockState& state) {
            const ApiTransport& transport = owner->server().transport();
            state.image = [&transport](const QString& path) { return qvMediaImageProvider(transport, path).toString(); };
            state.directory = owner->directory();
            if (const auto& user = owner->user()) {
                state.ownAvatar = user->avatarPath() ? state.image(*user->avatarPath()) : QString();
                state.ownBanner = user->bannerPath() ? state.image(*user->bannerPath()) : QString();
                state.ownName = user->username();
            }
        };
        callScreens.joinVoiceChannel = [owner](qv::Json channel) { return owner->joinVoiceChannel(std::move(channel)); };
        callScreens.createVoiceChannel = [owner](QString name, QString access, QList<qint64> ids, qint64 limit,
                                                 bool official) {
            return owner->createVoiceChannel(std::move(name), std::move(access), std::move(ids), limit, official);
        };
        callScreens.updateVoiceChannel = [owner](qint64 id, QString access, QList<qint64> ids, qint64 limit,
                                                 QString name) {
            return owner->updateVoiceChannel(id, std::move(access), std::move(ids), limit, std::move(name));
        };
        callScreens.deleteVoiceChannel = [owner](qint64 id) { return owner->deleteVoiceChannel(id); };
        callScreens.deleteServerVoiceChannel = [owner](qint64 serverId, qint64 id) {
            return owner->deleteServerChannel(serverId, QStringLiteral("voice"), id);
        };
        callScreens.directory = [owner] { return owner->directory(); };
        // Group calls: the open group's presence for its banner; the welcome card and the banner join the
        // ongoing call of a listed group.
        callScreens.openGroupCall = [owner]() -> std::optional<GroupCallPresence> {
            const std::optional<QvRoom>& room = owner->currentRoom();
            if (!room || room->type() != u"private" || !room->isGroup())
                return std::nullopt;
            const auto found = owner->groupCalls().find(room->id());
            return found == owner->groupCalls().end() ? std::nullopt : std::optional(found->second);
        };
        callScreens.joinGroupCall = [owner](qint64 conversationId) {
            return qv::shell::welcomeJoinGroupCall(owner, qv::Clock::system(), conversationId);
        };
        CallOverlays::instance().configure(std::move(callScreens));
        // The server workspace screens follow this controller.
        ServerScreens::instance().configure(
            std::make_shared<const ServerWorkspaceAccess>(ServerWorkspaceAccess::over(controller)), &controller);
        // Server moderation: its dialogs bind to the member who opens them and follow this controller.
        ServerScreens::instance().moderation()->configure(
            std::make_shared<const ServerModerationAccess>(ServerModerationAccess::over(controller)), &controller);
        // Server settings: the settings workspace and the per-server profile editor follow it too.
        ServerScreens::instance().configureSettings(
            std::make_shared<const ServerSettingsAccess>(ServerSettingsAccess::over(controller)), &controller);
        // Community screens (server tag editor, tag badges): they read and act through this controller.
        qv::communities::CommunityAccess::setDefault(qv::communities::CommunityAccess::over(owner));
        // Community events (panel, card, editor).
        qv::communities::CommunityEventsAccess::setDefault(qv::communities::CommunityEventsAccess::over(owner));
        // Registration codes (site administrators).
        qv::communities::RegistrationCodesAccess::setDefault(qv::communities::RegistrationCodesAccess::over(owner));
        // The community page, its listings and teams.
        qv::communities::CommunityPageAccess::setDefault(qv::communities::CommunityPageAccess::over(owner));
        // Study mode: the panel reads the session's study store; its PDFs open through the home's save dialog.
        qv::study::StudyAccess studyAccess = qv::study::StudyAccess::over(owner);
        studyAccess.openPdf = qv::shell::studyPdfOpener(owner);
        qv::study::StudyAccess::setDefault(std::move(studyAccess));
        // Account tools (devices, account deletion, bug reports): bound to this controller's member.
        qv::account::AccountToolsAccess::setDefault(qv::account::AccountToolsAccess::over(owner));
        NotificationService* notifications = _root._notifications.get();
        SoundService* sound = _root._sound.get();
        NativePushService* push = &NativePushService::instance();
        return {
            [presence] { return presence->start(); },
            [] { return WindowsBranding::refreshShortcuts(false); },
            [icons] { return icons->initialize(false); },
            // A desktop without a notification daemon or a tray refuses: expected at a start, not thrown.
            [notifications]() -> QCoro::Task<void> { co_await notifications->initializeIfAvailable(); },
            [] { return PersonalThemeService::instance().initialize(); },
            [] { return InterfaceScaleService::instance().initialize(); },
            [sound] { return sound->initialize(); },
            [push]() -> QCoro::Task<void> { co_await push->initialize(); },
            [calls]() -> QCoro::Task<void> {
                const QString folder = co_await qv::prefs::AppSupportFolder::standard().path();
                if (calls)
                    co_await calls->initializePreferences(folder);
            },
        };
    }
    QCoro::Task<void> initializeStreamerMode() override { return StreamerModeService::instance().initialize(); }

private:
    AppRoot& _root;
};

AppRoot::AppRoot(QvEngineRef engine)
    : _engine(engine),
      _hostMessenger(std::make_unique<quorvane::engine::EngineMessenger>(QvEngineGetApplicationMessenger(engine))),
      _resourceSaving(
          std::make_unique<ResourceSavingService>(qv::prefs::AppSupportFolder::standard(), qv::Clock::system())),
      // Its defaults: the application-support folder, the system's players, streamer mode's notification mute.
      _sound(std::make_unique<SoundService>(SoundServiceSetup{})),
      // New messages become the system's toasts on Windows; elsewhere they reach the desktop's notification
      // daemon on the session bus, else the tray icon's bubble.
      _notifications(std::make_unique<NotificationService>([this] {
          NotificationService::Setup setup;
#ifdef Q_OS_WIN
          setup.notifier = std::make_shared<WindowsToastNotifier>(WindowsToastCenter::platform());
#else
          setup.notifier = std::make_shared<FallbackToastNotifier>(std::vector<std::shared_ptr<ToastNotifier>>{
              // The PNG reader alone: a picture read by its address loads every image plug-in installed
              // (ten libraries, 1.3 MiB resident). Read at the first notification.
              // The session bus is connected after the first frame, which shows no notification: the
              // connection and the daemon's capabilities (which may start a daemon) do not delay it.
              std::make_shared<DbusToastNotifier>(sessionBusAfterFirstFrame(), [] {
                  return qv::shell::ShellAssetImageProvider::read(QStringLiteral("shell/branding/quorvane-icon-96.png"));
              }),
              std::make_shared<TrayToastNotifier>(_hostMessenger.get())});
#endif
          setup.appUserModelId = QStringLiteral(QUORVANE_APP_USER_MODEL_ID);
          setup.toastActivatorGuid = QStringLiteral(QUORVANE_TOAST_ACTIVATOR_GUID);
          setup.iconPath = WindowsBranding::notificationIconPath(QCoreApplication::applicationDirPath(),
                                                                 QCoreApplication::applicationVersion());
          return setup;
      }())),
      // The presence reaches the Discord client through the host's channel.
      _presence(std::make_unique<DiscordPresenceService>(
          qv::Clock::system(), DiscordPresenceService::hostChannelPublisher(
                                   _hostMessenger.get(), QStringLiteral(QUORVANE_DISCORD_APPLICATION_ID))))
{
    // The icon switch goes through the host's channel; the settings' QML singleton reaches it through its
    // instance.
    AppIconService::Environment icons;
    icons.messenger = _hostMessenger.get();
    icons.clock = &qv::Clock::system();
    icons.iconAssets = QCoreApplication::applicationDirPath() + QStringLiteral("/data/branding/icons");
    icons.refreshShortcutsForIcon = [](QString iconPath) { return WindowsBranding::refreshShortcutsForIcon(std::move(iconPath)); };
    _appIcons = std::make_unique<AppIconService>(std::move(icons));
    AppIconService::setInstance(_appIcons.get());
    // The sound screens' QML singleton and the call engine's ringtone reach the sound service through it.
    SoundService::setInstance(_sound.get());
    // The start-up switch of the settings asks the host through its channel.
    WindowsStartupSettingModel::setDefaultMessenger(_hostMessenger.get());

    NativeUpdateEnvironment environment;
    environment.clock = &qv::Clock::system();
    // The server client's own address; a refused one leaves the updater without a server, so its checks fail
    // visibly instead of reaching an unchecked address.
    environment.serverBaseAddress = ApiTransport::acceptedBaseAddress(QStringLiteral(QUORVANE_SERVER_BASE)).value_or(QUrl());
    environment.supportFolder = &qv::prefs::AppSupportFolder::standard();
    environment.messenger = _hostMessenger.get();
    environment.processId = QCoreApplication::applicationPid();
    environment.executablePath = QCoreApplication::applicationFilePath();
    // Unpacked at the first installation, not at every start.
    environment.loadScripts = &embeddedUpdateScripts;
    _updates = std::make_unique<NativeUpdateService>(std::move(environment));
    // The settings panel's QML singleton reaches the updater through it.
    NativeUpdateService::setInstance(_updates.get());
    _startup = std::make_unique<Startup>(*this);
}

AppRoot::~AppRoot() = default;

QCoro::Task<void> AppRoot::run(QStringList arguments)
{
    try {
        co_await startup::run(std::move(arguments), *_startup, _application);
    } catch (const std::exception& error) {
        // The interface, once started, keeps running.
        qCWarning(lcState) << "start-up ended early:" << error.what();
    } catch (...) {
        qCWarning(lcState) << "start-up ended early";
    }
}
