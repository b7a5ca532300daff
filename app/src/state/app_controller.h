#pragma once
// The observable state of the signed-in client: the phase the root view shows, the member, the rooms and
// servers, the open room's messages, and the loops that keep them fresh. Every screen reads it and rebuilds
// on `changed()`.
#include "core/clock.h"
#include "core/json.h"
#include "core/shared_future.h"
#include "models/game_activity_artwork.h"
#include "models/group_call_presence.h"
#include "models/qv_message.h"
#include "models/qv_room.h"
#include "models/qv_user.h"
#include "services/api/qv_api_exception.h"
#include "services/calls/call_manager.h"
#include "services/game_activity/game_activity_service.h"
#include "state/app_phase.h"
#include "state/controller_api.h"
#include "state/list_models/message_list_model.h"
#include "state/list_models/room_list_model.h"
#include "state/message_composer_controller.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class NativePushService;
class NotificationService;
class ResourceSavingService;
class SoundService;
class StreamerModeService;
namespace qv::prefs {
class AppSupportFolder;
}

// The process-wide services the controller works with; unset ones are taken from their `instance()`.
struct AppControllerEnvironment
{
    qv::Clock* clock = nullptr;
    ResourceSavingService* resourceSaving = nullptr;
    StreamerModeService* streamerMode = nullptr;
    SoundService* sound = nullptr;
    NotificationService* notifications = nullptr;
    NativePushService* push = nullptr;
    // Where the per-account message-display files are.
    qv::prefs::AppSupportFolder* folder = nullptr;
    GameActivityService::Detector gameDetector;
};

