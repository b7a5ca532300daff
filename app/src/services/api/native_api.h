#pragma once

#include "core/json.h"
#include "models/server_workspace.h"
#include "services/api/qv_api_exception.h"
#include "services/http/http_types.h"
#include "services/api/native_api_media_types.h"
#include "core/shared_future.h"
#include "models/content_audience.h"
#include "models/group_call_presence.h"
#include "models/qv_message.h"
#include "services/api/action_types.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class HttpClient;
class PersistentSessionCookieJar;
class QNetworkAccessManager;
class QvUser;
class AccountFeatureApi;
namespace qv {
class Clock;
}

// Asks the member whether a message in which the server found personal data (its kinds: "phone",
// "address", "email", …) should be sent anyway; only a true answer is consent.
using KestriveConfirmer = std::function<QCoro::Task<bool>(QStringList kinds)>;

// How one action is sent (see NativeApi::_action).
struct ActionOptions
{
    bool retried = false;          // already re-sent once after a 419
    bool kestriveRetried = false;  // already re-sent once with a confirmation token
    std::optional<HttpCancelToken> cancelToken;
    std::function<bool()> shouldContinue;  // asked before sending and after every wait
};

// The application's only client of the service's server. Every operation is an action: one POST of a
// JSON object naming it to "api/index.php" under the base address. The client keeps the session state
// (CSRF token, session generation, capability flags) and interprets every reply in _action.
class NativeApi : public QObject
{
    Q_OBJECT
public:
    // Texts of the failures every server call can end with.
    static const QString interruptedMessage;
    static const QString unreachableMessage;
    static const QString sessionChangedMessage;

    NativeApi(std::shared_ptr<HttpClient> client, QUrl baseUri, std::shared_ptr<PersistentSessionCookieJar> cookies,
              QObject* parent = nullptr);
    ~NativeApi() override;

    // The root client over the built-in server address and the application-support folder's "cookies".
    static QCoro::Task<std::unique_ptr<NativeApi>> create();
    // The root client for a base address (https, or http for a loopback host only) and a cookie folder;
    // throws std::invalid_argument for a refused address. The transport and clock are for tests.
    static std::unique_ptr<NativeApi> createWith(const QString& baseAddress, const QString& cookieFolder,
                                                 QNetworkAccessManager* transport = nullptr,
                                                 qv::Clock* clock = nullptr);
    // The base address as the client accepts it ("/" appended), or none when refused.
    static std::optional<QUrl> acceptedBaseAddress(const QString& address);

    // Sends one action. The root client advances the session generation first for the session-changing
    // actions; an account-bound client adds "expected_user_id" and its continuation.
    virtual QCoro::Task<qv::Json> action(QString name, qv::Json fields = qv::Json::object());
    // Sends one action and interprets the reply: 419 re-send after one "me", the confirmation of a
    // message with personal data, CSRF token and capabilities from 2xx replies, QvApiException otherwise.
    QCoro::Task<qv::Json> _action(QString name, qv::Json fields, ActionOptions options = {});

    // A client bound to the member `userId` while `stillValid` answers true and the session generation
    // has not moved since now.
    std::shared_ptr<AccountFeatureApi> forCurrentAccount(std::function<bool()> stillValid, qint64 userId);

    QCoro::Task<std::optional<QvUser>> restoreSession();
    QCoro::Task<QvUser> login(QString email, QString password, bool remember);
    QCoro::Task<QvUser> registerAccount(QString username, QString email, QString password, QString inviteCode);
    QCoro::Task<void> logout();
    void invalidateSession();
    QCoro::Task<void> clearLocalSession();

    qint64 sessionGeneration() const { return _sessionGeneration; }
    // The workspace built from the last "rooms" reply; empty (every capability off) until then.
    const QvServerWorkspace& workspace() const { return _workspace; }
    void setWorkspace(QvServerWorkspace workspace) { _workspace = std::move(workspace); }
    bool supportsServerRolePreview() const { return _supportsServerRolePreview; }
    bool supportsServerTemplates() const { return _supportsServerTemplates; }
    const QUrl& baseUri() const { return _baseUri; }
    const KestriveConfirmer& kestriveConfirmer() const { return _kestriveConfirmer; }
    void setKestriveConfirmer(KestriveConfirmer confirmer) { _kestriveConfirmer = std::move(confirmer); }
    // The jar (none on account-bound clients) and the HTTP client shared with every account-bound client.
    const std::shared_ptr<PersistentSessionCookieJar>& cookies() const { return _cookies; }
    const std::shared_ptr<HttpClient>& httpClient() const { return _client; }

