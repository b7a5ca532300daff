// The call engine of several members against the stand-in through the real server client, with the fake
// WebRTC facility: a private call placed, rung, answered and negotiated through the relay, and a voice
// channel whose members form a full mesh.
#include "standin_fixture.h"

#include "services/api/server_client.h"
#include "services/calls/call_engine_fixture.h"

#include "services/calls/call_soundboard.h"
#include "support/fake_audio_player.h"

#include <QElapsedTimer>

namespace qv::standin::test {
namespace {

using qv::test::FakePeer;

struct CallMember
{
    QTemporaryDir cookies;
    std::unique_ptr<ServerClient> api;
    qv::FakeClock clock;
    std::shared_ptr<qv::test::FakeWebRtcFacility> webrtc = std::make_shared<qv::test::FakeWebRtcFacility>();
    qv::test::RecordingSounds sounds;
    qv::test::FakeAudioPlayers clips;
    std::unique_ptr<CallManager> calls;
    qint64 id = 0;

    void poll() { awaitTask(calls->pollState()); }
    std::shared_ptr<FakePeer> peerWith(qint64 other) const
    {
        return std::static_pointer_cast<FakePeer>(calls->peerOf(other));
    }
};

class CallsAgainstStandin : public StandinFixture
{
protected:
    std::unique_ptr<CallMember> member(const QString& name)
    {
        auto m = std::make_unique<CallMember>();
        m->api = ServerClient::createWith(server->baseUrl().toString(), m->cookies.path());
        awaitTask(m->api->session.registerAccount(name, name + QStringLiteral("@test.example"),
                                                  QStringLiteral("correct horse 1"), QString()));
        m->id = server->service().userIdByUsername(name).value();
        m->calls = std::make_unique<CallManager>(m->api.get(), m->webrtc, m->clock, nullptr, &m->sounds);
        m->calls->setCurrentUser(m->id);
        m->calls->setSoundboardPlayers(m->clips.factory());
        m->calls->setMediaBase([base = server->baseUrl()] { return base; });
        return m;
    }

