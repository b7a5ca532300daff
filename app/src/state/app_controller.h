#pragma once
// The observable state of the signed-in client: the phase the root view shows, the member, the rooms and
// servers, the open room's messages, and the loops that keep them fresh. Every screen reads it and rebuilds
// on `changed()`.
#include "core/clock.h"
#include "core/json.h"
#include "core/shared_future.h"
#include "models/content_audience.h"
#include "models/game_activity_artwork.h"
#include "models/group_call_presence.h"
#include "models/qv_message.h"
#include "models/qv_room.h"
#include "models/qv_user.h"
#include "services/api/action_types.h"
#include "services/api/qv_api_exception.h"
#include "services/calls/call_manager.h"
#include "services/game_activity/game_activity_service.h"
#include "state/app_phase.h"
#include "state/list_models/member_list_model.h"
#include "state/list_models/message_list_model.h"
#include "state/list_models/room_list_model.h"
#include "state/list_models/server_tree_model.h"
#include "state/message_composer_controller.h"
#include "state/session/session.h"
#include "state/session/session_host.h"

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
class ServerClient;
class ResourceSavingService;
class SoundService;
class StreamerModeService;
namespace qv::prefs {
class AppSupportFolder;
}
namespace qv {
struct OperationUnits;
class ProfileOperations;
}

// The process-wide services the controller works with, given by the application's root (or a test); every
// one is required.
struct AppControllerEnvironment
{
    qv::Clock& clock;
    ResourceSavingService& resourceSaving;
    StreamerModeService& streamerMode;
    SoundService& sound;
    NotificationService& notifications;
    NativePushService& push;
    // Where the per-account message-display files are.
    qv::prefs::AppSupportFolder& folder;
    // The host program's view of the running applications; none: nothing is detected.
    GameActivityChannel* gameChannel = nullptr;
    // Capture and peer connections of calls; none: a call cannot be prepared.
    std::shared_ptr<qv::webrtc::WebRtcFacility> webrtc = {};
};

