#pragma once

#include "standin_server/api_error.h"
#include "standin_server/standin_database.h"

#include <QByteArray>
#include <QObject>
#include <QThreadPool>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace qv::standin {

struct StandinCalls;
struct StandinRightsHolder;

// The rights of someone holding only the default role and one role (the role preview): server-wide, and in a
// channel given by its type, id and category.
struct StandinRightsPreview
{
    Json server;
    std::function<Json(const QString& type, qint64 channelId, qint64 categoryId)> channel;
};
struct FormPart;

// One ICE server that "webrtc_config" lists.
struct StandinIceServer
{
    QString url;
    QString username;
    QString credential;
};

struct StandinOptions
{
    // The ICE servers handed to calls (none by default).
    std::vector<StandinIceServer> iceServers;
    // Folder of the SQLite file and of the uploaded files; created when missing.
    QString dataDir;
    // PBKDF2 work factor for new password records.
    int passwordIterations = 100000;
    qint64 chatImageMaxBytes = 10 * 1024 * 1024;
    qint64 chatAttachmentMaxBytes = 25 * 1024 * 1024;
    qint64 actionBodyMaxBytes = 1024 * 1024;
    // Connections: the time a request's head may take to arrive, the time a connection may stay idle (or
    // stall in a body) and how many may be open at once.
    int headerTimeoutMs = 10 * 1000;
    int idleTimeoutMs = 30 * 1000;
    int maxConnections = 64;
    // Servers: the workspace capability and the member's servers in the rooms reply (standin_servers.cpp).
    bool serverWorkspaces = false;
    // Wall clock in UTC; the system clock when not set.
    std::function<QDateTime()> now;
};

// One HTTP request as the service sees it. Header names are lower-case.
struct HttpRequest
{
    QByteArray method;
    QString path; // without the leading "/" and without the query
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers;
    QByteArray body;

    QByteArray header(const QByteArray& lowerName) const { return headers.value(lowerName); }
};

struct HttpReply
{
    int status = 200;
    QByteArray contentType = "application/json; charset=utf-8";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers; // may hold several Set-Cookie
};

// A small page the stand-in serves to a browser (a consent or invitation page): the title escaped, the content
// as given (built by the caller from escaped parts), never cached, sending no referrer, running no script.
HttpReply htmlPage(int status, const QString& title, const QString& content,
                   const QByteArray& contentPolicy = QByteArrayLiteral("default-src 'none'"));

struct NewUser
{
    QString username;
    QString email;
    QString password;
};

// The stand-in's behaviour: the JSON actions of api/index.php, uploads to api/upload.php and protected
// media under uploads/. Independent of the socket layer so that it can be driven directly.
class StandinService
{
public:
    // A "soundboard" call signal of `senderId` as the relay of call signals hands it on: with the sound's
    // file and clip values.
    Json soundboardSignal(qint64 senderId, const Json& signal);
    // Demo data: a soundboard sound of `userId` made of `audio` (its whole file played), and the member's
    // entrance sound in voice channels.
    void addSoundboardSound(qint64 userId, const QString& label, const QByteArray& audio, qint64 durationMs);
    // Calls and voice channels: a seeded voice channel ("voice" or "conference", moderated by
    // `moderatorId`; a name already present is kept as it is), and a member's name as the participant lists show it.
    void addVoiceChannel(const QString& name, const QString& kind, qint64 moderatorId = 0);
    // Voice channels made by members (standin_calls.cpp): a seeded one with its slug, official flag and
    // access; site administrators (role "admin") manage every channel and create official ones.
    void addVoiceChannelEntry(const QString& name, const QString& slug, bool official, const QString& accessMode,
                              std::vector<qint64> allowed, qint64 creatorId);
    void setSiteAdmin(qint64 userId);
    bool isSiteAdmin(qint64 userId);
    // A group of these members (made once) with a call going on between the last two of them.
    void seedDemoGroupCall(const QList<qint64>& members, const QString& groupName);
    QString usernameOf(qint64 userId);
    void setEntranceSound(qint64 userId, const QByteArray& audio, qint64 durationMs, double volume);
    // The member's entrance sound as "voice_join" hands it to the channel ("type", "url", "volume",
    // "duration_ms"), or null.
    Json entranceSound(qint64 userId);
    // Members' pictures (standin_avatars.cpp): a demo picture for a member who has none, the member's
    // picture path for the replies (or null), and whether a stored path is some member's picture.
    void setDemoAvatar(qint64 userId, const QByteArray& png);
    Json avatarPathOf(qint64 userId);
    bool isMemberAvatar(const QString& path);
    static constexpr const char* kSessionCookie = "quorvane_session";

    explicit StandinService(StandinOptions options);
    ~StandinService();

    using ReplyHandler = std::function<void(HttpReply)>;
    // Answers one request through `done`, at once or, when a password must be hashed or verified, later
    // from the event loop: the hashing runs on a worker thread and never holds up other requests.
    void handle(HttpRequest request, ReplyHandler done);
    // The refusal (413) of a request whose announced body is over the limit of its address, if any.
    std::optional<HttpReply> refuseBody(const HttpRequest& head, qint64 contentLength) const;

    // The address this server is reached at ("http://127.0.0.1:<port>/"), for the links it hands out.
    void setBaseUrl(const QUrl& base) { _baseUrl = base; }
    // "messages" answers with the room's whole history instead of its latest page (a server may; the
    // benches open a long room that way).
    void setWholeRoomMessages(bool whole) { _wholeRoomMessages = whole; }