    static bool waitUntil(const std::function<bool()>& condition)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition() && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return condition();
    }
};

TEST_F(CallsAgainstStandin, APrivateCallRingsIsAnsweredNegotiatedAndEnded)
{
    auto alice = member(QStringLiteral("alice"));
    auto bob = member(QStringLiteral("bob"));
    const qint64 conversation = server->service().createPrivateRoom({alice->id, bob->id});
    const QvRoom room = QvRoom::fromJson(Json{{"id", conversation}}, QStringLiteral("private"));

    awaitTask(alice->calls->start(room, QStringLiteral("audio")));
    EXPECT_TRUE(alice->calls->waiting());
    bob->calls->beginIncomingPolling();
    ASSERT_TRUE(waitUntil([&] { return bob->calls->incomingCall().has_value(); }));
    EXPECT_EQ((*bob->calls->incomingCall())["creator_username"], "alice");
    EXPECT_EQ(awaitTask(bob->calls->acceptIncoming()), std::optional<qint64>(conversation));

    // Alice (the smaller id) offers, Bob answers; a candidate crosses the relay.
    alice->poll();
    ASSERT_TRUE(alice->peerWith(bob->id));
    EXPECT_FALSE(alice->calls->waiting());
    alice->peerWith(bob->id)->onIceCandidate(qv::webrtc::IceCandidate{QStringLiteral("a=candidate-1"), QStringLiteral("0"), 0});
    // The candidate goes to the relay on a request of its own: Bob polls until it has come through.
    ASSERT_TRUE(waitUntil([&] {
        bob->poll();
        const auto peer = bob->peerWith(alice->id);
        return peer && peer->log.size() >= 5;
    }));
    EXPECT_EQ(bob->peerWith(alice->id)->log,
              (QStringList{"addTrack audio", "remote offer", "answer", "local answer", "candidate a=candidate-1"}));
    alice->poll();
    EXPECT_EQ(alice->peerWith(bob->id)->log, (QStringList{"addTrack audio", "offer", "local offer", "remote answer"}));
    EXPECT_FALSE(alice->calls->errorText());
    EXPECT_FALSE(bob->calls->errorText());

    // Alice hangs up: Bob's next poll ends his session.
    awaitTask(alice->calls->leave());
    bob->poll();
    EXPECT_FALSE(bob->calls->call());
}

TEST_F(CallsAgainstStandin, AnUnansweredCallStopsRingingAfterNinetySeconds)
{
    auto alice = member(QStringLiteral("alice"));
    auto bob = member(QStringLiteral("bob"));
    const qint64 conversation = server->service().createPrivateRoom({alice->id, bob->id});
    awaitTask(alice->calls->start(QvRoom::fromJson(Json{{"id", conversation}}, QStringLiteral("private")), QStringLiteral("audio")));
    EXPECT_EQ(awaitTask(bob->api->calls.incomingCalls()).size(), 1u);
    clock = clock.addSecs(91);
    EXPECT_TRUE(awaitTask(bob->api->calls.incomingCalls()).empty());
    alice->poll();
    EXPECT_FALSE(alice->calls->call());
}

TEST_F(CallsAgainstStandin, ThreeMembersOfAVoiceChannelFormAFullMesh)
{
    server->service().addVoiceChannel(QStringLiteral("Salon"), QStringLiteral("voice"));
    std::vector<std::unique_ptr<CallMember>> members;
    for (const char* name : {"anna", "bruno", "chloe"}) {
        members.push_back(member(QString::fromLatin1(name)));
        awaitTask(members.back()->calls->joinVoiceChannel(Json{{"id", 1}}));
    }
    for (int round = 0; round < 3; ++round) {
        for (auto& m : members)
            m->poll();
    }
    for (auto& m : members) {
        for (auto& other : members) {
            if (other == m)
                continue;
            const auto peer = m->peerWith(other->id);
            ASSERT_TRUE(peer) << m->id << " has no peer for " << other->id;
            const bool offered = m->id < other->id;
            EXPECT_TRUE(peer->log.contains(offered ? QStringLiteral("remote answer") : QStringLiteral("local answer")))
                << m->id << " → " << other->id << ": " << peer->log.join(QLatin1Char(',')).toStdString();
        }
    }
    // Chloe leaves: the others drop her peer at their next poll.
    awaitTask(members[2]->calls->leave());
    members[0]->poll();
    members[1]->poll();
    EXPECT_FALSE(members[0]->calls->hasPeer(members[2]->id));
    EXPECT_FALSE(members[1]->calls->hasPeer(members[2]->id));
    EXPECT_TRUE(members[0]->calls->hasPeer(members[1]->id));
    EXPECT_EQ(members[0]->calls->participants().size(), 2u);
}

// The failure of a server call: its status and message.
std::pair<int, QString> failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const QvApiException& error) {
        return {error.statusCode().value_or(0), error.message()};
    }
    return {0, QString()};
}

const Json* channelNamed(const std::vector<Json>& list, const char* name)
{
    for (const Json& entry : list)
        if (entry.value("name", "") == name)
            return &entry;
    return nullptr;
}

