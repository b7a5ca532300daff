// The call engine's sessions, state poll, incoming watch, peer mesh, ICE configuration and moderation, over
// a scripted server channel and the fake WebRTC facility.
#include "call_engine_fixture.h"

#include "models/qv_readers.h"
#include "support/fake_audio_player.h"

#include <gtest/gtest.h>

namespace {

using qv::Json;
using qv::test::CallEngineHarness;
using qv::test::members;

// Runs an entry point to its end and hands back the text of the CallException it threw, or a null
// QString if it finished. Since the expected texts are not empty, a call that wrongly succeeds
// fails the comparison. An exception that is not a CallException is not caught here and fails the
// test itself.
QString failureOf(QCoro::Task<void> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const CallException& error) {
        return error.message();
    }
    return QString();
}

// Being both test fixture and harness, each test starts with its own engine, scripted channel,
// fake clock and fake WebRTC facility. The engine's own member has id 1; tests that need the other
// side of a pair, or a clean engine for each table row, build further CallEngineHarness objects.
class CallSessions : public ::testing::Test, public CallEngineHarness
{
public:
    // The map has no server_id, channel_kind or own participant_status, so it stands for a plain
    // channel outside servers; tests add those keys when they matter. With the default list the
    // own member is alone and there is nobody to connect to.
    Json voiceChannel(qint64 id, Json participants = members({1})) const
    {
        return Json{{"id", id}, {"name", "Salon du lundi"}, {"participants", participants}};
    }
    // The signals sent to `recipient` so far, as "type" texts.
    QStringList signalsTo(qint64 recipient) const
    {
        QStringList types;
        for (const auto& request : channel.sent) {
            // Voice channels and private calls send signals under different actions, so both are
            // accepted. A request without recipient_id reads as 0 and so never matches a real
            // member id.
            if ((request.action == "voice_signal" || request.action == "call_signal")
                && request.fields.value("recipient_id", qint64(0)) == recipient)
                types << qv::toQString(request.fields["signal"].value("type", Json("")));
        }
        return types;
    }
};

// Walks start through its refusal, its shortcut and its busy check. The order matters: the kind of
// room is checked before the microphone is captured, and capture comes before the first request.
TEST_F(CallSessions, StartingACall)
{
    // Only in private conversations; the engine stays idle and says nothing.
    QSignalSpy changed(calls.get(), &CallManager::changed);
    EXPECT_EQ(failureOf(calls->start(QvRoom::fromJson(Json{{"id", 3}}, QStringLiteral("public")), QStringLiteral("audio"))),
              QStringLiteral("Les appels sont disponibles dans les discussions privées."));
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(webrtc->captures, 0);

    // The conversation already rings this member: the call is answered at once.
    channel.reply(QStringLiteral("call_start"), Json{{"call", {{"id", 12}, {"participant_status", "ringing"}}}});
    // The reply to call_start says that this member is being rung, so start goes on to accept call
    // 12 instead of waiting for someone else to answer. The accept reply is the map the session is
    // built from.
    channel.reply(QStringLiteral("call_accept"),
                  Json{{"call", {{"id", 12}, {"status", "active"}, {"participant_status", "accepted"}, {"conversation_id", 7}}}});
    // This reply stays pending to the end of the test, so the start below can finish only if it
    // does not wait for the ICE configuration.
    qv::SharedFuture<Json> held = channel.hold(QStringLiteral("webrtc_config"));
    awaitTask(calls->start(qv::test::privateRoom(), QStringLiteral("video")));
    EXPECT_EQ(channel.actions(), (QStringList{"call_start", "call_accept"}));
    // Comparing the dumped text checks the exact set of fields, their JSON types and their order,
    // so an extra or renamed key also fails.
    EXPECT_EQ(channel.sent[0].fields.dump(), R"({"conversation_id":7,"media_type":"video"})");
    EXPECT_EQ(channel.sent[1].fields.dump(), R"({"call_id":12})");
    EXPECT_FALSE(calls->busy());
    // The camera follows what the caller asked for, while mediaType is read from the server's map
    // and falls back to audio. The two can therefore differ, as they do here after a video start.
    EXPECT_TRUE(calls->cameraEnabled());
    EXPECT_EQ(calls->title(), QStringLiteral("Appel Quorvane"));
    EXPECT_EQ(calls->mediaType(), QStringLiteral("audio")); // the call map has no media type

    // A second start fails and captures nothing.
    EXPECT_EQ(failureOf(calls->start(qv::test::privateRoom(), QStringLiteral("audio"))), QStringLiteral("Un appel est déjà en cours."));
    EXPECT_EQ(webrtc->captures, 1);
}

// Holds the first start in the middle of its request, when no session exists yet but the engine
// must already count as busy.
TEST_F(CallSessions, AnEntryPointWhileBusyFailsAndCapturesNothing)
{
    // While call_start is unanswered, the first task is suspended with its stream already
    // captured. That is the window in which a second entry point could otherwise slip in.
    qv::SharedFuture<Json> held = channel.hold(QStringLiteral("call_start"));
    QCoro::Task<void> first = calls->start(qv::test::privateRoom(), QStringLiteral("audio"));
    ASSERT_TRUE(calls->busy());
    // The unary plus turns each captureless lambda into a plain function pointer. Without it the
    // two lambdas would have different types and the braced list could not be deduced.
    for (auto* entry : {+[](CallManager& c) { return c.start(qv::test::privateRoom(), QStringLiteral("audio")); },
                        +[](CallManager& c) { return c.joinVoiceChannel(Json{{"id", 4}}); }})
        EXPECT_EQ(failureOf(entry(*calls)), QStringLiteral("Un appel est déjà en cours."));
    // One capture, made by the pending start before its request was answered; neither refused
    // entry point added another.
    EXPECT_EQ(webrtc->captures, 1);

    // The pending start fails on the server: the stream is stopped, the text shown, the engine idle.
    held.setException(std::make_exception_ptr(QvApiException(QStringLiteral("Conversation introuvable."), 404)));
    // The suspended task is moved in and awaited only now, so the failure set on the held reply
    // comes out through the same coroutine that captured the stream. That coroutine has to release
    // the stream and clear the busy state on its way out.
    EXPECT_EQ(failureOf(std::move(first)), QStringLiteral("Conversation introuvable."));
    EXPECT_TRUE(webrtc->streams[0]->stopped());
    EXPECT_EQ(calls->errorText(), QStringLiteral("Conversation introuvable."));
    EXPECT_FALSE(calls->busy());
    EXPECT_FALSE(calls->call());
}