    // Reply readers of the action catalogue: the object elements of a list (anything else: empty), and a
    // copy of an object (anything else: "Réponse du serveur invalide.").
    static std::vector<qv::Json> _maps(const qv::Json& value);
    static qv::Json _map(const qv::Json& value);

    static bool isSessionChangingAction(const QString& name);
    static bool isKestriveConfirmationAction(const QString& name);

    // --- Files: uploads, protected media and downloads; passkey and browser sign-in ---------------------
    // (native_api_media.cpp, native_api_sign_in.cpp)

    // A media path from a reply as an absolute address: an address with a scheme stays as it is, anything
    // else resolves under the base address.
    QUrl mediaUri(const QString& path) const;
    // Media that the server hands out only with the session cookie: under the base address's origin, in
    // one of the protected upload folders or one of the protected media endpoints.
    bool isProtectedMedia(const QString& path) const;

    // Uploads one file to "api/upload.php"; answers the stored media path.
    virtual QCoro::Task<QString> _upload(QString kind, QString filePath, QString fileField, UploadOptions options = {});
    // Uploads one file to "api/<endpoint>" after testing its size (1 byte to `sizeCap`).
    virtual QCoro::Task<qv::Json> _featureUpload(QString endpoint, QString filePath, qv::Json fields, qint64 sizeCap,
                                                 std::function<bool()> shouldContinue = {});
    virtual QCoro::Task<GameActivityArtwork> _gameArtworkUpload(QString title, std::optional<QString> iconPath,
                                                                std::optional<QString> bannerPath,
                                                                std::optional<qint64> expectedUserId = std::nullopt,
                                                                std::function<bool()> shouldContinue = {});
    // Streams a protected file (session cookie, no redirect, status 200 only), at most `sizeCap` bytes.
    virtual QCoro::Task<QByteArray> _featureBytes(QUrl address, qint64 sizeCap,
                                                  std::optional<qint64> expectedUserId = std::nullopt,
                                                  std::function<bool()> shouldContinue = {});
    QCoro::Task<QByteArray> authenticatedMediaBytes(QString path, qint64 limit = defaultMediaBytesLimit);
    // Uploads a message's images, then its attachments, one at a time, then sends the message.
    QCoro::Task<void> sendMessageWithMedia(QvRoom room, QString body, QStringList attachmentFiles, QStringList imageFiles,
                                           std::optional<qint64> replyToMessageId, SendMediaOptions options = {});

    // A whole downloaded attachment; the session's client (and no redirect) for protected media.
    QCoro::Task<AttachmentDownload> downloadMediaFile(QString path, QString fileName);
    // A sticker image of the service in a new temporary folder; answers the file's path. The caller owns
    // the file and its folder.
    QCoro::Task<QString> downloadStickerImage(QString path);

    // The three actions of the passkey sign-in, and nothing else (std::invalid_argument otherwise).
    QCoro::Task<qv::Json> passkeyAuthAction(QString name, qv::Json fields, std::function<bool()> current);
    // Marks the session taken over from a passkey sign-in.
    void acceptNativePasskeySession();
    QCoro::Task<QUrl> startNativeDiscordLogin(QString nonce, int callbackPort);
    QCoro::Task<QvUser> completeNativeDiscordLogin(QString ticket, QString nonce, bool remember);
    QCoro::Task<QUrl> startNativeDiscordLink();
    QCoro::Task<QvUser> unlinkDiscord();
    // --- end of files and sign-in ---------------------------------------------------------------------

    // --- Server action catalogue ----------------------------------------------------------------------
    // (native_api_account.cpp, native_api_rooms.cpp, native_api_community.cpp, native_api_servers.cpp,
    // native_api_calls.cpp)
    using MapList = std::vector<qv::Json>;