// A client killed in a call never says goodbye: once it has not polled for 15 s it has left, so a two-member
// call ends for the other member and a voice channel drops it from the others' mesh.
TEST_F(CallsAgainstStandin, AMemberWhoseClientWentQuietHasLeftItsCallAndItsChannel)
{
    auto alice = member(QStringLiteral("alice"));
    auto bob = member(QStringLiteral("bob"));
    const qint64 conversation = server->service().createPrivateRoom({alice->id, bob->id});
    awaitTask(alice->calls->start(QvRoom::fromJson(Json{{"id", conversation}}, QStringLiteral("private")), QStringLiteral("audio")));
    bob->calls->beginIncomingPolling();
    ASSERT_TRUE(waitUntil([&] { return bob->calls->incomingCall().has_value(); }));
    awaitTask(bob->calls->acceptIncoming());
    // 14 s of silence from Bob are not yet a departure; 15 s are.
    clock = clock.addSecs(14);
    alice->poll();
    EXPECT_TRUE(alice->calls->call());
    EXPECT_EQ(alice->calls->participants().size(), 2u);
    clock = clock.addSecs(1);
    alice->poll();
    EXPECT_FALSE(alice->calls->call());
    // Bob's client comes back to life: it has left the call.
    bob->poll();
    EXPECT_FALSE(bob->calls->call());

    server->service().addVoiceChannel(QStringLiteral("Salon"), QStringLiteral("voice"));
    const qint64 channelId = awaitTask(alice->api->calls.voiceChannels()).front().value("id", qint64(0));
    auto chloe = member(QStringLiteral("chloe"));
    for (CallMember* m : {alice.get(), bob.get(), chloe.get()})
        awaitTask(m->calls->joinVoiceChannel(Json{{"id", channelId}}));
    for (int round = 0; round < 2; ++round) {
        for (CallMember* m : {alice.get(), bob.get(), chloe.get()})
            m->poll();
    }
    ASSERT_TRUE(alice->calls->hasPeer(bob->id));
    // Bob goes quiet while the others keep polling.
    for (int second = 0; second < 15; ++second) {
        clock = clock.addSecs(1);
        alice->poll();
        chloe->poll();
    }
    EXPECT_FALSE(alice->calls->hasPeer(bob->id));
    EXPECT_FALSE(chloe->calls->hasPeer(bob->id));
    EXPECT_TRUE(alice->calls->hasPeer(chloe->id));
    EXPECT_EQ(awaitTask(alice->api->calls.voiceChannels()).front().value("participant_count", qint64(0)), 2);
    // Bob's client comes back: its poll finds it out of the channel, and the session ends.
    bob->poll();
    EXPECT_FALSE(bob->calls->call());
}

// A call's event message has no text: the conversation's preview says a call took place, not nothing.
TEST_F(CallsAgainstStandin, AConversationWhoseLastMessageIsACallHasAPreview)
{
    auto alice = member(QStringLiteral("alice"));
    auto bob = member(QStringLiteral("bob"));
    const qint64 conversation = server->service().createPrivateRoom({alice->id, bob->id});
    awaitTask(alice->api->calls.startCall(conversation, QStringLiteral("audio")));
    std::optional<QString> preview;
    for (const QvRoom& room : awaitTask(bob->api->rooms.roomLists()).privateRooms) {
        if (room.id() == conversation)
            preview = room.lastMessage();
    }
    EXPECT_EQ(preview.value_or(QString()), QStringLiteral("Appel"));
}

// A member watching a share is counted in the sharer's view only while the share is on and the viewer stays.
TEST_F(CallsAgainstStandin, TheSharerSeesWhoWatchesItsShare)
{
    auto alice = member(QStringLiteral("alice"));
    auto bob = member(QStringLiteral("bob"));
    const qint64 conversation = server->service().createPrivateRoom({alice->id, bob->id});
    const qint64 callId = awaitTask(alice->api->calls.startCall(conversation, QStringLiteral("audio"))).value("id", qint64(0));
    awaitTask(bob->api->calls.acceptCall(callId));
    const auto viewersOf = [&](CallMember& m) { return awaitTask(m.api->calls.callState(callId, 0)).value("screen_viewers", Json()); };

    // Bob's report comes before Alice's media state says the share is on (the share's track arrives first):
    // it counts once the share is on.
    awaitTask(bob->api->calls.updateCallScreenViewing(callId, alice->id, true));
    EXPECT_EQ(viewersOf(*alice), Json::array());
    awaitTask(alice->api->calls.updateCallMediaState(callId, false, false, true, false));
    const Json viewers = viewersOf(*alice);
    ASSERT_EQ(viewers.size(), 1u);
    EXPECT_EQ(viewers[0].value("user_id", qint64(0)), bob->id);
    EXPECT_EQ(viewers[0].value("username", ""), "bob");
    EXPECT_EQ(viewersOf(*bob), Json::array()); // Bob shares nothing

    awaitTask(bob->api->calls.updateCallScreenViewing(callId, alice->id, false));
    EXPECT_EQ(viewersOf(*alice), Json::array());
    awaitTask(bob->api->calls.updateCallScreenViewing(callId, alice->id, true));
    awaitTask(alice->api->calls.updateCallMediaState(callId, false, false, false, false));
    EXPECT_EQ(viewersOf(*alice), Json::array()); // the share ended
    awaitTask(alice->api->calls.updateCallMediaState(callId, false, false, true, false));
    EXPECT_EQ(viewersOf(*alice), Json::array()); // a new share starts with no viewer
}