    // Direct access for seeding and tests.
    StandinDatabase& database() { return *_db; }
    qint64 createUser(const NewUser& user);
    void setPassword(qint64 userId, const QString& password);
    std::optional<qint64> userIdByUsername(const QString& username);
    // One room's entry of the "rooms" reply, read for that room alone; none when the room does not exist.
    std::optional<Json> roomEntry(qint64 roomId, qint64 viewerId);
    // One message's entry of the message replies, read for that message alone (404 when there is none).
    Json messageJsonById(qint64 messageId, qint64 viewerId);
    // Checks a new member's fields (throws ApiError 422).
    void checkNewUser(const NewUser& user);
    qint64 insertUser(const NewUser& user, const QString& passwordRecord);
    qint64 createPublicRoom(const QString& name, qint64 createdBy, bool isDefault = false);
    qint64 createPrivateRoom(const QList<qint64>& members, const QString& groupName = {});
    qint64 addMessage(qint64 roomId, qint64 authorId, const QString& body);
    // A call message of the conversation (standin_calls.cpp): kind "call" with its `call_event`.
    qint64 addCallMessage(qint64 roomId, qint64 authorId, const QString& event);
    QString nowText() const;
    // Demo data (standin_message_actions.cpp): a poll on a message, and the long room "Atelier" with markup,
    // mentions, replies, an edit, a pin, reactions and a poll (added once, also to data seeded before it).
    qint64 addPoll(qint64 messageId, const QString& question, const QStringList& options);
    void seedMessageShowcase(qint64 firstId, qint64 secondId);
    // Demo data (standin_composer.cpp): a voice note of `authorId` in the public room `roomName`, its WAV made
    // now, with its stored transcription (once).
    void seedVoiceNoteDemo(qint64 authorId, const QString& roomName, const QString& transcription);
    // Room tools (standin_search.cpp): a third member, a group of someone else's, unread messages, a pin and
    // a save; also given to a stand-in seeded before them.
    void seedRoomToolsDemo(qint64 firstId, qint64 secondId);
    // Demo data: an entry of `userId`'s notification centre (standin_notifications.cpp).
    void addNotification(qint64 userId, const QString& id, const QString& kind, const Json& destination,
                         const QString& title, const QString& body);
    // Servers (standin_servers.cpp): a server prepared from a template, founded by `ownerId`; a channel of
    // it (its id: the room's for a text channel); a member with a function ("owner", "admin", "moderator",
    // "member"); the two demo servers (once).
    qint64 createServer(qint64 ownerId, const QString& name, const QString& description, const QString& templateId,
                        const QString& iconPath, const QString& bannerPath);
    qint64 addServerChannel(qint64 serverId, const QString& name, const QString& kind, qint64 categoryId,
                            qint64 creatorId, int position);
    void addServerMember(qint64 serverId, qint64 userId, const QString& function);
    void seedDemoServers(const QList<qint64>& members);
    // Moderation of the first member's demo server (standin_server_moderation.cpp), added once.
    void seedModerationDemo(qint64 ownerId, qint64 moderatorId);
    // A third server that the second demo member is not in, with an invitation of fixed code for the join
    // dialog's demo. Added once.
    void seedInvitationDemo(qint64 ownerId);
    // Site administration (standin_account_admin.cpp): account bans, official rooms, registration codes;
    // demo codes, a ban of `bannedId` and an official server with the invitation "quorvane-officiel" (once).
    void registerAccountAdminActions();
    std::optional<QString> accountBannedUntil(qint64 userId);
    void seedAccountAdminDemo(qint64 adminId, qint64 bannedId, qint64 officialOwnerId);
    // Server settings demo: the workshop's welcome channel (once).
    void seedServerSettingsDemo();
    void seedServerTagsDemo(); // server tags
    void seedCommunityEventsDemo(); // community events
    void seedFeaturesDemo(); // community features: demo advertisements
    void seedMemberProfilesDemo(); // member profile cards
    void seedForumDemo(qint64 first, qint64 second); // server forums: the workshop's forum channel (once)
    void seedCommunityPageDemo(); // community page: listings on the workshop server and two teams
    // A listing's picture ("post_logo", "post_banner", for `serverId`) or a team's logo ("team_icon").
    Json storeCommunityUpload(qint64 userId, const QString& kind, std::optional<qint64> serverId, const QByteArray& bytes,
                              const QString& extension, const QByteArray& mime);
    // Demo data: lea's request to camille, camille's to sami, yanis blocked, official and listed rooms
    // (standin_friends.cpp).
    void seedFriendsDemo(qint64 camille, qint64 noah);
    // Message media: the text channel "Médias" of the demo server "Atelier Quorvane" with one, three and
    // six pictures, a masked one, a GIF, a PDF and a link with its preview (standin_media.cpp; once, after
    // the demo servers). Data seeded when it was a community room gets that room as the channel.
    void seedMediaShowcase(qint64 camille, qint64 noah);
    // The room of that channel, once seeded.
    std::optional<qint64> demoMediaRoom();
    // Shared files and links for the media library, in the media room (once).
    void seedLibraryDemo(qint64 camille, qint64 noah);
    // Stories and gallery images of both (standin_gallery.cpp), made from the media showcase's pictures; once.
    void seedStoriesAndGallery(qint64 camille, qint64 noah);
    // Game activity (standin_game_activity.cpp): demo members playing a game; once.
    void seedGameActivityDemo();
    // Spotify and live streams (standin_spotify_live.cpp): noah shares his listening, camille her stream.
    void seedSpotifyLiveDemo();
    // Study mode (standin_study.cpp): a class of `owner` with `writer`, subjects, card topics and a PDF; once.
    void seedStudyDemo(qint64 owner, qint64 writer);
    // Account tools (standin_account_tools.cpp): sessions of `first` on other devices and bug reports of both
    // (once); the last account deletion code "mailed" to a member, read from the data folder's outbox.
    void seedAccountToolsDemo(qint64 first, qint64 second);
    std::optional<QString> accountDeletionOutbox(qint64 userId) const;

private:
    struct Session
    {
        qint64 id;
        qint64 userId;
        QString csrf;
    };
    struct Room
    {
        qint64 id;
        QString type;
        QString name;
        bool isGroup;
        QString accessMode;
        bool isDefault;
        std::optional<qint64> createdBy;
        QString createdAt;
    };
    struct ActionReply
    {
        int status = 200;
        Json body = Json::object();
        // Members already written as JSON text, put after the body's own: a list of ten thousand entries is
        // written entry by entry as it is built, and the reply never holds it whole as a tree. Shared: a text
        // kept for the next same request is not copied.
        std::vector<std::pair<std::string, std::shared_ptr<const std::string>>> written;
        QList<QByteArray> setCookies;
    };
    struct ActionContext;
    // Password work of an action: `work` runs on a worker thread (pure: no database, no member of the
    // service), then `finish` completes the action on the event loop with its result.
    struct PasswordStep
    {
        std::function<QString()> work;
        std::function<void(ActionContext&, const QString&)> finish;
    };
    struct ActionContext
    {
        const HttpRequest& request;
        const Json& body;
        std::optional<Session> session;
        ActionReply reply;
        std::optional<PasswordStep> passwordStep;
    };
    using Handler = void (StandinService::*)(ActionContext&);
    struct ActionSpec
    {
        Handler handler;
        bool needsSession;
        bool needsCsrf;
    };

