/*
 * Turns call, voice-channel, moderation and soundboard requests into named actions on the shared
 * channel. A typical method fills a JSON object, sends it, awaits the reply and returns only the
 * part its caller needs; commands return nothing. updateVoiceChannel and deleteVoiceChannel first
 * search the workspace filled by "rooms" replies, and go through the servers unit when a server
 * there holds the channel. No reply is stored here, so callers keep call ids and signal positions
 * and pass them back.
 */
#include "services/api/calls/calls_api.h"

#include "services/api/action_fields.h"
#include "services/api/rooms/known_workspace.h"

#include "models/qv_models.h"

#include <QHash>

using qv::Json;
using qv::toQString;
namespace af = qv::action_fields;

namespace {

// Holds its own copy of the channel entry: the list it is found in is a local of the search, and
// the workspace may be replaced while a request is waiting.
struct ServerVoiceChannel {
    qint64 serverId = 0;
    Json channel;
};

// The server (and its channel entry) of the workspace that holds the voice channel, if any.
std::optional<ServerVoiceChannel> findServerVoiceChannel(const QvServerWorkspace& workspace, qint64 channelId)
{
    // The first match wins. A server that is no object, or has no array of voice channels, is
    // passed over so that one odd entry does not end the search.
    for (const Json& server : workspace.servers()) {
        const Json channels = server.is_object() ? server.value("voice_channels", Json()) : Json();
        if (!channels.is_array())
            continue;
        for (const Json& channel : channels) {
            if (channel.is_object() && qvInt(channel.value("id", Json())) == channelId)
                return ServerVoiceChannel{qvInt(server.value("id", Json())), channel};
        }
    }
    return std::nullopt;
}

// Every voice channel of the returned server list, each stamped with its server's id as the reply holds it.
CallsApi::MapList flattenServerVoiceChannels(const CallsApi::MapList& servers)
{
    // Server entries are read as objects without a check, so the list must hold objects only; the
    // channel entries inside are checked one by one.
    CallsApi::MapList channels;
    for (const Json& server : servers) {
        const Json list = server.value("voice_channels", Json());
        if (!list.is_array())
            continue;
        for (const Json& channel : list) {
            if (!channel.is_object())
                continue;
            // The entry is copied because the source list is const. A "server_id" it already had
            // is overwritten, and a server without an id gives null.
            Json copy = channel;
            copy["server_id"] = server.value("id", Json());
            channels.push_back(std::move(copy));
        }
    }
    return channels;
}

} // namespace

QCoro::Task<Json> CallsApi::startCall(qint64 conversationId, QString mediaType, std::optional<qint64> expectedCallId)
{
    Json fields = Json::object();
    fields["conversation_id"] = conversationId;
    fields["media_type"] = af::text(mediaType);
    // Without an expected call the key is left out altogether rather than sent as null, so the two
    // cases stay distinct in the request.
    if (expectedCallId)
        fields["expected_call_id"] = *expectedCallId;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("call_start"), std::move(fields));
    const Json reply = co_await sent;
    co_return qv::api::map(reply.value("call", Json()));
}

QCoro::Task<Json> CallsApi::acceptCall(qint64 callId)
{
    Json fields = Json::object();
    fields["call_id"] = callId;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("call_accept"), std::move(fields));
    const Json reply = co_await sent;
    co_return qv::api::map(reply.value("call", Json()));
}

QCoro::Task<void> CallsApi::declineCall(qint64 callId)
{
    Json fields = Json::object();
    fields["call_id"] = callId;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("call_decline"), std::move(fields));
    // The reply is dropped but still awaited: that is how an exception from the action reaches the
    // caller, and how the task ends only once the action has.
    co_await sent;
}

QCoro::Task<void> CallsApi::leaveCall(qint64 callId)
{
    Json fields = Json::object();
    fields["call_id"] = callId;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("call_leave"), std::move(fields));
    co_await sent;
}

QCoro::Task<CallsApi::MapList> CallsApi::incomingCalls()
{
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("call_incoming"));
    const Json reply = co_await sent;
    co_return qv::api::maps(reply.value("calls", Json()));
}