class ServerVoiceAgainstStandin : public CallsAgainstStandin
{
protected:
    void configure(StandinOptions& options) override { options.serverWorkspaces = true; }
};

// A server's voice channel is joined by its id, in the same id space as the channels outside servers; only
// members of its server get in, and its presence comes back in "voice_channels".
TEST_F(ServerVoiceAgainstStandin, TwoMembersMeetInAServerVoiceChannel)
{
    auto alice = member(QStringLiteral("alice"));
    auto bob = member(QStringLiteral("bob"));
    auto carol = member(QStringLiteral("carol"));
    server->service().addVoiceChannel(QStringLiteral("Salon du site"), QStringLiteral("voice"));
    const qint64 serverId = server->service().createServer(alice->id, QStringLiteral("Atelier"), QString(),
                                                           QStringLiteral("community"), QString(), QString());
    server->service().addServerMember(serverId, bob->id, QStringLiteral("member"));
    server->service().addVoiceChannel(QStringLiteral("Salon tardif"), QStringLiteral("voice"));
    const qint64 serverChannel = server->service().database().scalarInt(
        QStringLiteral("SELECT seq FROM server_channels WHERE server_id = %1 AND channel_type = 'voice'").arg(serverId));
    ASSERT_GT(serverChannel, 0);
    std::set<qint64> siteIds;
    for (const Json& channel : awaitTask(alice->api->calls.voiceChannels()))
        siteIds.insert(channel.value("id", qint64(0)));
    EXPECT_EQ(siteIds.size(), 2u);
    EXPECT_FALSE(siteIds.count(serverChannel)) << serverChannel;

    const QString picture = QStringLiteral("uploads/avatars/alice.png");
    server->service().database().exec(
        QStringLiteral("INSERT INTO uploads (path, file_name, owner_id, kind, original_name, mime_type, size, created_at) "
                       "VALUES (?, 'alice.png', ?, 'avatar', 'alice.png', 'image/png', 1, '2026-01-01T00:00:00')"),
        {picture, alice->id});
    server->service().database().exec(QStringLiteral("INSERT INTO member_avatars (user_id, path) VALUES (?, ?)"),
                                      {alice->id, picture});
    for (CallMember* m : {alice.get(), bob.get()})
        awaitTask(m->calls->joinVoiceChannel(Json{{"id", serverChannel}}));
    for (int round = 0; round < 2; ++round) {
        alice->poll();
        bob->poll();
    }
    EXPECT_TRUE(alice->calls->hasPeer(bob->id));
    EXPECT_TRUE(bob->calls->hasPeer(alice->id));
    EXPECT_EQ(alice->calls->call()->value("server_id", qint64(0)), serverId);
    EXPECT_EQ(alice->calls->call()->value("name", ""), "Salon vocal");
    EXPECT_TRUE(alice->calls->screenSharingAllowed());
    const auto listed = awaitTask(bob->api->calls.voiceChannels());
    const auto presence = std::find_if(listed.begin(), listed.end(),
                                       [&](const Json& c) { return c.value("id", qint64(0)) == serverChannel; });
    ASSERT_NE(presence, listed.end());
    EXPECT_EQ(presence->value("participant_count", qint64(0)), 2);
    // Each participant comes with its picture (none for Bob).
    for (const Json& participant : presence->value("participants", Json::array()))
        EXPECT_EQ(participant.value("avatar_path", Json()),
                  participant.value("user_id", qint64(0)) == alice->id ? Json("uploads/avatars/alice.png") : Json(nullptr));

    // Moderation by the rights of the server's functions: Bob (a member) may not mute Alice; Alice (the
    // owner) mutes Bob, who then sends no voice, and disconnects him.
    EXPECT_EQ(failureOf([&] { awaitTask(bob->api->calls.moderateVoiceMember(serverId, serverChannel, alice->id, false, true, std::nullopt)); }).first, 403);
    awaitTask(alice->api->calls.moderateVoiceMember(serverId, serverChannel, bob->id, false, true, std::nullopt));
    bob->poll();
    EXPECT_TRUE(bob->calls->microphoneUnavailable());
    awaitTask(alice->api->calls.moderateVoiceMember(serverId, serverChannel, bob->id, true, std::nullopt, std::nullopt));
    bob->poll();
    EXPECT_FALSE(bob->calls->call());
    alice->poll();
    EXPECT_FALSE(alice->calls->hasPeer(bob->id));

    // Carol is not in the server: the channel does not exist for her.
    EXPECT_EQ(failureOf([&] { awaitTask(carol->api->calls.joinVoiceChannel(serverChannel)); }).first, 404);
    for (const Json& channel : awaitTask(carol->api->calls.voiceChannels()))
        EXPECT_NE(channel.value("id", qint64(0)), serverChannel);
}