    HttpReply handleSync(const HttpRequest& request);
    void handleAction(std::shared_ptr<const HttpRequest> request, ReplyHandler done);
    static HttpReply actionHttpReply(const ActionContext& ctx);
    HttpReply handleUpload(const HttpRequest& request);
    HttpReply handleMedia(const HttpRequest& request);
    Session mediaReader(const HttpRequest& request, const QRegularExpression& pattern, const QString& goneText);
    // GET updates/windows/native/latest.json: the update manifest of the build the client runs.
    HttpReply handleUpdateManifest(const HttpRequest& request);
    // The pages the member's browser shows during a browser sign-in: the provider's authorisation page and
    // its answer, the passkey page and its answer.
    HttpReply handleBrowserPage(const HttpRequest& request);
    HttpReply discordAuthorizePage(const HttpRequest& request);
    HttpReply discordDecision(const HttpRequest& request);
    HttpReply passkeyPage(const HttpRequest& request);
    HttpReply passkeyDecision(const HttpRequest& request);

    std::optional<Session> sessionOf(const HttpRequest& request);
    QByteArray sessionCookie(const QString& token, bool persistent) const;
    QByteArray clearedSessionCookie() const;
    void openSession(ActionContext& ctx, qint64 userId, bool persistent);
    void closeRequestSession(const HttpRequest& request);