TEST_F(CallSessions, CaptureFailuresGiveTheMemberFacingTexts)
{
    // Each pair is the description the capture fails with and the French text expected for it. The
    // first two descriptions have a text of their own; "device busy" explains nothing the member
    // could act on and gets the general one.
    const std::vector<std::pair<std::string, QString>> cases{
        {"Screen capture is not supported here", QStringLiteral("Le partage d’écran n’est pas pris en charge par cet appareil ou cette version de l’application.")},
        {"Permission denied by system", QStringLiteral("Autorisez le micro, la caméra ou le partage d’écran dans les réglages de votre appareil.")},
        {"device busy", QStringLiteral("Impossible de préparer l’appel. Vérifiez les autorisations du micro et de la caméra.")},
    };
    // A listed microphone: without one, a failure that explains nothing says that no microphone opened.
    webrtc->devices = {{QStringLiteral("mic-A"), QStringLiteral("Micro"), QStringLiteral("audioinput")}};
    // The three starts share one engine, so the loop also shows that a failed capture leaves it
    // idle: otherwise the second round would fail with the text about a call already in progress.
    for (const auto& [description, text] : cases) {
        webrtc->captureFailure = description;
        EXPECT_EQ(failureOf(calls->start(qv::test::privateRoom(), QStringLiteral("audio"))), text) << description;
        EXPECT_EQ(calls->errorText(), text);
    }
    // Capture comes before call_start, so a member without a usable microphone never makes the
    // other side ring.
    EXPECT_TRUE(channel.sent.empty());
}

// Runs one state poll per row and checks whether the session survives it. News that the session is
// over ends it, a passing server error does not.
TEST_F(CallSessions, StatePollOutcomes)
{
    struct Case {
        const char* label;
        bool voice;
        std::optional<Json> reply; // none: the poll fails with `status`
        int status;
        bool ends;
    };
    // A voice state must carry the own participant_status: a channel map without it means this
    // member is no longer in the channel. For calls, the status "ended" wins even though the own
    // status is still "accepted", and a 404 counts as an end while a 500 does not.
    const std::vector<Case> cases{
        {"voice state without own status", true, Json{{"channel", {{"id", 4}}}}, 0, true},
        {"call ended", false, Json{{"call", {{"id", 4}, {"status", "ended"}, {"participant_status", "accepted"}}}}, 0, true},
        {"call not found", false, std::nullopt, 404, true},
        {"server error", false, std::nullopt, 500, false},
        {"still ringing", false, Json{{"call", {{"id", 4}, {"status", "ringing"}, {"participant_status", "ringing"}}}}, 0, false},
    };
    for (const Case& c : cases) {
        // A new harness for each row, because a row that ends the session would leave nothing for
        // the next one to poll.
        CallEngineHarness h;
        h.enter(Json{{"id", 4}, {"status", "active"}}, c.voice);
        const QString state = c.voice ? QStringLiteral("voice_state") : QStringLiteral("call_state");
        if (c.reply)
            h.channel.reply(state, *c.reply);
        else
            h.channel.fail(state, c.status, QStringLiteral("Erreur du serveur."));
        // The poll is driven by the fake clock; advancing it by exactly one interval makes one
        // poll fall due.
        h.clock.advance(CallManager::statePollMs);
        EXPECT_EQ(!h.calls->call(), c.ends) << c.label;
        // When the server itself reports the end, the engine closes locally. Sending call_leave as
        // well would be a request about a session the server has already closed.
        EXPECT_FALSE(h.channel.actions().contains("call_leave")) << c.label;
        if (c.status == 500) {
            EXPECT_EQ(h.calls->errorText(), QStringLiteral("Erreur du serveur.")) << c.label;
            // The count is taken before the clock moves again, so polls + 1 proves that the failed
            // poll neither stopped the timer nor doubled it.
            const auto polls = h.channel.sentAs(state).size();
            h.clock.advance(CallManager::statePollMs);
            EXPECT_EQ(h.channel.sentAs(state).size(), polls + 1) << c.label;
        }
    }
}

// Follows one engine through a join, a repeated join, a switch and the two ways of leaving. The
// steps build on each other: each part relies on the session the part before it left behind.
TEST_F(CallSessions, VoiceChannelsJoinSwitchAndLeave)
{
    enter(voiceChannel(4), true);
    EXPECT_EQ(sounds.played, QStringList{"voiceJoin"});
    EXPECT_EQ(calls->title(), QStringLiteral("Vocal · Salon du lundi"));

    // The active channel again: nothing sent, nobody told.
    QSignalSpy changed(calls.get(), &CallManager::changed);
    // The harness has already sent requests while entering, so the check compares against this
    // count and not against zero.
    const auto sentBefore = channel.sent.size();
    awaitTask(calls->joinVoiceChannel(Json{{"id", 4}}));
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(channel.sent.size(), sentBefore);

    // Another channel: the old one is left (its 404 ignored); a join that is not new plays no sound.
    sounds.played.clear();
    // The old channel may already be gone on the server. If this 404 were passed on, the member
    // could not move to another channel.
    channel.fail(QStringLiteral("voice_leave"), 404, QStringLiteral("Salon introuvable."));
    channel.reply(QStringLiteral("voice_join"),
                  Json{{"channel", {{"id", 5}, {"participant_status", "accepted"}}}, {"new_join", false}});
    awaitTask(calls->joinVoiceChannel(Json{{"id", 5}}));
    // The leave must name channel 4, the one being left, although the join is for channel 5; the
    // id has to be taken from the old session before it is replaced.
    const auto leaves = channel.sentAs(QStringLiteral("voice_leave"));
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_EQ(leaves[0].fields.dump(), R"({"channel_id":4})");
    EXPECT_EQ(qvInt((*calls->call())["id"]), 5);
    EXPECT_TRUE(sounds.played.isEmpty()); // switching plays no leave sound, and this join is not new
    // The reply for channel 5 has no name, so the title falls back to the word "Salon" alone.
    EXPECT_EQ(calls->title(), QStringLiteral("Vocal · Salon"));

    // A private call cannot start a join.
    awaitTask(calls->leave(false));
    enter(Json{{"id", 9}, {"status", "active"}}, false);
    // Joining replaces an active voice channel by itself, but never a private call: the member has
    // to leave that one first.
    EXPECT_EQ(failureOf(calls->joinVoiceChannel(Json{{"id", 4}})),
              QStringLiteral("Quittez l’appel ou le vocal en cours avant d’en rejoindre un autre."));

    // Leaving without telling the server sends nothing; leaving a call tells it, 404 ignored.
    const auto before = channel.sent.size();
    awaitTask(calls->leave(false));
    EXPECT_EQ(channel.sent.size(), before);
    enter(Json{{"id", 10}, {"status", "active"}}, false);
    channel.fail(QStringLiteral("call_leave"), 404, QStringLiteral("Appel introuvable."));
    // Called without an argument, leave does tell the server. The 404 is swallowed, since a call
    // the server no longer knows is as good as left, and the local session is closed all the same.
    awaitTask(calls->leave());
    EXPECT_EQ(channel.sentAs(QStringLiteral("call_leave")).size(), 1u);
    EXPECT_FALSE(calls->call());
}

// A request can still be in flight when the session it belongs to is gone. Each resumed poll has
// to check that its session or engine is still current before it touches any state.
TEST_F(CallSessions, LateRepliesChangeNothing)
{
    enter(Json{{"id", 4}, {"status", "active"}}, false);
    qv::SharedFuture<Json> state = channel.hold(QStringLiteral("call_state"));
    // Sends the poll whose reply is held, so the leave below happens while that coroutine is
    // suspended.
    clock.advance(CallManager::statePollMs);
    awaitTask(calls->leave(false));
    // Created after the leave, so the leave's own notification is not counted and any signal seen
    // here comes from a late reply.
    QSignalSpy changed(calls.get(), &CallManager::changed);
    // The reply describes the very call that was left, still active and accepted. Taking it at
    // face value would bring the call back to life.
    state.setValue(Json{{"call", {{"id", 4}, {"status", "active"}, {"participant_status", "accepted"}}}});
    EXPECT_FALSE(calls->call());
    EXPECT_EQ(changed.size(), 0);

    // After dispose, a pending incoming poll completes without telling anyone.
    qv::SharedFuture<Json> incoming = channel.hold(QStringLiteral("call_incoming"));
    calls->beginIncomingPolling();
    // The watch sends its first poll as soon as it begins, so dispose finds that poll pending.
    calls->dispose();
    incoming.setValue(Json{{"calls", Json::array({Json{{"id", 3}, {"status", "ringing"}}})}});
    EXPECT_FALSE(calls->incomingCall());
    EXPECT_EQ(changed.size(), 0);
}