// The signal position is the caller's to keep. Nothing here remembers it, so each request must
// pass the id to continue from.
QCoro::Task<Json> CallsApi::callState(qint64 callId, qint64 afterSignalId)
{
    Json fields = Json::object();
    fields["call_id"] = callId;
    fields["after_signal_id"] = afterSignalId;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("call_state"), std::move(fields));
    const Json reply = co_await sent;
    co_return qv::api::map(reply.value("call", Json()));
}

QCoro::Task<void> CallsApi::sendCallSignal(qint64 callId, qint64 recipientId, Json signal)
{
    Json fields = Json::object();
    fields["call_id"] = callId;
    fields["recipient_id"] = recipientId;
    // The signal is passed on as it stands, neither inspected nor wrapped; being a by-value
    // parameter, it can be moved into the fields instead of copied.
    fields["signal"] = std::move(signal);
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("call_signal"), std::move(fields));
    co_await sent;
}

// The four flags go out together on each call, so the caller must pass the full current state and
// not just the flag that changed.
QCoro::Task<void> CallsApi::updateCallMediaState(qint64 callId, bool muted, bool deafened, bool screenSharing,
                                                  bool cameraEnabled)
{
    Json fields = Json::object();
    fields["call_id"] = callId;
    fields["muted"] = muted;
    fields["deafened"] = deafened;
    fields["screen_sharing"] = screenSharing;
    fields["camera_enabled"] = cameraEnabled;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("call_media_state"), std::move(fields));
    co_await sent;
}

// Concerns one sharer at a time; starting and stopping to watch use the same action and differ
// only in "viewing".
QCoro::Task<void> CallsApi::updateCallScreenViewing(qint64 callId, qint64 sharerId, bool viewing)
{
    Json fields = Json::object();
    fields["call_id"] = callId;
    fields["sharer_id"] = sharerId;
    fields["viewing"] = viewing;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("call_screen_viewing"), std::move(fields));
    co_await sent;
}

QCoro::Task<std::map<qint64, GroupCallPresence>> CallsApi::groupCallPresence()
{
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("group_call_presence"));
    const Json reply = co_await sent;
    // An entry whose call id or conversation id is below 1, or whose participant list is empty,
    // adds nothing, so a conversation missing from the map has no call to show as ongoing.
    std::map<qint64, GroupCallPresence> byConversation;
    for (const Json& entry : qv::api::maps(reply.value("calls", Json()))) {
        GroupCallPresence presence = GroupCallPresence::fromJson(entry);
        // Only calls that someone actually joined are shown as ongoing.
        if (presence.id < 1 || presence.conversationId < 1 || presence.participants.empty())
            continue;
        // If two kept entries name the same conversation, the later one in the reply replaces the
        // earlier.
        byConversation.insert_or_assign(presence.conversationId, std::move(presence));
    }
    co_return byConversation;
}

QCoro::Task<CallsApi::MapList> CallsApi::voiceChannels()
{
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("voice_channels"));
    const Json reply = co_await sent;
    co_return qv::api::maps(reply.value("channels", Json()));
}

QCoro::Task<Json> CallsApi::joinVoiceChannel(qint64 channelId)
{
    Json fields = Json::object();
    fields["channel_id"] = channelId;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("voice_join"), std::move(fields));
    const Json reply = co_await sent;
    // "entrance_sound" and "new_join" sit beside "channel" in the reply, not inside it. They are
    // copied into the returned object so the caller gets everything in one value, with null where
    // the reply lacks them.
    Json channel = qv::api::map(reply.value("channel", Json()));
    // Both keys are always present so the call engine can tell "no entrance sound" from an old reply.
    channel["entrance_sound"] = reply.value("entrance_sound", Json());
    channel["new_join"] = reply.value("new_join", Json());
    co_return channel;
}

QCoro::Task<void> CallsApi::leaveVoiceChannel(qint64 channelId)
{
    Json fields = Json::object();
    fields["channel_id"] = channelId;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("voice_leave"), std::move(fields));
    co_await sent;
}

