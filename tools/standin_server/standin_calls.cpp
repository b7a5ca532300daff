// Calls and voice channels on the stand-in: private and group calls of a conversation, voice channels and
// conferences, and the relay of their signals. Sessions live in memory (a restart ends them); each signal
// is kept for its recipient with an id that only grows, and a state poll hands over those after its cursor.
#include "standin_server/standin_service.h"

#include "standin_server/field_readers.h"

#include <QStringList>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace qv::standin {

namespace {

// An unanswered call rings this long, then ends.
constexpr qint64 kRingSeconds = 90;
// A member whose client has not polled its call or channel for this long has gone: a client that was
// killed or lost its network never says goodbye, and the others would keep a dead peer forever.
constexpr qint64 kPresenceSeconds = 15;

const QString kCallNotFound = QStringLiteral("Appel introuvable.");
const QString kVoiceChannelNotFound = QStringLiteral("Salon vocal introuvable.");
const QString kNoPermission = QStringLiteral("Vous ne disposez pas de cette permission.");

} // namespace

struct StandinCalls
{
    struct Member
    {
        QString status; // "ringing", "accepted", "declined", "left"
        bool muted = false;
        bool deafened = false;
        bool screenSharing = false;
        bool video = false;
        bool isSpeaker = true;
        bool speakerRequested = false;
        // Set by a moderator of the channel's server.
        bool serverMuted = false;
        bool serverDeafened = false;
        // The last request of the member's client in this session.
        QDateTime seen;
    };
    struct Call
    {
        qint64 id = 0;
        qint64 conversationId = 0;
        qint64 creatorId = 0;
        QString mediaType;
        QString status; // "ringing", "active", "ended"
        QDateTime createdAt;
        std::map<qint64, Member> members;
        // Sharer → the members watching the share.
        std::map<qint64, std::set<qint64>> screenViewers;
    };
    struct Channel
    {
        qint64 id = 0;
        QString name;
        QString kind; // "voice" or "conference"
        qint64 moderatorId = 0;
        qint64 mediaGeneration = 0;
        // Made by a member (0 for a seeded one); "official" ones are managed by site administrators only.
        qint64 creatorId = 0;
        QString slug;
        bool official = false;
        QString accessMode = QStringLiteral("public"); // or "whitelist"
        std::vector<qint64> allowedMembers;
        qint64 memberLimit = 0;
        std::map<qint64, Member> members;
        Json messages = Json::array();
        std::map<qint64, std::set<qint64>> screenViewers;
        // A channel of a server (its id is the server channel's), else 0.
        qint64 serverId = 0;
    };
    struct Signal
    {
        qint64 id = 0;
        bool voice = false;
        qint64 session = 0;
        qint64 sender = 0;
        qint64 recipient = 0;
        Json signal;
    };

    std::map<qint64, Call> calls;
    std::map<qint64, Channel> channels;
    // Leaves a call message ("started", "missed" or "ended") in the call's conversation.
    std::function<void(const Call&, const QString& event)> leaveMessage;
    std::vector<Signal> signalLog;
    qint64 nextCallId = 1;
    qint64 nextSignalId = 1;
    qint64 nextMessageId = 1;

    void post(bool voice, qint64 session, qint64 sender, qint64 recipient, Json signal)
    {
        signalLog.push_back({nextSignalId++, voice, session, sender, recipient, std::move(signal)});
    }

    // The signals for `recipient` in one session after `after`, and the highest id among them.
    std::pair<Json, qint64> pending(bool voice, qint64 session, qint64 recipient, qint64 after) const
    {
        Json list = Json::array();
        qint64 last = after;
        for (const Signal& s : signalLog) {
            if (s.voice != voice || s.session != session || s.recipient != recipient || s.id <= after)
                continue;
            list.push_back({{"id", s.id}, {"sender_id", s.sender}, {"signal", s.signal}});
            last = s.id;
        }
        return {list, last};
    }

    // Ends the call: "missed" when nobody answered it, "ended" after an answer.
    void end(Call& call)
    {
        const bool answered = call.status == QLatin1String("active");
        call.status = QStringLiteral("ended");
        if (leaveMessage)
            leaveMessage(call, answered ? QStringLiteral("ended") : QStringLiteral("missed"));
    }

    static bool gone(const Member& member, const QDateTime& now)
    {
        return member.seen.isValid() && member.seen.secsTo(now) >= kPresenceSeconds;
    }

    // A member who stops watching or leaves is no longer a viewer of any share; a sharer who leaves has none.
    static void dropViewer(std::map<qint64, std::set<qint64>>& viewers, qint64 member)
    {
        viewers.erase(member);
        for (auto& [sharer, watching] : viewers)
            watching.erase(member);
    }

    // Ends a call nobody answered in time, or one that fewer than two members still hold; an accepted member
    // whose client went quiet has left.
    void settle(Call& call, const QDateTime& now)
    {
        if (call.status == QLatin1String("ended"))
            return;
        for (auto& [id, member] : call.members) {
            if (member.status == QLatin1String("accepted") && gone(member, now)) {
                member.status = QStringLiteral("left");
                dropViewer(call.screenViewers, id);
            }
        }
        int accepted = 0;
        int ringing = 0;
        for (const auto& [id, member] : call.members) {
            accepted += member.status == QLatin1String("accepted");
            ringing += member.status == QLatin1String("ringing");
        }
        if (call.status == QLatin1String("ringing") && (call.createdAt.secsTo(now) >= kRingSeconds || ringing == 0))
            end(call);
        else if (call.status == QLatin1String("active") && accepted < 2)
            end(call);
    }