    // Actions.
    void actionMe(ActionContext& ctx);
    void actionLogin(ActionContext& ctx);
    void actionRegister(ActionContext& ctx);
    void actionLogout(ActionContext& ctx);
    void actionRooms(ActionContext& ctx);
    void actionPublicChannelDetails(ActionContext& ctx);
    void actionGroupDetails(ActionContext& ctx);
    void actionMessages(ActionContext& ctx);
    void actionSendMessage(ActionContext& ctx);
    void actionMarkRoomRead(ActionContext& ctx);
    void actionSetTyping(ActionContext& ctx);
    void actionTypingMembers(ActionContext& ctx);
    void actionDirectory(ActionContext& ctx);
    void actionEmptyList(ActionContext& ctx);
    // The notification centre (standin_notifications.cpp).
    void ensureNotificationTable();
    // Friends, blocks and each member's room order (standin_friends.cpp); "rooms" and "directory" are
    // answered there with the member's order and relationships.
    void registerFriendActions();
    void ensureFriendTables();
    QString relationship(qint64 viewer, qint64 other);
    void addFriendRequest(qint64 from, qint64 to, bool accepted);
    void addBlock(qint64 blocker, qint64 blocked);
    void actionFriendsDirectory(ActionContext& ctx);
    void actionFriendRequest(ActionContext& ctx);
    void actionAcceptFriend(ActionContext& ctx);
    void actionRemoveFriend(ActionContext& ctx);
    void actionBlockMember(ActionContext& ctx);
    void actionReorderChannel(ActionContext& ctx);
    void actionRoomsInOrder(ActionContext& ctx);
    void applyChannelOrder(qint64 userId, const QString& type, Json& list);
    void actionNotificationCenter(ActionContext& ctx);
    void actionReadNotification(ActionContext& ctx);
    void actionReadAllNotifications(ActionContext& ctx);
    void actionNotificationTarget(ActionContext& ctx);
    void markNotifications(ActionContext& ctx, const QStringList& ids);
    // Stories with their views and reactions (standin_stories.cpp).
    void ensureStoryTables();
    QString storyCutoffText() const;
    bool canSeeStory(qint64 storyId, qint64 viewerId);
    Json storiesFor(qint64 viewerId);
    qint64 requireVisibleStory(ActionContext& ctx);
    void actionStories(ActionContext& ctx);
    void actionCreateStory(ActionContext& ctx);
    void actionDeleteStory(ActionContext& ctx);
    void actionToggleStoryReaction(ActionContext& ctx);
    void actionStoryView(ActionContext& ctx);
    void actionStoryViewers(ActionContext& ctx);
    void actionReplyToStory(ActionContext& ctx);
    // The gallery, content audiences and the files of stories and gallery images (standin_gallery.cpp).
    // Game activity and its artwork (standin_game_activity.cpp).
    void ensureGameActivityTables();
    void registerGameActivityActions();
    void addGameActivity(Json& user, qint64 userId);
    // What a message's author plays, as messages carry it; null when nothing, or when the author is invisible.
    Json authorGameActivity(qint64 authorId, const QString& presence);
    void setGameActivity(qint64 userId, const QString& activity, std::optional<qint64> steamAppId,
                         std::optional<QString> artworkKey);
    std::optional<Json> gameArtworkFor(qint64 ownerId, const QString& key);
    void actionSetGameActivity(ActionContext& ctx);
    // Spotify and live streams (standin_spotify_live.cpp).
    void ensureSpotifyLiveTables();
    void registerSpotifyLiveActions();
    Json spotifyStatus(qint64 userId);
    void actionSpotify(ActionContext& ctx);
    HttpReply handleSpotifyPage(const HttpRequest& request);
    // The observations of a profile: "spotify_activity" and "live_activity", made fresh at each read.
    void addStreamingActivity(qint64 userId, Json& profile);
    Json liveStreamPlatforms();
    void actionSearchGameArtwork(ActionContext& ctx);
    void actionResolveGameArtwork(ActionContext& ctx);
    void actionListGameArtwork(ActionContext& ctx);
    void actionDeleteGameArtwork(ActionContext& ctx);
    HttpReply handleGameArtworkUpload(const HttpRequest& request);
    // Study mode: classes, subjects, topics, invitations, progress and the class PDFs (standin_study.cpp).
    void ensureStudyTables();
    void registerStudyActions();
    QString studyRole(qint64 classId, qint64 userId);
    Json studyTopicJson(const QSqlQuery& row, qint64 viewerId);
    Json studyClassJson(qint64 classId, qint64 viewerId);
    qint64 studyCreateClass(qint64 ownerId, const QString& name, const QString& description);
    void actionStudy(ActionContext& ctx);
    HttpReply handleStudyUpload(const HttpRequest& request);
    HttpReply handleStudyMedia(const HttpRequest& request);
    // Account tools: device sessions, account deletion, bug reports and their screenshots (standin_account_tools.cpp).
    void registerAccountToolsActions();
    void actionAccountTools(ActionContext& ctx);
    bool deleteAccountData(qint64 userId, const Json& ownershipActions);
    HttpReply handleBugReportMedia(const HttpRequest& request);
    void ensureGalleryTables();
    std::vector<qint64> contentAudienceServers(qint64 authorId, const QString& visibility, const Json& ids);
    void setContentAudience(const QString& kind, qint64 contentId, const std::vector<qint64>& servers);
    Json contentAudienceJson(const QString& kind, qint64 contentId);
    bool inContentAudience(const QString& kind, qint64 contentId, qint64 authorId, const QString& visibility,
                           qint64 viewerId);
    bool canSeeGalleryImage(qint64 imageId, qint64 viewerId);
    Json galleryEntry(qint64 imageId, qint64 viewerId);
    Json galleryCounters(qint64 imageId, qint64 viewerId);
    qint64 requireVisibleGalleryImage(ActionContext& ctx);
    qint64 requireManagedGalleryImage(ActionContext& ctx);
    void actionGallery(ActionContext& ctx);
    void actionUpdateGalleryImage(ActionContext& ctx);
    void actionDeleteGalleryImage(ActionContext& ctx);
    void actionGalleryOpen(ActionContext& ctx);
    void actionGalleryLike(ActionContext& ctx);
    Json storeContentUpload(qint64 userId, const QString& kind, const QList<FormPart>& parts, const QByteArray& bytes,
                            const QString& extension, const QString& mime, const QString& originalName);
    HttpReply handleContentMedia(const HttpRequest& request);
    // The member's soundboard (standin_soundboard.cpp).
    void actionSoundboardSounds(ActionContext& ctx);
    void actionCreateSoundboardSound(ActionContext& ctx);
    void actionUpdateSoundboardSound(ActionContext& ctx);
    void actionDeleteSoundboardSound(ActionContext& ctx);
    Json soundboardList(qint64 userId);
    HttpReply handleSoundboardFile(const HttpRequest& request);
    // The composer (standin_composer.cpp): mention suggestions and voice-note transcriptions (the message
    // tools it reads are answered with the pickers' in standin_pickers.cpp).
    void actionMentionSuggestions(ActionContext& ctx);
    void actionVoiceNoteTranscription(ActionContext& ctx);
    void ensureVoiceNoteTranscriptTable();
    void actionDiscordLoginStart(ActionContext& ctx);
    void actionDiscordLoginComplete(ActionContext& ctx);
    void actionDiscordLink(ActionContext& ctx);
    void actionUnlinkDiscord(ActionContext& ctx);
    void actionPasskeyStatus(ActionContext& ctx);
    void actionPasskeyLoginStart(ActionContext& ctx);
    void actionPasskeyLoginComplete(ActionContext& ctx);
    void actionUpdatePresenceStatus(ActionContext& ctx);
    void actionNoContent(ActionContext& ctx);
    void actionCommunityTeams(ActionContext& ctx);

    // A room's media library (standin_library.cpp) and the profile card's theme (standin_profile_theme.cpp).
    void actionConversationMediaLibrary(ActionContext& ctx);
    void ensureProfileThemeTable();
    Json storedProfileTheme(qint64 userId);
    void actionProfileThemeStatus(ActionContext& ctx);
    void actionSetProfileTheme(ActionContext& ctx);
    // The settings page (standin_settings.cpp): the application theme and the pages it opens.
    void actionUpdateProfile(ActionContext& ctx);
    QString storedAppTheme(qint64 userId);
    static bool isSettingsPage(const QString& path);
    HttpReply handleSettingsPage(const HttpRequest& request);

    // Message media (standin_media.cpp): revealed masked images, link previews of seeded addresses, the
    // message-media address, link preview pictures and the GIF of a message.
    void ensureMediaTables();
    void actionMessageImageReveal(ActionContext& ctx);
    void actionLinkPreview(ActionContext& ctx);
    HttpReply handleMessageMedia(const HttpRequest& request);
    HttpReply handleLinkPreviewImage(const HttpRequest& request);
    // Whether `path` is the GIF of a message in a room `userId` can read.
    bool messageGifReadable(const QString& path, qint64 userId);
    QString storeDemoUpload(qint64 ownerId, const QByteArray& bytes, const QString& extension, const QString& mime,
                            const QString& originalName);