// Unlike callState, this names no channel: the signal position is the only field sent.
QCoro::Task<Json> CallsApi::voiceState(qint64 afterSignalId)
{
    Json fields = Json::object();
    fields["after_signal_id"] = afterSignalId;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("voice_state"), std::move(fields));
    const Json reply = co_await sent;
    co_return qv::api::map(reply.value("channel", Json()));
}

QCoro::Task<void> CallsApi::sendVoiceSignal(qint64 channelId, qint64 recipientId, Json signal)
{
    Json fields = Json::object();
    fields["channel_id"] = channelId;
    fields["recipient_id"] = recipientId;
    fields["signal"] = std::move(signal);
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("voice_signal"), std::move(fields));
    co_await sent;
}

// The same four flags as for a call, again sent as a full set, but without a channel id.
QCoro::Task<void> CallsApi::updateVoiceMediaState(bool muted, bool deafened, bool screenSharing, bool cameraEnabled)
{
    Json fields = Json::object();
    fields["muted"] = muted;
    fields["deafened"] = deafened;
    fields["screen_sharing"] = screenSharing;
    fields["camera_enabled"] = cameraEnabled;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("voice_media_state"), std::move(fields));
    co_await sent;
}

QCoro::Task<void> CallsApi::updateVoiceScreenViewing(qint64 channelId, qint64 sharerId, bool viewing)
{
    Json fields = Json::object();
    fields["channel_id"] = channelId;
    fields["sharer_id"] = sharerId;
    fields["viewing"] = viewing;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("voice_screen_viewing"), std::move(fields));
    co_await sent;
}

// Sends no fields and returns nothing; the action's name is the whole message.
QCoro::Task<void> CallsApi::recordVoiceActivity()
{
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("voice_activity"));
    co_await sent;
}

QCoro::Task<CallsApi::MapList> CallsApi::createVoiceChannel(QString name, QString accessMode,
                                                              QList<qint64> memberIds, qint64 memberLimit,
                                                              bool official)
{
    Json fields = Json::object();
    // The name is passed through trimmed, while the access mode goes through text: only what a
    // member types freely loses its outer blanks.
    fields["name"] = af::trimmed(name);
    fields["access_mode"] = af::text(accessMode);
    fields["member_ids"] = af::ids(memberIds);
    fields["member_limit"] = memberLimit;
    fields["official"] = official;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("create_voice_channel"), std::move(fields));
    const Json reply = co_await sent;
    // Returns the "channels" list of the reply, the same key voiceChannels() reads, so both
    // results can be handled alike.
    co_return qv::api::maps(reply.value("channels", Json()));
}

// Takes one of two paths and returns a list of channels from either. A channel held by a server in
// the known workspace is updated through the servers unit, whose reply is a server list to be
// flattened; another channel uses its own action, whose reply already lists channels.
QCoro::Task<CallsApi::MapList> CallsApi::updateVoiceChannel(qint64 channelId, QString accessMode,
                                                              QList<qint64> memberIds, qint64 memberLimit,
                                                              QString name)
{
    // Decided before the first wait: a workspace replaced meanwhile does not change the path taken.
    if (const auto found = findServerVoiceChannel(_workspace.get(), channelId)) {
        // The server update also takes a category, an icon and a kind, which this method's
        // parameters do not include. They are read back from the known entry, so the request
        // repeats the values last seen instead of leaving them out.
        const Json& channel = found->channel;
        const Json icon = channel.value("icon", Json());
        const Json kind = channel.value("channel_kind", Json());
        std::optional<QString> channelKind;
        // A missing or non-string kind leaves the option unset, which differs from passing an
        // empty string.
        if (kind.is_string())
            channelKind = toQString(kind);
        // Only the member limit is set; the other options keep their defaults.
        ServerChannelOptions options;
        options.memberLimit = memberLimit;
        QCoro::Task<MapList> sent = _servers.updateServerChannel(
            found->serverId, QStringLiteral("voice"), channelId, name,
            qvNullableInt(channel.value("category_id", Json())), icon.is_string() ? toQString(icon) : QString(),
            accessMode, memberIds, channelKind, options);
        const MapList servers = co_await sent;
        // The result covers the voice channels of every server in the reply, not just the one
        // updated; "server_id" tells them apart.
        co_return flattenServerVoiceChannels(servers);
    }
    // Reached when the known workspace does not list the channel. The lookup is local, so a
    // server's channel that the workspace does not hold also comes this way.
    Json fields = Json::object();
    fields["channel_id"] = channelId;
    fields["name"] = af::trimmed(name);
    fields["access_mode"] = af::text(accessMode);
    fields["member_ids"] = af::ids(memberIds);
    fields["member_limit"] = memberLimit;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("update_voice_channel"), std::move(fields));
    const Json reply = co_await sent;
    co_return qv::api::maps(reply.value("channels", Json()));
}