    // Account and profile
    QCoro::Task<qv::Json> profile(qint64 profileId, std::optional<qint64> serverId = std::nullopt);
    QCoro::Task<QvUser> updateProfile(QvUser edited, std::optional<QString> currentPassword,
                                      bool includeConnections, bool includeLiveStream);
    QCoro::Task<void> setPresence(QString status);
    QCoro::Task<QvUser> setGameActivity(std::optional<QString> activity, std::optional<QString> artworkKey,
                                        std::optional<qv::Json> steamAppId);
    QCoro::Task<void> friendAction(QString actionName, qint64 userId);
    QCoro::Task<void> sendFriendRequestByUsername(QString username);
    QCoro::Task<void> createReport(QString reason, qint64 targetId, QString targetType, QString details = {});
    QCoro::Task<qv::Json> globalSearch(QString query);
    QCoro::Task<QvProfileThemeStatus> profileThemeStatus();

    // Rooms and messages
    QCoro::Task<QvRoomLists> roomLists();
    QCoro::Task<qv::Json> roomDetails(QvRoom room);
    QCoro::Task<QvRoom> createPrivate(qint64 recipientId);
    QCoro::Task<QvRoom> createGroup(QString name, QList<qint64> memberIds);
    QCoro::Task<QvRoom> createPublicRoom(QString name, QString accessMode, QList<qint64> memberIds, bool official);
    QCoro::Task<void> updateRoom(QvRoom room, QString accessMode, QList<qint64> memberIds, QString name);
    QCoro::Task<void> removeRoom(QvRoom room, bool close, bool leave);
    QCoro::Task<void> setRoomNotifications(QvRoom room, bool muted);
    QCoro::Task<void> markRoomRead(QvRoom room, qint64 lastMessageId);
    QCoro::Task<void> setTyping(QvRoom room, bool typing);
    QCoro::Task<MapList> mentionSuggestions(QvRoom room, QString query);
    QCoro::Task<std::vector<QvMessage>> messages(QvRoom room, std::optional<qint64> contextMessageId = std::nullopt);
    QCoro::Task<void> updateMessage(qint64 messageId, QString body);
    QCoro::Task<void> deleteMessage(qint64 messageId);
    QCoro::Task<void> togglePin(qint64 messageId, bool pinned);
    QCoro::Task<MapList> pinnedMessages(QvRoom room);
    QCoro::Task<void> toggleSavedMessage(qint64 messageId, bool saved);
    QCoro::Task<MapList> savedMessages();
    QCoro::Task<void> toggleReaction(qint64 messageId, QString emoji);
    QCoro::Task<MapList> messageReactions(qint64 messageId);
    QCoro::Task<void> votePoll(qint64 pollId, qint64 optionId);
    QCoro::Task<void> createPoll(QvRoom room, QString question, QStringList options);
    QCoro::Task<qv::Json> messageTools();
    QCoro::Task<MapList> searchGifs(QString query);
    QCoro::Task<void> sendGiphyGif(QvRoom room, QString gifId);
    QCoro::Task<qv::Json> linkPreview(QString url);
    QCoro::Task<qv::Json> voiceNoteTranscription(qint64 messageId, QString filePath);
    QCoro::Task<void> sendVoiceMessage(QString body);
    static std::vector<QvRoom> _roomList(const qv::Json& list, const QString& type);

    // Community content
    QCoro::Task<MapList> stories();
    QCoro::Task<MapList> createStory(QList<qint64> audienceServerIds, QString body, std::optional<QString> mediaPath,
                                     QString visibility);
    QCoro::Task<MapList> deleteStory(qint64 storyId);
    QCoro::Task<qv::Json> storyViewers(qint64 storyId, std::optional<qint64> beforeViewerId = std::nullopt);
    QCoro::Task<void> replyToStory(qint64 storyId, QString body);
    QCoro::Task<MapList> toggleStoryReaction(qint64 storyId, QString emoji);
    QCoro::Task<MapList> recordStoryView(qint64 storyId);
    QCoro::Task<MapList> gallery();
    QCoro::Task<void> updateGalleryImage(qint64 imageId, QString caption, std::optional<QvContentAudience> audience);
    QCoro::Task<void> deleteGalleryImage(qint64 imageId);
    QCoro::Task<MapList> advertisements();
    QCoro::Task<void> createAdvertisement(qv::Json advertisement);
    QCoro::Task<void> updateAdvertisement(qint64 advertisementId, qv::Json advertisement);
    QCoro::Task<void> deleteAdvertisement(qint64 advertisementId);
    QCoro::Task<void> recordAdvertisementView(qint64 advertisementId);
    QCoro::Task<MapList> communityEvents();
    QCoro::Task<MapList> saveCommunityEvent(qv::Json event, std::optional<qint64> eventId = std::nullopt);
    QCoro::Task<MapList> deleteCommunityEvent(qint64 eventId);
    QCoro::Task<MapList> joinCommunityEvent(qint64 eventId, qint64 reminderMinutes);
    QCoro::Task<MapList> leaveCommunityEvent(qint64 eventId);
    QCoro::Task<qv::Json> communityTeams();
    QCoro::Task<qv::Json> saveCommunityTeam(qv::Json team);
    QCoro::Task<qv::Json> deleteCommunityTeam(QString teamId);
    QCoro::Task<qv::Json> joinCommunityTeam(QStringList answers);
    QCoro::Task<qv::Json> leaveCommunityTeam();
    QCoro::Task<MapList> directory();