// Checks how the listener role is worked out: from the own entry's is_speaker when the key is
// there, otherwise from the mute flags of the session map.
TEST_F(CallSessions, ConferenceRolesAndAPromotedListenerStartsMuted)
{
    Json stage = {{"id", 6}, {"channel_kind", "conference"}, {"participants", Json::array({{{"user_id", 1}, {"status", "accepted"}, {"is_speaker", false}}})}};
    enter(stage, true);
    EXPECT_EQ(calls->title(), QStringLiteral("Conférence · Salon"));
    EXPECT_TRUE(calls->conferenceListener());
    // Being a listener is not the same as having muted oneself; the engine keeps the two apart, so
    // the role alone leaves selfMuted false.
    EXPECT_FALSE(calls->selfMuted());

    stage["participants"][0]["is_speaker"] = true;
    // The same session id again is an update, not a new join, so the engine sees the step from
    // listener to speaker. The promotion mutes the microphone and disables the track itself, so
    // nobody is heard before choosing to speak.
    enter(stage, true);
    EXPECT_FALSE(calls->conferenceListener());
    EXPECT_TRUE(calls->selfMuted());
    EXPECT_FALSE(webrtc->streams.back()->audioEnabled());

    // Without the key: force-muted without a plain server mute makes a listener.
    const std::vector<std::pair<Json, bool>> flags{
        {Json{{"forced_muted", true}}, true},
        {Json{{"forced_muted", true}, {"server_muted", true}}, false},
        {Json{{"forced_muted", false}}, false},
    };
    // The rows reuse conference 6, so each one also shows that the role is worked out afresh from
    // the new map and does not stick from the row before.
    for (const auto& [extra, listener] : flags) {
        Json next = {{"id", 6}, {"channel_kind", "conference"}, {"participants", members({1})}};
        next.update(extra);
        enter(next, true);
        EXPECT_EQ(calls->conferenceListener(), listener) << extra.dump();
    }
}

// One member of each pair must offer, or both would do so at once. Both ends get the same id
// comparison and so agree without a message: with 1 and 2, member 1 offers and member 2 waits.
TEST_F(CallSessions, MemberWithTheSmallerIdOffersAndTheOtherAnswers)
{
    enter(voiceChannel(4, members({1, 2})), true);
    clock.advance(CallManager::statePollMs); // the standing reply is `{}`: give the poll a real state
    // The first enter sets up the session; connections are made when a further state of that
    // session comes in. Many tests below enter the same map twice for this reason.
    enter(voiceChannel(4, members({1, 2})), true);
    ASSERT_EQ(webrtc->peers.size(), 1u);
    // The track goes in before the offer is made, so that the offer already describes the audio.
    EXPECT_EQ(webrtc->peers[0]->log, (QStringList{"addTrack audio", "offer", "local offer"}));
    EXPECT_EQ(signalsTo(2), QStringList{"offer"});

    // The answerer: member 2 waits for the offer; a candidate that comes first is added before the answer.
    CallEngineHarness other(2);
    // No connection may appear at this point: member 2 has the greater id and has received no
    // offer.
    other.enter(voiceChannel(4, members({1, 2})), true);
    Json state = voiceChannel(4, members({1, 2}));
    // The three signals are applied in list order. c1 comes before the offer and must be kept,
    // because WebRTC refuses a candidate while there is no remote description; it goes in right
    // after "remote offer". c2 comes last and is added directly, after the answer.
    state["signals"] = Json::array({
        {{"sender_id", 1}, {"signal", {{"type", "candidate"}, {"candidate", {{"candidate", "a=c1"}, {"sdpMid", "0"}, {"sdpMLineIndex", 0}}}}}},
        {{"sender_id", 1}, {"signal", {{"type", "offer"}, {"sdp", {{"type", "offer"}, {"sdp", "v=0 offer"}}}}}},
        {{"sender_id", 1}, {"signal", {{"type", "candidate"}, {"candidate", {{"candidate", "a=c2"}}}}}},
    });
    state["last_signal_id"] = 3;
    other.enter(state, true);
    ASSERT_EQ(other.webrtc->peers.size(), 1u);
    EXPECT_EQ(other.webrtc->peers[0]->log,
              (QStringList{"addTrack audio", "remote offer", "candidate a=c1", "answer", "local answer", "candidate a=c2"}));
    const auto answers = other.channel.sentAs(QStringLiteral("voice_signal"));
    // A single signal is sent in the whole exchange, the answer. A second one would mean that
    // member 2 had also made an offer of its own.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].fields.dump(),
              R"({"channel_id":4,"recipient_id":1,"signal":{"type":"answer","sdp":{"type":"answer","sdp":"v=0 answer"}}})");
    // The next poll asks after the last signal.
    other.clock.advance(CallManager::statePollMs);
    // The cursor is taken from last_signal_id, here 3. Without it the server would have no way to
    // tell that these signals were handled and might relay the same offer again.
    EXPECT_EQ(other.channel.sentAs(QStringLiteral("voice_state")).back().fields.dump(), R"({"after_signal_id":3})");
}

// Signals are acted on only if they come from another member whose status is accepted and if they
// are well formed. Each entry below breaks one of these rules or carries nothing to act on.
TEST_F(CallSessions, SignalsFromOutsideTheSessionAreIgnored)
{
    CallEngineHarness h(2);
    h.enter(voiceChannel(4, members({1, 2})), true);
    const Json offer = {{"type", "offer"}, {"sdp", {{"type", "offer"}, {"sdp", "v=0"}}}};
    // Member 3 is in the list but only ringing, which shows that being listed is not enough.
    Json state = voiceChannel(4, Json::array({qv::test::member(1), qv::test::member(2), qv::test::member(3, "ringing")}));
    state["signals"] = Json::array({
        {{"sender_id", 0}, {"signal", offer}},
        {{"sender_id", 2}, {"signal", offer}},                        // oneself
        {{"sender_id", 3}, {"signal", offer}},                        // not accepted
        {{"sender_id", 9}, {"signal", {{"type", "participant_rejoined"}}}},
        {{"sender_id", 1}, {"signal", "offer"}},                      // not a map
        {{"sender_id", 1}, {"signal", {{"type", "screen_share"}, {"stream_id", ""}}}},
    });
    // Created after the first enter, so the count covers a single state: one notification for the
    // poll and none for any of the six signals.
    QSignalSpy changed(h.calls.get(), &CallManager::changed);
    h.enter(state, true);
    // Only an offer makes a connection; the screen announcement of member 1 (empty stream id) changes nothing.
    EXPECT_TRUE(h.webrtc->peers.empty());
    EXPECT_EQ(changed.size(), 1); // the poll itself
}