    // Servers (standin_servers.cpp); the tables are made when the service starts.
    void ensureServerTables();
    bool isServerChannelRoom(qint64 roomId);
    Json serverCapabilities() const;
    Json serverList(qint64 viewerId);
    void addServerWorkspace(Json& reply, qint64 viewerId);
    QString serverFunction(qint64 serverId, qint64 userId);
    void actionCreateServer(ActionContext& ctx);
    void actionLeaveServer(ActionContext& ctx);
    void actionDeleteServerChannel(ActionContext& ctx);
    void actionCreateServerInvite(ActionContext& ctx);
    void actionCreateReport(ActionContext& ctx);
    // A server's channel-list colours (standin_server_channel_theme.cpp): stored through "update_server".
    void ensureServerChannelThemeTable();
    void storeServerChannelTheme(qint64 serverId, const Json& value);
    void addServerChannelTheme(qint64 serverId, Json& entry);
    void seedServerChannelThemeDemo(qint64 serverId);
    // Server channels and categories (standin_server_channels.cpp).
    void ensureServerChannelTables();
    void requireChannelManager(qint64 serverId, qint64 userId);
    qint64 checkedCategory(qint64 serverId, const Json& body);
    void actionCreateServerChannel(ActionContext& ctx);
    void actionUpdateServerChannel(ActionContext& ctx);
    void actionReorderServerChannels(ActionContext& ctx);
    void actionCreateServerCategory(ActionContext& ctx);
    void actionUpdateServerCategory(ActionContext& ctx);
    void actionDeleteServerCategory(ActionContext& ctx);
    void actionServerMembers(ActionContext& ctx);
    // Channel and category permission exceptions (standin_server_permissions.cpp).
    static bool serverPermissionKey(const QString& key);
    void ensureServerPermissionTables();
    void replyScopePermissions(ActionContext& ctx, bool category);
    void saveScopePermission(ActionContext& ctx, bool category);
    bool channelHiddenFrom(qint64 serverId, const QString& channelType, qint64 channelId, qint64 categoryId, qint64 viewerId);
    // Rights: what a member may do on a server and in each of its channels, from the function, the default
    // role, the custom roles held and the exceptions of categories and channels; and the roles' hierarchy.
    qint64 everyoneRoleOf(qint64 serverId);
    StandinRightsHolder rightsHolderOf(qint64 serverId, qint64 userId);
    void requireScopeManager(qint64 serverId, qint64 userId, bool category, const QString& channelType, qint64 id);
    Json serverRightsOf(qint64 serverId, qint64 userId);
    bool serverGrants(qint64 serverId, qint64 userId, const char* key);
    Json channelRightsOf(qint64 serverId, qint64 userId, const QString& channelType, qint64 channelId);
    bool serverChannelRoomGrants(qint64 roomId, qint64 userId, const char* key);
    bool outranks(qint64 serverId, qint64 actorId, qint64 targetId);
    bool mayEditRole(qint64 serverId, qint64 actorId, qint64 roleId);
    struct ServerVoicePresence { qint64 channelId = 0; bool serverMuted = false; bool serverDeafened = false; };
    std::optional<ServerVoicePresence> serverVoicePresence(qint64 serverId, qint64 userId);
    void actionServerChannelPermissions(ActionContext& ctx);
    void actionServerCategoryPermissions(ActionContext& ctx);
    void actionSetServerChannelPermission(ActionContext& ctx);
    void actionSetServerCategoryPermission(ActionContext& ctx);
    // Server roles (standin_server_roles.cpp).
    void ensureServerRoleTables();
    QString checkedRolePermissions(const Json& body);
    void requireRoleManager(qint64 serverId, qint64 userId);
    void requireEditableRole(qint64 serverId, qint64 userId, qint64 roleId);
    QString grantablePermissions(qint64 serverId, qint64 userId, const Json& body, qint64 roleId);
    StandinRightsPreview previewRights(qint64 serverId, qint64 roleId);
    void actionServerRoles(ActionContext& ctx);
    void actionCreateServerRole(ActionContext& ctx);
    void actionUpdateServerRole(ActionContext& ctx);
    void actionReorderServerRoles(ActionContext& ctx);
    void actionDeleteServerRole(ActionContext& ctx);
    // Server moderation (standin_server_moderation.cpp): members' roles and functions, removals, bans, the
    // infraction record, the action log, invitations with limits and the ownership transfer.
    void ensureModerationTables();
    void registerModerationActions();
    bool serverChannelReadable(qint64 roomId, qint64 userId);
    void addAuditEntry(qint64 serverId, qint64 actorId, std::optional<qint64> targetId, const QString& action,
                       const Json& details);
    qint64 addInfraction(qint64 serverId, qint64 userId, const QString& kind, const QString& reason, qint64 actorId);
    QString requireModerator(qint64 serverId, qint64 actorId, const char* key, std::optional<qint64> targetId);
    void leaveServerAsModerated(qint64 serverId, qint64 userId);
    Json serverInviteJson(qint64 inviteId);
    void actionModerationMembers(ActionContext& ctx);
    void actionUpdateServerMemberRole(ActionContext& ctx);
    void actionSetServerMemberRoles(ActionContext& ctx);
    void actionRemoveServerMember(ActionContext& ctx);
    void actionBanServerMember(ActionContext& ctx);
    void actionUnbanServerMember(ActionContext& ctx);
    void actionServerBans(ActionContext& ctx);
    void actionServerInfractions(ActionContext& ctx);
    void actionCreateServerInfraction(ActionContext& ctx);
    void actionDeleteServerInfraction(ActionContext& ctx);
    void actionServerAuditLog(ActionContext& ctx);
    void actionServerInvites(ActionContext& ctx);
    void actionCreateLimitedServerInvite(ActionContext& ctx);
    void actionRevokeServerInvite(ActionContext& ctx);
    // Joining by invitation code: what the invitation shows, and the join (standin_server_moderation.cpp).
    void actionServerInvitePreview(ActionContext& ctx);
    void actionJoinServerInvite(ActionContext& ctx);
    // The server and whether the member already belongs to it, for a usable invitation; refuses an unknown,
    // revoked, expired or used-up invitation and a member banned from its server.
    struct UsableInvite
    {
        qint64 inviteId = 0;
        qint64 serverId = 0;
        bool member = false;
    };
    UsableInvite usableInvite(const QString& code, qint64 userId);
    void actionTransferServerOwnership(ActionContext& ctx);
    // Server settings (standin_server_settings.cpp): identity and deletion, welcome and inactivity, the
    // detector switch and each member's profile inside a server.
    void ensureServerSettingsTables();
    void addServerSettingsKeys(qint64 serverId, Json& entry);
    void requireServerManager(qint64 serverId, qint64 userId);
    void actionUpdateServer(ActionContext& ctx);
    void actionDeleteServer(ActionContext& ctx);
    void actionUpdateServerSettings(ActionContext& ctx);
    void actionServerProfile(ActionContext& ctx);
    void actionUpdateServerProfile(ActionContext& ctx);
    // The detector of a server's channels follows the server's switch (standin_server_settings.cpp).
    std::optional<qint64> kestriveServerOf(const QString& scope);
    bool kestriveApplies(const QString& scope);
    QString kestriveSoftened(const QString& scope, const QString& body);
    void actionServerRolePreview(ActionContext& ctx);
    // Server tags (standin_server_tags.cpp): a server's own tag, each member's chosen tag on their messages,
    // the preview of the server behind a tag and the join through it, and the public tag icons.
    struct ShownServerTag
    {
        qint64 serverId = 0;
        bool member = false;
        bool canJoin = false;
    };
    void ensureServerTagTables();
    void addServerTagKey(qint64 serverId, Json& entry);
    Json memberServerTag(qint64 userId);
    void updateServerTag(qint64 serverId, qint64 userId, const Json& tag);
    Json storeServerTagIcon(qint64 userId, const QByteArray& bytes, const QString& extension, const QByteArray& mime,
                            const QString& originalName);
    HttpReply handleServerTagIcon(const HttpRequest& request);
    std::optional<ShownServerTag> shownServerTag(qint64 targetId, qint64 viewerId);
    void actionProfileServerTags(ActionContext& ctx);
    void actionSelectServerTag(ActionContext& ctx);
    void actionServerTagPreview(ActionContext& ctx);
    void actionJoinServerTag(ActionContext& ctx);
    // The community page (standin_community_page.cpp): service listings with their pictures, the teams and
    // their quiz.
    void registerCommunityPageActions();
    void actionServerPosts(ActionContext& ctx);
    void actionSaveServerPost(ActionContext& ctx);
    void actionDeleteServerPost(ActionContext& ctx);
    void actionCommunityTeamState(ActionContext& ctx);
    void actionCommunityTeamChange(ActionContext& ctx);
    QString checkedPostMedia(const Json& body, const char* key, qint64 serverId);
    Json communityTeamState(qint64 userId);
    HttpReply handleCommunityMedia(const HttpRequest& request);
    // Scheduled messages and community events (standin_events.cpp).
    void ensureEventTables();
    Json scheduledMessageJson(qint64 id);
    std::pair<QString, QString> scheduledContent(const Json& body);
    void actionScheduleMessage(ActionContext& ctx);
    void actionUpdateScheduledMessage(ActionContext& ctx);
    void actionCancelScheduledMessage(ActionContext& ctx);
    void actionScheduledMessages(ActionContext& ctx);
    void deliverDueScheduledMessages();
    bool eventVisible(qint64 serverId, qint64 userId);
    bool eventManageable(qint64 eventId, qint64 userId);
    Json communityEventsFor(qint64 userId);
    qint64 requireVisibleEvent(const Json& body, qint64 userId);
    void saveCommunityEvent(ActionContext& ctx, std::optional<qint64> eventId);
    void actionCommunityEvents(ActionContext& ctx);
    void actionCreateCommunityEvent(ActionContext& ctx);
    void actionUpdateCommunityEvent(ActionContext& ctx);
    void actionDeleteCommunityEvent(ActionContext& ctx);
    void actionJoinCommunityEvent(ActionContext& ctx);
    void actionLeaveCommunityEvent(ActionContext& ctx);
    bool eventMediaReadable(const QString& path, qint64 userId);
    void deliverDueEventReminders();
    // Community features (standin_features.cpp): the entrance sound's settings and uploads, advertisements
    // with their audiences, pictures and view counts.
    struct ManagedAdvertisement
    {
        qint64 authorId = 0;
        QString iconPath;
        QString bannerPath;
    };
    void ensureFeatureTables();
    void actionVoiceEntranceSettings(ActionContext& ctx);
    void actionSetVoiceEntrance(ActionContext& ctx);
    Json storeFeatureUpload(qint64 userId, const QString& kind, const QByteArray& bytes, const QString& fileName,
                            const std::optional<QPair<QString, QByteArray>>& image);
    bool advertisementVisible(qint64 viewerId, qint64 authorId, const QString& visibility, const Json& serverIds);
    Json advertisementList(qint64 viewerId);
    std::pair<QString, Json> advertisementAudience(qint64 authorId, const Json& body);
    void checkAdvertisementMedia(qint64 userId, const QString& path, const QString& kind, const QString& kept);
    std::optional<ManagedAdvertisement> managedAdvertisement(qint64 userId, qint64 id);
    void actionAdvertisements(ActionContext& ctx);
    void actionCreateAdvertisement(ActionContext& ctx);
    void actionUpdateAdvertisement(ActionContext& ctx);
    void actionDeleteAdvertisement(ActionContext& ctx);
    void actionAdvertisementView(ActionContext& ctx);
    HttpReply handleAdvertisementFile(const HttpRequest& request);
    // Server forums (standin_server_forums.cpp): threads and replies of forum channels, one handler for all.
    void registerForumActions();
    void actionForum(ActionContext& ctx);
    void addForumChannelKeys(Json& channel);