    // Server administration
    QCoro::Task<MapList> createServer(QString name, QString description, std::optional<QString> iconPath,
                                      std::optional<QString> bannerPath, QString templateId);
    QCoro::Task<MapList> updateServer(qint64 serverId, QString name, QString description,
                                      std::optional<QString> iconPath, std::optional<QString> bannerPath);
    QCoro::Task<MapList> deleteServer(qint64 serverId);
    QCoro::Task<MapList> leaveServer(qint64 serverId);
    QCoro::Task<MapList> createServerCategory(qint64 serverId, QString name);
    QCoro::Task<MapList> updateServerCategory(qint64 serverId, qint64 categoryId, QString name);
    QCoro::Task<MapList> deleteServerCategory(qint64 serverId, qint64 categoryId);
    QCoro::Task<MapList> createServerChannel(qint64 serverId, QString channelType, QString name,
                                             std::optional<qint64> categoryId, QString icon, QString accessMode,
                                             QList<qint64> memberIds, std::optional<QString> channelKind, bool isNsfw,
                                             std::optional<qint64> slowmodeSeconds = std::nullopt);
    QCoro::Task<MapList> updateServerChannel(qint64 serverId, QString channelType, qint64 channelId, QString name,
                                             std::optional<qint64> categoryId, QString icon, QString accessMode,
                                             QList<qint64> memberIds, std::optional<QString> channelKind,
                                             ServerChannelOptions options = {});
    QCoro::Task<MapList> deleteServerChannel(qint64 serverId, QString channelType, qint64 channelId);
    QCoro::Task<MapList> reorderServerChannels(qint64 serverId, QList<qint64> channelIds, QString channelType);
    QCoro::Task<void> reorderChannels(QList<qint64> channelIds, QString channelType);
    QCoro::Task<MapList> serverMembers(qint64 serverId);
    QCoro::Task<MapList> updateServerMemberRole(qint64 serverId, qint64 userId, QString role);
    QCoro::Task<MapList> deleteServerRole(qint64 serverId, qint64 roleId);
    QCoro::Task<void> setUserBan(qint64 userId, qint64 hours, QString mode, QString reason);
    QCoro::Task<void> clearUserBan(qint64 userId);
    QCoro::Task<qv::Json> createServerInvite(qint64 serverId);
    QCoro::Task<MapList> registrationInviteCodes();
    QCoro::Task<qv::Json> createRegistrationInviteCode(QString label, qint64 maxUses);
    QCoro::Task<MapList> revokeRegistrationInviteCode(qint64 codeId);
    QCoro::Task<MapList> serverPosts();
    QCoro::Task<void> saveServerPost(qv::Json postFields, std::optional<qint64> postId = std::nullopt);
    QCoro::Task<void> deleteServerPost(qint64 postId);
    QCoro::Task<MapList> typingMembers(QvRoom room);