// Members make, change and remove their voice channels; a private one is seen and joined only by those it
// lists; official ones belong to site administrators.
TEST_F(CallsAgainstStandin, VoiceChannelsAreMadeChangedAndRemovedByThoseWhoManageThem)
{
    auto anna = member(QStringLiteral("anna"));
    auto bruno = member(QStringLiteral("bruno"));
    auto chloe = member(QStringLiteral("chloe"));
    QList<qint64> listed = {bruno->id, bruno->id};
    std::vector<Json> list =
        awaitTask(anna->api->calls.createVoiceChannel(QStringLiteral(" Atelier "), QStringLiteral("whitelist"), listed, 10));
    const Json* made = channelNamed(list, "Atelier");
    ASSERT_TRUE(made);
    const qint64 id = made->value("id", 0);
    EXPECT_EQ(made->value("access_mode", ""), "whitelist");
    EXPECT_EQ((*made)["allowed_member_ids"], Json::array({bruno->id, anna->id}));
    EXPECT_EQ(made->value("can_manage", false), true);
    EXPECT_EQ(made->value("is_official", true), false);

    // Bruno sees it without managing it; chloe neither sees nor joins it.
    const std::vector<Json> brunos = awaitTask(bruno->api->calls.voiceChannels());
    ASSERT_TRUE(channelNamed(brunos, "Atelier"));
    EXPECT_EQ(channelNamed(brunos, "Atelier")->value("can_manage", true), false);
    EXPECT_FALSE(channelNamed(awaitTask(chloe->api->calls.voiceChannels()), "Atelier"));
    EXPECT_ANY_THROW(awaitTask(chloe->calls->joinVoiceChannel(Json{{"id", id}})));
    EXPECT_FALSE(chloe->calls->call().has_value());

    struct Refusal { CallMember* who; qint64 limit; bool official; int status; const char* message; };
    const Refusal refusals[] = {
        {bruno.get(), 5, false, 403, "Vous ne disposez pas de cette permission."},
        {chloe.get(), 5, false, 404, "Salon vocal introuvable."},
        {anna.get(), 100, false, 422, "La limite doit être comprise entre 0 et 99."},
    };
    for (const Refusal& r : refusals) {
        const auto [status, message] = failureOf([&] {
            awaitTask(r.who->api->calls.updateVoiceChannel(id, QStringLiteral("public"), {}, r.limit, QStringLiteral("X")));
        });
        EXPECT_EQ(status, r.status) << r.message;
        EXPECT_EQ(message, QString::fromUtf8(r.message));
    }
    EXPECT_EQ(failureOf([&] {
                  awaitTask(anna->api->calls.createVoiceChannel(QStringLiteral("Officiel"), QStringLiteral("public"), {}, 0, true));
              }).first,
              403);

    // Made public with a limit: everyone sees it.
    list = awaitTask(anna->api->calls.updateVoiceChannel(id, QStringLiteral("public"), {}, 4, QStringLiteral("Atelier ouvert")));
    ASSERT_TRUE(channelNamed(list, "Atelier ouvert"));
    EXPECT_EQ(channelNamed(list, "Atelier ouvert")->value("member_limit", 0), 4);
    EXPECT_TRUE(channelNamed(awaitTask(chloe->api->calls.voiceChannels()), "Atelier ouvert"));

    // A site administrator makes an official channel: public, no limit, no members; and manages anna's.
    server->service().setSiteAdmin(chloe->id);
    list = awaitTask(chloe->api->calls.createVoiceChannel(QStringLiteral("Officiel"), QStringLiteral("whitelist"),
                                                         {bruno->id}, 12, true));
    const Json* official = channelNamed(list, "Officiel");
    ASSERT_TRUE(official);
    EXPECT_EQ(official->value("is_official", false), true);
    EXPECT_EQ(official->value("access_mode", ""), "public");
    EXPECT_EQ(official->value("member_limit", -1), 0);
    EXPECT_FALSE(official->value("slug", "").empty());
    list = awaitTask(chloe->api->calls.deleteVoiceChannel(id));
    EXPECT_FALSE(channelNamed(list, "Atelier ouvert"));
    EXPECT_EQ(failureOf([&] { awaitTask(anna->api->calls.deleteVoiceChannel(id)); }).first, 404);
}