    // Rooms made and removed by the member, muted rooms, own messages changed (standin_rooms.cpp).
    qint64 createRoom(const QString& type, const QString& name, bool group, const QString& accessMode, qint64 creator,
                      const QList<qint64>& members);
    void actionCreatePrivate(ActionContext& ctx);
    void actionCreateGroup(ActionContext& ctx);
    void actionCreatePublic(ActionContext& ctx);
    void requireSiteAdmin(const ActionContext& ctx);
    Json registrationCodesJson();
    void actionAdminDirectory(ActionContext& ctx);
    void actionSetUserBan(ActionContext& ctx);
    void actionClearUserBan(ActionContext& ctx);
    void actionCreatePublicChecked(ActionContext& ctx);
    void actionRegistrationCodes(ActionContext& ctx);
    void actionCreateRegistrationCode(ActionContext& ctx);
    void actionRevokeRegistrationCode(ActionContext& ctx);
    void actionRemoveRoom(ActionContext& ctx);
    void actionSetRoomNotifications(ActionContext& ctx);
    void actionChangeMessage(ActionContext& ctx);
    // What members do to messages: pins, saved messages, reactions, poll votes, deleting
    // (standin_message_actions.cpp); the message replies carry them through `messageFacts`.
    void ensureMessageActionTables();
    // Room tools (standin_search.cpp): pinned and saved messages, the global search, room settings, group icons.
    void ensureRoomToolTables();
    std::optional<QString> groupIconOf(qint64 roomId);
    QString roomTitleFor(const Room& room, qint64 viewerId);
    void requireGroupIconRight(qint64 userId, qint64 conversationId);
    void setGroupIcon(qint64 userId, qint64 conversationId, const QString& path);
    bool groupIconReadable(const QString& path, qint64 userId);
    void actionPinnedMessages(ActionContext& ctx);
    void actionSavedMessages(ActionContext& ctx);
    void actionGlobalSearch(ActionContext& ctx);
    void actionUpdateGroup(ActionContext& ctx);
    void actionUpdatePublicChannelAccess(ActionContext& ctx);
    Room readableMessageRoom(qint64 messageId, qint64 userId);
    void actionPinMessage(ActionContext& ctx);
    void actionToggleSavedMessage(ActionContext& ctx);
    void actionToggleMessageReaction(ActionContext& ctx);
    void actionDeleteMessage(ActionContext& ctx);
    void actionVotePoll(ActionContext& ctx);
    // What the message pickers use: GIFs, polls, edits, reaction details, translation (standin_pickers.cpp).
    void ensurePickerTables();
    HttpReply handleDemoGif(const HttpRequest& request);
    void sendGiphyMessage(ActionContext& ctx, const Room& room);
    void actionGiphySearch(ActionContext& ctx);
    void actionCreatePoll(ActionContext& ctx);
    void actionUpdateMessage(ActionContext& ctx);
    void actionMessageReactions(ActionContext& ctx);
    void actionMessageTools(ActionContext& ctx);
    void actionMessageTranslate(ActionContext& ctx);
    // A member's profile for the profile dialog, its demo cards and the friend link's page (standin_member_profile.cpp).
    void actionProfile(ActionContext& ctx);
    // The member's own profile edits, pictures, birthday and location (standin_profile_edit.cpp).
    void ensureProfileEditTables();
    void applyProfileEdits(qint64 userId, Json& user);
    void storeProfileEdits(ActionContext& ctx);
    Json storeProfilePicture(qint64 userId, bool avatar, const QByteArray& bytes, const QString& extension, const QByteArray& mime);
    bool isMemberBanner(const QString& path);
    void actionProfilePersonalizationStatus(ActionContext& ctx);
    void actionSetProfilePersonalization(ActionContext& ctx);
    Json personalizationShown(qint64 userId);
    void ensureMemberProfileTables();
    HttpReply handleFriendLinkPage(const HttpRequest& request);
    void ensureStickerTables();
    Json stickerPacksOf(qint64 userId);
    qint64 ownStickerPack(qint64 userId, qint64 packId);
    void actionStickerPacks(ActionContext& ctx);
    void actionCreateStickerPack(ActionContext& ctx);
    void actionRenameStickerPack(ActionContext& ctx);
    void actionDeleteStickerPack(ActionContext& ctx);
    void actionDeleteSticker(ActionContext& ctx);
    HttpReply handleStickerUpload(const HttpRequest& request);
    HttpReply handleStickerFile(const HttpRequest& request);
    // (member, room) pairs: conversations the member closed, rooms whose notifications they muted.
    QSet<QPair<qint64, qint64>> _closedRooms;
    QSet<QPair<qint64, qint64>> _mutedRooms;