// Makes the same choice as updateVoiceChannel, also before the first wait, so the path cannot
// change while the request is under way.
QCoro::Task<CallsApi::MapList> CallsApi::deleteVoiceChannel(qint64 channelId)
{
    if (const auto found = findServerVoiceChannel(_workspace.get(), channelId)) {
        QCoro::Task<MapList> sent = _servers.deleteServerChannel(found->serverId, QStringLiteral("voice"), channelId);
        const MapList servers = co_await sent;
        // Flattening gives this path the same result shape as the plain action below, so callers
        // need not know which one ran.
        co_return flattenServerVoiceChannels(servers);
    }
    Json fields = Json::object();
    fields["channel_id"] = channelId;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("delete_voice_channel"), std::move(fields));
    const Json reply = co_await sent;
    co_return qv::api::maps(reply.value("channels", Json()));
}

// The reply is returned whole, with no key picked out, so the caller reads its structure itself.
QCoro::Task<Json> CallsApi::webRtcConfig()
{
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("webrtc_config"));
    co_return co_await sent;
}

// One action serves both directions: true asks for the floor and false withdraws the request. No
// channel id is sent.
QCoro::Task<void> CallsApi::requestToSpeak(bool requested)
{
    Json fields = Json::object();
    fields["requested"] = requested;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("voice_request_to_speak"), std::move(fields));
    co_await sent;
}

// Approval and its withdrawal share this action; the request names the member but not the channel.
QCoro::Task<void> CallsApi::setConferenceSpeaker(qint64 userId, bool approved)
{
    Json fields = Json::object();
    fields["user_id"] = userId;
    fields["approved"] = approved;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("voice_set_speaker"), std::move(fields));
    co_await sent;
}

QCoro::Task<void> CallsApi::moderateVoiceMember(qint64 serverId, qint64 channelId, qint64 userId, bool disconnect,
                                                std::optional<bool> serverMuted, std::optional<bool> serverDeafened)
{
    Json fields = Json::object();
    fields["server_id"] = serverId;
    fields["user_id"] = userId;
    fields["channel_id"] = channelId;
    // An unset flag is left out, which is not the same as false. With serverMuted false and
    // serverDeafened unset, the request holds "server_muted": false and no "server_deafened" key
    // at all.
    if (serverMuted)
        fields["server_muted"] = *serverMuted;
    if (serverDeafened)
        fields["server_deafened"] = *serverDeafened;
    // Both actions receive the same fields, so flags given together with disconnect are sent along
    // too.
    const QString action = disconnect ? QStringLiteral("disconnect_server_voice_member")
                                      : QStringLiteral("set_server_voice_moderation");
    QCoro::Task<Json> sent = _channel.action(action, std::move(fields));
    co_await sent;
}

QCoro::Task<CallsApi::MapList> CallsApi::soundboardSounds()
{
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("soundboard_sounds"));
    const Json reply = co_await sent;
    co_return qv::api::maps(reply.value("sounds", Json()));
}