class AppController : public QObject, public qv::SessionHost
{
    Q_OBJECT
    Q_PROPERTY(int phase READ phaseIndex NOTIFY phaseChanged)
    Q_PROPERTY(bool sessionRestoring READ sessionRestoring NOTIFY sessionRestoringChanged)
    Q_PROPERTY(QString sessionRestoreNotice READ sessionRestoreNoticeText NOTIFY sessionRestoreNoticeChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    Q_PROPERTY(bool accountDeletionPending READ accountDeletionPending NOTIFY accountDeletionPendingChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(double messageFontSize READ messageFontSize NOTIFY messageFontSizeChanged)
    Q_PROPERTY(QString messageFontFamily READ messageFontFamily NOTIFY messageFontFamilyChanged)
    Q_PROPERTY(qv::RoomListModel* publicRoomModel READ publicRoomModel CONSTANT)
    Q_PROPERTY(qv::RoomListModel* privateRoomModel READ privateRoomModel CONSTANT)
    Q_PROPERTY(qv::MessageListModel* messageModel READ messageModel CONSTANT)
    Q_PROPERTY(qv::ServerTreeModel* serverTreeModel READ serverTreeModel CONSTANT)
    Q_PROPERTY(qv::MemberListModel* memberListModel READ memberListModel CONSTANT)

public:
    static const QString sessionRestoreNoticeMessage;
    static const QString sessionExpiredMessage;
    static const QString secondarySectionMessage;
    static const QString passkeyInactiveMessage;
    static const QStringList messageFontFamilies;

    // `server` is the client of the service's server the controller and its sessions talk through.
    AppController(std::unique_ptr<ServerClient> server, AppControllerEnvironment environment,
                  QObject* parent = nullptr);
    ~AppController() override;

    void dispose();
    bool isDisposed() const { return _disposed; }

    // --- state read by screens
    ServerClient& server() const { return *_server; }
    CallManager& callManager() const { return *_callManager; }
    GameActivityService& gameActivity() const { return *_gameActivity; }
    ResourceSavingService& resourceSaving() const { return _resourceSaving; }
    AppPhase phase() const { return _phase; }
    int phaseIndex() const { return static_cast<int>(_phase); }
    bool sessionRestoring() const { return _sessionRestoring; }
    const std::optional<QString>& sessionRestoreNotice() const { return _sessionRestoreNotice; }
    QString sessionRestoreNoticeText() const { return _sessionRestoreNotice.value_or(QString()); }
    const std::optional<QvUser>& user() const;
    // The signed-in member's session and its stores; none while signed out.
    qv::Session* session() const { return _session.get(); }
    const std::vector<QvRoom>& publicRooms() const;
    const std::vector<QvRoom>& privateRooms() const;
    // While the server workspace is on, the public rooms that belong to no server (the public list then holds
    // the servers' text channels only); they can still be opened by id, from a notification say.
    const std::vector<QvRoom>& outsideRooms() const;
    // The same lists as models the views bind to, updated row by row at each change.
    qv::RoomListModel* publicRoomModel() { feedListModelsFromFirstRead(); return &_publicRoomModel; }
    qv::RoomListModel* privateRoomModel() { feedListModelsFromFirstRead(); return &_privateRoomModel; }
    qv::MessageListModel* messageModel();
    // The servers with their channels, and the selected server's members (once a screen loaded them).
    qv::ServerTreeModel* serverTreeModel() { feedListModelsFromFirstRead(); return &_serverTreeModel; }
    qv::MemberListModel* memberListModel() { feedListModelsFromFirstRead(); return &_memberListModel; }
    // The members of `serverId` as its member list loaded them; kept while that server stays selected.
    void setServerMembers(qint64 serverId, std::vector<qv::Json> members);
    const std::map<qint64, GroupCallPresence>& groupCalls() const;
    const std::optional<QDateTime>& groupCallsUpdatedAt() const;
    const std::vector<qv::Json>& voiceChannels() const;
    const std::vector<qv::Json>& servers() const;
    bool serverWorkspacesEnabled() const;
    bool contentAudiencesEnabled() const;
    bool channelThemesEnabled() const;
    bool serverManagementEnabled() const;
    bool serverProfilesEnabled() const;
    std::optional<qint64> selectedServerId() const;
    const std::vector<QvMessage>& messages() const;
    const std::vector<qv::Json>& typingMembers() const;
    const std::vector<qv::Json>& serverPosts() const;
    const std::vector<qv::Json>& advertisements() const;
    const std::vector<qv::Json>& communityEvents() const;
    const std::vector<qv::Json>& stories() const;
    const qv::Json& communityTeams() const;
    const std::vector<qv::Json>& gallery() const;
    const std::vector<qv::Json>& directory() const;
    const std::optional<QvRoom>& currentRoom() const;
    qint64 roomSelectionRevision() const;
    const std::optional<QString>& error() const { return _error; }
    // Whether the views say the message list is on screen.
    bool messageViewVisible() const { return _messageViewVisible; }
    QString errorText() const { return _error.value_or(QString()); }
    const std::optional<QString>& refreshError() const { return _refreshError; }
    bool refreshing() const { return _session && _session->refreshing; }
    bool accountDeletionPending() const { return _accountDeletionPending; }
    bool sending() const { return _sending; }
    qint64 ownSendRevision() const { return _ownSendRevision; }
    const std::optional<QString>& ownSendScope() const;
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

    // --- calls and voice channels (the call engine does the work)
    QCoro::Task<void> startCall(QvRoom room, QString mediaType, std::optional<qint64> expectedCallId = std::nullopt);
    QCoro::Task<void> acceptIncomingCall();
    QCoro::Task<void> joinVoiceChannel(qv::Json channel);

    // --- messages
    QCoro::Task<void> saveDraft(QvRoom room, QString text, std::optional<ComposerReply> reply);
    QString draftFor(const QvRoom& room);
    // Files sent as attachments of a message without text, outside the outbox (a voice note); answers false
    // when nothing went out (no open room, or another send under way), so that the caller keeps the files.
    QCoro::Task<bool> sendMessageWithMedia(QStringList files, std::optional<qint64> replyTo);
    QCoro::Task<bool> sendGiphyGif(QString gifId);
    QCoro::Task<void> setTyping(bool typing);

    // --- presence
    // Sends the member's presence status; on success the member carries it, the views are told and the
    // game activity is scanned again. A refusal is thrown (QvApiException) and changes nothing; a reply
    // for another member or session changes nothing.
    QCoro::Task<void> changePresence(QString status);

    // --- operations on the shared data: one server action each, then the state brought up to date
    // Servers: each call answers the member's whole server list, which replaces the workspace's servers.
    QCoro::Task<void> createServer(QString name, QString description, std::optional<QString> iconPath,
                                   std::optional<QString> bannerPath, QString templateId);
    QCoro::Task<void> updateServer(qint64 serverId, QString name, QString description, std::optional<QString> iconPath,
                                   std::optional<QString> bannerPath);
    QCoro::Task<void> deleteServer(qint64 serverId);
    QCoro::Task<void> leaveServer(qint64 serverId);
    QCoro::Task<void> createServerCategory(qint64 serverId, QString name);
    QCoro::Task<void> updateServerCategory(qint64 serverId, qint64 categoryId, QString name);
    QCoro::Task<void> deleteServerCategory(qint64 serverId, qint64 categoryId);
    QCoro::Task<void> createServerChannel(qint64 serverId, QString channelType, QString name,
                                          std::optional<qint64> categoryId, QString icon, QString accessMode,
                                          QList<qint64> memberIds, std::optional<QString> channelKind, bool isNsfw,
                                          std::optional<qint64> slowmodeSeconds = std::nullopt);
    QCoro::Task<void> updateServerChannel(qint64 serverId, QString accessMode, std::optional<qint64> categoryId,
                                          qint64 channelId, QString icon, QList<qint64> memberIds, QString name,
                                          QString channelType, std::optional<QString> channelKind = std::nullopt,
                                          ServerChannelOptions options = {});
    QCoro::Task<void> reorderServerChannels(qint64 serverId, QList<qint64> channelIds, QString channelType);
    // Leaves the member's own voice channel locally when it is the one deleted; a reply after a sign-out or an
    // account change is dropped.
    QCoro::Task<void> deleteServerChannel(qint64 serverId, QString channelType, qint64 channelId);
    QCoro::Task<void> updateServerMemberRole(qint64 serverId, qint64 userId, QString role);
    QCoro::Task<void> deleteServerRole(qint64 serverId, qint64 roleId);

    // Rooms: each is followed by a full refresh.
    QCoro::Task<void> toggleRoomNotifications();
    QCoro::Task<void> reorderChannels(QList<qint64> channelIds, QString channelType);
    QCoro::Task<void> startPrivateConversation(qint64 recipientId);
    QCoro::Task<void> createGroup(QString name, QList<qint64> memberIds);
    QCoro::Task<void> createPublicRoom(QString name, QString accessMode, QList<qint64> memberIds, bool official);
    QCoro::Task<void> removeRoom(QvRoom room, bool close, bool leave);
    QCoro::Task<void> updateRoom(QvRoom room, QString accessMode, QList<qint64> memberIds, QString name);

    // Messages of the open room: each is followed by a refresh of its messages.
    QCoro::Task<void> updateMessage(qint64 messageId, QString body);
    QCoro::Task<void> deleteMessage(qint64 messageId);
    QCoro::Task<void> reactToMessage(qint64 messageId, QString emoji);
    QCoro::Task<void> togglePin(qint64 messageId, bool pinned);
    QCoro::Task<void> toggleSavedMessage(QvMessage message);
    QCoro::Task<void> votePoll(qint64 pollId, qint64 optionId);
    // Answers whether the poll went out (false without an open room), so that the dialog stays open.
    QCoro::Task<bool> createPoll(QString question, QStringList options);

    // Lists reloaded with a second action after the first succeeded.
    QCoro::Task<void> friendAction(QString actionName, qint64 userId);
    QCoro::Task<void> sendFriendRequestByUsername(QString username);
    QCoro::Task<void> setUserBan(qint64 userId, qint64 hours, QString mode, QString reason);
    QCoro::Task<void> clearUserBan(qint64 userId);
    QCoro::Task<void> uploadGalleryImage(QString filePath, QString caption, QvContentAudience audience);
    QCoro::Task<void> updateGalleryImage(qint64 imageId, QString caption, std::optional<QvContentAudience> audience);
    QCoro::Task<void> deleteGalleryImage(qint64 imageId);
    QCoro::Task<void> createAdvertisement(qv::Json advertisement);
    QCoro::Task<void> updateAdvertisement(qint64 advertisementId, qv::Json advertisement);
    QCoro::Task<void> deleteAdvertisement(qint64 advertisementId);
    QCoro::Task<void> saveServerPost(qv::Json postFields, std::optional<qint64> postId);
    QCoro::Task<void> deleteServerPost(qint64 postId);

    // Lists replaced by the reply.
    QCoro::Task<void> loadDirectory();
    QCoro::Task<void> joinCommunityEvent(qint64 eventId, qint64 reminderMinutes);
    QCoro::Task<void> leaveCommunityEvent(qint64 eventId);
    QCoro::Task<void> deleteCommunityEvent(qint64 eventId);
    QCoro::Task<void> saveCommunityEvent(qv::Json event, std::optional<qint64> eventId);
    QCoro::Task<void> saveCommunityTeam(qv::Json team);
    QCoro::Task<void> joinCommunityTeam(QStringList answers);
    QCoro::Task<void> leaveCommunityTeam();
    QCoro::Task<void> deleteCommunityTeam(QString teamId);
    QCoro::Task<void> createVoiceChannel(QString name, QString accessMode, QList<qint64> memberIds, qint64 memberLimit,
                                         bool official);
    // A server's voice channel goes through the server channel actions.
    QCoro::Task<void> updateVoiceChannel(qint64 channelId, QString accessMode, QList<qint64> memberIds,
                                         qint64 memberLimit, QString name);
    QCoro::Task<void> deleteVoiceChannel(qint64 channelId);
    // Stories: the reply replaces the stories only for the member and session that asked; errors are the
    // caller's alone.
    QCoro::Task<void> createStory(QList<qint64> audienceServerIds, QString body, std::optional<QString> mediaPath,
                                  QString visibility);
    QCoro::Task<void> deleteStory(qint64 storyId);
    QCoro::Task<void> toggleStoryReaction(qint64 storyId, QString emoji);
    QCoro::Task<void> recordStoryView(qint64 storyId);

    // The signed-in member's profile.
    QCoro::Task<void> unlinkDiscord();
    QCoro::Task<void> uploadProfileMedia(QString filePath, bool avatar);
    QCoro::Task<void> saveProfile(QvUser edited, QString currentPassword = {}, bool updateConnections = false,
                                  bool updateLiveActivity = false);
    QCoro::Task<void> saveProfileTheme(std::optional<QvProfileTheme> theme);

    // Queries and uploads: the answer as the server gives it, no state changed.
    QCoro::Task<std::vector<qv::Json>> loadMentionSuggestions(QString query);
    QCoro::Task<std::vector<qv::Json>> pinnedMessages();
    QCoro::Task<std::vector<qv::Json>> savedMessages();
    QCoro::Task<std::vector<qv::Json>> messageReactions(qint64 messageId);
    QCoro::Task<std::vector<qv::Json>> searchGifs(QString query);
    QCoro::Task<qv::Json> globalSearch(QString query);
    QCoro::Task<void> recordAdvertisementView(qint64 advertisementId);
    QCoro::Task<QString> uploadServerMedia(QString filePath, bool banner);
    QCoro::Task<QString> uploadServerPostMedia(QString filePath, bool banner, qint64 serverId);
    QCoro::Task<QString> uploadAdvertisementMedia(QString filePath, bool banner);
    QCoro::Task<QString> uploadCommunityEventMedia(QString filePath, bool banner);
    QCoro::Task<QString> uploadCommunityTeamIcon(QString filePath);

    // Read-only figures.
    std::vector<std::pair<QString, qint64>> communityStatistics() const;
    qint64 userCreatedRoomCount() const;
    bool canCreatePublicRoom() const { return userCreatedRoomCount() < 3; }

    // Every server error of the controller funnels into this: 401 and 419 sign out locally; the message
    // becomes `error`. Does not notify.
    void _handleError(const QvApiException& error);
    // Room operations change this so that a room-list reply already under way is dropped.
    void bumpRoomListRevision();

    // What the session's stores report to the controller.
    void reportError(const QvApiException& error) override { _handleError(error); }
    void reportSecondaryFailure() override;
    void sessionChanged() override
    {
        if (!_disposed)
            notify();
    }
    // A guard over the current session: it holds while that session exists, its server session generation
    // is unchanged and no sign-out is under way. Every wait for the server re-checks it before storing.
    qv::StaleGuard currentGuard() const;

    // For tests and diagnostics.
    bool refreshTimersStarted() const { return _refreshTimersStarted; }
    qint64 refreshTimerPeriodMs() const;
    qint64 callRefreshTimerPeriodMs() const;
    bool sessionRetryPending() const { return static_cast<bool>(_sessionRetryTimer); }

signals:
    // Each property's own signal, emitted only when its value changed since the last notification.
    void phaseChanged();
    void sessionRestoringChanged();
    void sessionRestoreNoticeChanged();
    void errorChanged();
    void refreshingChanged();
    void accountDeletionPendingChanged();
    void sendingChanged();
    void messageFontSizeChanged();
    void messageFontFamilyChanged();
    // Anything of the state changed, the lists and stores read through the functions above included; the
    // list models have already followed.
    void changed();

private:
    // Re-reads the member's game activity after the profile changed; keeps the message display preferences.
    friend class qv::ProfileOperations;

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
    // The property values the views last heard of.
    struct Published
    {
        AppPhase phase = AppPhase::starting;
        bool sessionRestoring = false;
        QString sessionRestoreNotice;
        QString error;
        bool refreshing = false;
        bool accountDeletionPending = false;
        bool sending = false;
        double messageFontSize = 14.0;
        QString messageFontFamily = QStringLiteral("system");
    };
    void publishProperties();
    void notify();
    qint64 sessionGeneration() const;
    // Starts a session when the member or the server session generation differs from the current one's,
    // else updates the member of the current one; none ends the session.
    void setUser(std::optional<QvUser> user);
    // Destroys the session: nothing of the account stays, and its replies still on their way are dropped.
    void endSession();

    QCoro::Task<void> _restoreSessionAtStartup();
    void _cancelSessionRestore();
    void scheduleSessionRetry(qint64 attempt, std::optional<int> status);
    QCoro::Task<void> signedInSteps(QvUser user, bool restoreDrafts, bool extraNotify);
    QCoro::Task<void> signInWith(std::function<QCoro::Task<QvUser>()> request, bool restoreDrafts);
    QCoro::Task<void> _restoreMessageDrafts();
    QCoro::Task<void> _restoreGameActivity();
    void clearSignedInState();

    void _startRefreshTimer();
    // Every phase change goes through here: the refresh timers wake the process only in a signed-in session.
    void _setPhase(AppPhase phase);
    void _syncRefreshTimers();
    QCoro::Task<void> _runAutomaticRefresh();
    using MapList = std::vector<qv::Json>;
    QCoro::Task<void> _refreshRoomMessages(QvRoom room, QString key, qint64 sequence);
    // Marks the room read when the member sees it; true when that cleared an unread count.
    bool _markRoomRead(const QvRoom& room, const std::vector<QvMessage>& list);
    void _acknowledgeOwnSend(const QvRoom& room);
    MessageComposerDependencies composerDependencies();
    bool isOpenRoom(const QvRoom& room) const;

    void _onCallChanged();
    void _onResourceSavingChanged();
    void _onGameActivityChanged();

    std::unique_ptr<ServerClient> _server;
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
    // The operations on the shared data, one unit per area; each brings this controller's state up to date.
    std::unique_ptr<qv::OperationUnits> _operations;

    AppPhase _phase = AppPhase::starting;
    bool _sessionRestoring = false;
    std::optional<QString> _sessionRestoreNotice;
    std::optional<qv::SharedFuture<void>> _bootstrapFuture;
    std::unique_ptr<qv::Timer> _sessionRetryTimer;
    qint64 _sessionRestoreAttempt = 0;
    int _sessionRetryCount = 0;

    // The signed-in member's session: everything of the account.
    std::unique_ptr<qv::Session> _session;
    qv::RoomListModel _publicRoomModel;
    qv::RoomListModel _privateRoomModel;
    qv::MessageListModel _messageModel;
    // The message rows are made from the first read of the model on: a long room's rows cost tens of
    // milliseconds at every change, and the conversation view keeps its own list.
    bool _messageModelInUse = false;
    qv::ServerTreeModel _serverTreeModel;
    qv::MemberListModel _memberListModel;
    // The room, server and member rows likewise, from the first read of any of them on: the room views keep
    // their own lists, and a thousand rooms cost milliseconds at every change.
    bool _listModelsInUse = false;
    void feedListModels();
    void feedListModelsFromFirstRead();
    bool _messageViewVisible = true;
    std::optional<QString> _error;
    std::optional<QString> _refreshError;
    bool _accountDeletionPending = false;
    bool _sending = false;
    qint64 _ownSendRevision = 0;
    bool _foreground = true;
    // Monotonic milliseconds: a wall clock set back must not stop the full refreshes.
    std::optional<qint64> _lastFullRefreshAt;
    bool _refreshTimersStarted = false;
    bool _disposed = false;
    bool _signingOut = false;
    std::unique_ptr<qv::Timer> _refreshTimer;
    std::unique_ptr<qv::Timer> _callRefreshTimer;
    qint64 _refreshTimerPeriodMs = 0;
    qint64 _callRefreshTimerPeriodMs = 0;
    // When the refresh timers' schedule began, and whether they are armed (only while signed in).
    qint64 _refreshTimersStartedAtMs = 0;
    bool _refreshTimersArmed = false;
    double _messageFontSize = 14.0;
    QString _messageFontFamily = QStringLiteral("system");
    std::optional<CallSnapshot> _lastCallSnapshot;
    Published _published;
};