    // Calls and voice channels (standin_calls.cpp).
    StandinCalls& calls();
    Json callJson(qint64 callId, qint64 viewerId, std::optional<qint64> after = std::nullopt);
    Json channelJson(qint64 channelId, qint64 viewerId, std::optional<qint64> after = std::nullopt);
    Json relayedSignal(qint64 sender, const Json& body);
    void actionCallStart(ActionContext& ctx);
    void actionCallAccept(ActionContext& ctx);
    void actionCallDecline(ActionContext& ctx);
    void actionCallLeave(ActionContext& ctx);
    void actionCallState(ActionContext& ctx);
    void actionCallIncoming(ActionContext& ctx);
    void actionCallSignal(ActionContext& ctx);
    void actionCallMediaState(ActionContext& ctx);
    void actionCallScreenViewing(ActionContext& ctx);
    void actionVoiceScreenViewing(ActionContext& ctx);
    Json screenViewersJson(const std::map<qint64, std::set<qint64>>& viewers, qint64 sharerId, bool sharing);
    // Makes the server voice channel `id` joinable (see standin_calls.cpp); false when `id` names none.
    bool openServerVoiceChannel(qint64 id, qint64 viewerId);
    qint64 nextVoiceChannelId();
    void actionGroupCallPresence(ActionContext& ctx);
    void actionVoiceChannels(ActionContext& ctx);
    void actionCreateVoiceChannel(ActionContext& ctx);
    void actionUpdateVoiceChannel(ActionContext& ctx);
    void actionDeleteVoiceChannel(ActionContext& ctx);
    void replyVoiceChannels(ActionContext& ctx);
    void actionVoiceJoin(ActionContext& ctx);
    void actionVoiceLeave(ActionContext& ctx);
    void actionVoiceState(ActionContext& ctx);
    void actionVoiceSignal(ActionContext& ctx);
    void actionVoiceMediaState(ActionContext& ctx);
    void actionVoiceRequestToSpeak(ActionContext& ctx);
    void actionVoiceSetSpeaker(ActionContext& ctx);
    void actionVoiceModeration(ActionContext& ctx);
    void actionVoiceDisconnect(ActionContext& ctx);
    void moderateServerVoice(ActionContext& ctx, bool disconnect);
    void actionVoiceSendMessage(ActionContext& ctx);
    void actionWebRtcConfig(ActionContext& ctx);
    std::shared_ptr<StandinCalls> _calls;