class AppController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int phase READ phaseIndex NOTIFY changed)
    Q_PROPERTY(bool sessionRestoring READ sessionRestoring NOTIFY changed)
    Q_PROPERTY(QString sessionRestoreNotice READ sessionRestoreNoticeText NOTIFY changed)
    Q_PROPERTY(QString error READ errorText NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    Q_PROPERTY(bool accountDeletionPending READ accountDeletionPending NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(double messageFontSize READ messageFontSize NOTIFY changed)
    Q_PROPERTY(QString messageFontFamily READ messageFontFamily NOTIFY changed)
    Q_PROPERTY(qv::RoomListModel* publicRoomModel READ publicRoomModel CONSTANT)
    Q_PROPERTY(qv::RoomListModel* privateRoomModel READ privateRoomModel CONSTANT)
    Q_PROPERTY(qv::MessageListModel* messageModel READ messageModel CONSTANT)

public:
    static const QString sessionRestoreNoticeMessage;
    static const QString sessionExpiredMessage;
    static const QString secondarySectionMessage;
    static const QString passkeyInactiveMessage;
    static const QStringList messageFontFamilies;

    explicit AppController(std::unique_ptr<ControllerApi> api, AppControllerEnvironment environment = {},
                           QObject* parent = nullptr);
    ~AppController() override;

    void dispose();
    bool isDisposed() const { return _disposed; }

    // --- state read by screens
    ControllerApi& api() const { return *_api; }
    CallManager& callManager() const { return *_callManager; }
    GameActivityService& gameActivity() const { return *_gameActivity; }
    ResourceSavingService& resourceSaving() const { return _resourceSaving; }
    AppPhase phase() const { return _phase; }
    int phaseIndex() const { return static_cast<int>(_phase); }
    bool sessionRestoring() const { return _sessionRestoring; }
    const std::optional<QString>& sessionRestoreNotice() const { return _sessionRestoreNotice; }
    QString sessionRestoreNoticeText() const { return _sessionRestoreNotice.value_or(QString()); }
    const std::optional<QvUser>& user() const { return _user; }
    const std::vector<QvRoom>& publicRooms() const { return _publicRooms; }
    const std::vector<QvRoom>& privateRooms() const { return _privateRooms; }
    // The same lists as models the views bind to, updated row by row at each change.
    qv::RoomListModel* publicRoomModel() { return &_publicRoomModel; }
    qv::RoomListModel* privateRoomModel() { return &_privateRoomModel; }
    qv::MessageListModel* messageModel() { return &_messageModel; }
    const std::map<qint64, GroupCallPresence>& groupCalls() const { return _groupCalls; }
    const std::optional<QDateTime>& groupCallsUpdatedAt() const { return _groupCallsUpdatedAt; }
    const std::vector<qv::Json>& voiceChannels() const { return _voiceChannels; }
    const std::vector<qv::Json>& servers() const { return _servers; }
    bool serverWorkspacesEnabled() const { return _serverWorkspacesEnabled; }
    bool contentAudiencesEnabled() const { return _contentAudiencesEnabled; }
    bool channelThemesEnabled() const { return _channelThemesEnabled; }
    bool serverManagementEnabled() const { return _serverManagementEnabled; }
    bool serverProfilesEnabled() const { return _serverProfilesEnabled; }
    std::optional<qint64> selectedServerId() const { return _selectedServerId; }
    const std::vector<QvMessage>& messages() const { return _messages; }
    const std::vector<qv::Json>& typingMembers() const { return _typingMembers; }
    const std::vector<qv::Json>& serverPosts() const { return _serverPosts; }
    const std::vector<qv::Json>& advertisements() const { return _advertisements; }
    const std::vector<qv::Json>& communityEvents() const { return _communityEvents; }
    const std::vector<qv::Json>& stories() const { return _stories; }
    const qv::Json& communityTeams() const { return _communityTeams; }
    const std::vector<qv::Json>& gallery() const { return _gallery; }
    const std::vector<qv::Json>& directory() const { return _directory; }
    const std::optional<QvRoom>& currentRoom() const { return _currentRoom; }
    qint64 roomSelectionRevision() const { return _roomSelectionRevision; }
    const std::optional<QString>& error() const { return _error; }
    QString errorText() const { return _error.value_or(QString()); }
    const std::optional<QString>& refreshError() const { return _refreshError; }
    bool refreshing() const { return _refreshing; }
    bool accountDeletionPending() const { return _accountDeletionPending; }
    bool sending() const { return _sending; }
    qint64 ownSendRevision() const { return _ownSendRevision; }
    const std::optional<QString>& ownSendScope() const { return _ownSendScope; }
    double messageFontSize() const { return _messageFontSize; }
    const QString& messageFontFamily() const { return _messageFontFamily; }

    // user id:session generation:room type:room id of the open room, or none.
    std::optional<QString> activeMessageScope() const;
    bool resourceSavingEnabled() const;
    QCoro::Task<void> setResourceSavingEnabled(bool enabled);
    bool backgroundResourceSavingActive() const;
    bool hasLocalGameActivityControl() const;
    // The composer, bound to the signed-in account at each read.
    MessageComposerController& composer();

    // --- session
    QCoro::Task<void> bootstrap();
    QCoro::Task<void> login(QString email, QString password, bool remember);
    QCoro::Task<void> registerAccount(QString username, QString email, QString password, QString invitationCode);
    QCoro::Task<void> loginWithPasskey(qv::Json reply);
    QCoro::Task<void> loginWithDiscord(QString ticket, QString nonce, bool remember);
    QCoro::Task<void> logout(bool accountDeleted = false);
    QCoro::Task<std::optional<QvUser>> refreshCurrentUser();
    QCoro::Task<void> setMessageDisplayPreferences(QString family, double size);

    // --- refresh loops and selection
    QCoro::Task<void> refreshAll();
    QCoro::Task<void> refreshMessages(bool coalesce = false);
    QCoro::Task<void> refreshVoiceChannels();
    QCoro::Task<void> refreshGroupCalls();
    QCoro::Task<void> selectServer(qint64 serverId);
    QCoro::Task<void> selectRoom(QvRoom room);
    void showServerOverview();
    void setForeground(bool visible);
    void setMessageViewVisible(bool visible);
    // Waits for the running full refresh, if any.
    QCoro::Task<void> waitForRefresh();

    // --- messages
    QCoro::Task<void> saveDraft(QvRoom room, QString text, std::optional<qint64> replyTo);
    QString draftFor(const QvRoom& room);
    QCoro::Task<void> sendMessageWithMedia(QStringList files, std::optional<qint64> replyTo);
    QCoro::Task<void> setTyping(bool typing);

    // Every server error of the controller funnels into this: 401 and 419 sign out locally; the message
    // becomes `error`. Does not notify.
    void _handleError(const QvApiException& error);
    // Room operations change this so that a room-list reply already under way is dropped.
    void bumpRoomListRevision() { ++_roomListRevision; }

    // For tests and diagnostics.
    bool refreshTimersStarted() const { return _refreshTimersStarted; }
    qint64 refreshTimerPeriodMs() const;
    qint64 callRefreshTimerPeriodMs() const;
    bool sessionRetryPending() const { return static_cast<bool>(_sessionRetryTimer); }

signals:
    void changed();

private:
    struct CallSnapshot
    {
        const void* call = nullptr;
        std::optional<qv::Json> incoming;
        bool active = false;
        bool busy = false;
        bool muted = false;
        bool deafened = false;
        bool camera = false;
        bool screenSharing = false;
        bool waiting = false;
        bool microphoneUnavailable = false;
        std::optional<QString> error;
        bool operator==(const CallSnapshot&) const = default;
    };
    struct MessageRefresh
    {
        quint64 token = 0;
        qv::SharedFuture<void> future;
    };
    // What every asynchronous operation remembers before its first wait.
    struct Currency
    {
        quint64 userRevision = 0;
        qint64 generation = 0;
    };

    void notify();
    void setUser(std::optional<QvUser> user);
    Currency currency() const;
    bool stillCurrent(const Currency& taken) const;
    std::optional<QvApiException> apiError(std::exception_ptr error) const;

    QCoro::Task<void> _restoreSessionAtStartup();
    void _cancelSessionRestore();
    void scheduleSessionRetry(qint64 attempt, std::optional<int> status);
    QCoro::Task<void> signedInSteps(QvUser user, bool restoreDrafts, bool extraNotify);
    QCoro::Task<void> signInWith(std::function<QCoro::Task<QvUser>()> request, bool restoreDrafts);
    QCoro::Task<void> _restoreMessageDisplayPreferences();
    QCoro::Task<void> writeMessageDisplayPreferences();
    QCoro::Task<void> _restoreMessageDrafts();
    QCoro::Task<void> _restoreGameActivity();
    void clearSignedInState();

    void _startRefreshTimer();
    QCoro::Task<void> _runAutomaticRefresh();
    QCoro::Task<void> refreshSections(Currency taken);
    using MapList = std::vector<qv::Json>;
    template<class T>
    QCoro::Task<T> _loadForRefresh(std::function<QCoro::Task<T>()> loader, T fallback,
                                   std::function<bool()> isCurrent = {});
    // Loads one section into `field`; false when the refresh it belongs to is no longer current (nothing
    // is stored then).
    template<class T>
    QCoro::Task<bool> _refreshSection(std::function<QCoro::Task<T>()> loader, T AppController::*field,
                                      Currency taken);
    QCoro::Task<void> _refreshRoomMessages(QvRoom room, QString key, qint64 sequence);
    void _markRoomRead(const QvRoom& room, const std::vector<QvMessage>& list);
    QCoro::Task<void> _notifyNewMessages(QvRoom room, std::vector<QvMessage> list, std::function<bool()> stillCurrent);
    void _mergeServerVoicePresence(const std::vector<qv::Json>& reply);
    static std::vector<qv::Json> _serverVoiceChannels(const std::vector<qv::Json>& servers);
    static std::vector<QvRoom> _serverTextRooms(const std::vector<qv::Json>& servers);
    void _applyServers(const std::vector<qv::Json>& servers);
    void _acknowledgeOwnSend(const QvRoom& room);
    bool isOpenRoom(const QvRoom& room) const;

    void _onCallChanged();
    void _onResourceSavingChanged();
    void _onGameActivityChanged();

    std::unique_ptr<ControllerApi> _api;
    qv::Clock& _clock;
    ResourceSavingService& _resourceSaving;
    StreamerModeService& _streamerMode;
    SoundService& _sound;
    NotificationService& _notifications;
    NativePushService& _push;
    qv::prefs::AppSupportFolder& _folder;
    std::unique_ptr<CallManager> _callManager;
    std::unique_ptr<GameActivityService> _gameActivity;
    std::unique_ptr<MessageComposerController> _messageComposer;

    std::optional<qint64> _gameActivityOwnerId;
    std::optional<QString> _mirrorGameActivity;
    std::optional<qint64> _mirrorSteamAppId;
    std::optional<QString> _mirrorArtworkKey;
    std::optional<GameActivityArtwork> _mirrorArtwork;
    bool _localGameActivitySeen = false;

    AppPhase _phase = AppPhase::starting;
    bool _sessionRestoring = false;
    std::optional<QString> _sessionRestoreNotice;
    std::optional<qv::SharedFuture<void>> _bootstrapFuture;
    std::unique_ptr<qv::Timer> _sessionRetryTimer;
    qint64 _sessionRestoreAttempt = 0;
    int _sessionRetryCount = 0;

    std::optional<QvUser> _user;
    quint64 _userRevision = 0;
    std::vector<QvRoom> _publicRooms;
    std::vector<QvRoom> _privateRooms;
    std::map<qint64, GroupCallPresence> _groupCalls;
    std::optional<QDateTime> _groupCallsUpdatedAt;
    bool _groupCallsRefreshing = false;
    std::vector<qv::Json> _voiceChannels;
    std::vector<qv::Json> _servers;
    bool _serverWorkspacesEnabled = false;
    bool _contentAudiencesEnabled = false;
    bool _channelThemesEnabled = false;
    bool _serverManagementEnabled = false;
    bool _serverProfilesEnabled = false;
    std::optional<qint64> _selectedServerId;
    std::vector<QvMessage> _messages;
    qv::RoomListModel _publicRoomModel;
    qv::RoomListModel _privateRoomModel;
    qv::MessageListModel _messageModel;
    bool _messageViewVisible = true;
    std::optional<QString> _loadedMessageScope;
    std::vector<qv::Json> _typingMembers;
    std::vector<qv::Json> _serverPosts;
    std::vector<qv::Json> _advertisements;
    std::vector<qv::Json> _communityEvents;
    std::vector<qv::Json> _stories;
    qv::Json _communityTeams = qv::Json::object();
    std::vector<qv::Json> _gallery;
    std::vector<qv::Json> _directory;
    std::optional<QvRoom> _currentRoom;
    qint64 _roomSelectionRevision = 0;
    std::optional<QString> _error;
    std::optional<QString> _refreshError;
    bool _refreshing = false;
    // Counts the sign-outs that ended the running refreshes: a refresh of an earlier run leaves the flags alone.
    quint64 _refreshRun = 0;
    bool _accountDeletionPending = false;
    std::optional<qv::SharedFuture<void>> _refreshCompleter;
    qint64 _roomListRevision = 0;
    bool _sending = false;
    qint64 _ownSendRevision = 0;
    std::optional<QString> _ownSendScope;
    std::map<QString, MessageRefresh> _messageRefreshes;
    std::map<QString, qint64> _messageRefreshSequences;
    qint64 _messageRefreshCounter = 0;
    quint64 _messageRefreshTokens = 0;
    bool _foreground = true;
    // Monotonic milliseconds: a wall clock set back must not stop the full refreshes.
    std::optional<qint64> _lastFullRefreshAt;
    bool _refreshTimersStarted = false;
    bool _automaticRefreshRunning = false;
    bool _disposed = false;
    bool _signingOut = false;
    std::unique_ptr<qv::Timer> _refreshTimer;
    std::unique_ptr<qv::Timer> _callRefreshTimer;
    qint64 _refreshTimerPeriodMs = 0;
    qint64 _callRefreshTimerPeriodMs = 0;
    bool _voiceChannelsRefreshing = false;
    std::map<QString, std::set<qint64>> _knownMessageIds;
    double _messageFontSize = 14.0;
    QString _messageFontFamily = QStringLiteral("system");
    std::optional<CallSnapshot> _lastCallSnapshot;
};