    // Calls, voice channels and the soundboard
    QCoro::Task<qv::Json> startCall(qint64 conversationId, QString mediaType,
                                std::optional<qint64> expectedCallId = std::nullopt);
    QCoro::Task<qv::Json> acceptCall(qint64 callId);
    QCoro::Task<void> declineCall(qint64 callId);
    QCoro::Task<void> leaveCall(qint64 callId);
    QCoro::Task<MapList> incomingCalls();
    QCoro::Task<qv::Json> callState(qint64 callId, qint64 afterSignalId);
    QCoro::Task<void> sendCallSignal(qint64 callId, qint64 recipientId, qv::Json signal);
    QCoro::Task<void> updateCallMediaState(qint64 callId, bool muted, bool deafened, bool screenSharing,
                                           bool cameraEnabled);
    QCoro::Task<void> updateCallScreenViewing(qint64 callId, qint64 sharerId, bool viewing);
    QCoro::Task<std::map<qint64, GroupCallPresence>> groupCallPresence();
    QCoro::Task<MapList> voiceChannels();
    QCoro::Task<qv::Json> joinVoiceChannel(qint64 channelId);
    QCoro::Task<void> leaveVoiceChannel(qint64 channelId);
    QCoro::Task<qv::Json> voiceState(qint64 afterSignalId);
    QCoro::Task<void> sendVoiceSignal(qint64 channelId, qint64 recipientId, qv::Json signal);
    QCoro::Task<void> updateVoiceMediaState(bool muted, bool deafened, bool screenSharing, bool cameraEnabled);
    QCoro::Task<void> updateVoiceScreenViewing(qint64 channelId, qint64 sharerId, bool viewing);
    QCoro::Task<void> recordVoiceActivity();
    QCoro::Task<MapList> createVoiceChannel(QString name, QString accessMode, QList<qint64> memberIds,
                                            qint64 memberLimit, bool official = false);
    QCoro::Task<MapList> updateVoiceChannel(qint64 channelId, QString accessMode, QList<qint64> memberIds,
                                            qint64 memberLimit, QString name);
    QCoro::Task<MapList> deleteVoiceChannel(qint64 channelId);
    QCoro::Task<qv::Json> webRtcConfig();
    QCoro::Task<MapList> soundboardSounds();
    QCoro::Task<MapList> createSoundboardSound(QString label, QString filePath, QString mimeType,
                                               qint64 sourceDurationMs, qint64 startMs, qint64 endMs, double volume);
    QCoro::Task<MapList> updateSoundboardSound(qint64 soundId, QString label, qint64 startMs, qint64 endMs,
                                               double volume);
    QCoro::Task<MapList> deleteSoundboardSound(qint64 soundId);

    // Files of the catalogue (native_api_action_uploads.cpp)
    QCoro::Task<QvUser> uploadProfileMedia(QString filePath, bool avatar);
    QCoro::Task<qv::Json> uploadStudyPdf(QString filePath, qint64 classId);
    QCoro::Task<QString> uploadGroupIcon(qint64 conversationId, QString filePath);
    // The voice note in a new owner-only temporary folder; the caller owns the file and its folder.
    QCoro::Task<QString> voiceNotePlaybackFile(QString mediaPath);
    QCoro::Task<QString> uploadStoryMedia(QString filePath);
    QCoro::Task<void> uploadGalleryImage(QString filePath, QString caption, QvContentAudience audience);
    QCoro::Task<QString> uploadAdvertisementMedia(QString filePath, bool banner);
    QCoro::Task<QString> uploadCommunityEventMedia(QString filePath, bool banner);
    QCoro::Task<QString> uploadCommunityTeamIcon(QString filePath);
    QCoro::Task<QString> uploadCommunityMedia(QString filePath, bool entranceSound, qint64 ownerUserId);
    QCoro::Task<QString> uploadServerMedia(QString filePath, bool banner);
    QCoro::Task<QString> uploadServerPostMedia(QString filePath, bool banner, qint64 serverId);
    QCoro::Task<qv::Json> uploadSoundboardAudio(QString filePath);