    // Rooms and messages.
    std::optional<Room> roomById(qint64 id);
    // A room from a row of `kRoomColumns`.
    static const QString kRoomColumns;
    static Room roomFrom(const QSqlQuery& row);
    bool canRead(const Room& room, qint64 userId);
    // The reading rule past the server channels: open public rooms, their creator and their members.
    static bool readableBy(const Room& room, qint64 userId, bool member);
    Room requireRoom(const QString& type, qint64 id, qint64 userId);
    // What a room's entry tells besides the room's own row, read for one room (`roomFacts`) or for every
    // room at once by the "rooms" reply; `roomJsonFrom` writes the entry the same way from either.
    struct RoomFacts
    {
        struct Last
        {
            qint64 id = 0;
            QString body;
            QString createdAt;
            bool hasImage = false;
            bool hasFile = false;
            QString pollQuestion;
            bool isCall = false;
        };
        struct Other
        {
            qint64 id = 0;
            QString username;
            QString profileColor;
            QString presence;
        };
        std::optional<Last> last;
        qint64 unread = 0;
        qint64 memberCount = 0;
        std::optional<Other> other; // a conversation's other member
        Json otherAvatar;           // that member's picture path or null
        std::optional<QString> groupIcon;
    };
    Json roomJson(const Room& room, qint64 viewerId);
    RoomFacts roomFacts(const Room& room, qint64 viewerId);
    Json roomJsonFrom(const Room& room, qint64 viewerId, const RoomFacts& facts);
    // A message's entry in the replies. Its row (`kMessageColumns`, with the message it quotes) and what the
    // other tables tell of it are
    // read for a run of one room's messages at once, one statement per kind of fact, and joined in memory:
    // a reply of the whole room costs a few statements, not a dozen per message. One message is a run of one,
    // so every reply writes its messages the same way (standin_message_facts.cpp).
    struct MessageRow
    {
        qint64 id = 0;
        qint64 authorId = 0;
        QString body;
        QString createdAt;
        std::optional<qint64> replyToId;
        struct Quoted
        {
            qint64 id = 0;
            QString author;
            QString body;
        };
        std::optional<Quoted> quoted; // none when the quoted message is gone
        QString author;
        QString profileColor;
        QString presence;
        QString role;
        qint64 roomId = 0;
        std::optional<QString> callEvent;
    };
    struct MessageFacts
    {
        struct Media
        {
            qint64 id = 0;
            QString path;
            bool image = false;
            bool spoiler = false;
            QString originalName;
            QString mimeType;
            qint64 size = 0;
        };
        struct Author
        {
            Json avatarPath;
            Json gameActivity;
            Json serverTag;
        };
        QHash<qint64, QList<Media>> media;
        QHash<qint64, QString> editedAt;
        QSet<qint64> pinned;
        QSet<qint64> saved; // by the viewer
        QHash<qint64, Json> reactions;
        QHash<qint64, Json> polls;
        QHash<qint64, QString> catalogueGifs;
        QHash<qint64, QString> gifs;
        // Read on first use: a room has few authors and its bodies name few members.
        QHash<qint64, Author> authors;
        QHash<QString, std::optional<std::pair<qint64, QString>>> mentioned; // by the name as written
    };
    static MessageRow messageRowFrom(const QSqlQuery& row);
    // The facts of the messages of `roomId` whose ids are `firstId` to `lastId`, as `viewerId` sees them.
    MessageFacts messageFacts(qint64 roomId, qint64 firstId, qint64 lastId, qint64 viewerId);
    Json messageJson(const MessageRow& row, qint64 viewerId, MessageFacts& facts);
    Json pollJson(qint64 pollId, const QString& question, qint64 viewerId);
    Json userJson(qint64 userId, bool self);
    bool requireKestriveConsent(ActionContext& ctx, const QString& scope, const QString& text);

    QDateTime now() const;
    QString sessionExpiry(bool persistent) const;

    StandinOptions _options;
    std::unique_ptr<StandinDatabase> _db;
    QHash<QString, ActionSpec> _actions;
    // Typing marks: room id → member id → until when.
    QHash<qint64, QHash<qint64, QDateTime>> _typing;
    // Verified when a login names an unknown e-mail: the same work factor as a real record, so that both
    // refusals cost the same time.
    QString _dummyRecord;
    QUrl _baseUrl = QUrl(QStringLiteral("http://127.0.0.1/"));
    bool _wholeRoomMessages = false;
    // The "messages" lists last written, answered again while nothing they read may have changed: a long room
    // opened again and again (or refreshed) is read and written once. A few, for rooms opened in turns.
    struct KeptMessages
    {
        qint64 viewerId = 0;
        qint64 roomId = 0;
        qint64 upTo = 0;
        qint64 limit = 0;
        StandinDatabase::WriteMarks marks;
        std::shared_ptr<const std::string> text;
    };
    std::vector<KeptMessages> _keptMessages;
    // Replies of the password work are posted to this object; the pool is destroyed (and waited for)
    // before it, so no worker outlives the service.
    std::unique_ptr<QObject> _replyContext = std::make_unique<QObject>();
    std::unique_ptr<QThreadPool> _passwordPool = std::make_unique<QThreadPool>();
};

} // namespace qv::standin