// What a member's signals may do to this member's engine: a candidate whose media line is not a small whole
// number is refused, candidates piled up before the description are bounded, and clips and entrance sounds
// count only from another member the session has accepted.
TEST_F(CallSessions, HostileSignalsAreRefusedOrBounded)
{
    struct Case {
        const char* label;
        // Kept as raw text and parsed in the loop, so that forms such as 1e10, 2.0 and an integer
        // too large for a signed 64-bit value reach the engine with the number type the parser
        // gives them.
        const char* signal; // as the server relays it
        qint64 sender;
        QStringList peerLog; // of member 1's connection, once its offer came after the signal
        size_t players;      // sounds started
    };
    // The table below keeps bare pointers into these two arrays, so they must stay alive and
    // unchanged until the loop has finished.
    const QByteArray entrance = "{\"type\":\"voice_entrance\",\"url\":\"uploads/voice-entrance/" + QByteArray(48, 'c')
                                + ".mp3\",\"volume\":1,\"duration_ms\":3000}";
    const QByteArray clip = R"({"type":"soundboard","url":"uploads/soundboard/clip.ogg","duration_ms":3000,"volume":1})";
    // An index is judged by its value, not its JSON type: 2 and 2.0 are both taken, 0.5 and the
    // text "0" are not. A null counts as absent, which is allowed, while 1024 is already too
    // large. For sounds the sender decides: 1 is accepted, 3 is only ringing, 9 is not in the call
    // and 2 is the member itself.
    const std::vector<Case> cases{
        {"index 1e10", R"({"type":"candidate","candidate":{"candidate":"a=c","sdpMLineIndex":1e10}})", 1, {}, 0},
        {"index 2^64", R"({"type":"candidate","candidate":{"candidate":"a=c","sdpMLineIndex":18446744073709551615}})", 1, {}, 0},
        {"negative index", R"({"type":"candidate","candidate":{"candidate":"a=c","sdpMLineIndex":-1}})", 1, {}, 0},
        {"fractional index", R"({"type":"candidate","candidate":{"candidate":"a=c","sdpMLineIndex":0.5}})", 1, {}, 0},
        {"index as text", R"({"type":"candidate","candidate":{"candidate":"a=c","sdpMLineIndex":"0"}})", 1, {}, 0},
        {"index past the lines", R"({"type":"candidate","candidate":{"candidate":"a=c","sdpMLineIndex":1024}})", 1, {}, 0},
        {"index 2", R"({"type":"candidate","candidate":{"candidate":"a=c","sdpMLineIndex":2}})", 1, {"candidate a=c"}, 0},
        {"index 2.0", R"({"type":"candidate","candidate":{"candidate":"a=c","sdpMLineIndex":2.0}})", 1, {"candidate a=c"}, 0},
        {"no index", R"({"type":"candidate","candidate":{"candidate":"a=c","sdpMid":"0","sdpMLineIndex":null}})", 1, {"candidate a=c"}, 0},
        {"clip from a member", clip.constData(), 1, {}, 1},
        {"clip from a ringing member", clip.constData(), 3, {}, 0},
        {"clip from outside the call", clip.constData(), 9, {}, 0},
        {"clip from oneself", clip.constData(), 2, {}, 0},
        {"entrance from a member", entrance.constData(), 1, {}, 1},
        {"entrance from outside the call", entrance.constData(), 9, {}, 0},
    };
    const Json offer = {{"type", "offer"}, {"sdp", {{"type", "offer"}, {"sdp", "v=0 offer"}}}};
    const Json participants = Json::array({qv::test::member(1), qv::test::member(2), qv::test::member(3, "ringing")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Declared before the harness and so destroyed after it, which keeps the players alive for
        // as long as the engine that got their factory.
        qv::test::FakeAudioPlayers players;
        CallEngineHarness h(2);
        // The urls in the clip and entrance signals are relative, so a base has to be set before
        // such a sound can be fetched.
        h.calls->setMediaBase([] { return QUrl(QStringLiteral("https://quorvane.example/")); });
        h.calls->setSoundboardPlayers(players.factory());
        h.enter(voiceChannel(4, participants), true);
        Json state = voiceChannel(4, participants);
        // The signal under test comes first and a valid offer from member 1 second. The offer
        // gives every row a connection, whose log then shows whether the earlier candidate was
        // kept or refused; it also shows that a refused signal does not stop the ones after it.
        state["signals"] = Json::array({{{"sender_id", c.sender}, {"signal", qv::parseJson(c.signal)}},
                                        {{"sender_id", 1}, {"signal", offer}}});
        h.enter(state, true);
        h.settle();
        ASSERT_EQ(h.webrtc->peers.size(), 1u);
        // Only the candidate entries are compared; the track, offer and answer steps are the same
        // in every row.
        QStringList log = h.webrtc->peers[0]->log.filter(QStringLiteral("candidate "));
        EXPECT_EQ(log, c.peerLog);
        EXPECT_EQ(players.created.size(), c.players);
    }

    // A flood of candidates before the description: the first ones are kept, the rest dropped.
    CallEngineHarness h(2);
    h.enter(voiceChannel(4, members({1, 2})), true);
    Json state = voiceChannel(4, members({1, 2}));
    state["signals"] = Json::array();
    // The candidates are numbered from a=0 to a=999, so the log tells which of them were kept and
    // in what order.
    for (int i = 0; i < 1000; ++i) {
        const Json candidate = {{"type", "candidate"}, {"candidate", {{"candidate", "a=" + std::to_string(i)}}}};
        state["signals"].push_back(Json{{"sender_id", 1}, {"signal", candidate}});
    }
    // The flood is delivered without an offer, so the candidates have to wait in the engine. The
    // offer follows in a state of its own and releases what was kept.
    h.enter(state, true);
    state["signals"] = Json::array({{{"sender_id", 1}, {"signal", offer}}});
    h.enter(state, true);
    ASSERT_EQ(h.webrtc->peers.size(), 1u);
    const QStringList added = h.webrtc->peers[0]->log.filter(QStringLiteral("candidate "));
    ASSERT_EQ(added.size(), qsizetype(CallManager::pendingCandidateLimit));
    EXPECT_EQ(added.front(), QStringLiteral("candidate a=0"));
    // With a limit of 64 the kept candidates are a=0 to a=63. The number is written out here, so a
    // change of pendingCandidateLimit needs a change of this text too.
    EXPECT_EQ(added.back(), QStringLiteral("candidate a=63"));
}

// Making a connection is asynchronous, and the member may hang up before it is ready. The finished
// connection must then be closed and forgotten, not stored in a session that no longer exists.
TEST_F(CallSessions, ALocalCloseDuringPeerCreationStoresNothing)
{
    enter(voiceChannel(4, members({1, 2})), true);
    qv::SharedFuture<void> creation = webrtc->holdNextPeer();
    Json state = voiceChannel(4, members({1, 2}));
    // Needed because this state goes through the real poll: a voice state without an own status
    // would end the session before any connection was begun.
    state["participant_status"] = "accepted";
    channel.reply(QStringLiteral("voice_state"), Json{{"channel", state}});
    // The poll finds member 2 and starts making the connection, which stops at the held future;
    // the leave then runs in that gap.
    clock.advance(CallManager::statePollMs);
    awaitTask(calls->leave(false));
    creation.setValue();
    ASSERT_EQ(webrtc->peers.size(), 1u) << channel.actions().join(QLatin1Char(' ')).toStdString();
    // The log has nothing but the close. A track or an offer in it would mean that the engine went
    // on setting up after the leave.
    EXPECT_EQ(webrtc->peers[0]->log, QStringList{"close"});
    EXPECT_FALSE(calls->hasPeer(2));
    EXPECT_FALSE(calls->errorText());
    EXPECT_TRUE(signalsTo(2).isEmpty());
}

// Directions are set only where the server imposes restrictions. They keep media from being
// negotiated that one side may not send.
TEST_F(CallSessions, TransceiverDirectionsFollowTheChannelRestrictions)
{
    struct Case {
        const char* label;
        bool voice;
        Json own;    // keys of the session map
        Json remote; // keys of member 2's entry
        QStringList directions;
    };
    // A muted remote member sends nothing, so the own side becomes sendonly; if the own member is
    // muted too, neither direction is left and it is inactive. A listener only receives, on all
    // three transceivers. The first two rows expect no direction at all although the remote entry
    // is muted, because server_muted has no effect without a server_id.
    const std::vector<Case> cases{
        {"private call", false, Json::object(), Json{{"server_muted", true}}, {}},
        {"channel outside servers", true, Json::object(), Json{{"server_muted", true}}, {}},
        {"server channel, remote muted", true, Json{{"server_id", 3}}, Json{{"server_muted", true}},
         {"direction 0 sendonly"}},
        {"server channel, both muted", true, Json{{"server_id", 3}, {"server_muted", true}}, Json{{"server_muted", true}},
         {"direction 0 inactive"}},
        {"conference listener", true, Json{{"channel_kind", "conference"}, {"forced_muted", true}}, Json::object(),
         {"direction 0 recvonly", "direction 1 recvonly", "direction 2 recvonly"}},
    };
    for (const Case& c : cases) {
        CallEngineHarness h;
        Json remote = qv::test::member(2);
        remote.update(c.remote);
        Json session = {{"id", 4}, {"status", "active"}, {"participants", Json::array({qv::test::member(1), remote})}};
        // The row's own keys are laid over the common map, so {"server_id": 3} alone turns the
        // channel into a server channel.
        session.update(c.own);
        h.enter(session, c.voice);
        h.enter(session, c.voice);
        ASSERT_EQ(h.webrtc->peers.size(), 1u) << c.label;
        QStringList directions;
        // Setting a direction is one step among the others in the log, so those lines are picked
        // out, in transceiver order.
        for (const QString& line : h.webrtc->peers[0]->log) {
            if (line.startsWith(QLatin1String("direction")))
                directions << line;
        }
        EXPECT_EQ(directions, c.directions) << c.label;
    }
}

// Follows the connections of members 2 and 3 through leaving, rejoining and failing. The fake
// keeps every connection ever made, so an index in webrtc->peers is the order of creation: 0 is
// member 2, 1 to 3 are the successive connections to member 3.
TEST_F(CallSessions, PeersOfMembersWhoLeaveOrRejoinAreRemoved)
{
    enter(voiceChannel(4, members({1, 2, 3})), true);
    enter(voiceChannel(4, members({1, 2, 3})), true);
    ASSERT_TRUE(calls->hasPeer(2) && calls->hasPeer(3));
    // A shared copy, so the connection can still be looked at after the engine has dropped it.
    const auto peer2 = webrtc->peers[0];
    peer2->onConnectionState(qv::webrtc::PeerState::Connected);
    peer2->onTrack(qv::webrtc::RemoteTrack{QStringLiteral("audio"), {QStringLiteral("their-mic")}});
    EXPECT_EQ(calls->connectionLabel(2), QStringLiteral("connecté"));
    EXPECT_EQ(calls->remoteStreamOf(2), QStringLiteral("their-mic"));
    EXPECT_DOUBLE_EQ(peer2->volumes[QStringLiteral("their-mic")], 1.0);

    enter(voiceChannel(4, members({1, 3})), true);
    EXPECT_FALSE(calls->hasPeer(2));
    EXPECT_TRUE(calls->connectionLabel(2).isEmpty());
    EXPECT_TRUE(calls->remoteStreamOf(2).isEmpty());
    EXPECT_TRUE(peer2->closed);
    // A late callback of the removed connection changes nothing.
    EXPECT_FALSE(peer2->onConnectionState);

    // "participant_rejoined" drops the peer; the offer rule rebuilds it in the same poll.
    Json state = voiceChannel(4, members({1, 3}));
    state["signals"] = Json::array({{{"sender_id", 3}, {"signal", {{"type", "participant_rejoined"}}}}});
    enter(state, true);
    EXPECT_TRUE(webrtc->peers[1]->closed);
    EXPECT_TRUE(calls->hasPeer(3));
    // Three in all: members 2 and 3 once each, and the rebuilt connection to member 3, which is
    // the one at index 2.
    EXPECT_EQ(webrtc->peers.size(), 3u);

    // A first connection that fails is tried once more (a fresh connection and offer from the member with
    // the smaller id); when that one fails too, the failure is reported and the connection closed.
    webrtc->peers[2]->onConnectionState(qv::webrtc::PeerState::Failed);
    // The retry closes one connection and makes another asynchronously, so the pending work has to
    // finish before the result is checked. No error is shown yet, because the second attempt may
    // still succeed.
    settle();
    EXPECT_EQ(calls->errorText(), std::nullopt);
    ASSERT_EQ(webrtc->peers.size(), 4u);
    EXPECT_TRUE(webrtc->peers[2]->closed);
    // Skips the first log entry, the added track, and checks that the new connection makes an
    // offer of its own.
    EXPECT_EQ(webrtc->peers[3]->log.mid(1, 2), (QStringList{"offer", "local offer"}));
    webrtc->peers[3]->onConnectionState(qv::webrtc::PeerState::Failed);
    EXPECT_EQ(calls->connectionLabel(3), QStringLiteral("échec"));
    EXPECT_EQ(calls->errorText(), QStringLiteral("La connexion avec un participant a échoué."));
    settle();
    EXPECT_TRUE(webrtc->peers[3]->closed);
    // The error goes with the member.
    enter(voiceChannel(4, members({1})), true);
    EXPECT_FALSE(calls->hasPeer(3));
    EXPECT_EQ(calls->errorText(), std::nullopt);
}

// An offer that cannot be applied leaves no connection behind: the sender's next offer builds another.
TEST(CallNegotiation, AnOfferThatFailsRemovesThePeer)
{
    // Member 2 is the answering side, so the connection is made by the incoming offer and not by
    // the engine's own rule.
    CallEngineHarness h(2);
    const Json channel{{"id", 4}, {"name", "Salon"}, {"participants", members({1, 2})}};
    Json state = channel;
    state["signals"] = Json::array({{{"sender_id", 1}, {"signal", {{"type", "offer"}, {"sdp", {{"type", "offer"}, {"sdp", "v=0"}}}}}}});
    h.enter(channel, true);
    h.enter(state, true);
    ASSERT_EQ(h.webrtc->peers.size(), 1u);
    // Set on the connection that already exists. The same offer is then applied to it in place,
    // and that is the step that fails.
    h.webrtc->peers[0]->remoteFailure = QStringLiteral("wrong state");
    h.enter(state, true);
    EXPECT_TRUE(h.webrtc->peers[0]->closed);
    EXPECT_FALSE(h.calls->hasPeer(1));
    EXPECT_EQ(h.calls->errorText(), QStringLiteral("Impossible de préparer l’appel. Vérifiez les autorisations du micro et de la caméra."));
    h.webrtc->peers[0]->remoteFailure.reset();
    // The identical offer again. The failed connection is gone from the engine, so this one builds
    // a second connection instead of being applied to the closed one.
    h.enter(state, true);
    ASSERT_EQ(h.webrtc->peers.size(), 2u);
    EXPECT_EQ(h.calls->peerOf(1), h.webrtc->peers[1]);
}

// Offers, answers and candidates of one other member in every order the relay may hand them over, on each
// side of the rule (the member with the smaller id offers and keeps its own offer when offers cross). Each
// row is a list of polls, each poll a list of signals; the expected operations of every connection made
// with that member follow, and which connection is the member's at the end.
TEST(CallNegotiation, EveryOrderOfSignalsEndsInOneNegotiatedConnection)
{
    // Builds an offer or answer, with an ice-ufrag line if a session name is given: ("offer",
    // "one") yields the text "v=0 offer", a line break and "a=ice-ufrag:one". That line is what
    // lets the engine tell a restarted remote end from a renegotiation.
    const auto description = [](const char* type, const char* session = "") {
        const std::string sdp = std::string("v=0 ") + type + (*session ? std::string("\r\na=ice-ufrag:") + session : "");
        return Json{{"type", type}, {"sdp", {{"type", type}, {"sdp", sdp}}}};
    };
    const auto candidate = [](const char* text) {
        return Json{{"type", "candidate"}, {"candidate", {{"candidate", text}, {"sdpMid", "0"}, {"sdpMLineIndex", 0}}}};
    };
    const Json offer = description("offer");
    const Json answer = description("answer");
    struct Row
    {
        const char* name;
        qint64 me;
        qint64 other;
        std::vector<std::vector<Json>> polls;
        std::vector<QStringList> logs; // of every connection made, in order
        // False only where no connection is expected at all; the checks below then skip
        // peers.back(), which must not be called on an empty list.
        bool lastIsCurrent = true;
    };
    // The offerer rows begin with an empty poll, in which the engine makes its connection and its
    // own offer. In the crossing row the ignored offer leaves no remote description, so candidate
    // a waits until the answer is applied. In the row with two ICE sessions "one" and "two"
    // differ, so the first connection ends in "close" and the second starts from its track.
    const std::vector<Row> rows = {
        {"answerer: an answer to nothing makes no connection", 2, 1, {{answer, candidate("a")}}, {}, false},
        {"answerer: candidates before the offer wait for it", 2, 1, {{candidate("a")}, {candidate("b"), offer}},
         {{"addTrack audio", "remote offer", "candidate a", "candidate b", "answer", "local answer"}}},
        {"answerer: a candidate after the offer goes straight in", 2, 1, {{offer, candidate("a")}},
         {{"addTrack audio", "remote offer", "answer", "local answer", "candidate a"}}},
        {"answerer: a stray answer after the exchange is dropped", 2, 1, {{offer}, {answer}},
         {{"addTrack audio", "remote offer", "answer", "local answer"}}},
        {"offerer: the answer and its candidates", 1, 2, {{}, {candidate("a"), answer, candidate("b")}},
         {{"addTrack audio", "offer", "local offer", "remote answer", "candidate a", "candidate b"}}},
        {"offerer: crossing offer ignored, own offer kept", 1, 2, {{}, {offer, candidate("a"), answer}},
         {{"addTrack audio", "offer", "local offer", "remote answer", "candidate a"}}},
        {"offerer: a second answer is dropped", 1, 2, {{}, {answer}, {answer}},
         {{"addTrack audio", "offer", "local offer", "remote answer"}}},
        {"answerer: another ICE session is a fresh connection", 2, 1,
         {{description("offer", "one")}, {description("offer", "two"), candidate("c")}},
         {{"addTrack audio", "remote offer", "answer", "local answer", "close"},
          {"addTrack audio", "remote offer", "answer", "local answer", "candidate c"}}},
        {"answerer: the same ICE session renegotiates in place", 2, 1,
         {{description("offer", "one")}, {description("offer", "one")}},
         {{"addTrack audio", "remote offer", "answer", "local answer", "remote offer", "answer", "local answer"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CallEngineHarness h(row.me);
        const Json participants = members({1, 2});
        const Json channel{{"id", 4}, {"name", "Salon"}, {"participants", participants}};
        h.enter(channel, true);
        for (const std::vector<Json>& poll : row.polls) {
            // Every poll starts from the bare channel, so it carries its own signals and none from
            // the poll before.
            Json state = channel;
            state["signals"] = Json::array();
            for (const Json& signal : poll)
                state["signals"].push_back(Json{{"sender_id", row.other}, {"signal", signal}});
            h.enter(state, true);
            // Lets the negotiation of this poll finish before the next one comes, so the log order
            // depends on the row and not on timing.
            h.settle();
        }
        // Stops the row here if the counts differ, since the loop below indexes both lists with
        // the same number.
        ASSERT_EQ(h.webrtc->peers.size(), row.logs.size());
        for (std::size_t i = 0; i < row.logs.size(); ++i)
            EXPECT_EQ(h.webrtc->peers[i]->log, row.logs[i]) << "connection " << i;
        EXPECT_EQ(h.calls->hasPeer(row.other), row.lastIsCurrent);
        if (row.lastIsCurrent) {
            EXPECT_EQ(h.calls->peerOf(row.other), h.webrtc->peers.back());
        }
        EXPECT_EQ(h.calls->errorText(), std::nullopt);
    }
}

// Offers that cross on a connection already negotiated (both ends renegotiate at once): the end with the
// greater id takes its offer back and answers; its own offer follows once that exchange is over. The other
// end ignores the crossing offer and waits for its answer.
TEST(CallNegotiation, CrossingRenegotiationsSettle)
{
    const Json channel{{"id", 4}, {"name", "Salon"}, {"participants", members({1, 2})}};
    const Json offer = {{"type", "offer"}, {"sdp", {{"type", "offer"}, {"sdp", "v=0"}}}};
    const Json answer = {{"type", "answer"}, {"sdp", {{"type", "answer"}, {"sdp", "v=0"}}}};
    // Returns a copy of the channel state with one signal in it, so each enter below delivers a
    // single step of the exchange.
    const auto with = [&channel](qint64 sender, const Json& signal) {
        Json state = channel;
        state["signals"] = Json::array({{{"sender_id", sender}, {"signal", signal}}});
        return state;
    };
    {
        CallEngineHarness polite(2);
        polite.enter(channel, true);
        // The first exchange: member 1 offers and this engine answers. The log is cleared
        // afterwards so that it holds the renegotiation alone.
        polite.enter(with(1, offer), true);
        const auto peer = polite.webrtc->peers.at(0);
        peer->log.clear();
        // Adding the video track needs a new offer, which is now out and unanswered when the offer
        // of member 1 arrives.
        awaitTask(polite.calls->toggleCamera()); // its own renegotiation
        polite.enter(with(1, offer), true);
        polite.settle();
        // After "local offer" a remote offer cannot be applied, hence the rollback before "remote
        // offer". The rollback also withdraws the offer for the video track, so it is made again
        // once the answer is out; without the last two steps member 1 would never learn of the
        // camera.
        EXPECT_EQ(peer->log, (QStringList{"addTrack video", "offer", "local offer", "local rollback", "remote offer",
                                          "answer", "local answer", "offer", "local offer"}));
        // Completes the repeated offer. The connection is still the first one, so crossing offers
        // cost neither a rebuild nor an interruption.
        polite.enter(with(1, answer), true);
        EXPECT_EQ(peer->log.back(), QStringLiteral("remote answer"));
        EXPECT_EQ(polite.calls->peerOf(1), peer);
    }
    {
        CallEngineHarness impolite(1);
        impolite.enter(channel, true);
        impolite.enter(channel, true); // its first offer
        // Finishes the first negotiation; until then the camera's offer would not be a
        // renegotiation.
        impolite.enter(with(2, answer), true);
        const auto peer = impolite.webrtc->peers.at(0);
        peer->log.clear();
        awaitTask(impolite.calls->toggleCamera());
        impolite.enter(with(2, offer), true);
        impolite.enter(with(2, answer), true);
        // The crossing offer leaves no trace in the log. The side with the smaller id relies on
        // the other end to withdraw, and its own offer is still valid when the answer comes.
        EXPECT_EQ(peer->log, (QStringList{"addTrack video", "offer", "local offer", "remote answer"}));
    }
}

// Checks how the server's list is rewritten: one url per entry, duplicates and blank urls removed,
// and no more than eight entries.
TEST(WindowsIceServers, OneUrlPerEntryWithinEight)
{
    // Shows an entry as "url|credential", with "-" if it has no credential, so that order,
    // splitting and copied credentials can be compared in one list.
    const auto urls = [](const Json& list) {
        QStringList out;
        for (const Json& entry : list)
            out << qv::toQString(entry["urls"]) + QLatin1Char('|') + qv::toQString(entry.value("credential", Json("-")));
        return out;
    };
    // An entry with two urls becomes two entries, each with its own copy of the credential;
    // otherwise the second relay could not be used.
    EXPECT_EQ(urls(windowsIceServers(Json::array({{{"urls", {"turn:r.example:3478", "turn:r.example:3478?transport=tcp"}},
                                                   {"username", "u"}, {"credential", "p"}}}))),
              (QStringList{"turn:r.example:3478|p", "turn:r.example:3478?transport=tcp|p"}));
    // Entries are duplicates only if the credential matches as well: turn:a with p appears once,
    // turn:a with q stays. The blank url is dropped.
    EXPECT_EQ(urls(windowsIceServers(Json::array({{{"urls", "turn:a"}, {"credential", "p"}},
                                                   {{"urls", "turn:a"}, {"credential", "p"}},
                                                   {{"urls", "turn:a"}, {"credential", "q"}},
                                                   {{"urls", ""}}}))),
              (QStringList{"turn:a|p", "turn:a|q"}));
    Json many = Json::array();
    for (int i = 1; i <= 10; ++i)
        many.push_back({{"urls", "turn:u" + std::to_string(i)}});
    many.push_back({{"urls", "stun:s"}});
    // Eleven entries go in and eight come out. The STUN server was last and would have been cut,
    // so it is moved up behind the first TURN server; u2 to u7 fill the other six places and u8 to
    // u10 are dropped.
    EXPECT_EQ(urls(windowsIceServers(many)),
              (QStringList{"turn:u1|-", "stun:s|-", "turn:u2|-", "turn:u3|-", "turn:u4|-", "turn:u5|-", "turn:u6|-", "turn:u7|-"}));
}

// Covers both uses of the webrtc_config reply: the configuration handed to new connections and the
// check that counts relays for the member.
TEST_F(CallSessions, PeerConfigurationAndTurnCheck)
{
    const auto configure = [&](std::optional<Json> reply) {
        if (reply)
            channel.reply(QStringLiteral("webrtc_config"), *reply);
        else
            channel.fail(QStringLiteral("webrtc_config"), 500, QStringLiteral("Erreur."));
        return awaitTask(calls->peerConfiguration()).dump();
    };
    // Asks for relayed traffic only. The cases below show that this wish is followed only when the
    // list really has a TURN server.
    calls->setForceRelayForTest(true);
    const std::string fallback = R"({"iceServers":[{"urls":"stun:stun.l.google.com:19302"}],"iceTransportPolicy":"all"})";
    EXPECT_EQ(configure(Json{{"ice_servers", Json::array()}}), fallback);
    EXPECT_EQ(configure(std::nullopt), fallback);
    // With STUN alone the policy stays "all": under "relay" no candidate could be gathered and no
    // call would connect.
    EXPECT_EQ(configure(Json{{"ice_servers", Json::array({{{"urls", "stun:s"}}})}}),
              R"({"iceServers":[{"urls":"stun:s"}],"iceTransportPolicy":"all"})");
    // The scheme is recognised in capitals too, and the url is passed on as it was written.
    EXPECT_EQ(configure(Json{{"ice_servers", Json::array({{{"urls", "TURN:r"}, {"username", "u"}, {"credential", "c"}}})}}),
              R"({"iceServers":[{"urls":"TURN:r","username":"u","credential":"c"}],"iceTransportPolicy":"relay"})");
    // A list that has entries, but no usable one, gives an empty server list and not the fallback,
    // which is kept for an empty list or a failed request.
    EXPECT_EQ(configure(Json{{"ice_servers", Json::array({{{"urls", ""}}})}}), R"({"iceServers":[],"iceTransportPolicy":"all"})");

    const auto check = [&](Json reply) {
        channel.reply(QStringLiteral("webrtc_config"), reply);
        return awaitTask(calls->testTurnConfiguration()).label();
    };
    // The flag must be the boolean true; the text "true" does not count as configured.
    EXPECT_EQ(check(Json{{"configured", "true"}, {"available", true}, {"ice_servers", Json::array({{{"urls", "turn:a"}}})}}),
              QStringLiteral("TURN n’est pas configuré sur le serveur."));
    EXPECT_EQ(check(Json{{"configured", true}, {"available", true}, {"ice_servers", Json::array({{{"urls", "stun:a"}}})}}),
              QStringLiteral("TURN est configuré mais aucun relais n’est disponible."));
    // Urls are counted, not entries, and repeats are not removed: turn:a and turns:b from the
    // first entry and turn:a from the second make 3.
    EXPECT_EQ(check(Json{{"configured", true}, {"available", true},
                         {"ice_servers", Json::array({{{"urls", {"turn:a", "turns:b"}}}, {{"urls", "turn:a"}}})}}),
              QStringLiteral("3 relais TURN prêts."));
    EXPECT_EQ(check(Json{{"configured", true}, {"available", true}, {"ice_servers", Json::array({{{"urls", "turn:a"}}})}}),
              QStringLiteral("1 relais TURN prêt."));
}

// Follows the watch for incoming calls: which ringing call is shown, how refusals are remembered,
// and what happens to a reply that comes too late.
TEST_F(CallSessions, IncomingWatch)
{
    // Scripts the next reply, lets one poll interval pass and returns the id of the call now
    // shown, or 0 if there is none.
    const auto offer = [&](std::vector<qint64> ids) {
        Json list = Json::array();
        for (qint64 id : ids)
            list.push_back({{"id", id}, {"status", "ringing"}});
        channel.reply(QStringLiteral("call_incoming"), Json{{"calls", list}});
        clock.advance(CallManager::incomingPollMs);
        return qvInt(calls->incomingCall() ? (*calls->incomingCall())["id"] : Json(0));
    };
    calls->beginIncomingPolling(); // its first poll gets `{}`
    // An entry with id 0 is passed over, and the first real one, 3, is shown.
    EXPECT_EQ(offer({0, 3, 4}), 3);
    // A refused call stays refused even when the server refuses the decline.
    channel.fail(QStringLiteral("call_decline"), 500, QStringLiteral("Erreur."));
    // The error reaches the caller, but the refusal has been noted already. The next poll still
    // lists 3, and 4 is shown in its place.
    EXPECT_THROW(awaitTask(calls->declineIncoming()), QvApiException);
    EXPECT_EQ(offer({3, 4}), 4);

    // The 65th refusal forgets the oldest.
    for (qint64 id = 100; id < 164; ++id) {
        offer({id});
        awaitTask(calls->declineIncoming());
    }
    EXPECT_EQ(calls->dismissedCallIds().size(), 64u);
    EXPECT_EQ(offer({3, 4}), 3);

    // A reply that arrives after the member answered is dropped.
    qv::SharedFuture<Json> late = channel.hold(QStringLiteral("call_incoming"));
    // Puts a poll in flight before the call is accepted; its reply then knows nothing of the
    // answer.
    clock.advance(CallManager::incomingPollMs);
    channel.reply(QStringLiteral("call_accept"), Json{{"call", {{"id", 3}, {"status", "active"}, {"participant_status", "accepted"}, {"conversation_id", 8}}}});
    // Accepting returns the conversation the call belongs to, taken from the reply, so the caller
    // knows which one to open.
    EXPECT_EQ(awaitTask(calls->acceptIncoming()), std::optional<qint64>(8));
    late.setValue(Json{{"calls", Json::array({{{"id", 77}, {"status", "ringing"}}})}});
    EXPECT_FALSE(calls->incomingCall());

    // Another member forgets the refusals.
    calls->setCurrentUser(2);
    EXPECT_TRUE(calls->dismissedCallIds().empty());
}

// The desktop notification: once for each call that starts ringing, not at each poll that finds it still ringing.
TEST_F(CallSessions, AnIncomingCallIsAnnouncedWhenItStartsRinging)
{
    std::vector<qint64> announced;
    calls->setIncomingCallAlert([&announced](const Json& call) { announced.push_back(qvInt(call["id"])); });
    calls->beginIncomingPolling(); // its first poll gets `{}`
    // Over four polls calls 3 and 4 are each listed twice, 4 with an empty poll in between, yet
    // each is announced once.
    for (const std::vector<qint64>& ringing : std::vector<std::vector<qint64>>{{3}, {3, 4}, {}, {4}}) {
        Json list = Json::array();
        for (qint64 id : ringing)
            list.push_back({{"id", id}, {"status", "ringing"}});
        channel.reply(QStringLiteral("call_incoming"), Json{{"calls", list}});
        clock.advance(CallManager::incomingPollMs);
    }
    EXPECT_EQ(announced, (std::vector<qint64>{3, 4}));
}

// A call rings for 90 seconds from its creation: each readable time below is 30 seconds before the
// fake clock's start, which leaves 60,000 ms.
TEST_F(CallSessions, IncomingRingTime)
{
    // The fake clock starts at 2026-01-01 00:00 UTC.
    const std::vector<std::pair<const char*, std::optional<qint64>>> cases{
        {"2025-12-31 23:59:30", 60'000},
        {"2025-12-31T23:59:30Z", 60'000},
        {"2026-01-01 00:59:30+01:00", 60'000},
        {"yesterday", std::nullopt},
    };
    // A time without a zone is read as UTC, and 00:59:30+01:00 is the same moment as 23:59:30 UTC
    // the day before. A text that is not a date gives no value at all, which differs from a time
    // left of zero.
    for (const auto& [created, left] : cases)
        EXPECT_EQ(calls->incomingLifetimeMs(Json{{"status", "ringing"}, {"created_at", created}}), left) << created;
    // Ring time has a meaning only while the call is ringing, so a readable creation time does not
    // help once it has been accepted.
    EXPECT_EQ(calls->incomingLifetimeMs(Json{{"status", "accepted"}, {"created_at", "2025-12-31T23:59:30Z"}}), std::nullopt);
}

// Each refusal must happen locally, before a request. The request count taken at the start is
// compared once after all the calls that should send nothing.
TEST_F(CallSessions, Moderation)
{
    Json channelMap = voiceChannel(4, members({1, 2}));
    // The right to mute is granted from the start, so the first refusal comes from the missing
    // server_id and not from the missing right.
    channelMap["permissions"] = {{"can_mute_members", true}};
    enter(channelMap, true);
    const auto sentBefore = channel.sent.size();
    // The own id: nothing at all.
    awaitTask(calls->moderateVoiceMember(1, true));
    // Outside servers every moderation is refused before a request.
    const QString refused = QStringLiteral("Vous ne disposez pas de cette permission.");
    EXPECT_EQ(failureOf(calls->moderateVoiceMember(2, false, false)), refused);
    // A blank voice message and a request to speak outside a conference send nothing.
    awaitTask(calls->sendVoiceMessage(QStringLiteral("  \n ")));
    awaitTask(calls->requestToSpeak(true));
    EXPECT_EQ(channel.sent.size(), sentBefore);

    channelMap["server_id"] = 3;
    enter(channelMap, true);
    // The map grants can_mute_members and nothing else, so these two other forms of moderation are
    // refused even inside a server.
    EXPECT_EQ(failureOf(calls->moderateVoiceMember(2, true)), refused);
    EXPECT_EQ(failureOf(calls->moderateVoiceMember(2)), refused);
    awaitTask(calls->moderateVoiceMember(2, false, false)); // an unmute still needs the right, which is held
    const auto moderation = channel.sentAs(QStringLiteral("set_server_voice_moderation"));
    ASSERT_EQ(moderation.size(), 1u);
    // Only the flag that was asked for is sent. The user and channel ids come from the call and
    // the session, the server id from the session map.
    EXPECT_EQ(moderation[0].fields.dump(), R"({"server_id":3,"user_id":2,"channel_id":4,"server_muted":false})");
    EXPECT_EQ(channel.actions().last(), QStringLiteral("voice_state")); // the poll that follows

    awaitTask(calls->sendVoiceMessage(QStringLiteral("  bonjour ")));
    // The body is trimmed before it is sent, by the same rule that turned the blank message above
    // into nothing to send.
    EXPECT_EQ(channel.sentAs(QStringLiteral("voice_send_message"))[0].fields.dump(), R"({"body":"bonjour"})");
}

} // namespace