// Each way a private call ends leaves its messages in the conversation, as the message readers see them.
TEST_F(CallsAgainstStandin, APrivateCallLeavesItsStartAndItsEndInTheConversation)
{
    struct Ending {
        const char* name;
        std::function<void(CallMember& caller, CallMember& callee)> end;
        QStringList events;
    };
    const std::vector<Ending> endings = {
        {"answered, then hung up",
         [](CallMember& caller, CallMember& callee) {
             callee.calls->beginIncomingPolling();
             ASSERT_TRUE(waitUntil([&] { return callee.calls->incomingCall().has_value(); }));
             awaitTask(callee.calls->acceptIncoming());
             caller.poll();
             awaitTask(callee.calls->leave());
             caller.poll();
         },
         {"started", "ended"}},
        {"refused", [](CallMember& caller, CallMember& callee) {
             const auto incoming = awaitTask(callee.api->calls.incomingCalls());
             ASSERT_EQ(incoming.size(), 1u);
             awaitTask(callee.api->calls.declineCall(incoming[0]["id"].get<qint64>()));
             caller.poll();
         },
         {"started", "missed"}},
        {"the caller gave up", [](CallMember& caller, CallMember&) { awaitTask(caller.calls->leave()); },
         {"started", "missed"}},
        {"answered too late", [this](CallMember& caller, CallMember& callee) {
             const auto incoming = awaitTask(callee.api->calls.incomingCalls());
             ASSERT_EQ(incoming.size(), 1u);
             clock = clock.addSecs(90);
             EXPECT_ANY_THROW(awaitTask(callee.api->calls.acceptCall(incoming[0]["id"].get<qint64>())));
             caller.poll();
         },
         {"started", "missed"}},
    };
    int n = 0;
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        const QString callerName = QStringLiteral("caller%1").arg(n);
        auto caller = member(callerName);
        auto callee = member(QStringLiteral("callee%1").arg(n++));
        const qint64 conversation = server->service().createPrivateRoom({caller->id, callee->id});
        const QvRoom room = QvRoom::fromJson(Json{{"id", conversation}}, QStringLiteral("private"));
        awaitTask(caller->calls->start(room, QStringLiteral("audio")));
        ending.end(*caller, *callee);
        EXPECT_FALSE(caller->calls->call());
        // Polling on after the end leaves nothing more.
        awaitTask(callee->api->calls.incomingCalls());
        QStringList events;
        for (const QvMessage& message : awaitTask(callee->api->messages.messages(room))) {
            EXPECT_TRUE(message.isCall());
            EXPECT_EQ(message.author(), callerName);
            events << message.callEvent().value_or(QString());
        }
        EXPECT_EQ(events.join(QLatin1Char(',')).toStdString(), ending.events.join(QLatin1Char(',')).toStdString());
    }
}