    // The clock of the room-list retry pause (the system clock unless a test sets another).
    void setActionClock(qv::Clock* clock) { _actionClock = clock; }
    qv::Clock& actionClock() const;

private:
    struct LinkPreviewEntry {
        qv::SharedFuture<qv::Json> preview;
    };
    struct UploadReply {
        std::optional<int> status;
        qv::Json body;
    };
    QCoro::Task<UploadReply> postUploadForm(MultipartForm form, QString unreachable);
    QCoro::Task<QvRoomLists> roomListsOnce();
    QCoro::Task<qv::Json> fetchLinkPreview(QString url);
    std::map<QString, std::shared_ptr<LinkPreviewEntry>> _linkPreviews;
    qv::Clock* _actionClock = nullptr;
    // --- end of the server action catalogue ----------------------------------------------------------

protected:
    static void _requireContinuation(const std::function<bool()>& shouldContinue);
    static std::optional<qv::Json> _responseMap(const QByteArray& body);
    // POSTs a multipart form to "api/<endpoint>"; every status comes back, a transport failure is the
    // given French text.
    QCoro::Task<HttpResponse> _postForm(QString endpoint, MultipartForm form, QString unreachable,
                                        std::optional<HttpCancelToken> cancel = std::nullopt);

    std::shared_ptr<HttpClient> _client;
    QUrl _baseUri;
    std::shared_ptr<PersistentSessionCookieJar> _cookies;
    QString _csrfToken;
    QvServerWorkspace _workspace;
    qint64 _sessionGeneration = 0;
    bool _supportsServerRolePreview = false;
    bool _supportsServerTemplates = false;
    KestriveConfirmer _kestriveConfirmer;
};

// A client bound to one member: every action carries "expected_user_id" and goes through the parent's
// _action with a continuation that fails once the caller's predicate stops answering true or the parent's
// session generation moved.
class AccountFeatureApi : public NativeApi
{
    Q_OBJECT
public:
    AccountFeatureApi(NativeApi& parent, qint64 expectedUserId, std::function<bool()> continuation);

    QCoro::Task<qv::Json> action(QString name, qv::Json fields = qv::Json::object()) override;

    // Files through the parent, carrying this member's id and stopping with this client's continuation.
    QCoro::Task<QString> _upload(QString kind, QString filePath, QString fileField, UploadOptions options = {}) override;
    QCoro::Task<qv::Json> _featureUpload(QString endpoint, QString filePath, qv::Json fields, qint64 sizeCap,
                                         std::function<bool()> shouldContinue = {}) override;
    QCoro::Task<GameActivityArtwork> _gameArtworkUpload(QString title, std::optional<QString> iconPath,
                                                        std::optional<QString> bannerPath,
                                                        std::optional<qint64> expectedUserId = std::nullopt,
                                                        std::function<bool()> shouldContinue = {}) override;
    QCoro::Task<QByteArray> _featureBytes(QUrl address, qint64 sizeCap, std::optional<qint64> expectedUserId = std::nullopt,
                                          std::function<bool()> shouldContinue = {}) override;

    qint64 expectedUserId() const { return _expectedUserId; }
    const std::function<bool()>& continuation() const { return _continuation; }
    NativeApi* parentApi() const { return _parent; }

    // --- Server action catalogue: operations of the account-bound client only ------------------------
    QCoro::Task<QvUser> setProfileTheme(std::optional<QvProfileTheme> theme, qint64 userId);
    QCoro::Task<std::vector<GameActivityArtwork>> listGameArtwork();
    QCoro::Task<std::vector<GameActivityCatalogGame>> searchGameArtwork(QString query);
    QCoro::Task<GameActivityArtwork> resolveGameArtwork(QString artworkKey);
    QCoro::Task<void> deleteGameArtwork(QString artworkKey);
    QCoro::Task<qv::Json> translateMessage(qint64 messageId, QString targetLanguage, QString expectedProvider);
    QCoro::Task<QString> revealMessageImage(qint64 messageId, qint64 imageId);
    QCoro::Task<qv::Json> serverProfile(qint64 serverId, qint64 userId);
    QCoro::Task<void> updateServerProfile(qint64 serverId, QString displayName, QString bio, QString avatarPath);
    QCoro::Task<QByteArray> bugReportScreenshotBytes(QString screenshotId);
    QCoro::Task<QString> uploadBugReportScreenshot(QString filePath);
    QCoro::Task<qv::Json> uploadSticker(QString filePath, QString name, qint64 packId);
    QCoro::Task<QString> uploadServerProfileAvatar(qint64 serverId, QString filePath);
    // --- end of the account-bound operations ---------------------------------------------------------

private:
    QPointer<NativeApi> _parent;
    qint64 _expectedUserId;
    std::function<bool()> _continuation;
};