    // Members whose client went quiet leave their channel.
    void pruneChannels(const QDateTime& now)
    {
        for (auto& [id, channel] : channels) {
            for (auto it = channel.members.begin(); it != channel.members.end();) {
                if (gone(it->second, now)) {
                    dropViewer(channel.screenViewers, it->first);
                    it = channel.members.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }

    Channel* channelOf(qint64 userId)
    {
        for (auto& [id, channel] : channels) {
            if (channel.members.count(userId))
                return &channel;
        }
        return nullptr;
    }
};

namespace {

// A private channel is shown to its creator, the members it lists and site administrators.
bool voiceChannelVisible(StandinService& service, const StandinCalls::Channel& channel, qint64 viewerId)
{
    if (channel.accessMode != QLatin1String("whitelist") || channel.creatorId == viewerId)
        return true;
    return std::find(channel.allowedMembers.begin(), channel.allowedMembers.end(), viewerId) !=
               channel.allowedMembers.end() ||
           service.isSiteAdmin(viewerId);
}

// Site administrators manage every channel; a member the unofficial channels they made.
bool canManageVoiceChannel(StandinService& service, const StandinCalls::Channel& channel, qint64 viewerId)
{
    if (service.isSiteAdmin(viewerId))
        return true;
    return !channel.official && channel.creatorId != 0 && channel.creatorId == viewerId;
}

// The channel an edit or a removal names: 404 when the member cannot see it, 403 when they may not manage it.
auto managedVoiceChannel(StandinService& service, decltype(StandinCalls::channels)& channels, const Json& body,
                         qint64 memberId)
{
    const auto found = channels.find(requireInt(body, "channel_id"));
    // A server's voice channel is changed through the server's channel actions.
    if (found == channels.end() || found->second.serverId > 0 || !voiceChannelVisible(service, found->second, memberId))
        throw ApiError{404, kVoiceChannelNotFound};
    if (!canManageVoiceChannel(service, found->second, memberId))
        throw ApiError{403, kNoPermission};
    return found;
}

} // namespace

StandinCalls& StandinService::calls()
{
    if (!_calls) {
        _calls = std::make_shared<StandinCalls>();
        _calls->leaveMessage = [this](const StandinCalls::Call& call, const QString& event) {
            addCallMessage(call.conversationId, call.creatorId, event);
        };
    }
    return *_calls;
}

std::optional<StandinService::ServerVoicePresence> StandinService::serverVoicePresence(qint64 serverId, qint64 userId)
{
    for (const auto& [id, channel] : calls().channels) {
        const auto member = channel.members.find(userId);
        if (channel.serverId == serverId && member != channel.members.end())
            return ServerVoicePresence{id, member->second.serverMuted, member->second.serverDeafened};
    }
    return std::nullopt;
}

// Voice channels outside servers and those of servers share one id space (a "voice_join" names either by its
// id alone): a new one outside servers takes an id above both, and server channels made later come after it.
qint64 StandinService::nextVoiceChannelId()
{
    const auto row = _db->one(QStringLiteral("SELECT COALESCE(MAX(seq), 0) FROM server_channels"));
    qint64 id = std::max(row ? row->value(0).toLongLong() : 0,
                         calls().channels.empty() ? qint64(0) : calls().channels.rbegin()->first) + 1;
    _db->exec(QStringLiteral("UPDATE sqlite_sequence SET seq = ? WHERE name = 'server_channels' AND seq < ?"), {id, id});
    if (!_db->one(QStringLiteral("SELECT 1 FROM sqlite_sequence WHERE name = 'server_channels'")))
        _db->exec(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES ('server_channels', ?)"), {id});
    return id;
}

void StandinService::addVoiceChannel(const QString& name, const QString& kind, qint64 moderatorId)
{
    for (const auto& [id, existing] : calls().channels) {
        if (existing.name == name && existing.serverId == 0)
            return; // seeded already
    }
    StandinCalls::Channel channel;
    channel.id = nextVoiceChannelId();
    channel.name = name;
    channel.kind = kind;
    channel.moderatorId = moderatorId;
    calls().channels[channel.id] = channel;
}

qint64 StandinService::addCallMessage(qint64 roomId, qint64 authorId, const QString& event)
{
    // Every action runs in a transaction already: the two rows land together.
    const qint64 id = addMessage(roomId, authorId, QStringLiteral(""));
    _db->exec(QStringLiteral("INSERT INTO call_events (message_id, event) VALUES (?, ?)"), {id, event});
    return id;
}

QString StandinService::usernameOf(qint64 userId)
{
    const auto row = _db->one(QStringLiteral("SELECT username FROM users WHERE id = ?"), {userId});
    return row ? row->value(0).toString() : QString();
}

namespace {

Json participantJson(StandinService& service, qint64 userId, const StandinCalls::Member& member, bool conference)
{
    Json entry = Json::object();
    entry["user_id"] = userId;
    entry["username"] = toStd(service.usernameOf(userId));
    // The member's picture, so that tiles, voice channel rows and group-call views show it.
    entry["avatar_path"] = service.avatarPathOf(userId);
    entry["status"] = toStd(member.status);
    entry["is_muted"] = member.muted;
    entry["is_deafened"] = member.deafened;
    entry["is_screen_sharing"] = member.screenSharing;
    entry["video"] = member.video;
    entry["server_muted"] = member.serverMuted;
    entry["server_deafened"] = member.serverDeafened;
    if (conference) {
        entry["is_speaker"] = member.isSpeaker;
        entry["speaker_requested"] = member.speakerRequested;
    }
    return entry;
}

} // namespace

// The members watching `sharerId`'s share, each {user_id, username}; none while the share is off.
Json StandinService::screenViewersJson(const std::map<qint64, std::set<qint64>>& viewers, qint64 sharerId, bool sharing)
{
    Json list = Json::array();
    const auto found = viewers.find(sharerId);
    if (!sharing || found == viewers.end())
        return list;
    for (qint64 viewer : found->second)
        list.push_back({{"user_id", viewer}, {"username", toStd(usernameOf(viewer))}});
    return list;
}

Json StandinService::callJson(qint64 callId, qint64 viewerId, std::optional<qint64> after)
{
    StandinCalls::Call& call = calls().calls.at(callId);
    calls().settle(call, now());
    Json participants = Json::array();
    for (const auto& [id, member] : call.members)
        participants.push_back(participantJson(*this, id, member, false));
    Json map = Json::object();
    map["id"] = call.id;
    map["conversation_id"] = call.conversationId;
    map["media_type"] = toStd(call.mediaType);
    map["status"] = toStd(call.status);
    map["created_at"] = toStd(call.createdAt.toString(Qt::ISODate));
    map["creator_username"] = toStd(usernameOf(call.creatorId));
    const auto own = call.members.find(viewerId);
    map["participant_status"] = own == call.members.end() ? "" : toStd(own->second.status);
    map["participants"] = participants;
    map["screen_viewers"] = screenViewersJson(call.screenViewers, viewerId, own != call.members.end() && own->second.screenSharing);
    const auto [signalList, last] = calls().pending(false, call.id, viewerId, after.value_or(0));
    map["signals"] = after ? signalList : Json::array();
    map["last_signal_id"] = after ? last : [&] {
        qint64 highest = 0;
        for (const auto& s : calls().signalLog) {
            if (!s.voice && s.session == call.id && s.recipient == viewerId)
                highest = s.id;
        }
        return highest;
    }();
    return map;
}

Json StandinService::channelJson(qint64 channelId, qint64 viewerId, std::optional<qint64> after)
{
    StandinCalls::Channel& channel = calls().channels.at(channelId);
    const bool conference = channel.kind == QLatin1String("conference");
    Json participants = Json::array();
    for (const auto& [id, member] : channel.members)
        participants.push_back(participantJson(*this, id, member, conference));
    Json map = Json::object();
    map["id"] = channel.id;
    map["name"] = toStd(channel.name);
    map["channel_kind"] = toStd(channel.kind);
    map["server_id"] = channel.serverId;
    if (channel.serverId > 0) {
        // What the member may do in this channel (screen sharing, moderation).
        Json rights = Json::object();
        try {
            rights = channelRightsOf(channel.serverId, viewerId, QStringLiteral("voice"), channel.id);
        } catch (const ApiError&) {
        }
        Json permissions = Json::object();
        for (const char* key : {"can_connect", "can_speak", "can_share_screen", "can_mute_members", "can_deafen_members",
                                "can_disconnect_members"})
            permissions[key] = rights.value(key, false);
        map["permissions"] = permissions;
    }
    map["media_generation"] = channel.mediaGeneration;
    map["participants"] = participants;
    map["participant_count"] = qint64(channel.members.size());
    map["slug"] = toStd(channel.slug);
    map["is_official"] = channel.official;
    map["access_mode"] = toStd(channel.accessMode);
    map["allowed_member_ids"] = channel.allowedMembers;
    map["member_limit"] = channel.memberLimit;
    map["can_manage"] = channel.serverId == 0 && canManageVoiceChannel(*this, channel, viewerId);
    const auto own = channel.members.find(viewerId);
    map["screen_viewers"] = screenViewersJson(channel.screenViewers, viewerId, own != channel.members.end() && own->second.screenSharing);
    map["messages"] = channel.messages;
    map["can_moderate_conference"] = conference && channel.moderatorId == viewerId;
    if (const auto self = channel.members.find(viewerId); self != channel.members.end()) {
        map["participant_status"] = "accepted";
        // The restrictions that apply to the signed-in member.
        map["server_muted"] = self->second.serverMuted;
        map["server_deafened"] = self->second.serverDeafened;
    }
    if (after) {
        const auto [signalList, last] = calls().pending(true, channel.id, viewerId, *after);
        map["signals"] = signalList;
        map["last_signal_id"] = last;
    }
    return map;
}

namespace {

// The call named by "call_id", of which `userId` is a member.
StandinCalls::Call& requireCall(StandinCalls& calls, const Json& body, qint64 userId)
{
    const qint64 id = requireInt(body, "call_id");
    auto it = calls.calls.find(id);
    if (it == calls.calls.end() || !it->second.members.count(userId))
        throw ApiError{404, kCallNotFound};
    return it->second;
}

// The voice channel `userId` is in.
StandinCalls::Channel& requireOwnChannel(StandinCalls& calls, qint64 userId)
{
    StandinCalls::Channel* channel = calls.channelOf(userId);
    if (!channel)
        throw ApiError{404, kVoiceChannelNotFound};
    return *channel;
}

} // namespace

void StandinService::actionCallStart(ActionContext& ctx)
{
    const qint64 me = ctx.session->userId;
    const qint64 conversation = requireInt(ctx.body, "conversation_id");
    const Room room = requireRoom(QStringLiteral("private"), conversation, me);
    const QString media = optionalText(ctx.body, "media_type").value_or(QStringLiteral("audio"));
    if (media != QLatin1String("audio") && media != QLatin1String("video"))
        throw ApiError{422, invalidFieldText("media_type")};
    for (auto& [id, call] : calls().calls) {
        calls().settle(call, now());
        if (call.conversationId != conversation || call.status == QLatin1String("ended"))
            continue;
        // The conversation's call: it rings this member, or the member joins it.
        auto& own = call.members[me];
        if (own.status != QLatin1String("ringing"))
            own.status = QStringLiteral("accepted");
        own.seen = now();
        ctx.reply.body = {{"call", callJson(id, me)}};
        return;
    }
    StandinCalls::Call call;
    call.id = calls().nextCallId++;
    call.conversationId = room.id;
    call.creatorId = me;
    call.mediaType = media;
    call.status = QStringLiteral("ringing");
    call.createdAt = now();
    QSqlQuery members = _db->exec(QStringLiteral("SELECT user_id FROM room_members WHERE room_id = ?"), {room.id});
    while (members.next())
        call.members[members.value(0).toLongLong()].status = QStringLiteral("ringing");
    call.members[me].status = QStringLiteral("accepted");
    call.members[me].seen = now();
    calls().calls[call.id] = call;
    addCallMessage(call.conversationId, me, QStringLiteral("started"));
    ctx.reply.body = {{"call", callJson(call.id, me)}};
}

void StandinService::actionCallAccept(ActionContext& ctx)
{
    const qint64 me = ctx.session->userId;
    StandinCalls::Call& call = requireCall(calls(), ctx.body, me);
    calls().settle(call, now());
    if (call.status == QLatin1String("ended")) {
        // Refused with a reply, not a throw: a throw would roll back the end message just written.
        ctx.reply.status = 404;
        ctx.reply.body = {{"error", toStd(kCallNotFound)}};
        return;
    }
    const bool rejoined = call.members[me].status == QLatin1String("left");
    call.members[me].status = QStringLiteral("accepted");
    call.members[me].seen = now();
    call.status = QStringLiteral("active");
    if (rejoined) {
        for (const auto& [id, member] : call.members) {
            if (id != me && member.status == QLatin1String("accepted"))
                calls().post(false, call.id, me, id, Json{{"type", "participant_rejoined"}});
        }
    }
    ctx.reply.body = {{"call", callJson(call.id, me)}};
}

void StandinService::actionCallDecline(ActionContext& ctx)
{
    const qint64 me = ctx.session->userId;
    StandinCalls::Call& call = requireCall(calls(), ctx.body, me);
    call.members[me].status = QStringLiteral("declined");
    calls().settle(call, now());
    ctx.reply.body = {{"success", true}};
}

void StandinService::actionCallLeave(ActionContext& ctx)
{
    const qint64 me = ctx.session->userId;
    StandinCalls::Call& call = requireCall(calls(), ctx.body, me);
    call.members[me].status = QStringLiteral("left");
    StandinCalls::dropViewer(call.screenViewers, me);
    if (call.status == QLatin1String("ringing"))
        calls().end(call); // the caller hung up before anyone answered
    calls().settle(call, now());
    ctx.reply.body = {{"success", true}};
}

void StandinService::actionCallState(ActionContext& ctx)
{
    const qint64 me = ctx.session->userId;
    StandinCalls::Call& call = requireCall(calls(), ctx.body, me);
    const qint64 after = optionalInt(ctx.body, "after_signal_id").value_or(0);
    // Settled before the member counts as seen: a member back after a long silence has left meanwhile.
    calls().settle(call, now());
    if (call.members[me].status == QLatin1String("accepted"))
        call.members[me].seen = now();
    ctx.reply.body = {{"call", callJson(call.id, me, after)}};
}

void StandinService::actionCallIncoming(ActionContext& ctx)
{
    const qint64 me = ctx.session->userId;
    Json list = Json::array();
    for (auto& [id, call] : calls().calls) {
        calls().settle(call, now());
        const auto own = call.members.find(me);
        if (call.status == QLatin1String("ended") || own == call.members.end() || own->second.status != QLatin1String("ringing"))
            continue;
        Json entry = callJson(id, me);
        entry.erase("signals");
        list.push_back(entry);
    }
    ctx.reply.body = {{"calls", list}};
}

void StandinService::actionGroupCallPresence(ActionContext& ctx)
{
    const qint64 me = ctx.session->userId;
    Json list = Json::array();
    for (auto& [id, call] : calls().calls) {
        calls().settle(call, now());
        const auto room = roomById(call.conversationId);
        if (call.status == QLatin1String("ended") || !room || !room->isGroup || !canRead(*room, me))
            continue;
        Json entry = callJson(id, me);
        Json accepted = Json::array();
        for (const Json& participant : entry["participants"]) {
            if (participant["status"] == "accepted")
                accepted.push_back(participant);
        }
        list.push_back({{"id", id}, {"conversation_id", call.conversationId}, {"media_type", toStd(call.mediaType)},
                        {"participants", accepted}});
    }
    ctx.reply.body = {{"calls", list}};
}

// A signal of `sender` for one member of the same session; soundboard clips are filled from the sender's sound.
Json StandinService::relayedSignal(qint64 sender, const Json& body)
{
    const auto signal = body.find("signal");
    if (signal == body.end() || !signal->is_object())
        throw ApiError{422, invalidFieldText("signal")};
    if (signal->value("type", Json()) == "soundboard")
        return soundboardSignal(sender, *signal);
    return *signal;
}

void StandinService::actionCallSignal(ActionContext& ctx)
{
    const qint64 me = ctx.session->userId;
    StandinCalls::Call& call = requireCall(calls(), ctx.body, me);
    const qint64 recipient = requireInt(ctx.body, "recipient_id");
    if (call.members[me].status != QLatin1String("accepted") || !call.members.count(recipient) || recipient == me)
        throw ApiError{404, kCallNotFound};
    calls().post(false, call.id, me, recipient, relayedSignal(me, ctx.body));
    ctx.reply.body = {{"success", true}};
}

void StandinService::actionCallMediaState(ActionContext& ctx)
{
    const qint64 me = ctx.session->userId;
    StandinCalls::Call& call = requireCall(calls(), ctx.body, me);
    StandinCalls::Member& member = call.members[me];
    member.muted = optionalBool(ctx.body, "muted", false);
    member.deafened = optionalBool(ctx.body, "deafened", false);
    member.screenSharing = optionalBool(ctx.body, "screen_sharing", false);
    member.video = optionalBool(ctx.body, "camera_enabled", false);
    if (!member.screenSharing)
        call.screenViewers.erase(me);
    ctx.reply.body = {{"success", true}};
}

// A member starts or stops watching another's share. The report may come before the sharer's own media state
// says the share is on (the share's track arrives first), so it is kept and counted once the share is on.
void StandinService::actionCallScreenViewing(ActionContext& ctx)
{
    const qint64 me = ctx.session->userId;
    StandinCalls::Call& call = requireCall(calls(), ctx.body, me);
    const qint64 sharer = requireInt(ctx.body, "sharer_id");
    const auto found = call.members.find(sharer);
    if (sharer == me || found == call.members.end() || found->second.status != QLatin1String("accepted"))
        throw ApiError{404, QStringLiteral("Membre introuvable.")};
    if (optionalBool(ctx.body, "viewing", false))
        call.screenViewers[sharer].insert(me);
    else
        call.screenViewers[sharer].erase(me);
    ctx.reply.body = {{"success", true}};
}

// Makes the in-memory channel of the server voice channel `id` that `viewerId` may join (at its first use);
// false when `id` is no server voice channel. 404 when the member cannot see it, 403 when they may not connect.
bool StandinService::openServerVoiceChannel(qint64 id, qint64 viewerId)
{
    const auto row = _db->one(
        QStringLiteral("SELECT c.server_id, c.kind, c.name, c.category_id, COALESCE(s.access_mode, 'public'), "
                       "COALESCE(s.allowed_member_ids, '[]') FROM server_channels c LEFT JOIN server_channel_settings s "
                       "ON s.seq = c.seq WHERE c.seq = ? AND c.channel_type = 'voice' AND c.server_id > 0"),
        {id});
    if (!row)
        return false;
    const qint64 serverId = row->value(0).toLongLong();
    Json rights;
    try {
        rights = channelRightsOf(serverId, viewerId, QStringLiteral("voice"), id);
    } catch (const ApiError&) {
        throw ApiError{404, kVoiceChannelNotFound};
    }
    const bool manage = serverGrants(serverId, viewerId, "can_manage_channels");
    const Json allowed = Json::parse(row->value(5).toString().toStdString(), nullptr, false);
    const bool listed = allowed.is_array() && std::find(allowed.begin(), allowed.end(), Json(viewerId)) != allowed.end();
    if (!manage && ((row->value(4).toString() == QLatin1String("whitelist") && !listed)
                    || !rights.value("can_view", false)))
        throw ApiError{404, kVoiceChannelNotFound};
    if (!rights.value("can_connect", false))
        throw ApiError{403, kNoPermission};
    StandinCalls::Channel& channel = calls().channels[id];
    channel.id = id;
    channel.serverId = serverId;
    channel.kind = row->value(1).toString() == QLatin1String("conference") ? QStringLiteral("conference") : QStringLiteral("voice");
    channel.name = row->value(2).toString();
    return true;
}

void StandinService::actionVoiceChannels(ActionContext& ctx)
{
    const qint64 me = ctx.session->userId;
    calls().pruneChannels(now());
    Json list = Json::array();
    for (const auto& [id, channel] : calls().channels) {
        // A server's channel: its presence, for the members of its server (the client merges it by id into
        // the server's list; without the workspace there is no such list).
        if (channel.serverId > 0) {
            if (_options.serverWorkspaces && _db->one(QStringLiteral("SELECT 1 FROM server_members WHERE server_id = ? AND user_id = ?"),
                         {channel.serverId, me}))
                list.push_back(channelJson(id, me));
            continue;
        }
        if (voiceChannelVisible(*this, channel, me))
            list.push_back(channelJson(id, me));
    }
    // Voice rooms come in the order the member dragged them into.
    applyChannelOrder(me, QStringLiteral("voice"), list);
    ctx.reply.body = {{"channels", list}};
}

void StandinService::actionVoiceJoin(ActionContext& ctx)
{
    const qint64 me = ctx.session->userId;
    const qint64 id = requireInt(ctx.body, "channel_id");
    calls().pruneChannels(now());
    auto found = calls().channels.find(id);
    StandinCalls::Channel* joined = nullptr;
    if (found != calls().channels.end() && found->second.serverId == 0) {
        // A private channel is invisible to those it does not list.
        if (!voiceChannelVisible(*this, found->second, me))
            throw ApiError{404, kVoiceChannelNotFound};
        joined = &found->second;
    } else if (openServerVoiceChannel(id, me)) {
        joined = &calls().channels.at(id);
    }
    if (!joined)
        throw ApiError{404, kVoiceChannelNotFound};
    StandinCalls::Channel& channel = *joined;
    if (StandinCalls::Channel* other = calls().channelOf(me); other && other != &channel) {
        other->members.erase(me);
        StandinCalls::dropViewer(other->screenViewers, me);
    }
    const bool newJoin = !channel.members.count(me);
    StandinCalls::Member& member = channel.members[me];
    member.status = QStringLiteral("accepted");
    member.seen = now();
    if (newJoin)
        member.isSpeaker = channel.kind != QLatin1String("conference") || channel.moderatorId == me;
    const Json entrance = entranceSound(me);
    for (const auto& [other, _] : channel.members) {
        if (other == me)
            continue;
        // A member who joins again has lost its connections: the others rebuild theirs.
        if (!newJoin)
            calls().post(true, channel.id, me, other, Json{{"type", "participant_rejoined"}});
        else if (entrance.is_object())
            calls().post(true, channel.id, me, other, entrance);
    }
    Json joinedMap = channelJson(channel.id, me);
    // Signals addressed to the member before this join belong to connections it no longer has: its first
    // state request starts after them.
    joinedMap["last_signal_id"] = calls().pending(true, channel.id, me, 0).second;
    ctx.reply.body = {{"channel", joinedMap}, {"entrance_sound", entrance}, {"new_join", newJoin}};
}

void StandinService::actionVoiceLeave(ActionContext& ctx)
{
    const qint64 me = ctx.session->userId;
    StandinCalls::Channel& channel = requireOwnChannel(calls(), me);
    if (channel.id != requireInt(ctx.body, "channel_id"))
        throw ApiError{404, kVoiceChannelNotFound};
    channel.members.erase(me);
    StandinCalls::dropViewer(channel.screenViewers, me);
    ctx.reply.body = {{"success", true}};
}

void StandinService::actionVoiceState(ActionContext& ctx)
{
    const qint64 me = ctx.session->userId;
    const qint64 after = optionalInt(ctx.body, "after_signal_id").value_or(0);
    // Pruned before the member counts as seen: a member back after a long silence has left meanwhile.
    calls().pruneChannels(now());
    StandinCalls::Channel& channel = requireOwnChannel(calls(), me);
    channel.members[me].seen = now();
    ctx.reply.body = {{"channel", channelJson(channel.id, me, after)}};
}

void StandinService::actionVoiceSignal(ActionContext& ctx)
{
    const qint64 me = ctx.session->userId;
    StandinCalls::Channel& channel = requireOwnChannel(calls(), me);
    const qint64 recipient = requireInt(ctx.body, "recipient_id");
    if (channel.id != requireInt(ctx.body, "channel_id") || !channel.members.count(recipient) || recipient == me)
        throw ApiError{404, kVoiceChannelNotFound};
    calls().post(true, channel.id, me, recipient, relayedSignal(me, ctx.body));
    ctx.reply.body = {{"success", true}};
}

void StandinService::actionVoiceMediaState(ActionContext& ctx)
{
    const qint64 me = ctx.session->userId;
    StandinCalls::Channel& channel = requireOwnChannel(calls(), me);
    StandinCalls::Member& member = channel.members[me];
    member.muted = optionalBool(ctx.body, "muted", false);
    member.deafened = optionalBool(ctx.body, "deafened", false);
    member.screenSharing = optionalBool(ctx.body, "screen_sharing", false);
    member.video = optionalBool(ctx.body, "camera_enabled", false);
    if (!member.screenSharing)
        channel.screenViewers.erase(me);
    ctx.reply.body = {{"success", true}};
}

void StandinService::actionVoiceScreenViewing(ActionContext& ctx)
{
    const qint64 me = ctx.session->userId;
    StandinCalls::Channel& channel = requireOwnChannel(calls(), me);
    if (channel.id != requireInt(ctx.body, "channel_id"))
        throw ApiError{404, kVoiceChannelNotFound};
    const qint64 sharer = requireInt(ctx.body, "sharer_id");
    const auto found = channel.members.find(sharer);
    if (sharer == me || found == channel.members.end())
        throw ApiError{404, QStringLiteral("Membre introuvable.")};
    if (optionalBool(ctx.body, "viewing", false))
        channel.screenViewers[sharer].insert(me);
    else
        channel.screenViewers[sharer].erase(me);
    ctx.reply.body = {{"success", true}};
}

void StandinService::actionVoiceRequestToSpeak(ActionContext& ctx)
{
    const qint64 me = ctx.session->userId;
    StandinCalls::Channel& channel = requireOwnChannel(calls(), me);
    if (channel.kind == QLatin1String("conference"))
        channel.members[me].speakerRequested = optionalBool(ctx.body, "requested", false);
    ctx.reply.body = {{"success", true}};
}

void StandinService::actionVoiceSetSpeaker(ActionContext& ctx)
{
    const qint64 me = ctx.session->userId;
    StandinCalls::Channel& channel = requireOwnChannel(calls(), me);
    const auto target = channel.members.find(requireInt(ctx.body, "user_id"));
    if (channel.kind != QLatin1String("conference") || channel.moderatorId != me)
        throw ApiError{403, kNoPermission};
    if (target == channel.members.end())
        throw ApiError{404, QStringLiteral("Membre introuvable.")};
    target->second.isSpeaker = optionalBool(ctx.body, "approved", false);
    target->second.speakerRequested = false;
    ctx.reply.body = {{"success", true}};
}

// Server voice moderation: "set_server_voice_moderation" (`server_muted`, `server_deafened`, each when sent)
// and "disconnect_server_voice_member", on a member of a server's channel, by a member whose function grants
// the matching right. Channels outside servers have no moderators.
void StandinService::actionVoiceModeration(ActionContext& ctx)
{
    moderateServerVoice(ctx, false);
}

void StandinService::actionVoiceDisconnect(ActionContext& ctx)
{
    moderateServerVoice(ctx, true);
}

void StandinService::moderateServerVoice(ActionContext& ctx, bool disconnect)
{
    const qint64 me = ctx.session->userId;
    const auto found = calls().channels.find(requireInt(ctx.body, "channel_id"));
    const qint64 serverId = requireInt(ctx.body, "server_id");
    if (found == calls().channels.end() || found->second.serverId == 0 || found->second.serverId != serverId)
        throw ApiError{404, kVoiceChannelNotFound};
    StandinCalls::Channel& channel = found->second;
    const Json rights = channelRightsOf(serverId, me, QStringLiteral("voice"), channel.id);
    const qint64 target = requireInt(ctx.body, "user_id");
    const auto member = channel.members.find(target);
    if (member == channel.members.end())
        throw ApiError{404, QStringLiteral("Membre introuvable.")};
    const auto require = [&rights](const char* key) {
        if (!rights.value(key, false))
            throw ApiError{403, kNoPermission};
    };
    if (disconnect) {
        require("can_disconnect_members");
        channel.members.erase(member);
        StandinCalls::dropViewer(channel.screenViewers, target);
    } else {
        if (ctx.body.contains("server_muted"))
            require("can_mute_members");
        if (ctx.body.contains("server_deafened"))
            require("can_deafen_members");
        if (ctx.body.contains("server_muted"))
            member->second.serverMuted = optionalBool(ctx.body, "server_muted", false);
        if (ctx.body.contains("server_deafened"))
            member->second.serverDeafened = optionalBool(ctx.body, "server_deafened", false);
    }
    ctx.reply.body = {{"success", true}};
}

void StandinService::actionVoiceSendMessage(ActionContext& ctx)
{
    const qint64 me = ctx.session->userId;
    StandinCalls::Channel& channel = requireOwnChannel(calls(), me);
    const QString body = requireText(ctx.body, "body").trimmed();
    if (body.isEmpty() || body.size() > 2000)
        throw ApiError{422, invalidFieldText("body")};
    if (!requireKestriveConsent(ctx, QStringLiteral("voice:") + QString::number(channel.id), body))
        return;
    channel.messages.push_back({{"id", calls().nextMessageId++}, {"user_id", me}, {"username", toStd(usernameOf(me))},
                                {"body", toStd(body)}, {"created_at", toStd(nowText())}});
    while (channel.messages.size() > 50)
        channel.messages.erase(channel.messages.begin());
    ctx.reply.body = {{"success", true}};
}

void StandinService::actionWebRtcConfig(ActionContext& ctx)
{
    Json servers = Json::array();
    int turn = 0;
    for (const StandinIceServer& server : _options.iceServers) {
        Json entry = {{"urls", toStd(server.url)}};
        if (!server.username.isEmpty() || !server.credential.isEmpty()) {
            entry["username"] = toStd(server.username);
            entry["credential"] = toStd(server.credential);
        }
        turn += server.url.startsWith(QLatin1String("turn:")) || server.url.startsWith(QLatin1String("turns:"));
        servers.push_back(entry);
    }
    ctx.reply.body = {{"ice_servers", servers}, {"configured", turn > 0}, {"available", turn > 0}};
}

// --- voice channels made, changed and removed by members

bool StandinService::isSiteAdmin(qint64 userId)
{
    const auto row = _db->one(QStringLiteral("SELECT role FROM users WHERE id = ?"), {userId});
    return row && row->value(0).toString() == QLatin1String("admin");
}

void StandinService::addVoiceChannelEntry(const QString& name, const QString& slug, bool official,
                                          const QString& accessMode, std::vector<qint64> allowed, qint64 creatorId)
{
    for (const auto& [id, existing] : calls().channels) {
        if (existing.name == name && existing.serverId == 0)
            return; // seeded already
    }
    StandinCalls::Channel channel;
    channel.id = nextVoiceChannelId();
    channel.name = name;
    channel.kind = QStringLiteral("voice");
    channel.slug = slug;
    channel.official = official;
    channel.accessMode = accessMode;
    channel.allowedMembers = std::move(allowed);
    channel.creatorId = creatorId;
    calls().channels[channel.id] = channel;
}

void StandinService::setSiteAdmin(qint64 userId)
{
    _db->exec(QStringLiteral("UPDATE users SET role = 'admin' WHERE id = ?"), {userId});
}

void StandinService::seedDemoGroupCall(const QList<qint64>& members, const QString& groupName)
{
    if (members.size() < 2)
        return;
    // The group stays in the database; its call lives in memory and is started again at every start.
    const auto row = _db->one(QStringLiteral("SELECT id FROM rooms WHERE type = 'private' AND is_group = 1 AND name = ?"),
                              {groupName});
    const qint64 group = row ? row->value(0).toLongLong() : createPrivateRoom(members, groupName);
    for (const auto& [id, call] : calls().calls) {
        if (call.conversationId == group && call.status != QLatin1String("ended"))
            return;
    }
    // The last two members talk already; the others are not rung and join by starting a call in the group.
    StandinCalls::Call call;
    call.id = calls().nextCallId++;
    call.conversationId = group;
    call.creatorId = members[members.size() - 2];
    call.mediaType = QStringLiteral("audio");
    call.status = QStringLiteral("active");
    call.createdAt = now();
    call.members[members[members.size() - 2]].status = QStringLiteral("accepted");
    call.members[members[members.size() - 1]].status = QStringLiteral("accepted");
    call.members[members[members.size() - 1]].muted = true;
    calls().calls[call.id] = call;
}

namespace {

const QString kLimitRange = QStringLiteral("La limite doit être comprise entre 0 et 99.");
const QString kNameRequired = QStringLiteral("Le nom du salon vocal est obligatoire.");

// The fields a create or an update carries, checked: a name, "public" or "whitelist", 0..99 and the member
// ids (each once, the sender's own among them for a private channel).
struct VoiceChannelFields
{
    QString name;
    QString accessMode;
    qint64 memberLimit = 0;
    std::vector<qint64> members;
};

VoiceChannelFields voiceChannelFields(const Json& body, qint64 me)
{
    VoiceChannelFields fields;
    const QList<uint> name = requireText(body, "name").trimmed().toUcs4();
    fields.name = QString::fromUcs4(reinterpret_cast<const char32_t*>(name.constData()), std::min<qsizetype>(name.size(), 40));
    if (fields.name.isEmpty())
        throw ApiError{422, kNameRequired};
    fields.accessMode = optionalText(body, "access_mode").value_or(QStringLiteral("public"));
    if (fields.accessMode != QLatin1String("public") && fields.accessMode != QLatin1String("whitelist"))
        throw ApiError{422, invalidFieldText("access_mode")};
    fields.memberLimit = optionalInt(body, "member_limit").value_or(0);
    if (fields.memberLimit < 0 || fields.memberLimit > 99)
        throw ApiError{422, kLimitRange};
    const Json ids = body.contains("member_ids") ? body["member_ids"] : Json::array();
    if (!ids.is_array())
        throw ApiError{422, invalidFieldText("member_ids")};
    std::set<qint64> seen;
    for (const Json& id : ids) {
        if (!id.is_number_integer())
            throw ApiError{422, invalidFieldText("member_ids")};
        if (seen.insert(id.get<qint64>()).second)
            fields.members.push_back(id.get<qint64>());
    }
    if (fields.accessMode == QLatin1String("whitelist") && !seen.count(me))
        fields.members.push_back(me);
    if (fields.accessMode == QLatin1String("public"))
        fields.members.clear();
    return fields;
}

} // namespace

void StandinService::replyVoiceChannels(ActionContext& ctx)
{
    actionVoiceChannels(ctx);
}

void StandinService::actionCreateVoiceChannel(ActionContext& ctx)
{
    const qint64 me = ctx.session->userId;
    const bool official = optionalBool(ctx.body, "official", false);
    if (official && !isSiteAdmin(me))
        throw ApiError{403, kNoPermission};
    VoiceChannelFields fields = voiceChannelFields(ctx.body, me);
    StandinCalls::Channel channel;
    channel.id = nextVoiceChannelId();
    channel.name = fields.name;
    channel.kind = QStringLiteral("voice");
    channel.official = official;
    channel.slug = official ? QStringLiteral("officiel-") + QString::number(channel.id) : QString();
    channel.accessMode = official ? QStringLiteral("public") : fields.accessMode;
    channel.allowedMembers = official ? std::vector<qint64>() : fields.members;
    channel.memberLimit = official ? 0 : fields.memberLimit;
    channel.creatorId = me;
    calls().channels[channel.id] = channel;
    replyVoiceChannels(ctx);
}

void StandinService::actionUpdateVoiceChannel(ActionContext& ctx)
{
    const qint64 me = ctx.session->userId;
    StandinCalls::Channel& channel = managedVoiceChannel(*this, calls().channels, ctx.body, me)->second;
    VoiceChannelFields fields = voiceChannelFields(ctx.body, me);
    channel.name = fields.name;
    channel.accessMode = fields.accessMode;
    channel.allowedMembers = fields.members;
    channel.memberLimit = channel.official ? 0 : fields.memberLimit;
    replyVoiceChannels(ctx);
}

void StandinService::actionDeleteVoiceChannel(ActionContext& ctx)
{
    calls().channels.erase(managedVoiceChannel(*this, calls().channels, ctx.body, ctx.session->userId));
    replyVoiceChannels(ctx);
}

} // namespace qv::standin
