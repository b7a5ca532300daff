#include "standin_server/standin_service.h"

#include "standin_server/field_readers.h"
#include "standin_server/kestrive_detector.h"
#include "standin_server/multipart.h"
#include "standin_server/password_hash.h"

#include "core/app_version.h"

#include <QCryptographicHash>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlQuery>

#include <algorithm>
#include <limits>

Q_LOGGING_CATEGORY(lcStandinService, "quorvane.standin")

namespace qv::standin {

namespace {

const QString kRoomNotFound = QStringLiteral("Discussion introuvable.");
const QString kFileNotFound = QStringLiteral("Fichier introuvable.");
const QString kBadCredentials = QStringLiteral("Adresse e-mail ou mot de passe incorrect.");
const QString kKestriveText =
    QStringLiteral("Ce message semble contenir des informations personnelles. Confirmez l’envoi.");
constexpr int kMessageMaxLength = 4000;
constexpr int kMediaPerMessage = 10;
constexpr int kMessagesPerRead = 200;
constexpr std::size_t kKeptMessageLists = 4;
constexpr qint64 kKestriveTokenSeconds = 600;
constexpr qint64 kTypingSeconds = 8;
constexpr qint64 kPersistentSessionDays = 30;
constexpr qint64 kBrowserSessionHours = 24;

const char* const kProfileColors[] = {"#7c8cff", "#ff8c69", "#4fc3a1", "#f2b84b", "#c77dff", "#5ab0f2"};

QByteArray dumpJson(const Json& value)
{
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

HttpReply jsonReply(int status, const Json& body)
{
    HttpReply reply;
    reply.status = status;
    reply.body = dumpJson(body);
    return reply;
}

HttpReply errorReply(const ApiError& error)
{
    Json body = Json::object();
    body["error"] = toStd(error.message);
    for (const auto& [key, value] : error.extra.items())
        body[key] = value;
    return jsonReply(error.status, body);
}

Json text(const QString& value)
{
    return Json(toStd(value));
}

QString cookieValue(const QByteArray& header, const QByteArray& name)
{
    for (const QByteArray& pair : header.split(';')) {
        const QByteArray trimmed = pair.trimmed();
        const qsizetype eq = trimmed.indexOf('=');
        if (eq > 0 && trimmed.left(eq) == name)
            return QString::fromLatin1(trimmed.mid(eq + 1));
    }
    return {};
}

bool isJsonContentType(const QByteArray& contentType)
{
    return contentType.split(';').first().trimmed().toLower() == "application/json";
}

// The image type told by the file's first bytes, with its extension and MIME type; none for anything else.
std::optional<QPair<QString, QByteArray>> sniffImage(const QByteArray& data)
{
    if (data.startsWith("\x89PNG\r\n\x1a\n"))
        return qMakePair(QStringLiteral("png"), QByteArray("image/png"));
    if (data.startsWith("\xff\xd8\xff"))
        return qMakePair(QStringLiteral("jpg"), QByteArray("image/jpeg"));
    if (data.startsWith("GIF87a") || data.startsWith("GIF89a"))
        return qMakePair(QStringLiteral("gif"), QByteArray("image/gif"));
    if (data.size() >= 12 && data.startsWith("RIFF") && data.mid(8, 4) == "WEBP")
        return qMakePair(QStringLiteral("webp"), QByteArray("image/webp"));
    return std::nullopt;
}

QByteArray attachmentMime(const QString& extension)
{
    static const QHash<QString, QByteArray> types = {
        {QStringLiteral("pdf"), "application/pdf"},   {QStringLiteral("txt"), "text/plain"},
        {QStringLiteral("zip"), "application/zip"},   {QStringLiteral("m4a"), "audio/mp4"},
        {QStringLiteral("aac"), "audio/aac"},         {QStringLiteral("mp3"), "audio/mpeg"},
        {QStringLiteral("ogg"), "audio/ogg"},         {QStringLiteral("opus"), "audio/ogg"},
        {QStringLiteral("wav"), "audio/wav"},         {QStringLiteral("webm"), "audio/webm"},
        {QStringLiteral("png"), "image/png"},         {QStringLiteral("jpg"), "image/jpeg"},
        {QStringLiteral("gif"), "image/gif"},         {QStringLiteral("webp"), "image/webp"},
        {QStringLiteral("mp4"), "video/mp4"},         {QStringLiteral("csv"), "text/csv"},
        {QStringLiteral("docx"), "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    };
    return types.value(extension, "application/octet-stream");
}

// A file name safe to show: the last path segment, without control characters, at most 120 characters.
QString displayName(const std::optional<QString>& original)
{
    QString name = original.value_or(QString());
    name = name.mid(name.lastIndexOf(QRegularExpression(QStringLiteral("[/\\\\]"))) + 1);
    QString clean;
    for (const QChar c : name) {
        if (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format)
            clean.append(c);
    }
    clean = clean.trimmed().left(120);
    return clean.isEmpty() ? QStringLiteral("Document") : clean;
}

QString previewText(const QString& body, bool hasImage, bool hasAttachment, const QString& pollQuestion, bool isCall)
{
    if (!body.isEmpty())
        return body.left(140);
    // A call's event message has no text either: the preview says a call took place.
    if (isCall)
        return QStringLiteral("Appel");
    // A poll's message has no text: its question stands for it, as a picture's or a file's kind does.
    if (!pollQuestion.isEmpty())
        return (QStringLiteral("Sondage : ") + pollQuestion).left(140);
    if (hasImage)
        return QStringLiteral("Image");
    if (hasAttachment)
        return QStringLiteral("Fichier");
    return {};
}

} // namespace

StandinService::StandinService(StandinOptions options)
    : _options(std::move(options))
{
    if (!_options.now)
        _options.now = [] { return QDateTime::currentDateTimeUtc(); };
    // A record of a random password nobody knows, with the work factor of real ones.
    _dummyRecord = hashPassword(randomHex(32), _options.passwordIterations);
    _passwordPool->setMaxThreadCount(2);
    QDir().mkpath(_options.dataDir);
    QDir(_options.dataDir).mkpath(QStringLiteral("uploads/chat"));
    QDir(_options.dataDir).mkpath(QStringLiteral("uploads/soundboard"));
    QDir(_options.dataDir).mkpath(QStringLiteral("uploads/voice-entrance"));
    _db = std::make_unique<StandinDatabase>(QDir(_options.dataDir).filePath(QStringLiteral("standin.sqlite")));
    if (_db->scalarInt(QStringLiteral("SELECT COUNT(*) FROM rooms WHERE type = 'public'")) == 0)
        createPublicRoom(QStringLiteral("Général"), 0, true);
    ensureMessageActionTables();
    ensureServerTables();
    ensurePickerTables();
    ensureServerChannelTables();
    ensureServerPermissionTables();
    ensureMediaTables();
    ensureServerRoleTables();
    ensureStickerTables();
    ensureServerSettingsTables(); // server settings
    ensureServerChannelThemeTable(); // servers: channel-list colours
    ensureServerTagTables(); // server tags
    ensureEventTables(); // scheduled messages and community events
    ensureFeatureTables(); // community features

    _actions = {
        {QStringLiteral("me"), {&StandinService::actionMe, false, false}},
        {QStringLiteral("login"), {&StandinService::actionLogin, false, false}},
        {QStringLiteral("register"), {&StandinService::actionRegister, false, false}},
        {QStringLiteral("logout"), {&StandinService::actionLogout, true, true}},
        {QStringLiteral("rooms"), {&StandinService::actionRooms, true, true}},
        {QStringLiteral("public_channel_details"), {&StandinService::actionPublicChannelDetails, true, true}},
        {QStringLiteral("group_details"), {&StandinService::actionGroupDetails, true, true}},
        {QStringLiteral("messages"), {&StandinService::actionMessages, true, true}},
        {QStringLiteral("send_message"), {&StandinService::actionSendMessage, true, true}},
        {QStringLiteral("send_message_spoiler"), {&StandinService::actionSendMessage, true, true}},
        {QStringLiteral("mark_room_read"), {&StandinService::actionMarkRoomRead, true, true}},
        {QStringLiteral("set_typing"), {&StandinService::actionSetTyping, true, true}},
        {QStringLiteral("typing_members"), {&StandinService::actionTypingMembers, true, true}},
        {QStringLiteral("directory"), {&StandinService::actionDirectory, true, true}},
        {QStringLiteral("server_posts"), {&StandinService::actionEmptyList, true, true}},
        {QStringLiteral("advertisements"), {&StandinService::actionEmptyList, true, true}},
        {QStringLiteral("advertisements"), {&StandinService::actionAdvertisements, true, true}},
        {QStringLiteral("community_events"), {&StandinService::actionEmptyList, true, true}},
        {QStringLiteral("community_teams"), {&StandinService::actionCommunityTeams, true, true}},
        {QStringLiteral("soundboard_sounds"), {&StandinService::actionSoundboardSounds, true, true}},
        {QStringLiteral("create_soundboard_sound"), {&StandinService::actionCreateSoundboardSound, true, true}},
        {QStringLiteral("update_soundboard_sound"), {&StandinService::actionUpdateSoundboardSound, true, true}},
        {QStringLiteral("delete_soundboard_sound"), {&StandinService::actionDeleteSoundboardSound, true, true}},
        // Composer
        {QStringLiteral("mention_suggestions"), {&StandinService::actionMentionSuggestions, true, true}},
        {QStringLiteral("voice_note_transcription"), {&StandinService::actionVoiceNoteTranscription, true, true}},
        {QStringLiteral("notification_center"), {&StandinService::actionNotificationCenter, true, true}},
        {QStringLiteral("read_notification"), {&StandinService::actionReadNotification, true, true}},
        {QStringLiteral("read_all_notifications"), {&StandinService::actionReadAllNotifications, true, true}},
        {QStringLiteral("notification_target"), {&StandinService::actionNotificationTarget, true, true}},
        {QStringLiteral("create_server"), {&StandinService::actionCreateServer, true, true}},
        {QStringLiteral("leave_server"), {&StandinService::actionLeaveServer, true, true}},
        {QStringLiteral("delete_server_channel"), {&StandinService::actionDeleteServerChannel, true, true}},
        {QStringLiteral("create_server_invite"), {&StandinService::actionCreateServerInvite, true, true}},
        {QStringLiteral("create_report"), {&StandinService::actionCreateReport, true, true}},
        // Server channels and categories (standin_server_channels.cpp).
        {QStringLiteral("create_server_channel"), {&StandinService::actionCreateServerChannel, true, true}},
        {QStringLiteral("update_server_channel"), {&StandinService::actionUpdateServerChannel, true, true}},
        {QStringLiteral("reorder_server_channels"), {&StandinService::actionReorderServerChannels, true, true}},
        {QStringLiteral("create_server_category"), {&StandinService::actionCreateServerCategory, true, true}},
        {QStringLiteral("update_server_category"), {&StandinService::actionUpdateServerCategory, true, true}},
        {QStringLiteral("delete_server_category"), {&StandinService::actionDeleteServerCategory, true, true}},
        {QStringLiteral("server_channel_permissions"), {&StandinService::actionServerChannelPermissions, true, true}},
        {QStringLiteral("server_category_permissions"), {&StandinService::actionServerCategoryPermissions, true, true}},
        {QStringLiteral("set_server_channel_permission"), {&StandinService::actionSetServerChannelPermission, true, true}},
        {QStringLiteral("set_server_category_permission"), {&StandinService::actionSetServerCategoryPermission, true, true}},
        {QStringLiteral("server_roles"), {&StandinService::actionServerRoles, true, true}},
        {QStringLiteral("create_server_role"), {&StandinService::actionCreateServerRole, true, true}},
        {QStringLiteral("update_server_role"), {&StandinService::actionUpdateServerRole, true, true}},
        {QStringLiteral("reorder_server_roles"), {&StandinService::actionReorderServerRoles, true, true}},
        {QStringLiteral("delete_server_role"), {&StandinService::actionDeleteServerRole, true, true}},
        // Server settings (standin_server_settings.cpp).
        {QStringLiteral("update_server"), {&StandinService::actionUpdateServer, true, true}},
        {QStringLiteral("delete_server"), {&StandinService::actionDeleteServer, true, true}},
        {QStringLiteral("update_server_settings"), {&StandinService::actionUpdateServerSettings, true, true}},
        {QStringLiteral("server_profile"), {&StandinService::actionServerProfile, true, true}},
        {QStringLiteral("update_server_profile"), {&StandinService::actionUpdateServerProfile, true, true}},
        // Scheduled messages and community events (standin_events.cpp).
        {QStringLiteral("schedule_message"), {&StandinService::actionScheduleMessage, true, true}},
        {QStringLiteral("update_scheduled_message"), {&StandinService::actionUpdateScheduledMessage, true, true}},
        {QStringLiteral("cancel_scheduled_message"), {&StandinService::actionCancelScheduledMessage, true, true}},
        {QStringLiteral("scheduled_messages"), {&StandinService::actionScheduledMessages, true, true}},
        {QStringLiteral("community_events"), {&StandinService::actionCommunityEvents, true, true}},
        {QStringLiteral("create_community_event"), {&StandinService::actionCreateCommunityEvent, true, true}},
        {QStringLiteral("update_community_event"), {&StandinService::actionUpdateCommunityEvent, true, true}},
        {QStringLiteral("delete_community_event"), {&StandinService::actionDeleteCommunityEvent, true, true}},
        {QStringLiteral("join_community_event"), {&StandinService::actionJoinCommunityEvent, true, true}},
        {QStringLiteral("leave_community_event"), {&StandinService::actionLeaveCommunityEvent, true, true}},
        // Server tags (standin_server_tags.cpp).
        {QStringLiteral("profile_server_tags"), {&StandinService::actionProfileServerTags, true, true}},
        {QStringLiteral("select_server_tag"), {&StandinService::actionSelectServerTag, true, true}},
        {QStringLiteral("server_tag_preview"), {&StandinService::actionServerTagPreview, true, true}},
        {QStringLiteral("join_server_tag"), {&StandinService::actionJoinServerTag, true, true}},
        {QStringLiteral("server_role_preview"), {&StandinService::actionServerRolePreview, true, true}},
        {QStringLiteral("registration_invite_codes"), {&StandinService::actionEmptyList, true, true}},
        {QStringLiteral("list_game_artwork"), {&StandinService::actionEmptyList, true, true}},
        {QStringLiteral("server_members"), {&StandinService::actionServerMembers, true, true}},
        {QStringLiteral("update_presence_status"), {&StandinService::actionUpdatePresenceStatus, true, true}},
        {QStringLiteral("set_game_activity"), {&StandinService::actionNoContent, true, true}},
        // Community features (standin_features.cpp).
        {QStringLiteral("advertisement_view"), {&StandinService::actionAdvertisementView, true, true}},
        {QStringLiteral("create_advertisement"), {&StandinService::actionCreateAdvertisement, true, true}},
        {QStringLiteral("update_advertisement"), {&StandinService::actionUpdateAdvertisement, true, true}},
        {QStringLiteral("delete_advertisement"), {&StandinService::actionDeleteAdvertisement, true, true}},
        {QStringLiteral("voice_entrance_settings"), {&StandinService::actionVoiceEntranceSettings, true, true}},
        {QStringLiteral("set_voice_entrance"), {&StandinService::actionSetVoiceEntrance, true, true}},
        // Media library and profile theme (standin_library.cpp, standin_profile_theme.cpp).
        {QStringLiteral("conversation_media_library"), {&StandinService::actionConversationMediaLibrary, true, true}},
        {QStringLiteral("profile_theme_status"), {&StandinService::actionProfileThemeStatus, true, true}},
        {QStringLiteral("set_profile_theme"), {&StandinService::actionSetProfileTheme, true, true}},
        {QStringLiteral("update_profile"), {&StandinService::actionUpdateProfile, true, true}},
        // Sign-in through the browser: signed out, like "login".
        {QStringLiteral("native_discord_login_start"), {&StandinService::actionDiscordLoginStart, false, false}},
        {QStringLiteral("native_discord_login_complete"), {&StandinService::actionDiscordLoginComplete, false, false}},
        {QStringLiteral("passkey_status"), {&StandinService::actionPasskeyStatus, false, false}},
        {QStringLiteral("native_passkey_login_start"), {&StandinService::actionPasskeyLoginStart, false, false}},
        {QStringLiteral("native_passkey_login_complete"), {&StandinService::actionPasskeyLoginComplete, false, false}},
        {QStringLiteral("native_discord_link"), {&StandinService::actionDiscordLink, true, true}},
        {QStringLiteral("unlink_discord"), {&StandinService::actionUnlinkDiscord, true, true}},
        // Calls and voice channels (standin_calls.cpp).
        {QStringLiteral("call_start"), {&StandinService::actionCallStart, true, true}},
        {QStringLiteral("call_accept"), {&StandinService::actionCallAccept, true, true}},
        {QStringLiteral("call_decline"), {&StandinService::actionCallDecline, true, true}},
        {QStringLiteral("call_leave"), {&StandinService::actionCallLeave, true, true}},
        {QStringLiteral("call_state"), {&StandinService::actionCallState, true, true}},
        {QStringLiteral("call_incoming"), {&StandinService::actionCallIncoming, true, true}},
        {QStringLiteral("call_signal"), {&StandinService::actionCallSignal, true, true}},
        {QStringLiteral("call_media_state"), {&StandinService::actionCallMediaState, true, true}},
        {QStringLiteral("call_screen_viewing"), {&StandinService::actionCallScreenViewing, true, true}},
        {QStringLiteral("group_call_presence"), {&StandinService::actionGroupCallPresence, true, true}},
        {QStringLiteral("voice_channels"), {&StandinService::actionVoiceChannels, true, true}},
        {QStringLiteral("create_voice_channel"), {&StandinService::actionCreateVoiceChannel, true, true}},
        {QStringLiteral("update_voice_channel"), {&StandinService::actionUpdateVoiceChannel, true, true}},
        {QStringLiteral("delete_voice_channel"), {&StandinService::actionDeleteVoiceChannel, true, true}},
        {QStringLiteral("voice_join"), {&StandinService::actionVoiceJoin, true, true}},
        {QStringLiteral("voice_leave"), {&StandinService::actionVoiceLeave, true, true}},
        {QStringLiteral("voice_state"), {&StandinService::actionVoiceState, true, true}},
        {QStringLiteral("voice_signal"), {&StandinService::actionVoiceSignal, true, true}},
        {QStringLiteral("voice_media_state"), {&StandinService::actionVoiceMediaState, true, true}},
        {QStringLiteral("voice_screen_viewing"), {&StandinService::actionVoiceScreenViewing, true, true}},
        {QStringLiteral("voice_activity"), {&StandinService::actionNoContent, true, true}},
        {QStringLiteral("voice_request_to_speak"), {&StandinService::actionVoiceRequestToSpeak, true, true}},
        {QStringLiteral("voice_set_speaker"), {&StandinService::actionVoiceSetSpeaker, true, true}},
        {QStringLiteral("set_server_voice_moderation"), {&StandinService::actionVoiceModeration, true, true}},
        {QStringLiteral("disconnect_server_voice_member"), {&StandinService::actionVoiceDisconnect, true, true}},
        {QStringLiteral("voice_send_message"), {&StandinService::actionVoiceSendMessage, true, true}},
        {QStringLiteral("webrtc_config"), {&StandinService::actionWebRtcConfig, true, true}},
        // Message media (standin_media.cpp).
        {QStringLiteral("message_image_reveal"), {&StandinService::actionMessageImageReveal, true, true}},
        {QStringLiteral("link_preview"), {&StandinService::actionLinkPreview, true, true}},
        // Rooms made and removed by the member, muted rooms, own messages changed (standin_rooms.cpp).
        {QStringLiteral("create_private"), {&StandinService::actionCreatePrivate, true, true}},
        {QStringLiteral("create_group"), {&StandinService::actionCreateGroup, true, true}},
        {QStringLiteral("create_public"), {&StandinService::actionCreatePublic, true, true}},
        {QStringLiteral("close_private_room"), {&StandinService::actionRemoveRoom, true, true}},
        {QStringLiteral("leave_group"), {&StandinService::actionRemoveRoom, true, true}},
        {QStringLiteral("delete_group"), {&StandinService::actionRemoveRoom, true, true}},
        {QStringLiteral("delete_public_channel"), {&StandinService::actionRemoveRoom, true, true}},
        {QStringLiteral("set_room_notifications"), {&StandinService::actionSetRoomNotifications, true, true}},
        // What members do to messages (standin_message_actions.cpp).
        {QStringLiteral("delete_message"), {&StandinService::actionDeleteMessage, true, true}},
        {QStringLiteral("pin_message"), {&StandinService::actionPinMessage, true, true}},
        {QStringLiteral("unpin_message"), {&StandinService::actionPinMessage, true, true}},
        {QStringLiteral("toggle_saved_message"), {&StandinService::actionToggleSavedMessage, true, true}},
        {QStringLiteral("toggle_message_reaction"), {&StandinService::actionToggleMessageReaction, true, true}},
        {QStringLiteral("vote_poll"), {&StandinService::actionVotePoll, true, true}},
        // Message pickers: GIFs, polls, edits, reaction details, translation (standin_pickers.cpp).
        {QStringLiteral("giphy_search"), {&StandinService::actionGiphySearch, true, true}},
        {QStringLiteral("create_poll"), {&StandinService::actionCreatePoll, true, true}},
        {QStringLiteral("update_message"), {&StandinService::actionUpdateMessage, true, true}},
        {QStringLiteral("message_reactions"), {&StandinService::actionMessageReactions, true, true}},
        {QStringLiteral("message_tools"), {&StandinService::actionMessageTools, true, true}},
        {QStringLiteral("message_translate"), {&StandinService::actionMessageTranslate, true, true}},
        {QStringLiteral("sticker_packs"), {&StandinService::actionStickerPacks, true, true}},
        {QStringLiteral("create_sticker_pack"), {&StandinService::actionCreateStickerPack, true, true}},
        {QStringLiteral("rename_sticker_pack"), {&StandinService::actionRenameStickerPack, true, true}},
        {QStringLiteral("delete_sticker_pack"), {&StandinService::actionDeleteStickerPack, true, true}},
        {QStringLiteral("delete_sticker"), {&StandinService::actionDeleteSticker, true, true}},
        // Room tools (standin_search.cpp).
        {QStringLiteral("saved_messages"), {&StandinService::actionSavedMessages, true, true}},
        {QStringLiteral("pinned_messages"), {&StandinService::actionPinnedMessages, true, true}},
        {QStringLiteral("global_search"), {&StandinService::actionGlobalSearch, true, true}},
        {QStringLiteral("update_group"), {&StandinService::actionUpdateGroup, true, true}},
        {QStringLiteral("update_public_channel_access"), {&StandinService::actionUpdatePublicChannelAccess, true, true}},
        // Member profile dialog (standin_member_profile.cpp).
        {QStringLiteral("profile"), {&StandinService::actionProfile, true, true}},
        {QStringLiteral("profile_personalization_status"), {&StandinService::actionProfilePersonalizationStatus, true, true}},
        {QStringLiteral("set_profile_personalization"), {&StandinService::actionSetProfilePersonalization, true, true}},
        // Stories (standin_stories.cpp).
        {QStringLiteral("stories"), {&StandinService::actionStories, true, true}},
        {QStringLiteral("create_story"), {&StandinService::actionCreateStory, true, true}},
        {QStringLiteral("delete_story"), {&StandinService::actionDeleteStory, true, true}},
        {QStringLiteral("toggle_story_reaction"), {&StandinService::actionToggleStoryReaction, true, true}},
        {QStringLiteral("story_view"), {&StandinService::actionStoryView, true, true}},
        {QStringLiteral("story_viewers"), {&StandinService::actionStoryViewers, true, true}},
        {QStringLiteral("reply_to_story"), {&StandinService::actionReplyToStory, true, true}},
        // The gallery (standin_gallery.cpp).
        {QStringLiteral("gallery"), {&StandinService::actionGallery, true, true}},
        {QStringLiteral("update_gallery_image"), {&StandinService::actionUpdateGalleryImage, true, true}},
        {QStringLiteral("delete_gallery_image"), {&StandinService::actionDeleteGalleryImage, true, true}},
        {QStringLiteral("gallery_open"), {&StandinService::actionGalleryOpen, true, true}},
        {QStringLiteral("gallery_like"), {&StandinService::actionGalleryLike, true, true}},
    };
    // Friends, blocks and each member's room order (standin_friends.cpp).
    registerFriendActions();
    // Server moderation: its actions, and the existing member list and invitation creation with more.
    registerModerationActions();
    registerAccountAdminActions(); // account bans, official rooms, registration codes
    registerStudyActions(); // study mode
    registerForumActions(); // server forums
    registerAccountToolsActions(); // device sessions, account deletion, bug reports
    registerCommunityPageActions(); // community page
    registerGameActivityActions(); // game activity and artwork
    registerSpotifyLiveActions(); // Spotify and live streams
}

StandinService::~StandinService() = default;

QDateTime StandinService::now() const
{
    return _options.now().toUTC();
}

QString StandinService::nowText() const
{
    return now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString StandinService::sessionExpiry(bool persistent) const
{
    const QDateTime until = persistent ? now().addDays(kPersistentSessionDays) : now().addSecs(kBrowserSessionHours * 3600);
    return until.toString(Qt::ISODate);
}

// ---------------------------------------------------------------------------------------------------------
// Routing

void StandinService::handle(HttpRequest request, ReplyHandler done)
{
    if (auto refusal = refuseBody(request, request.body.size())) {
        done(*refusal);
        return;
    }
    if (request.path == QLatin1String("api/index.php")) {
        handleAction(std::make_shared<const HttpRequest>(std::move(request)), std::move(done));
        return;
    }
    done(handleSync(request));
}

std::optional<HttpReply> StandinService::refuseBody(const HttpRequest& head, qint64 contentLength) const
{
    if (head.path == QLatin1String("api/index.php")) {
        if (contentLength > _options.actionBodyMaxBytes)
            return errorReply({413, kInvalidRequest});
        return std::nullopt;
    }
    if (head.path == QLatin1String("api/game-artwork-upload.php")) // game artwork: two images of 3 MiB and the form
        return contentLength > 6 * 1024 * 1024 + 64 * 1024 ? std::optional<HttpReply>(errorReply({413, kFileTooLarge})) : std::nullopt;
    if (head.path == QLatin1String("api/study-upload.php")) // study mode: a PDF of 20 MiB and the form
        return contentLength > 20 * 1024 * 1024 + 64 * 1024 ? std::optional<HttpReply>(errorReply({413, kFileTooLarge})) : std::nullopt;
    if (head.path == QLatin1String("api/bug-report-media.php")) // a screenshot of 3 MiB and the form
        return contentLength > 3 * 1024 * 1024 + 64 * 1024 ? std::optional<HttpReply>(errorReply({413, kFileTooLarge})) : std::nullopt;
    if (head.path == QLatin1String("api/upload.php")) {
        // The largest file with room for the form's other fields and boundaries.
        const qint64 largest = std::max(_options.chatImageMaxBytes, _options.chatAttachmentMaxBytes);
        if (contentLength > largest + 64 * 1024)
            return errorReply({413, kFileTooLarge});
        return std::nullopt;
    }
    // Every other address is read with GET and takes no body worth keeping.
    if (contentLength > 64 * 1024)
        return errorReply({413, kInvalidRequest});
    return std::nullopt;
}

HttpReply StandinService::handleSync(const HttpRequest& request)
{
    try {
        if (request.path == QLatin1String("api/upload.php"))
            return handleUpload(request);
        if (request.path == QLatin1String("api/study-upload.php")) // study mode
            return handleStudyUpload(request);
        if (request.path == QLatin1String("api/game-artwork-upload.php")) // game artwork
            return handleGameArtworkUpload(request);
        if (request.path == QLatin1String("api/study-media.php"))
            return handleStudyMedia(request);
        if (request.path == QLatin1String("api/bug-report-media.php")) // bug report screenshots
            return handleBugReportMedia(request);
        if (request.path.startsWith(QLatin1String("uploads/soundboard/")) ||
            request.path.startsWith(QLatin1String("uploads/voice-entrance/")))
            return handleSoundboardFile(request);
        if (request.path.startsWith(QLatin1String("uploads/gifs/")))
            return handleDemoGif(request);
        if (request.path == QLatin1String("api/sticker-upload.php"))
            return handleStickerUpload(request);
        if (request.path.startsWith(QLatin1String("uploads/stickers/")))
            return handleStickerFile(request);
        // Story pictures and gallery images (standin_gallery.cpp).
        if (request.path.startsWith(QLatin1String("uploads/stories/")) || request.path.startsWith(QLatin1String("uploads/gallery/")))
            return handleContentMedia(request);
        if (request.path.startsWith(QLatin1String("uploads/server-tags/"))) // server tags
            return handleServerTagIcon(request);
        if (request.path == QLatin1String("api/server-post-media.php") ||
            request.path.startsWith(QLatin1String("uploads/community-teams/"))) // community page
            return handleCommunityMedia(request);
        if (request.path.startsWith(QLatin1String("uploads/advertisements/"))) // community features
            return handleAdvertisementFile(request);
        if (request.path.startsWith(QLatin1String("uploads/")))
            return handleMedia(request);
        // Message media (standin_media.cpp).
        if (request.path == QLatin1String("api/message-media.php"))
            return handleMessageMedia(request);
        if (request.path.startsWith(QLatin1String("link-previews/")))
            return handleLinkPreviewImage(request);
        if (request.path == QLatin1String("updates/windows/native/latest.json"))
            return handleUpdateManifest(request);
        if (request.path == QLatin1String("discord/authorize") || request.path == QLatin1String("discord/decision")
            || request.path == QLatin1String("passkey.html") || request.path == QLatin1String("passkey/decision"))
            return handleBrowserPage(request);
        if (request.path == QLatin1String("spotify/authorize") || request.path == QLatin1String("api/spotify.php"))
            return handleSpotifyPage(request); // Spotify's consent page and the return (standin_spotify_live.cpp)
        if (request.path == QLatin1String("app.html") && request.query.hasQueryItem(QStringLiteral("add_friend")))
            return handleFriendLinkPage(request); // friend links (standin_member_profile.cpp)
        if (isSettingsPage(request.path))
            return handleSettingsPage(request);
        return errorReply({404, QStringLiteral("Adresse inconnue.")});
    } catch (const ApiError& error) {
        return errorReply(error);
    } catch (const std::exception& error) {
        qCWarning(lcStandinService) << "request failed:" << error.what();
        return errorReply({500, QStringLiteral("Erreur interne du serveur.")});
    }
}

HttpReply htmlPage(int status, const QString& title, const QString& content, const QByteArray& contentPolicy)
{
    HttpReply reply;
    reply.status = status;
    reply.contentType = "text/html; charset=utf-8";
    reply.body = QStringLiteral("<!doctype html><html lang=\"fr\"><meta charset=\"utf-8\"><title>%1</title>"
                                "<body><h1>%1</h1>%2</body></html>")
                     .arg(title.toHtmlEscaped(), content)
                     .toUtf8();
    reply.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-store, private")));
    reply.headers.append(qMakePair(QByteArray("Referrer-Policy"), QByteArray("no-referrer")));
    reply.headers.append(qMakePair(QByteArray("Content-Security-Policy"), contentPolicy));
    return reply;
}

HttpReply StandinService::actionHttpReply(const ActionContext& ctx)
{
    HttpReply reply = jsonReply(ctx.reply.status, ctx.reply.body);
    if (!ctx.reply.written.empty()) {
        // The body's text with the written members in place of its closing brace: the text a tree holding
        // them last would give.
        reply.body.chop(1);
        qsizetype size = reply.body.size() + 1;
        for (const auto& [key, text] : ctx.reply.written)
            size += qsizetype(key.size() + text->size()) + 4;
        reply.body.reserve(size);
        for (const auto& [key, text] : ctx.reply.written) {
            if (reply.body.size() > 1)
                reply.body += ',';
            reply.body += dumpJson(Json(key));
            reply.body += ':';
            reply.body.append(text->data(), qsizetype(text->size()));
        }
        reply.body += '}';
    }
    for (const QByteArray& cookie : ctx.reply.setCookies)
        reply.headers.append(qMakePair(QByteArray("Set-Cookie"), cookie));
    return reply;
}

void StandinService::handleAction(std::shared_ptr<const HttpRequest> requestPtr, ReplyHandler done)
{
    // What a deferred action keeps until its password work is done.
    struct Pending
    {
        std::shared_ptr<const HttpRequest> request;
        Json body;
        std::optional<ActionContext> ctx;
    };
    auto pending = std::make_shared<Pending>();
    pending->request = requestPtr;
    const HttpRequest& request = *requestPtr;
    try {
        if (request.method != "POST")
            throw ApiError{405, QStringLiteral("Méthode non autorisée.")};
        if (request.header("x-quorvane-platform").isEmpty())
            throw ApiError{400, QStringLiteral("Client non reconnu.")};
        if (!isJsonContentType(request.header("content-type")))
            throw ApiError{400, kInvalidRequest};

        try {
            pending->body = Json::parse(request.body.constData(), request.body.constData() + request.body.size());
        } catch (const Json::exception&) {
            throw ApiError{400, kInvalidRequest};
        }
        const Json& body = pending->body;
        if (!body.is_object())
            throw ApiError{400, kInvalidRequest};
        const auto actionIt = body.find("action");
        if (actionIt == body.end() || !actionIt->is_string())
            throw ApiError{400, kInvalidRequest};
        const QString name = toQString(*actionIt);
        const auto spec = _actions.constFind(name);
        if (spec == _actions.constEnd())
            throw ApiError{400, kUnknownAction};

        pending->ctx.emplace(ActionContext{request, body, sessionOf(request), {}, std::nullopt});
        ActionContext& ctx = *pending->ctx;
        if (spec->needsSession && !ctx.session)
            throw ApiError{401, kSignedOut};
        if (spec->needsCsrf) {
            const auto csrf = body.find("csrf");
            if (csrf == body.end() || !csrf->is_string()
                || !constantTimeEquals(toQString(*csrf).toUtf8(), ctx.session->csrf.toUtf8()))
                throw ApiError{419, kCsrfExpired};
        }
        if (ctx.session) {
            const auto expected = optionalInt(body, "expected_user_id");
            if (expected && *expected != ctx.session->userId)
                throw ApiError{409, kOtherAccount};
        }

        _db->transaction([&] { deliverDueScheduledMessages(); }); // scheduled messages that fell due
        _db->transaction([&] { (this->*(spec->handler))(ctx); });
    } catch (const ApiError& error) {
        done(errorReply(error));
        return;
    } catch (const std::exception& error) {
        qCWarning(lcStandinService) << "request failed:" << error.what();
        done(errorReply({500, QStringLiteral("Erreur interne du serveur.")}));
        return;
    }

    if (!pending->ctx->passwordStep) {
        done(actionHttpReply(*pending->ctx));
        return;
    }
    // The hashing runs on a worker; its result comes back to the event loop, where the action ends in a
    // transaction of its own.
    auto work = pending->ctx->passwordStep->work;
    QObject* context = _replyContext.get();
    _passwordPool->start([this, pending, work, done, context] {
        QString result = work();
        QMetaObject::invokeMethod(
            context,
            [this, pending, done, result] {
                ActionContext& ctx = *pending->ctx;
                try {
                    _db->transaction([&] { ctx.passwordStep->finish(ctx, result); });
                    done(actionHttpReply(ctx));
                } catch (const ApiError& error) {
                    done(errorReply(error));
                } catch (const std::exception& error) {
                    qCWarning(lcStandinService) << "request failed:" << error.what();
                    done(errorReply({500, QStringLiteral("Erreur interne du serveur.")}));
                }
            },
            Qt::QueuedConnection);
    });
}

// ---------------------------------------------------------------------------------------------------------
// Sessions

std::optional<StandinService::Session> StandinService::sessionOf(const HttpRequest& request)
{
    const QString token = cookieValue(request.header("cookie"), kSessionCookie);
    if (token.isEmpty())
        return std::nullopt;
    auto row = _db->one(QStringLiteral("SELECT id, user_id, csrf, expires_at FROM sessions WHERE token_hash = ?"),
                        {sha256Hex(token)});
    if (!row)
        return std::nullopt;
    if (QDateTime::fromString(row->value(3).toString(), Qt::ISODate) <= now()) {
        _db->exec(QStringLiteral("DELETE FROM sessions WHERE id = ?"), {row->value(0)});
        return std::nullopt;
    }
    return Session{row->value(0).toLongLong(), row->value(1).toLongLong(), row->value(2).toString()};
}

QByteArray StandinService::sessionCookie(const QString& token, bool persistent) const
{
    QByteArray cookie = QByteArray(kSessionCookie) + '=' + token.toLatin1() + "; Path=/; HttpOnly; SameSite=Lax";
    if (persistent)
        cookie += "; Max-Age=" + QByteArray::number(kPersistentSessionDays * 24 * 3600);
    return cookie;
}

QByteArray StandinService::clearedSessionCookie() const
{
    return QByteArray(kSessionCookie) + "=; Path=/; HttpOnly; SameSite=Lax; Max-Age=0";
}

void StandinService::closeRequestSession(const HttpRequest& request)
{
    const QString token = cookieValue(request.header("cookie"), kSessionCookie);
    if (!token.isEmpty())
        _db->exec(QStringLiteral("DELETE FROM sessions WHERE token_hash = ?"), {sha256Hex(token)});
}

void StandinService::openSession(ActionContext& ctx, qint64 userId, bool persistent)
{
    closeRequestSession(ctx.request);
    const QString token = randomHex(32);
    const QString csrf = randomHex(32);
    _db->insert(QStringLiteral("INSERT INTO sessions (token_hash, user_id, csrf, persistent, expires_at) VALUES (?, ?, ?, ?, ?)"),
                {sha256Hex(token), userId, csrf, persistent ? 1 : 0, sessionExpiry(persistent)});
    ctx.session = Session{0, userId, csrf};
    ctx.reply.setCookies.append(sessionCookie(token, persistent));
    ctx.reply.body["user"] = userJson(userId, true);
    ctx.reply.body["csrf"] = toStd(csrf);
}

void StandinService::actionMe(ActionContext& ctx)
{
    if (!ctx.session)
        throw ApiError{401, kSignedOut};
    ctx.reply.body["user"] = userJson(ctx.session->userId, true);
    ctx.reply.body["csrf"] = toStd(ctx.session->csrf);
    ctx.reply.body["live_stream_platforms"] = liveStreamPlatforms();
}

void StandinService::actionLogin(ActionContext& ctx)
{
    const QString email = requireText(ctx.body, "email").trimmed();
    const QString password = requireText(ctx.body, "password");
    const bool remember = optionalBool(ctx.body, "remember", false);
    const auto row = _db->one(QStringLiteral("SELECT id, password_hash FROM users WHERE email = ?"), {email});
    const std::optional<qint64> userId = row ? std::optional<qint64>(row->value(0).toLongLong()) : std::nullopt;
    const QString record = row ? row->value(1).toString() : _dummyRecord;
    ctx.passwordStep = PasswordStep{
        [password, record] { return verifyPassword(password, record) ? QStringLiteral("ok") : QString(); },
        [this, userId, remember](ActionContext& done, const QString& verified) {
            if (!userId || verified.isEmpty())
                throw ApiError{422, kBadCredentials};
            if (accountBannedUntil(*userId))
                throw ApiError{403, QStringLiteral("Ce compte est suspendu.")};
            openSession(done, *userId, remember);
        }};
}

void StandinService::actionRegister(ActionContext& ctx)
{
    NewUser user{requireText(ctx.body, "username").trimmed(), requireText(ctx.body, "email").trimmed(),
                 requireText(ctx.body, "password")};
    optionalText(ctx.body, "invite_code"); // accepted for its type only: registration is open here
    checkNewUser(user);
    const int iterations = _options.passwordIterations;
    const QString password = user.password;
    ctx.passwordStep = PasswordStep{[password, iterations] { return hashPassword(password, iterations); },
                                    [this, user](ActionContext& done, const QString& record) {
                                        // Checked again: another registration may have taken the name meanwhile.
                                        checkNewUser(user);
                                        openSession(done, insertUser(user, record), true);
                                    }};
}

void StandinService::actionLogout(ActionContext& ctx)
{
    _db->exec(QStringLiteral("DELETE FROM sessions WHERE id = ?"), {ctx.session->id});
    ctx.reply.setCookies.append(clearedSessionCookie());
    ctx.reply.body["ok"] = true;
}

// ---------------------------------------------------------------------------------------------------------
// Members

qint64 StandinService::createUser(const NewUser& user)
{
    checkNewUser(user);
    return insertUser(user, hashPassword(user.password, _options.passwordIterations));
}

void StandinService::checkNewUser(const NewUser& user)
{
    static const QRegularExpression usernamePattern(QStringLiteral(R"(^[\p{L}\p{N}_.\-]{3,32}$)"),
                                                    QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression emailPattern(QStringLiteral(R"(^[^@\s]{1,64}@[^@\s.]+(\.[^@\s.]+)+$)"));
    if (!usernamePattern.match(user.username).hasMatch())
        throw ApiError{422, QStringLiteral("Le nom d’utilisateur doit compter de 3 à 32 caractères : lettres, chiffres, « _ », « . » ou « - ».")};
    if (user.email.size() > 254 || !emailPattern.match(user.email).hasMatch())
        throw ApiError{422, QStringLiteral("Adresse e-mail invalide.")};
    if (user.password.size() < 8 || user.password.size() > 256)
        throw ApiError{422, QStringLiteral("Le mot de passe doit compter de 8 à 256 caractères.")};
    if (_db->one(QStringLiteral("SELECT 1 FROM users WHERE username = ?"), {user.username}))
        throw ApiError{422, QStringLiteral("Ce nom d’utilisateur est déjà pris.")};
    if (_db->one(QStringLiteral("SELECT 1 FROM users WHERE email = ?"), {user.email}))
        throw ApiError{422, QStringLiteral("Cette adresse e-mail est déjà utilisée.")};
}

qint64 StandinService::insertUser(const NewUser& user, const QString& passwordRecord)
{
    const qint64 count = _db->scalarInt(QStringLiteral("SELECT COUNT(*) FROM users"));
    const QString color = QString::fromLatin1(kProfileColors[count % std::size(kProfileColors)]);
    return _db->insert(
        QStringLiteral("INSERT INTO users (username, email, password_hash, profile_color, created_at) VALUES (?, ?, ?, ?, ?)"),
        {user.username, user.email, passwordRecord, color, nowText()});
}

void StandinService::setPassword(qint64 userId, const QString& password)
{
    _db->exec(QStringLiteral("UPDATE users SET password_hash = ? WHERE id = ?"),
              {hashPassword(password, _options.passwordIterations), userId});
    _db->exec(QStringLiteral("DELETE FROM sessions WHERE user_id = ?"), {userId});
}

std::optional<qint64> StandinService::userIdByUsername(const QString& username)
{
    const auto row = _db->one(QStringLiteral("SELECT id FROM users WHERE username = ?"), {username});
    if (!row)
        return std::nullopt;
    return row->value(0).toLongLong();
}

Json StandinService::userJson(qint64 userId, bool self)
{
    const auto row = _db->one(
        QStringLiteral("SELECT id, username, email, role, profile_color, presence_status FROM users WHERE id = ?"), {userId});
    if (!row)
        throw ApiError{401, kSignedOut};
    Json user = Json::object();
    user["id"] = row->value(0).toLongLong();
    user["username"] = text(row->value(1).toString());
    if (self)
        user["email"] = text(row->value(2).toString());
    user["role"] = text(row->value(3).toString());
    user["profile_color"] = text(row->value(4).toString());
    user["message_font_family"] = "system";
    user["avatar_path"] = avatarPathOf(userId);
    user["banner_path"] = nullptr;
    user["bio"] = nullptr;
    user["pronouns"] = nullptr;
    user["profile_links"] = Json::array();
    user["profile_connections"] = Json::array();
    user["live_stream_enabled"] = false;
    user["presence_status"] = text(row->value(5).toString());
    user["custom_status"] = nullptr;
    user["game_activity"] = nullptr;
    addGameActivity(user, userId);
    const auto discord = _db->one(QStringLiteral("SELECT discord_username FROM discord_links WHERE user_id = ?"), {userId});
    user["discord_username"] = discord ? text(discord->value(0).toString()) : Json(nullptr);
    user["theme"] = toStd(storedAppTheme(userId));
    applyProfileEdits(userId, user); // the member's own edits (standin_profile_edit.cpp)
    return user;
}

void StandinService::actionDirectory(ActionContext& ctx)
{
    Json members = Json::array();
    QSqlQuery rows = _db->exec(QStringLiteral("SELECT id FROM users WHERE id <> ? ORDER BY username COLLATE NOCASE"),
                               {ctx.session->userId});
    while (rows.next())
        members.push_back(userJson(rows.value(0).toLongLong(), false));
    ctx.reply.body["members"] = std::move(members);
}

// Reads of the full refresh for features this server does not hold yet: empty lists in the reply shapes the
// client reads.
void StandinService::actionEmptyList(ActionContext& ctx)
{
    static const QHash<QString, const char*> keys = {
        {QStringLiteral("voice_channels"), "channels"}, {QStringLiteral("group_call_presence"), "calls"},
        {QStringLiteral("server_posts"), "posts"},      {QStringLiteral("advertisements"), "posts"},
        {QStringLiteral("community_events"), "events"},
        {QStringLiteral("gallery"), "images"},
        {QStringLiteral("call_incoming"), "calls"},     {QStringLiteral("soundboard_sounds"), "sounds"},
        {QStringLiteral("saved_messages"), "messages"}, {QStringLiteral("pinned_messages"), "messages"},
        {QStringLiteral("registration_invite_codes"), "codes"}, {QStringLiteral("message_reactions"), "reactions"},
        {QStringLiteral("list_game_artwork"), "artworks"},      {QStringLiteral("server_members"), "members"},
    };
    ctx.reply.body[keys.value(toQString(ctx.body.at("action")))] = Json::array();
}

void StandinService::actionUpdatePresenceStatus(ActionContext& ctx)
{
    static const QStringList statuses = {QStringLiteral("online"), QStringLiteral("focus"), QStringLiteral("away"),
                                         QStringLiteral("dnd"), QStringLiteral("invisible")};
    const QString status = requireText(ctx.body, "presence_status");
    if (!statuses.contains(status))
        throw ApiError{422, invalidFieldText("presence_status")};
    _db->exec(QStringLiteral("UPDATE users SET presence_status = ? WHERE id = ?"), {status, ctx.session->userId});
    ctx.reply.body["user"] = userJson(ctx.session->userId, true);
}

// Reports the client sends that this server has nothing to keep of.
void StandinService::actionNoContent(ActionContext& ctx)
{
    if (toQString(ctx.body.at("action")) == QLatin1String("set_game_activity"))
        ctx.reply.body["user"] = userJson(ctx.session->userId, true);
    else
        ctx.reply.body["ok"] = true;
}

void StandinService::actionCommunityTeams(ActionContext& ctx)
{
    ctx.reply.body["available"] = false;
    ctx.reply.body["can_manage"] = false;
    ctx.reply.body["my_team"] = nullptr;
    ctx.reply.body["teams"] = Json::array();
}

// ---------------------------------------------------------------------------------------------------------
// Rooms

qint64 StandinService::createPublicRoom(const QString& name, qint64 createdBy, bool isDefault)
{
    return _db->insert(QStringLiteral("INSERT INTO rooms (type, name, is_default, created_by, created_at) VALUES ('public', ?, ?, ?, ?)"),
                       {name, isDefault ? 1 : 0, createdBy > 0 ? QVariant(createdBy) : QVariant(), nowText()});
}

qint64 StandinService::createPrivateRoom(const QList<qint64>& members, const QString& groupName)
{
    const bool group = !groupName.isEmpty();
    const qint64 id = _db->insert(
        QStringLiteral("INSERT INTO rooms (type, name, is_group, created_by, created_at) VALUES ('private', ?, ?, ?, ?)"),
        {group ? groupName : QStringLiteral(""), group ? 1 : 0, members.isEmpty() ? QVariant() : QVariant(members.first()), nowText()});
    for (const qint64 member : members)
        _db->exec(QStringLiteral("INSERT OR IGNORE INTO room_members (room_id, user_id) VALUES (?, ?)"), {id, member});
    return id;
}

// The columns `roomFrom` reads, in its order.
const QString StandinService::kRoomColumns =
    QStringLiteral("id, type, name, is_group, access_mode, is_default, created_by, created_at");

StandinService::Room StandinService::roomFrom(const QSqlQuery& row)
{
    Room room{row.value(0).toLongLong(), row.value(1).toString(), row.value(2).toString(), row.value(3).toBool(),
              row.value(4).toString(), row.value(5).toBool(), std::nullopt, row.value(7).toString()};
    if (!row.value(6).isNull())
        room.createdBy = row.value(6).toLongLong();
    return room;
}

std::optional<StandinService::Room> StandinService::roomById(qint64 id)
{
    const auto row = _db->one(QStringLiteral("SELECT %1 FROM rooms WHERE id = ?").arg(kRoomColumns), {id});
    if (!row)
        return std::nullopt;
    return roomFrom(*row);
}

bool StandinService::readableBy(const Room& room, qint64 userId, bool member)
{
    if (room.type == QLatin1String("public") && room.accessMode != QLatin1String("whitelist"))
        return true;
    return room.createdBy == userId || member;
}

bool StandinService::canRead(const Room& room, qint64 userId)
{
    // A server's channels are read by its members only: one removed or banned loses them.
    if (!serverChannelReadable(room.id, userId))
        return false;
    if (readableBy(room, userId, false))
        return true;
    return _db->one(QStringLiteral("SELECT 1 FROM room_members WHERE room_id = ? AND user_id = ?"), {room.id, userId})
        .has_value();
}

StandinService::Room StandinService::requireRoom(const QString& type, qint64 id, qint64 userId)
{
    const auto room = roomById(id);
    if (!room || room->type != type || !canRead(*room, userId))
        throw ApiError{404, kRoomNotFound};
    return *room;
}

Json StandinService::roomJson(const Room& room, qint64 viewerId)
{
    return roomJsonFrom(room, viewerId, roomFacts(room, viewerId));
}

std::optional<Json> StandinService::roomEntry(qint64 roomId, qint64 viewerId)
{
    const std::optional<Room> room = roomById(roomId);
    return room ? std::optional<Json>(roomJson(*room, viewerId)) : std::nullopt;
}

StandinService::RoomFacts StandinService::roomFacts(const Room& room, qint64 viewerId)
{
    RoomFacts facts;
    const auto last = _db->one(
        QStringLiteral("SELECT m.id, m.body, m.created_at, "
                       "EXISTS (SELECT 1 FROM message_media WHERE message_id = m.id AND is_image = 1), "
                       "EXISTS (SELECT 1 FROM message_media WHERE message_id = m.id AND is_image = 0), "
                       "(SELECT question FROM polls WHERE message_id = m.id), "
                       "EXISTS (SELECT 1 FROM call_events WHERE message_id = m.id) "
                       "FROM messages m WHERE m.room_id = ? ORDER BY m.id DESC LIMIT 1"),
        {room.id});
    if (last)
        facts.last = RoomFacts::Last{last->value(0).toLongLong(), last->value(1).toString(), last->value(2).toString(),
                                     last->value(3).toBool(), last->value(4).toBool(), last->value(5).toString(),
                                     last->value(6).toBool()};
    const qint64 lastRead = _db->scalarInt(
        QStringLiteral("SELECT last_read_id FROM room_reads WHERE user_id = ? AND room_id = ?"), {viewerId, room.id});
    facts.unread = _db->scalarInt(
        QStringLiteral("SELECT COUNT(*) FROM messages WHERE room_id = ? AND id > ? AND author_id <> ?"),
        {room.id, lastRead, viewerId});
    if (room.type == QLatin1String("public")) {
        facts.memberCount = _db->scalarInt(QStringLiteral("SELECT COUNT(*) FROM users"));
        return facts;
    }
    facts.memberCount = _db->scalarInt(QStringLiteral("SELECT COUNT(*) FROM room_members WHERE room_id = ?"), {room.id});
    if (room.isGroup) {
        facts.groupIcon = groupIconOf(room.id);
        return facts;
    }
    const auto other = _db->one(
        QStringLiteral("SELECT u.id, u.username, u.profile_color, u.presence_status FROM room_members rm "
                       "JOIN users u ON u.id = rm.user_id WHERE rm.room_id = ? AND rm.user_id <> ? ORDER BY rm.user_id LIMIT 1"),
        {room.id, viewerId});
    if (other) {
        facts.other = RoomFacts::Other{other->value(0).toLongLong(), other->value(1).toString(), other->value(2).toString(),
                                       other->value(3).toString()};
        facts.otherAvatar = avatarPathOf(facts.other->id);
    }
    return facts;
}

Json StandinService::roomJsonFrom(const Room& room, qint64 viewerId, const RoomFacts& facts)
{
    Json json = Json::object();
    json["id"] = room.id;
    if (room.type == QLatin1String("public")) {
        json["name"] = text(room.name);
        json["access_mode"] = text(room.accessMode);
        json["is_default"] = room.isDefault;
        json["created_by"] = room.createdBy ? Json(*room.createdBy) : Json(nullptr);
        json["can_manage"] = room.createdBy == viewerId;
        json["member_count"] = facts.memberCount;
        json["channel_kind"] = "text";
        json["permissions"] = Json::object();
    } else {
        json["is_group"] = room.isGroup;
        json["created_by"] = room.createdBy ? Json(*room.createdBy) : Json(nullptr);
        json["member_count"] = facts.memberCount;
        if (room.isGroup) {
            json["name"] = text(room.name);
            json["user_id"] = nullptr;
            json["avatar_path"] = facts.groupIcon ? text(*facts.groupIcon) : Json(nullptr);
        } else {
            const std::optional<RoomFacts::Other>& other = facts.other;
            json["name"] = other ? text(other->username) : Json("Discussion");
            json["user_id"] = other ? Json(other->id) : Json(nullptr);
            json["profile_color"] = other ? text(other->profileColor) : Json("#7c8cff");
            json["presence_status"] = other ? text(other->presence) : Json("offline");
            json["avatar_path"] = other ? facts.otherAvatar : Json(nullptr);
            if (other)
                addGameActivity(json, other->id); // "Joue à …" on the conversation
        }
    }
    const std::optional<RoomFacts::Last>& last = facts.last;
    json["unread_count"] = facts.unread;
    json["last_message"] = last ? text(previewText(last->body, last->hasImage, last->hasFile, last->pollQuestion, last->isCall)) : Json(nullptr);
    json["last_message_id"] = last ? last->id : 0;
    json["last_message_at"] = last ? text(last->createdAt) : Json(nullptr);
    json["created_at"] = text(room.createdAt);
    json["notifications_muted"] = _mutedRooms.contains({viewerId, room.id});
    return json;
}

// Every room the member reads, with the same entries as `roomJson`, from a few statements over all rooms
// (a statement per room made a reply of 1,000 rooms take seconds).
void StandinService::actionRooms(ActionContext& ctx)
{
    const qint64 viewer = ctx.session->userId;
    ensureRoomToolTables();
    QSet<qint64> mine;
    for (QSqlQuery rows = _db->exec(QStringLiteral("SELECT room_id FROM room_members WHERE user_id = ?"), {viewer});
         rows.next();)
        mine.insert(rows.value(0).toLongLong());
    // A server's channels are listed in its workspace, never here.
    QSet<qint64> channels;
    for (QSqlQuery rows = _db->exec(QStringLiteral("SELECT room_id FROM server_channels WHERE room_id IS NOT NULL"));
         rows.next();)
        channels.insert(rows.value(0).toLongLong());
    QHash<qint64, RoomFacts::Last> lasts;
    for (QSqlQuery rows = _db->exec(QStringLiteral(
             "SELECT m.room_id, m.id, m.body, m.created_at, "
             "EXISTS (SELECT 1 FROM message_media WHERE message_id = m.id AND is_image = 1), "
             "EXISTS (SELECT 1 FROM message_media WHERE message_id = m.id AND is_image = 0), "
             "(SELECT question FROM polls WHERE message_id = m.id), "
             "EXISTS (SELECT 1 FROM call_events WHERE message_id = m.id) "
             "FROM messages m WHERE m.id IN (SELECT MAX(id) FROM messages GROUP BY room_id)"));
         rows.next();)
        lasts.insert(rows.value(0).toLongLong(), RoomFacts::Last{rows.value(1).toLongLong(), rows.value(2).toString(),
                                                                 rows.value(3).toString(), rows.value(4).toBool(),
                                                                 rows.value(5).toBool(), rows.value(6).toString(),
                                                                 rows.value(7).toBool()});
    QHash<qint64, qint64> unread;
    for (QSqlQuery rows = _db->exec(
             QStringLiteral("SELECT m.room_id, COUNT(*) FROM messages m LEFT JOIN room_reads r ON r.user_id = ? AND "
                            "r.room_id = m.room_id WHERE m.id > COALESCE(r.last_read_id, 0) AND m.author_id <> ? "
                            "GROUP BY m.room_id"),
             {viewer, viewer});
         rows.next();)
        unread.insert(rows.value(0).toLongLong(), rows.value(1).toLongLong());
    QHash<qint64, qint64> memberCounts;
    for (QSqlQuery rows = _db->exec(QStringLiteral("SELECT room_id, COUNT(*) FROM room_members GROUP BY room_id")); rows.next();)
        memberCounts.insert(rows.value(0).toLongLong(), rows.value(1).toLongLong());
    // Each room's first member other than the viewer, by id, with that member's picture.
    QHash<qint64, std::pair<RoomFacts::Other, Json>> others;
    for (QSqlQuery rows = _db->exec(
             QStringLiteral("SELECT rm.room_id, u.id, u.username, u.profile_color, u.presence_status, a.path FROM room_members rm "
                            "JOIN users u ON u.id = rm.user_id LEFT JOIN member_avatars a ON a.user_id = u.id "
                            "WHERE rm.user_id <> ? ORDER BY rm.room_id, rm.user_id"),
             {viewer});
         rows.next();) {
        const qint64 room = rows.value(0).toLongLong();
        if (others.contains(room))
            continue;
        others.insert(room, {RoomFacts::Other{rows.value(1).toLongLong(), rows.value(2).toString(), rows.value(3).toString(),
                                              rows.value(4).toString()},
                             rows.value(5).isNull() ? Json(nullptr) : Json(rows.value(5).toString().toStdString())});
    }
    QHash<qint64, QString> icons;
    for (QSqlQuery rows = _db->exec(QStringLiteral("SELECT room_id, path FROM group_icons")); rows.next();)
        icons.insert(rows.value(0).toLongLong(), rows.value(1).toString());
    const qint64 users = _db->scalarInt(QStringLiteral("SELECT COUNT(*) FROM users"));

    Json publicRooms = Json::array();
    Json privateRooms = Json::array();
    QSqlQuery rows = _db->exec(QStringLiteral("SELECT %1 FROM rooms ORDER BY is_default DESC, id").arg(kRoomColumns));
    while (rows.next()) {
        const Room room = roomFrom(rows);
        const bool isPublic = room.type == QLatin1String("public");
        // As `canRead`, past the server channels left out above.
        if (!readableBy(room, viewer, mine.contains(room.id)) || _closedRooms.contains({viewer, room.id})
            || channels.contains(room.id))
            continue;
        RoomFacts facts;
        if (const auto last = lasts.constFind(room.id); last != lasts.constEnd())
            facts.last = *last;
        facts.unread = unread.value(room.id, 0);
        facts.memberCount = isPublic ? users : memberCounts.value(room.id, 0);
        if (!isPublic && room.isGroup && icons.contains(room.id))
            facts.groupIcon = icons.value(room.id);
        if (!isPublic && !room.isGroup) {
            if (const auto other = others.constFind(room.id); other != others.constEnd()) {
                facts.other = other->first;
                facts.otherAvatar = other->second;
            }
        }
        (isPublic ? publicRooms : privateRooms).push_back(roomJsonFrom(room, viewer, facts));
    }
    ctx.reply.body["public"] = std::move(publicRooms);
    ctx.reply.body["private"] = std::move(privateRooms);
    addServerWorkspace(ctx.reply.body, viewer);
}

void StandinService::actionPublicChannelDetails(ActionContext& ctx)
{
    const Room room = requireRoom(QStringLiteral("public"), requireInt(ctx.body, "channel_id"), ctx.session->userId);
    Json members = Json::array();
    QSqlQuery rows = _db->exec(QStringLiteral("SELECT user_id FROM room_members WHERE room_id = ? ORDER BY user_id"), {room.id});
    while (rows.next())
        members.push_back(userJson(rows.value(0).toLongLong(), false));
    Json channel = Json::object();
    channel["id"] = room.id;
    channel["name"] = text(room.name);
    channel["created_by"] = room.createdBy ? Json(*room.createdBy) : Json(nullptr);
    channel["members"] = std::move(members);
    channel["avatar_path"] = nullptr;
    channel["default"] = room.isDefault;
    channel["access_mode"] = text(room.accessMode);
    ctx.reply.body["channel"] = std::move(channel);
}

void StandinService::actionGroupDetails(ActionContext& ctx)
{
    const Room room = requireRoom(QStringLiteral("private"), requireInt(ctx.body, "conversation_id"), ctx.session->userId);
    if (!room.isGroup)
        throw ApiError{404, kRoomNotFound};
    Json members = Json::array();
    QSqlQuery rows = _db->exec(QStringLiteral("SELECT user_id FROM room_members WHERE room_id = ? ORDER BY user_id"), {room.id});
    while (rows.next())
        members.push_back(userJson(rows.value(0).toLongLong(), false));
    Json group = Json::object();
    group["id"] = room.id;
    group["name"] = text(room.name);
    group["created_by"] = room.createdBy ? Json(*room.createdBy) : Json(nullptr);
    group["members"] = std::move(members);
    const std::optional<QString> icon = groupIconOf(room.id);
    group["avatar_path"] = icon ? text(*icon) : Json(nullptr);
    ctx.reply.body["group"] = std::move(group);
}

// ---------------------------------------------------------------------------------------------------------
// Messages

qint64 StandinService::addMessage(qint64 roomId, qint64 authorId, const QString& body)
{
    return _db->insert(QStringLiteral("INSERT INTO messages (room_id, author_id, body, created_at) VALUES (?, ?, ?, ?)"),
                       {roomId, authorId, body, nowText()});
}

static const QString kMessageColumns = QStringLiteral(
    "SELECT m.id, m.author_id, m.body, m.created_at, m.reply_to_id, u.username, u.profile_color, u.presence_status, "
    "u.role, m.room_id, ce.event, q.id, qu.username, q.body FROM messages m JOIN users u ON u.id = m.author_id "
    "LEFT JOIN call_events ce ON ce.message_id = m.id LEFT JOIN messages q ON q.id = m.reply_to_id "
    "LEFT JOIN users qu ON qu.id = q.author_id ");

Json StandinService::messageJsonById(qint64 messageId, qint64 viewerId)
{
    const auto row = _db->one(kMessageColumns + QStringLiteral("WHERE m.id = ?"), {messageId});
    if (!row)
        throw ApiError{404, QStringLiteral("Message introuvable.")};
    const MessageRow message = messageRowFrom(*row);
    MessageFacts facts = messageFacts(message.roomId, message.id, message.id, viewerId);
    return messageJson(message, viewerId, facts);
}

void StandinService::actionMessages(ActionContext& ctx)
{
    const QString type = requireRoomType(ctx.body);
    const Room room = requireRoom(type, requireInt(ctx.body, "room_id"), ctx.session->userId);
    const auto context = optionalInt(ctx.body, "context_message_id");
    // The latest messages, oldest first; with a context message, a window that reaches at most 100
    // messages past it, so that an old message is in the list too.
    qint64 upTo = std::numeric_limits<qint64>::max();
    if (context) {
        upTo = _db->scalarInt(
            QStringLiteral("SELECT id FROM messages WHERE room_id = ? AND id > ? ORDER BY id LIMIT 1 OFFSET 99"),
            {room.id, *context}, upTo);
    }
    const qint64 limit = _wholeRoomMessages && !context ? -1 : kMessagesPerRead;
    // Marking a room read and signing in write nothing a message reply reads.
    static const QSet<QString> notRead{QStringLiteral("room_reads"), QStringLiteral("sessions")};
    const StandinDatabase::WriteMarks marks = _db->writeMarks(notRead);
    std::erase_if(_keptMessages, [&](const KeptMessages& kept) { return kept.marks != marks; });
    for (const KeptMessages& kept : _keptMessages) {
        if (kept.viewerId == ctx.session->userId && kept.roomId == room.id && kept.upTo == upTo && kept.limit == limit) {
            ctx.reply.written.emplace_back("messages", kept.text);
            return;
        }
    }
    QSqlQuery rows = _db->exec(kMessageColumns
                                   + QStringLiteral("WHERE m.room_id = ? AND m.id <= ? ORDER BY m.id DESC LIMIT ?"),
                               {room.id, upTo, limit});
    // Read newest first: turned once, since putting each in front moves the whole list every time.
    std::vector<MessageRow> read;
    while (rows.next())
        read.push_back(messageRowFrom(rows));
    std::reverse(read.begin(), read.end());
    std::string messages = "[";
    // About the length of an entry without media or reactions: the list's text is not grown through copies.
    messages.reserve(read.size() * 640 + 2);
    if (!read.empty()) {
        // The rows are a run of the room's ids: its facts are read at once.
        MessageFacts facts = messageFacts(room.id, read.front().id, read.back().id, ctx.session->userId);
        // Each entry is written straight onto the list's text by the writer `dump` uses (a text of its own
        // per entry grew through a few allocations each).
        nlohmann::detail::serializer<Json> writer(nlohmann::detail::output_adapter<char>(messages), ' ',
                                                  Json::error_handler_t::replace);
        for (const MessageRow& message : read) {
            if (messages.size() > 1)
                messages += ',';
            writer.dump(messageJson(message, ctx.session->userId, facts), false, false, 0);
        }
    }
    messages += ']';
    auto text = std::make_shared<const std::string>(std::move(messages));
    if (_keptMessages.size() == kKeptMessageLists)
        _keptMessages.erase(_keptMessages.begin());
    _keptMessages.push_back(KeptMessages{ctx.session->userId, room.id, upTo, limit, marks, text});
    ctx.reply.written.emplace_back("messages", std::move(text));
}

// A message flagged as holding personal data is sent only with a confirmation token issued for the same
// member, room and text. Answers false (with the 409 reply filled in) when the member must confirm first.
bool StandinService::requireKestriveConsent(ActionContext& ctx, const QString& scope, const QString& body)
{
    if (!kestriveApplies(scope)) // a server's channel with its detector off
        return true;
    const QStringList kinds = detectPersonalData(body);
    if (kinds.isEmpty())
        return true;
    const QString fingerprint = sha256Hex(scope + QLatin1Char('\n') + body);
    const auto token = optionalText(ctx.body, "kestrive_confirmation_token");
    if (token) {
        const QString hash = sha256Hex(*token);
        const auto row = _db->one(QStringLiteral("SELECT user_id, fingerprint, expires_at FROM kestrive_tokens WHERE token_hash = ?"),
                                  {hash});
        if (row && row->value(0).toLongLong() == ctx.session->userId && row->value(1).toString() == fingerprint
            && QDateTime::fromString(row->value(2).toString(), Qt::ISODate) > now()) {
            _db->exec(QStringLiteral("DELETE FROM kestrive_tokens WHERE token_hash = ?"), {hash});
            return true;
        }
    }
    const QString issued = randomHex(32);
    _db->exec(QStringLiteral("DELETE FROM kestrive_tokens WHERE expires_at <= ?"), {now().toString(Qt::ISODate)});
    _db->insert(QStringLiteral("INSERT INTO kestrive_tokens (token_hash, user_id, fingerprint, expires_at) VALUES (?, ?, ?, ?)"),
                {sha256Hex(issued), ctx.session->userId, fingerprint, now().addSecs(kKestriveTokenSeconds).toString(Qt::ISODate)});
    Json types = Json::array();
    for (const QString& kind : kinds)
        types.push_back(toStd(kind));
    ctx.reply.status = 409;
    ctx.reply.body = Json::object();
    ctx.reply.body["error"] = toStd(kKestriveText);
    ctx.reply.body["code"] = "kestrive_confirmation_required";
    ctx.reply.body["confirmation_token"] = toStd(issued);
    ctx.reply.body["sensitive_types"] = std::move(types);
    return false;
}

void StandinService::actionSendMessage(ActionContext& ctx)
{
    const qint64 userId = ctx.session->userId;
    const QString type = requireRoomType(ctx.body);
    const Room room = requireRoom(type, requireInt(ctx.body, "room_id"), userId);
    const QString body = optionalText(ctx.body, "body").value_or(QString()).trimmed();
    const QStringList imagePaths = optionalTextList(ctx.body, "image_paths");
    const QStringList spoilerPaths = optionalTextList(ctx.body, "spoiler_image_paths");
    const QStringList attachmentPaths = optionalTextList(ctx.body, "attachment_paths");
    const auto replyTo = optionalInt(ctx.body, "reply_to_message_id");
    const auto clientMessageId = optionalText(ctx.body, "client_message_id");
    optionalText(ctx.body, "kestrive_confirmation_token");

    if (!serverChannelRoomGrants(room.id, userId, "can_send"))
        throw ApiError{403, QStringLiteral("Vous ne pouvez pas écrire dans ce salon.")};
    if (ctx.body.contains("giphy_id"))
        return sendGiphyMessage(ctx, room);
    if (body.size() > kMessageMaxLength)
        throw ApiError{422, QStringLiteral("Le message est trop long.")};
    if (body.isEmpty() && imagePaths.isEmpty() && attachmentPaths.isEmpty())
        throw ApiError{422, QStringLiteral("Le message est vide.")};
    if (imagePaths.size() > kMediaPerMessage || attachmentPaths.size() > kMediaPerMessage)
        throw ApiError{422, QStringLiteral("Trop de fichiers dans un seul message.")};
    if (clientMessageId && (clientMessageId->isEmpty() || clientMessageId->size() > 100))
        throw ApiError{422, invalidFieldText("client_message_id")};
    for (const QString& spoiler : spoilerPaths) {
        if (!imagePaths.contains(spoiler))
            throw ApiError{422, invalidFieldText("spoiler_image_paths")};
    }
    const auto ownUpload = [&](const QString& path, const char* kind) {
        if (!_db->one(QStringLiteral("SELECT 1 FROM uploads WHERE path = ? AND owner_id = ? AND kind = ?"),
                      {path, userId, QString::fromLatin1(kind)}))
            throw ApiError{422, kFileNotFound};
    };
    for (const QString& path : imagePaths)
        ownUpload(path, "chat_image");
    for (const QString& path : attachmentPaths)
        ownUpload(path, "chat_attachment");
    if (replyTo && !_db->one(QStringLiteral("SELECT 1 FROM messages WHERE id = ? AND room_id = ?"), {*replyTo, room.id}))
        throw ApiError{422, QStringLiteral("Le message cité est introuvable.")};

    // A retried send with the same client id answers the message already stored instead of a second copy.
    if (clientMessageId) {
        const auto existing = _db->one(QStringLiteral("SELECT id FROM messages WHERE author_id = ? AND client_message_id = ?"),
                                       {userId, *clientMessageId});
        if (existing) {
            const qint64 id = existing->value(0).toLongLong();
            ctx.reply.body["message_id"] = id;
            ctx.reply.body["message"] = messageJsonById(id, userId);
            return;
        }
    }
    if (!requireKestriveConsent(ctx, type + QLatin1Char(':') + QString::number(room.id), body))
        return;

    const qint64 id = _db->insert(
        QStringLiteral("INSERT INTO messages (room_id, author_id, body, reply_to_id, client_message_id, created_at) VALUES (?, ?, ?, ?, ?, ?)"),
        {room.id, userId, kestriveSoftened(type + QLatin1Char(':') + QString::number(room.id), body), replyTo ? QVariant(*replyTo) : QVariant(),
         clientMessageId ? QVariant(*clientMessageId) : QVariant(), nowText()});
    int position = 0;
    for (const QString& path : imagePaths) {
        _db->exec(QStringLiteral("INSERT INTO message_media (message_id, position, path, is_image, is_spoiler) VALUES (?, ?, ?, 1, ?)"),
                  {id, position++, path, spoilerPaths.contains(path) ? 1 : 0});
    }
    for (const QString& path : attachmentPaths) {
        _db->exec(QStringLiteral("INSERT INTO message_media (message_id, position, path, is_image, is_spoiler) VALUES (?, ?, ?, 0, 0)"),
                  {id, position++, path});
    }
    _db->exec(QStringLiteral("INSERT INTO room_reads (user_id, room_id, last_read_id) VALUES (?, ?, ?) "
                             "ON CONFLICT (user_id, room_id) DO UPDATE SET last_read_id = MAX(last_read_id, excluded.last_read_id)"),
              {userId, room.id, id});
    _typing[room.id].remove(userId);
    ctx.reply.body["message_id"] = id;
    ctx.reply.body["message"] = messageJsonById(id, userId);
}

void StandinService::actionMarkRoomRead(ActionContext& ctx)
{
    const QString type = requireRoomType(ctx.body);
    const Room room = requireRoom(type, requireInt(ctx.body, "room_id"), ctx.session->userId);
    const qint64 lastId = requireInt(ctx.body, "last_message_id");
    if (lastId < 1)
        throw ApiError{422, invalidFieldText("last_message_id")};
    const qint64 newest = _db->scalarInt(QStringLiteral("SELECT MAX(id) FROM messages WHERE room_id = ?"), {room.id});
    _db->exec(QStringLiteral("INSERT INTO room_reads (user_id, room_id, last_read_id) VALUES (?, ?, ?) "
                             "ON CONFLICT (user_id, room_id) DO UPDATE SET last_read_id = MAX(last_read_id, excluded.last_read_id)"),
              {ctx.session->userId, room.id, std::min(lastId, newest)});
    ctx.reply.body["ok"] = true;
}

void StandinService::actionSetTyping(ActionContext& ctx)
{
    const QString type = requireRoomType(ctx.body);
    const Room room = requireRoom(type, requireInt(ctx.body, "room_id"), ctx.session->userId);
    const bool typing = optionalBool(ctx.body, "typing", false);
    if (typing)
        _typing[room.id].insert(ctx.session->userId, now().addSecs(kTypingSeconds));
    else
        _typing[room.id].remove(ctx.session->userId);
    ctx.reply.body["ok"] = true;
}

void StandinService::actionTypingMembers(ActionContext& ctx)
{
    const QString type = requireRoomType(ctx.body);
    const Room room = requireRoom(type, requireInt(ctx.body, "room_id"), ctx.session->userId);
    Json members = Json::array();
    const QDateTime current = now();
    auto& marks = _typing[room.id];
    for (auto it = marks.begin(); it != marks.end();) {
        if (it.value() <= current) {
            it = marks.erase(it);
            continue;
        }
        if (it.key() != ctx.session->userId) {
            const auto row = _db->one(QStringLiteral("SELECT id, username FROM users WHERE id = ?"), {it.key()});
            if (row)
                members.push_back(Json{{"id", row->value(0).toLongLong()}, {"username", toStd(row->value(1).toString())}});
        }
        ++it;
    }
    ctx.reply.body["members"] = std::move(members);
}

// ---------------------------------------------------------------------------------------------------------
// Uploads and protected media

HttpReply StandinService::handleUpload(const HttpRequest& request)
{
    if (request.method != "POST")
        throw ApiError{405, QStringLiteral("Méthode non autorisée.")};
    if (request.header("x-quorvane-platform").isEmpty())
        throw ApiError{400, QStringLiteral("Client non reconnu.")};
    const auto parts = parseMultipart(request.header("content-type"), request.body);
    if (!parts)
        throw ApiError{400, kInvalidRequest};
    const auto field = [&](const QString& name) -> const FormPart* {
        for (const FormPart& part : *parts) {
            if (part.name == name)
                return &part;
        }
        return nullptr;
    };

    const auto session = sessionOf(request);
    if (!session)
        throw ApiError{401, kSignedOut};
    const FormPart* csrf = field(QStringLiteral("csrf"));
    if (!csrf || csrf->filename || !constantTimeEquals(csrf->data, session->csrf.toUtf8()))
        throw ApiError{419, kCsrfExpired};
    if (const FormPart* expected = field(QStringLiteral("expected_user_id"))) {
        if (expected->data != QByteArray::number(session->userId))
            throw ApiError{409, kOtherAccount};
    }

    const FormPart* kindPart = field(QStringLiteral("kind"));
    const QString kind = kindPart ? QString::fromUtf8(kindPart->data) : QString();
    // Story pictures and gallery images: an image under "image", kept in their own folders (standin_gallery.cpp).
    if (kind == QLatin1String("story_media") || kind == QLatin1String("gallery")) {
        const FormPart* image = field(QStringLiteral("image"));
        if (!image || !image->filename || image->data.isEmpty())
            throw ApiError{422, QStringLiteral("Aucun fichier reçu.")};
        if (image->data.size() > _options.chatImageMaxBytes)
            throw ApiError{413, kFileTooLarge};
        const auto sniffed = sniffImage(image->data);
        if (!sniffed)
            throw ApiError{422, QStringLiteral("Format d’image non pris en charge.")};
        return jsonReply(200, _db->transaction([&] {
            return storeContentUpload(session->userId, kind, *parts, image->data, sniffed->first,
                                      QString::fromLatin1(sniffed->second), displayName(image->filename));
        }));
    }
    // The member's own profile picture and banner (standin_profile_edit.cpp).
    if (kind == QLatin1String("avatar") || kind == QLatin1String("banner")) {
        const FormPart* image = field(QStringLiteral("image"));
        if (!image || !image->filename || image->data.isEmpty())
            throw ApiError{422, QStringLiteral("Aucun fichier reçu.")};
        const auto sniffed = sniffImage(image->data);
        if (!sniffed)
            throw ApiError{422, QStringLiteral("Format d’image non pris en charge.")};
        return jsonReply(200, storeProfilePicture(session->userId, kind == QLatin1String("avatar"), image->data,
                                                  sniffed->first, sniffed->second));
    }
    // Server tag icons: a picture under "image", public, in a folder of their own (standin_server_tags.cpp).
    if (kind == QLatin1String("server_tag_icon")) {
        const FormPart* image = field(QStringLiteral("image"));
        if (!image || !image->filename || image->data.isEmpty())
            throw ApiError{422, QStringLiteral("Aucun fichier reçu.")};
        const auto sniffed = sniffImage(image->data);
        if (!sniffed)
            throw ApiError{422, QStringLiteral("Format d’image non pris en charge.")};
        return jsonReply(200, storeServerTagIcon(session->userId, image->data, sniffed->first, sniffed->second,
                                                 displayName(image->filename)));
    }
    // Listing pictures and team logos: a picture under "image" (standin_community_page.cpp).
    if (kind == QLatin1String("post_logo") || kind == QLatin1String("post_banner") || kind == QLatin1String("team_icon")) {
        const FormPart* image = field(QStringLiteral("image"));
        if (!image || !image->filename || image->data.isEmpty())
            throw ApiError{422, QStringLiteral("Aucun fichier reçu.")};
        const auto sniffed = sniffImage(image->data);
        if (!sniffed)
            throw ApiError{422, QStringLiteral("Format d’image non pris en charge.")};
        const FormPart* server = field(QStringLiteral("server_id"));
        bool valid = false;
        const qint64 serverId = server && !server->filename ? server->data.toLongLong(&valid) : 0;
        return jsonReply(200, storeCommunityUpload(session->userId, kind, valid ? std::optional<qint64>(serverId) : std::nullopt,
                                                   image->data, sniffed->first, sniffed->second));
    }
    // Entrance sounds (a file under "file") and advertisement pictures (under "image"): standin_features.cpp.
    if (kind == QLatin1String("voice_entrance_audio") || kind == QLatin1String("advertisement_icon")
        || kind == QLatin1String("advertisement_banner")) {
        const bool audio = kind == QLatin1String("voice_entrance_audio");
        const FormPart* part = field(audio ? QStringLiteral("file") : QStringLiteral("image"));
        if (!part || !part->filename || part->data.isEmpty())
            throw ApiError{422, QStringLiteral("Aucun fichier reçu.")};
        return jsonReply(200, storeFeatureUpload(session->userId, kind, part->data, displayName(part->filename),
                                                 audio ? std::nullopt : sniffImage(part->data)));
    }
    bool image = false;
    qint64 cap = 0;
    QString fileField;
    if (kind == QLatin1String("chat_image") || kind == QLatin1String("server_icon") || kind == QLatin1String("server_banner") ||
        kind == QLatin1String("group_icon") || kind == QLatin1String("server_profile_avatar") ||
        kind == QLatin1String("event_icon") || kind == QLatin1String("event_banner")) {
        image = true;
        cap = _options.chatImageMaxBytes;
        fileField = QStringLiteral("image");
    } else if (kind == QLatin1String("chat_attachment")) {
        cap = _options.chatAttachmentMaxBytes;
        fileField = QStringLiteral("file");
    } else if (kind == QLatin1String("soundboard_audio")) {
        cap = 2 * 1024 * 1024;
        fileField = QStringLiteral("file");
    } else {
        throw ApiError{422, QStringLiteral("Type d’envoi inconnu.")};
    }
    const FormPart* file = field(fileField);
    if (!file || !file->filename)
        throw ApiError{422, QStringLiteral("Aucun fichier reçu.")};
    if (file->data.isEmpty())
        throw ApiError{422, QStringLiteral("Fichier vide.")};
    if (file->data.size() > cap)
        throw ApiError{413, kFileTooLarge};

    QString extension;
    QByteArray mime;
    if (image) {
        const auto sniffed = sniffImage(file->data);
        if (!sniffed)
            throw ApiError{422, QStringLiteral("Format d’image non pris en charge.")};
        extension = sniffed->first;
        mime = sniffed->second;
    } else if (kind == QLatin1String("soundboard_audio")) {
        extension = QFileInfo(*file->filename).suffix().toLower();
        static const QHash<QString, QByteArray> audio = {
            {QStringLiteral("aac"), "audio/aac"},   {QStringLiteral("m4a"), "audio/mp4"},
            {QStringLiteral("mp3"), "audio/mpeg"},  {QStringLiteral("ogg"), "audio/ogg"},
            {QStringLiteral("opus"), "audio/ogg"},  {QStringLiteral("wav"), "audio/wav"},
            {QStringLiteral("webm"), "audio/webm"},
        };
        if (!audio.contains(extension))
            throw ApiError{422, QStringLiteral("Format audio non pris en charge.")};
        mime = audio.value(extension);
    } else {
        extension = QFileInfo(*file->filename).suffix().toLower();
        mime = attachmentMime(extension);
        if (mime == "application/octet-stream")
            extension = QStringLiteral("bin");
    }

    // A group's icon belongs to the group its creator names: the group and the right are checked before
    // anything is stored, so that a refusal leaves no file behind.
    qint64 iconGroupId = 0;
    if (kind == QLatin1String("group_icon")) {
        const FormPart* conversation = field(QStringLiteral("conversation_id"));
        bool valid = false;
        iconGroupId = conversation && !conversation->filename ? conversation->data.toLongLong(&valid) : 0;
        if (!valid)
            throw ApiError{422, invalidFieldText("conversation_id")};
        requireGroupIconRight(session->userId, iconGroupId);
    }

    // The stored name is the server's own random choice; nothing of the sent file name reaches the path.
    const QString fileName = randomHex(24) + QLatin1Char('.') + extension;
    const QString folder = kind == QLatin1String("soundboard_audio") ? QStringLiteral("uploads/soundboard/")
                                                                     : QStringLiteral("uploads/chat/");
    const QString path = folder + fileName;
    QSaveFile out(QDir(_options.dataDir).filePath(path));
    if (!out.open(QIODevice::WriteOnly) || out.write(file->data) != file->data.size() || !out.commit())
        throw ApiError{500, QStringLiteral("Le fichier n’a pas pu être enregistré.")};
    try {
        _db->transaction([&] {
            _db->insert(QStringLiteral("INSERT INTO uploads (path, file_name, owner_id, kind, original_name, mime_type, size, created_at) "
                                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                        {path, fileName, session->userId, kind, displayName(file->filename), QString::fromLatin1(mime),
                         file->data.size(), nowText()});
            if (kind == QLatin1String("group_icon"))
                setGroupIcon(session->userId, iconGroupId, path);
        });
    } catch (...) {
        QFile::remove(QDir(_options.dataDir).filePath(path));
        throw;
    }
    Json media = Json::object();
    media["url"] = toStd(path);
    media["name"] = toStd(displayName(file->filename));
    media["mime_type"] = mime.toStdString();
    media["size"] = file->data.size();
    return jsonReply(200, Json{{"media", media}});
}

HttpReply StandinService::handleUpdateManifest(const HttpRequest& request)
{
    if (request.method != "GET")
        throw ApiError{405, QStringLiteral("Méthode non autorisée.")};
    // The build the client already runs: a local run is up to date and never downloads anything, so no
    // archive is served; its size and hash only have to be well formed.
    const std::string version = qv::kInstalledVersion;
    const QByteArray placeholder = QByteArray("quorvane-") + version.c_str();
    Json manifest = {
        {"version", version},
        {"url", "quorvane-" + version + ".zip"},
        {"sha256", QCryptographicHash::hash(placeholder, QCryptographicHash::Sha256).toHex().toStdString()},
        {"size", placeholder.size()},
    };
    return jsonReply(200, manifest);
}

StandinService::Session StandinService::mediaReader(const HttpRequest& request, const QRegularExpression& pattern, const QString& goneText)
{
    // A private file: read with GET, named as its folder names its files, by a signed-in member who is the
    // account the client expects.
    if (request.method != "GET")
        throw ApiError{405, QStringLiteral("Méthode non autorisée.")};
    if (!pattern.match(request.path).hasMatch())
        throw ApiError{404, goneText};
    const auto session = sessionOf(request);
    if (!session)
        throw ApiError{401, kSignedOut};
    const QByteArray expected = request.header("x-quorvane-expected-user");
    if (!expected.isEmpty() && expected != QByteArray::number(session->userId))
        throw ApiError{409, kOtherAccount};
    return *session;
}

HttpReply StandinService::handleMedia(const HttpRequest& request)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^uploads/chat/[a-f0-9]{48}\.[a-z0-9]{1,8}$)"));
    const Session session = mediaReader(request, pattern, kFileNotFound);

    const auto upload = _db->one(QStringLiteral("SELECT path, owner_id, mime_type FROM uploads WHERE path = ?"), {request.path});
    if (!upload)
        throw ApiError{404, kFileNotFound};
    bool allowed = upload->value(1).toLongLong() == session.userId || isMemberAvatar(request.path) || isMemberBanner(request.path);
    if (!allowed) {
        QSqlQuery rooms = _db->exec(
            QStringLiteral("SELECT DISTINCT m.room_id FROM message_media mm JOIN messages m ON m.id = mm.message_id WHERE mm.path = ?"),
            {request.path});
        QList<qint64> roomIds;
        while (rooms.next())
            roomIds.append(rooms.value(0).toLongLong());
        for (const qint64 roomId : roomIds) {
            const auto room = roomById(roomId);
            if (room && canRead(*room, session.userId)) {
                allowed = true;
                break;
            }
        }
    }
    if (!allowed)
        allowed = messageGifReadable(request.path, session.userId);   // message media
    if (!allowed)
        allowed = groupIconReadable(request.path, session.userId);
    if (!allowed)
        allowed = eventMediaReadable(request.path, session.userId); // community events
    if (!allowed)
        throw ApiError{404, kFileNotFound};

    QFile file(QDir(_options.dataDir).filePath(upload->value(0).toString()));
    if (!file.open(QIODevice::ReadOnly))
        throw ApiError{404, kFileNotFound};
    HttpReply reply;
    reply.contentType = upload->value(2).toString().toLatin1();
    reply.body = file.readAll();
    reply.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("private, no-store")));
    reply.headers.append(qMakePair(QByteArray("X-Content-Type-Options"), QByteArray("nosniff")));
    return reply;
}

} // namespace qv::standin

// ---------------------------------------------------------------------------------------------------------
// Sign-in through the browser
//
// The stand-in plays both the sign-in provider and the member's passkey: its pages list the members, and
// choosing one approves the attempt for that member. Everything the browser sees (the Discord state, the
// passkey ticket) is kept hashed; the client completes an attempt only with the nonce it started it with.

namespace qv::standin {

namespace {

const QString kBrowserSignInExpired = QStringLiteral("Connexion expirée ou invalide. Recommencez.");

// The sign-in and linking pages send no form anywhere and are never framed.
HttpReply browserPage(int status, const QString& title, const QString& content)
{
    return htmlPage(status, title, content,
                    QByteArrayLiteral("default-src 'none'; form-action 'none'; frame-ancestors 'none'"));
}

constexpr qint64 kBrowserSignInSeconds = 300;

bool isSignInNonce(const QString& nonce)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{43}")));
    return pattern.match(nonce).hasMatch();
}

// The provider's page for an attempt: an https address, as a real provider's is. The stand-in itself
// answers plain http on loopback, so a browser that stands in for the member's reaches it over http.
QString providerPage(const QUrl& base, const QString& state)
{
    QUrl page = base.resolved(QUrl(QStringLiteral("discord/authorize")));
    page.setScheme(QStringLiteral("https"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("state"), state);
    page.setQuery(query);
    return QString::fromLatin1(page.toEncoded());
}

HttpReply redirectTo(const QUrl& target)
{
    HttpReply reply;
    reply.status = 302;
    reply.contentType = "text/html; charset=utf-8";
    reply.headers.append(qMakePair(QByteArray("Location"), target.toEncoded()));
    reply.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-store, private")));
    reply.headers.append(qMakePair(QByteArray("Referrer-Policy"), QByteArray("no-referrer")));
    return reply;
}

} // namespace

HttpReply StandinService::handleBrowserPage(const HttpRequest& request)
{
    if (request.method != "GET")
        throw ApiError{405, QStringLiteral("Méthode non autorisée.")};
    if (request.path == QLatin1String("discord/authorize"))
        return discordAuthorizePage(request);
    if (request.path == QLatin1String("discord/decision"))
        return discordDecision(request);
    if (request.path == QLatin1String("passkey.html"))
        return passkeyPage(request);
    return passkeyDecision(request);
}

// The pending attempt of `kind` named by the page's handle, or none.
static std::optional<QSqlQuery> pendingAttempt(StandinDatabase& db, const char* kind, const QString& handle,
                                               const QString& now)
{
    if (handle.isEmpty() || handle.size() > 200)
        return std::nullopt;
    return db.one(QStringLiteral("SELECT id, callback_port, link_user_id FROM browser_sign_ins "
                                 "WHERE kind IN (?, ?) AND handle_hash = ? AND status = 'pending' AND expires_at > ?"),
                  {QString::fromLatin1(kind), QString::fromLatin1(kind) == QLatin1String("discord") ? QStringLiteral("link") : QString(),
                   sha256Hex(handle), now});
}

// The page's member choices: one link per member, to `decisionPath` with the handle and the member.
static QString memberChoices(StandinDatabase& db, const QString& decisionPath, const char* handleKey,
                             const QString& handle, const QString& label)
{
    QString links;
    QSqlQuery rows = db.exec(QStringLiteral("SELECT id, username FROM users ORDER BY username COLLATE NOCASE"));
    while (rows.next()) {
        QUrlQuery query;
        query.addQueryItem(QString::fromLatin1(handleKey), handle);
        query.addQueryItem(QStringLiteral("member"), rows.value(0).toString());
        QUrl target(QLatin1Char('/') + decisionPath);
        target.setQuery(query);
        const QString username = rows.value(1).toString().toHtmlEscaped();
        links += QStringLiteral("<p><a data-member=\"%1\" href=\"%2\">%3 %1</a></p>")
                     .arg(username, QString::fromLatin1(target.toEncoded()).toHtmlEscaped(), label.toHtmlEscaped());
    }
    return links;
}

HttpReply StandinService::discordAuthorizePage(const HttpRequest& request)
{
    const QString state = request.query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    if (!pendingAttempt(*_db, "discord", state, now().toString(Qt::ISODate)))
        return browserPage(404, QStringLiteral("Lien expiré"), QStringLiteral("<p>Recommencez depuis Quorvane.</p>"));
    QUrlQuery deny;
    deny.addQueryItem(QStringLiteral("state"), state);
    deny.addQueryItem(QStringLiteral("deny"), QStringLiteral("1"));
    QUrl denyTarget(QStringLiteral("/discord/decision"));
    denyTarget.setQuery(deny);
    return browserPage(200, QStringLiteral("Autoriser Quorvane"),
                    QStringLiteral("<p>Quorvane demande l’accès à votre compte Discord.</p>")
                        + memberChoices(*_db, QStringLiteral("discord/decision"), "state", state,
                                        QStringLiteral("Autoriser en tant que"))
                        + QStringLiteral("<p><a data-member=\"\" href=\"%1\">Annuler</a></p>")
                              .arg(QString::fromLatin1(denyTarget.toEncoded()).toHtmlEscaped()));
}

HttpReply StandinService::discordDecision(const HttpRequest& request)
{
    const QString state = request.query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    return _db->transaction([&] {
        const auto attempt = pendingAttempt(*_db, "discord", state, now().toString(Qt::ISODate));
        if (!attempt)
            return browserPage(404, QStringLiteral("Lien expiré"), QStringLiteral("<p>Recommencez depuis Quorvane.</p>"));
        const qint64 id = attempt->value(0).toLongLong();
        const bool linking = !attempt->value(2).isNull();
        bool memberOk = false;
        const qint64 member = request.query.queryItemValue(QStringLiteral("member")).toLongLong(&memberOk);
        const auto username = memberOk ? _db->one(QStringLiteral("SELECT username FROM users WHERE id = ?"), {member})
                                       : std::nullopt;
        const bool denied = request.query.hasQueryItem(QStringLiteral("deny")) || !username;

        if (linking) {
            // A link ends on this page: the member's client sees the link on its next read of the member.
            if (denied) {
                _db->exec(QStringLiteral("UPDATE browser_sign_ins SET status = 'denied' WHERE id = ?"), {id});
                return browserPage(200, QStringLiteral("Liaison annulée"), QStringLiteral("<p>Vous pouvez revenir dans Quorvane.</p>"));
            }
            const qint64 owner = attempt->value(2).toLongLong();
            _db->exec(QStringLiteral("DELETE FROM discord_links WHERE user_id = ? OR discord_username = ?"),
                      {owner, username->value(0).toString()});
            _db->exec(QStringLiteral("INSERT INTO discord_links (user_id, discord_username) VALUES (?, ?)"),
                      {owner, username->value(0).toString()});
            _db->exec(QStringLiteral("UPDATE browser_sign_ins SET status = 'used', user_id = ? WHERE id = ?"), {owner, id});
            return browserPage(200, QStringLiteral("Compte Discord lié"), QStringLiteral("<p>Vous pouvez revenir dans Quorvane.</p>"));
        }

        // Back to the client's loopback listener, with a ticket or with the provider's refusal.
        QUrl back(QStringLiteral("http://127.0.0.1/quorvane-discord"));
        back.setPort(attempt->value(1).toInt());
        QUrlQuery query;
        if (denied) {
            _db->exec(QStringLiteral("UPDATE browser_sign_ins SET status = 'denied' WHERE id = ?"), {id});
            query.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
        } else {
            const QString ticket = randomHex(32);
            _db->exec(QStringLiteral("UPDATE browser_sign_ins SET status = 'approved', user_id = ?, ticket_hash = ? WHERE id = ?"),
                      {member, sha256Hex(ticket), id});
            query.addQueryItem(QStringLiteral("ticket"), ticket);
        }
        back.setQuery(query);
        return redirectTo(back);
    });
}

HttpReply StandinService::passkeyPage(const HttpRequest& request)
{
    const QString ticket = request.query.queryItemValue(QStringLiteral("ticket"), QUrl::FullyDecoded);
    if (!pendingAttempt(*_db, "passkey", ticket, now().toString(Qt::ISODate)))
        return browserPage(404, QStringLiteral("Lien expiré"), QStringLiteral("<p>Recommencez depuis Quorvane.</p>"));
    return browserPage(200, QStringLiteral("Connexion par passkey"),
                    QStringLiteral("<p>Choisissez la passkey à utiliser.</p>")
                        + memberChoices(*_db, QStringLiteral("passkey/decision"), "ticket", ticket,
                                        QStringLiteral("Passkey de")));
}

HttpReply StandinService::passkeyDecision(const HttpRequest& request)
{
    const QString ticket = request.query.queryItemValue(QStringLiteral("ticket"), QUrl::FullyDecoded);
    return _db->transaction([&] {
        const auto attempt = pendingAttempt(*_db, "passkey", ticket, now().toString(Qt::ISODate));
        bool memberOk = false;
        const qint64 member = request.query.queryItemValue(QStringLiteral("member")).toLongLong(&memberOk);
        if (!attempt || !memberOk || !_db->one(QStringLiteral("SELECT 1 FROM users WHERE id = ?"), {member}))
            return browserPage(404, QStringLiteral("Lien expiré"), QStringLiteral("<p>Recommencez depuis Quorvane.</p>"));
        _db->exec(QStringLiteral("UPDATE browser_sign_ins SET status = 'approved', user_id = ? WHERE id = ?"),
                  {member, attempt->value(0)});
        return browserPage(200, QStringLiteral("Passkey vérifiée"), QStringLiteral("<p>Vous pouvez revenir dans Quorvane.</p>"));
    });
}

void StandinService::actionDiscordLoginStart(ActionContext& ctx)
{
    const QString nonce = requireText(ctx.body, "nonce");
    const qint64 port = requireInt(ctx.body, "callback_port");
    optionalText(ctx.body, "callback_platform");
    if (!isSignInNonce(nonce))
        throw ApiError{422, invalidFieldText("nonce")};
    if (port < 1 || port > 65535)
        throw ApiError{422, invalidFieldText("callback_port")};
    const QString state = randomHex(32);
    _db->insert(QStringLiteral("INSERT INTO browser_sign_ins (kind, handle_hash, nonce_hash, callback_port, expires_at) "
                               "VALUES ('discord', ?, ?, ?, ?)"),
                {sha256Hex(state), sha256Hex(nonce), port, now().addSecs(kBrowserSignInSeconds).toString(Qt::ISODate)});
    ctx.reply.body["url"] = toStd(providerPage(_baseUrl, state));
}

// The attempt a completion's `ticket` names (columns id, user_id, status), only with the `nonce` it was
// started with; refused with 422 otherwise. A Discord ticket is issued on approval, a passkey ticket names
// the attempt from its start.
static QSqlQuery completedAttempt(StandinDatabase& db, const Json& body, bool discord, const QString& now)
{
    const QString ticket = requireText(body, "ticket");
    const QString nonce = requireText(body, "nonce");
    const QString sql = discord
        ? QStringLiteral("SELECT id, user_id, status, nonce_hash FROM browser_sign_ins WHERE kind = 'discord' "
                         "AND ticket_hash = ? AND status = 'approved' AND expires_at > ?")
        : QStringLiteral("SELECT id, user_id, status, nonce_hash FROM browser_sign_ins WHERE kind = 'passkey' "
                         "AND handle_hash = ? AND status IN ('pending', 'approved') AND expires_at > ?");
    auto attempt = ticket.isEmpty() || ticket.size() > 200 ? std::nullopt : db.one(sql, {sha256Hex(ticket), now});
    if (!attempt || !constantTimeEquals(attempt->value(3).toString().toLatin1(), sha256Hex(nonce).toLatin1()))
        throw ApiError{422, kBrowserSignInExpired};
    return std::move(*attempt);
}

void StandinService::actionDiscordLoginComplete(ActionContext& ctx)
{
    const QSqlQuery attempt = completedAttempt(*_db, ctx.body, true, now().toString(Qt::ISODate));
    const bool remember = optionalBool(ctx.body, "remember", false);
    const qint64 userId = attempt.value(1).toLongLong();
    _db->exec(QStringLiteral("UPDATE browser_sign_ins SET status = 'used' WHERE id = ?"), {attempt.value(0)});
    _db->exec(QStringLiteral("INSERT OR IGNORE INTO discord_links (user_id, discord_username) "
                             "SELECT id, username FROM users WHERE id = ?"),
              {userId});
    openSession(ctx, userId, remember);
}

void StandinService::actionDiscordLink(ActionContext& ctx)
{
    const QString state = randomHex(32);
    _db->insert(QStringLiteral("INSERT INTO browser_sign_ins (kind, handle_hash, link_user_id, expires_at) VALUES ('link', ?, ?, ?)"),
                {sha256Hex(state), ctx.session->userId, now().addSecs(kBrowserSignInSeconds).toString(Qt::ISODate)});
    ctx.reply.body["url"] = toStd(providerPage(_baseUrl, state));
}

void StandinService::actionUnlinkDiscord(ActionContext& ctx)
{
    _db->exec(QStringLiteral("DELETE FROM discord_links WHERE user_id = ?"), {ctx.session->userId});
    ctx.reply.body["user"] = userJson(ctx.session->userId, true);
}

void StandinService::actionPasskeyStatus(ActionContext& ctx)
{
    ctx.reply.body["available"] = true;
}

void StandinService::actionPasskeyLoginStart(ActionContext& ctx)
{
    const QString nonce = requireText(ctx.body, "nonce");
    if (!isSignInNonce(nonce))
        throw ApiError{422, invalidFieldText("nonce")};
    const QString ticket = randomHex(32);
    _db->insert(QStringLiteral("INSERT INTO browser_sign_ins (kind, handle_hash, nonce_hash, expires_at) VALUES ('passkey', ?, ?, ?)"),
                {sha256Hex(ticket), sha256Hex(nonce), now().addSecs(kBrowserSignInSeconds).toString(Qt::ISODate)});
    QUrl page = _baseUrl.resolved(QUrl(QStringLiteral("passkey.html")));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("ticket"), ticket);
    page.setQuery(query);
    ctx.reply.body["ticket"] = toStd(ticket);
    ctx.reply.body["url"] = toStd(QString::fromLatin1(page.toEncoded()));
}

void StandinService::actionPasskeyLoginComplete(ActionContext& ctx)
{
    const QSqlQuery attempt = completedAttempt(*_db, ctx.body, false, now().toString(Qt::ISODate));
    const bool remember = optionalBool(ctx.body, "remember", false);
    if (attempt.value(2).toString() == QLatin1String("pending")) {
        ctx.reply.body["pending"] = true;
        return;
    }
    _db->exec(QStringLiteral("UPDATE browser_sign_ins SET status = 'used' WHERE id = ?"), {attempt.value(0)});
    openSession(ctx, attempt.value(1).toLongLong(), remember);
}

} // namespace qv::standin
