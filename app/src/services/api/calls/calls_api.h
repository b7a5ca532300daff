/*
 * Declares the awaitable requests for calls, voice and the soundboard. The class caches no call
 * state: its members are two references and a ServersApi built on the same channel, so ids and
 * signal positions come from the caller. Results are read by awaiting the returned task, and a
 * failure inside a coroutine surfaces at that point too. Replies mostly stay Json or lists of
 * maps, while group presence comes back as a typed map.
 */
#pragma once
// Private and group calls, voice channels, their signalling relayed by the server, the ICE configuration
// and the member's soundboard. A voice channel that belongs to a server of the known workspace is
// administered through the server actions.
#include "services/api/servers/servers_api.h"
#include "services/api/transport/api_channel.h"
#include "services/api/transport/reply_readers.h"

#include "models/group_call_presence.h"

#include <QList>

#include <map>

// A forward declaration is enough here because the class stores just a reference; code that calls
// into the workspace needs the full definition.
class KnownWorkspace;

class CallsApi
{
public:
    using MapList = qv::api::MapList;
    // Keeps references to both arguments, so the channel and the workspace must outlive this
    // object and any task still running on it.
    CallsApi(ApiChannel& channel, const KnownWorkspace& workspace)
        : _channel(channel), _workspace(workspace), _servers(channel)
    {
    }

    // With nullopt as the default, a caller that expects no particular call is distinct from one
    // that passes a number, 0 included.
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
    // Keyed by a 64-bit id in a std::map, so iteration runs in ascending id order.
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
    // Conference stage and server-side voice moderation; the replies carry nothing the client reads.
    QCoro::Task<void> requestToSpeak(bool requested);
    QCoro::Task<void> setConferenceSpeaker(qint64 userId, bool approved);
    // The two optionals have three states each: nullopt can be told apart from false, so one flag
    // can be given while the other is left unspecified.
    QCoro::Task<void> moderateVoiceMember(qint64 serverId, qint64 channelId, qint64 userId, bool disconnect,
                                          std::optional<bool> serverMuted, std::optional<bool> serverDeafened);
    QCoro::Task<MapList> soundboardSounds();
    QCoro::Task<MapList> createSoundboardSound(QString label, QString filePath, QString mimeType,
                                               qint64 sourceDurationMs, qint64 startMs, qint64 endMs, double volume);
    QCoro::Task<MapList> updateSoundboardSound(qint64 soundId, QString label, qint64 startMs, qint64 endMs,
                                               double volume);
    QCoro::Task<MapList> deleteSoundboardSound(qint64 soundId);
    QCoro::Task<qv::Json> uploadSoundboardAudio(QString filePath);

private:
    // Not owned, and shared with _servers below.
    ApiChannel& _channel;
    const KnownWorkspace& _workspace;
    // Owned by value, but it works over the caller's channel, so it depends on the same lifetime
    // as _channel.
    ServersApi _servers;
};