// The path and MIME type are the two values uploadSoundboardAudio returns under the same keys, so
// the upload has to finish before this call.
QCoro::Task<CallsApi::MapList> CallsApi::createSoundboardSound(QString label, QString filePath, QString mimeType,
                                                                 qint64 sourceDurationMs, qint64 startMs,
                                                                 qint64 endMs, double volume)
{
    Json fields = Json::object();
    fields["label"] = af::trimmed(label);
    fields["file_path"] = af::text(filePath);
    fields["mime_type"] = af::text(mimeType);
    // The whole uploaded file's length goes under both keys; the clip is bounded by start and end.
    fields["duration_ms"] = sourceDurationMs;
    fields["source_duration_ms"] = sourceDurationMs;
    // For a 30000 ms file clipped from 5000 to 12000, both lengths are 30000, the start 5000 and
    // the end 12000; the clip's own length of 7000 is not sent.
    fields["start_ms"] = startMs;
    fields["end_ms"] = endMs;
    fields["volume"] = volume;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("create_soundboard_sound"), std::move(fields));
    const Json reply = co_await sent;
    co_return qv::api::maps(reply.value("sounds", Json()));
}

// Changes the label, bounds and volume of an existing sound. The audio file, its type and its
// length are not part of the request, so another recording needs a new sound.
QCoro::Task<CallsApi::MapList> CallsApi::updateSoundboardSound(qint64 soundId, QString label, qint64 startMs,
                                                                 qint64 endMs, double volume)
{
    Json fields = Json::object();
    fields["sound_id"] = soundId;
    fields["label"] = af::trimmed(label);
    fields["start_ms"] = startMs;
    fields["end_ms"] = endMs;
    fields["volume"] = volume;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("update_soundboard_sound"), std::move(fields));
    const Json reply = co_await sent;
    co_return qv::api::maps(reply.value("sounds", Json()));
}

// Returns the reply's "sounds" list, as creating and updating do, so a caller can treat the three
// results alike.
QCoro::Task<CallsApi::MapList> CallsApi::deleteSoundboardSound(qint64 soundId)
{
    Json fields = Json::object();
    fields["sound_id"] = soundId;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("delete_soundboard_sound"), std::move(fields));
    const Json reply = co_await sent;
    co_return qv::api::maps(reply.value("sounds", Json()));
}

// First step of adding a sound: it stores the audio and returns the path and type that
// createSoundboardSound expects.
QCoro::Task<Json> CallsApi::uploadSoundboardAudio(QString filePath)
{
    QCoro::Task<QString> sent = _channel.upload(QStringLiteral("soundboard_audio"), filePath, QStringLiteral("file"));
    const QString stored = co_await sent;
    Json result = Json::object();
    result["file_path"] = qv::toStd(stored);
    // The type comes from the local path, whose extension the member's file really had, not from
    // the path the upload returned.
    result["mime_type"] = qv::toStd(soundboardMimeType(filePath));
    co_return result;
}

// Judges by extension alone, without opening the file. With no dot the whole text is taken as the
// extension, so plain "mp3" works as well as "clip.mp3"; case does not matter.
QString soundboardMimeType(const QString& filePath)
{
    const qsizetype dot = filePath.lastIndexOf(QLatin1Char('.'));
    const QString extension = (dot < 0 ? filePath : filePath.mid(dot + 1)).toLower();
    // "webm" is audio here because a soundboard file is a sound, and "opus" shares the type of
    // "ogg", the container it is stored in.
    static const QHash<QString, QString> types = {
        {QStringLiteral("mp3"), QStringLiteral("audio/mpeg")}, {QStringLiteral("m4a"), QStringLiteral("audio/mp4")},
        {QStringLiteral("ogg"), QStringLiteral("audio/ogg")},  {QStringLiteral("opus"), QStringLiteral("audio/ogg")},
        {QStringLiteral("wav"), QStringLiteral("audio/wav")},  {QStringLiteral("webm"), QStringLiteral("audio/webm")},
        {QStringLiteral("aac"), QStringLiteral("audio/aac")},
    };
    // An unknown extension falls back to MP3's type rather than failing: "clip.flac" gives
    // "audio/mpeg".
    return types.value(extension, QStringLiteral("audio/mpeg"));
}