TEST_F(CallsAgainstStandin, ASoundboardClipAndAnEntranceSoundReachTheOtherMembersOfAVoiceChannel)
{
    server->service().addVoiceChannel(QStringLiteral("Salon"), QStringLiteral("voice"));
    auto alice = member(QStringLiteral("alice"));
    auto bob = member(QStringLiteral("bob"));
    server->service().addSoundboardSound(alice->id, QStringLiteral("Bravo"), QByteArray("OggS-clip"), 3000);
    // Only part of the file plays, at the clip's own volume.
    server->service().database().exec(QStringLiteral("UPDATE soundboard_sounds SET start_ms = 500, end_ms = 1700, volume = 0.5"));
    awaitTask(alice->calls->joinVoiceChannel(Json{{"id", 1}}));
    awaitTask(bob->calls->joinVoiceChannel(Json{{"id", 1}}));
    alice->poll();
    bob->poll();
    awaitTask(bob->calls->setSoundboardVolume(0.5, alice->id));

    const auto sounds = awaitTask(alice->api->calls.soundboardSounds());
    ASSERT_EQ(sounds.size(), 1u);
    const QString path = qv::toQString(sounds[0]["file_path"]);
    const QString url = server->baseUrl().resolved(QUrl(path)).toString(QUrl::FullyEncoded);
    awaitTask(alice->calls->playSoundboardSound(sounds[0]));
    ASSERT_EQ(alice->clips.started(), QStringList{url});
    EXPECT_DOUBLE_EQ(alice->clips.created[0]->volume, 0.5); // own clips are not scaled by received volumes

    bob->poll();
    ASSERT_TRUE(waitUntil([&] { return bob->calls->isPlayingSoundboard(alice->id); }));
    ASSERT_EQ(bob->clips.started(), QStringList{url});
    const auto& heard = *bob->clips.created[0];
    EXPECT_EQ(heard.startMs, 500);
    EXPECT_DOUBLE_EQ(heard.volume, 0.25);
    bob->clock.advance(1199);
    EXPECT_TRUE(bob->calls->isPlayingSoundboard(alice->id));
    bob->clock.advance(1);
    EXPECT_FALSE(bob->calls->isPlayingSoundboard(alice->id));
    EXPECT_TRUE(heard.disposed);

    // Chloe joins with her entrance sound: the members already there hear it, as she does.
    auto chloe = member(QStringLiteral("chloe"));
    server->service().setEntranceSound(chloe->id, QByteArray("OggS-hello"), 1282, 0.8);
    const QString entrance = qv::toQString(server->service().entranceSound(chloe->id)["url"]);
    const QString entranceUrl = server->baseUrl().resolved(QUrl(entrance)).toString(QUrl::FullyEncoded);
    awaitTask(chloe->calls->joinVoiceChannel(Json{{"id", 1}}));
    alice->poll();
    bob->poll();
    for (CallMember* m : {alice.get(), bob.get(), chloe.get()}) {
        ASSERT_TRUE(waitUntil([&] { return m->clips.started().contains(entranceUrl); })) << m->id;
        EXPECT_DOUBLE_EQ(m->clips.created.back()->volume, 0.8) << m->id;
        EXPECT_EQ(m->calls->soundboard().entranceCount(), 1) << m->id;
    }
    EXPECT_FALSE(alice->calls->isPlayingSoundboard(chloe->id)); // an entrance sound has no sender
}

} // namespace
} // namespace qv::standin::test
