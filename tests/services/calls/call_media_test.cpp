// The member's own media: capture and its fallbacks, the audio engine, devices and output, the native noise
// reduction, the camera and the remote volumes, over the fake WebRTC facility.
#include "call_engine_fixture.h"

#include "support/temp_app_folder.h"

#include <gtest/gtest.h>

namespace {

using qv::Json;
using qv::test::CallEngineHarness;
using qv::test::members;
using qv::webrtc::MediaDevice;

// Runs the task to its end and returns the message of a CallException or QvApiException, or an
// empty string when it succeeds. Success and failure cases can thus share one equality check.
// Other exception types pass through, so a test that expects a std::runtime_error has to use
// EXPECT_THROW instead.
QString mediaFailureOf(QCoro::Task<void> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const CallException& error) {
        return error.message();
    } catch (const QvApiException& error) {
        return error.message();
    }
    return QString();
}

MediaDevice microphone(const char* id, const char* label)
{
    return {QString::fromUtf8(id), QString::fromUtf8(label), QStringLiteral("audioinput")};
}

// Inheriting the harness lets test bodies use calls, webrtc, channel, clock and sounds directly.
// GoogleTest builds a new fixture object for each test, so no call or device state carries over
// between them.
class CallMedia : public ::testing::Test, public CallEngineHarness
{
public:
    // Builds the channel state that tests hand to enter(). Member 1 is the local user, so the
    // default list is a channel with nobody to connect to; pass more ids to get peers.
    Json voiceChannel(Json participants = members({1})) const
    {
        return Json{{"id", 4}, {"name", "Salon"}, {"participants", std::move(participants)}};
    }
};

TEST_F(CallMedia, MicrophoneChoiceAndFallbacks)
{
    struct Case {
        const char* label;
        std::vector<MediaDevice> devices;
        QString saved;
        Json host; // the host's default capture device, null: no answer
        QString mediaType;
        // One entry is used per capture attempt, in order: a text makes that attempt fail, nullopt
        // lets it succeed. Entries may be left over: the video case lists three but expects two
        // attempts, which shows that the third is never made.
        std::deque<std::optional<std::string>> outcomes;
        // The expected audio request of each attempt: a device id, "any" when the constraint is
        // plain true, or "-" when it names no device.
        QStringList asked;
        QString failure;
    };
    const std::vector<MediaDevice> two{microphone("mic-A", "Micro USB"), microphone("Mic-B", "Casque – Réseau (2)")};
    // As the facility lists a sound server's sources: the speakers' monitor first, its default input flagged.
    std::vector<MediaDevice> withDefault{{QStringLiteral("speakers.monitor"), QStringLiteral("Monitor of Speakers"),
                                          QStringLiteral("audioinput")}};
    withDefault.insert(withDefault.end(), two.begin(), two.end());
    // This flags the copy of Mic-B, which is last after the insertion. The entries in `two` stay
    // unflagged, so the cases using that list still test the choice without a system default.
    withDefault.back().systemDefault = true;
    // The cases walk down the order of preference: saved id, the host's id, the host's label, the
    // flagged system default, then the first device listed. "MIC-b" finds "Mic-B" because ids
    // match regardless of case. The label "casque rseau 2" finds "Casque – Réseau (2)": the é is
    // dropped, not turned into an e, so both sides reduce to the same text.
    const std::vector<Case> cases{
        {"no microphone: one attempt, and the member is told that none opened", {}, QString(), Json(), "audio",
         {"device busy"}, {"-"},
         QStringLiteral("Aucun microphone WebRTC n’a été ouvert. Vérifiez le microphone dans les paramètres d’appel.")},
        {"a saved microphone that is there", two, "mic-A", Json(), "audio", {std::nullopt}, {"mic-A"}, QString()},
        {"a saved microphone that is gone: the host's, by id in another case", two, "gone",
         Json{{"deviceId", "MIC-b"}}, "audio", {std::nullopt}, {"Mic-B"}, QString()},
        {"the host's by its name, accents, case and punctuation aside", two, QString(),
         Json{{"deviceId", "unknown"}, {"label", "casque rseau 2"}}, "audio", {std::nullopt}, {"Mic-B"}, QString()},
        {"no host answer: the first microphone", two, QString(), Json(), "audio", {std::nullopt}, {"mic-A"}, QString()},
        {"no host answer: the system's default input, not the monitor listed first", withDefault, QString(), Json(),
         "audio", {std::nullopt}, {"Mic-B"}, QString()},
        {"the host's answer before the system's default", withDefault, QString(), Json{{"deviceId", "mic-A"}}, "audio",
         {std::nullopt}, {"mic-A"}, QString()},
        {"an audio call ends on any microphone", two, "Mic-B", Json(), "audio", {"busy", "busy", std::nullopt},
         {"Mic-B", "mic-A", "any"}, QString()},
        {"a video call does not", two, "Mic-B", Json(), "video", {"busy", "camera busy", std::nullopt},
         {"Mic-B", "mic-A"}, QStringLiteral("Impossible de préparer l’appel. Vérifiez les autorisations du micro et de la caméra.")},
    };
    for (const Case& c : cases) {
        // A fresh harness per case keeps saved devices, capture outcomes and engine peers from
        // leaking into the next one. The fixture's own calls and webrtc are not used in this test.
        CallEngineHarness h;
        h.webrtc->devices = c.devices;
        h.webrtc->captureOutcomes = c.outcomes;
        h.calls->selectDevices(c.saved, std::nullopt);
        const Json host = c.host;
        // The co_return below makes this lambda a coroutine, so the throw is stored in the
        // returned task and reaches the caller when it awaits, not when it calls. That is how a
        // null host in the table becomes a host that gives no answer.
        h.calls->setDefaultAudioInput([host]() -> QCoro::Task<Json> {
            if (host.is_null())
                throw std::runtime_error("no host");
            co_return host;
        });
        h.channel.reply(QStringLiteral("call_start"), Json{{"call", {{"id", 3}, {"participant_status", "accepted"}}}});
        EXPECT_EQ(mediaFailureOf(h.calls->start(qv::test::privateRoom(), c.mediaType)), c.failure) << c.label;
        QStringList asked;
        // Turns each recorded capture request back into the short notation of the table. The
        // constraints are const, and a const lookup of an absent JSON key is not allowed, hence
        // the contains() test before "optional" is read; "audio" and "video" must be present in
        // every request.
        for (const Json& constraints : h.webrtc->constraints) {
            const Json audio = constraints["audio"];
            asked << (audio == Json(true) ? QStringLiteral("any")
                      : audio.contains("optional") ? qv::toQString(audio["optional"][0]["sourceId"]) : QStringLiteral("-"));
            EXPECT_EQ(constraints["video"].is_object(), c.mediaType == QLatin1String("video")) << c.label;
        }
        EXPECT_EQ(asked, c.asked) << c.label;
        // A saved microphone that is gone is forgotten.
        if (c.saved == QLatin1String("gone")) {
            EXPECT_EQ(h.calls->microphoneId(), QString()) << c.label;
        }
        // Without a call the audio engine goes with a failed capture.
        EXPECT_EQ(h.calls->audioEngineOpen(), c.failure.isEmpty()) << c.label;
        // back() on an empty vector is undefined, so this has to be a fatal assertion. It leaves
        // the whole test, and the remaining cases do not run.
        ASSERT_FALSE(h.webrtc->enginePeers.empty()) << c.label;
        EXPECT_EQ(h.webrtc->enginePeers.back()->closed, !c.failure.isEmpty()) << c.label;
    }
}

TEST_F(CallMedia, TheOpenedMicrophoneIsVerifiedAndNamed)
{
    // No audio track: the capture is stopped and the member told.
    webrtc->withoutAudio = true;
    // The answer is permanent because start() is called twice here. The first call must fail
    // before anything is sent, which the empty channel.sent below confirms: the opened microphone
    // is checked before the server hears of the call.
    channel.always(QStringLiteral("call_start"), Json{{"call", {{"id", 3}, {"participant_status", "accepted"}}}});
    EXPECT_EQ(mediaFailureOf(calls->start(qv::test::privateRoom(), QStringLiteral("audio"))),
              QStringLiteral("Aucun microphone WebRTC n’a été ouvert. Vérifiez le microphone dans les paramètres d’appel."));
    EXPECT_TRUE(webrtc->streams.back()->stopped());
    EXPECT_TRUE(channel.sent.empty());

    // A long label with control characters: spaces, trimmed, 120 characters.
    webrtc->withoutAudio = false;
    QString label = QStringLiteral("\tMicro");
    // The loop ends at exactly 200 characters: 6 for the tab and "Micro", then 97 pairs. Trimming
    // the leading tab leaves 199, which are then cut to 120. The order matters: cutting first
    // would keep the leading tab within the 120, and trimming it afterwards would leave 119.
    while (label.size() < 200)
        label += QStringLiteral("\tx");
    webrtc->devices = {microphone("m1", label.toUtf8().constData())};
    // Listing a device is not enough to name it: the label stays at the placeholder until a
    // capture has opened that microphone.
    EXPECT_EQ(calls->microphoneDeviceLabel(), QStringLiteral("Nom du microphone indisponible"));
    awaitTask(calls->start(qv::test::privateRoom(), QStringLiteral("audio")));
    EXPECT_EQ(calls->microphoneDeviceLabel().size(), 120);
    EXPECT_TRUE(calls->microphoneDeviceLabel().startsWith(QStringLiteral("Micro x x")));
    EXPECT_EQ(calls->openedMicrophoneId(), QStringLiteral("m1"));
    EXPECT_TRUE(webrtc->streams.back()->audioEnabled());

    // The local close forgets both and releases the audio engine.
    awaitTask(calls->leave(false));
    EXPECT_EQ(calls->microphoneDeviceLabel(), QStringLiteral("Nom du microphone indisponible"));
    EXPECT_EQ(calls->openedMicrophoneId(), QString());
    EXPECT_FALSE(calls->audioEngineOpen());
    EXPECT_TRUE(webrtc->enginePeers.back()->closed);
}

TEST_F(CallMedia, DeviceListingsHoldTheAudioEngineUntilTheLastEndsOutsideACall)
{
    webrtc->devices = {microphone("m1", "Micro"), {QStringLiteral("out"), QStringLiteral("Haut-parleurs"), QStringLiteral("audiooutput")}};
    // Two overlapping listings: the engine closes only when the second ends.
    qv::SharedFuture<void> firstHeld = webrtc->holdNextEnumeration();
    qv::SharedFuture<void> secondHeld = webrtc->holdNextEnumeration();
    QCoro::Task<std::vector<MediaDevice>> first = calls->availableDevices();
    QCoro::Task<std::vector<MediaDevice>> second = calls->availableDevices();
    firstHeld.setValue();
    EXPECT_EQ(awaitTask(std::move(first)).size(), 2u);
    EXPECT_TRUE(calls->audioEngineOpen());
    secondHeld.setValue();
    EXPECT_EQ(awaitTask(std::move(second)).size(), 2u);
    EXPECT_FALSE(calls->audioEngineOpen());
    // A single engine peer for two listings: the second one joined the engine already open instead
    // of creating its own.
    ASSERT_EQ(webrtc->enginePeers.size(), 1u);
    EXPECT_TRUE(webrtc->enginePeers[0]->closed);

    // During a call the listing leaves the engine open; a failing listing passes its failure on.
    enter(voiceChannel(), true);
    EXPECT_EQ(awaitTask(calls->availableDevices()).size(), 2u);
    EXPECT_TRUE(calls->audioEngineOpen());
    awaitTask(calls->leave(false));
    // The failure must not leak the engine: outside a call it is released even when the
    // enumeration throws.
    webrtc->enumerateFailure = "gone";
    EXPECT_THROW(awaitTask(calls->availableDevices()), std::runtime_error);
    EXPECT_FALSE(calls->audioEngineOpen());
}

TEST_F(CallMedia, OutputDeviceAndNoiseReduction)
{
    webrtc->devices = {{QStringLiteral("out-1"), QStringLiteral("Casque"), QStringLiteral("audiooutput")}};
    // A missing output: the stored one stays and the member is told.
    EXPECT_EQ(mediaFailureOf(calls->selectSpeaker(QStringLiteral("unplugged"))),
              QStringLiteral("Impossible de sélectionner cette sortie audio. Vérifiez que l’appareil est connecté."));
    EXPECT_EQ(calls->speakerId(), QString());
    awaitTask(calls->selectSpeaker(QStringLiteral("out-1")));
    EXPECT_EQ(calls->speakerId(), QStringLiteral("out-1"));

    // The chosen output is applied at activation; a vanished one falls back to the system default.
    webrtc->devices.clear();
    webrtc->log.clear();
    enter(voiceChannel(), true);
    settle();
    EXPECT_TRUE(webrtc->log.contains(QStringLiteral("output out-1")));
    EXPECT_TRUE(webrtc->log.contains(QStringLiteral("output ")));

    // The native noise reduction follows both switches and the sensitivity, at once.
    webrtc->log.clear();
    AudioProcessingUpdate update;
    update.enhancedNoiseSuppression = false;
    update.voiceSensitivity = 0.5;
    calls->updateAudioProcessing(update);
    settle();
    // Comparing the whole log also proves that two settings changed in one update cause a single
    // configuration call. A sensitivity of 0.5 gives the threshold 0.03, which is sent even though
    // the reduction is disabled.
    EXPECT_EQ(webrtc->log, QStringList{R"(configureCaptureNoiseReduction {"enabled":false,"threshold":0.03})"});
}

TEST_F(CallMedia, CameraInAnAudioCall)
{
    enter(voiceChannel(members({1, 2})), true);
    clock.advance(CallManager::statePollMs);
    enter(voiceChannel(members({1, 2})), true);
    ASSERT_EQ(webrtc->peers.size(), 1u);
    // Member 2 answers the first offer.
    Json answered = voiceChannel(members({1, 2}));
    // The answer matters for the steps below: while an offer is still out, a new one waits, and
    // the "offer" expected right after "addTrack video" would not appear yet.
    answered["signals"] = Json::array({{{"sender_id", 2}, {"signal", {{"type", "answer"}, {"sdp", {{"type", "answer"}, {"sdp", "v=0"}}}}}}});
    enter(answered, true);
    const auto peer = webrtc->peers[0];
    peer->log.clear();

    // The first press captures the camera, sends it to every peer and renegotiates.
    awaitTask(calls->toggleCamera());
    EXPECT_TRUE(calls->cameraEnabled());
    EXPECT_EQ(peer->log.mid(0, 2), (QStringList{"addTrack video", "offer"}));
    // Audio is false because the microphone is already open; only the camera is requested. The
    // text comparison relies on Json keeping keys in insertion order, so reordering them in the
    // engine breaks this check.
    EXPECT_EQ(webrtc->constraints.back().dump(),
              R"({"audio":false,"video":{"width":1280,"height":720,"frameRate":30}})");
    // The camera track joins the stream opened on entering, after its microphone track. That makes
    // index 1 the camera in the check on isEnabled below.
    EXPECT_EQ(webrtc->streams[0]->fakeTracks.size(), 2u);
    // Later presses switch the track only.
    peer->log.clear();
    awaitTask(calls->toggleCamera());
    EXPECT_FALSE(calls->cameraEnabled());
    EXPECT_FALSE(webrtc->streams[0]->fakeTracks[1]->isEnabled);
    EXPECT_TRUE(peer->log.isEmpty());
    EXPECT_EQ(sounds.played.mid(sounds.played.size() - 2), (QStringList{"cameraOn", "cameraOff"}));
    const auto reports = channel.sentAs(QStringLiteral("voice_media_state"));
    // The fallback is true on purpose: a report without camera_enabled then fails the check
    // instead of passing as false.
    EXPECT_EQ(reports.back().fields.value("camera_enabled", true), false);

    // No camera at all.
    CallEngineHarness h;
    h.enter(voiceChannel(), true);
    h.webrtc->withoutVideo = true;
    EXPECT_EQ(mediaFailureOf(h.calls->toggleCamera()), QStringLiteral("Aucune webcam n’a été détectée."));
    EXPECT_EQ(h.calls->errorText(), QStringLiteral("Aucune webcam n’a été détectée."));
    EXPECT_FALSE(h.calls->cameraEnabled());

    // A conference listener's press does nothing.
    CallEngineHarness listener;
    Json stage = voiceChannel(Json::array({{{"user_id", 1}, {"status", "accepted"}, {"is_speaker", false}}}));
    stage["channel_kind"] = "conference";
    listener.enter(stage, true);
    ASSERT_TRUE(listener.calls->conferenceListener());
    awaitTask(listener.calls->toggleCamera());
    // The one capture counted was made on entering, so the press opened no camera.
    EXPECT_EQ(listener.webrtc->captures, 1);
}

TEST_F(CallMedia, RemoteVolumesAndDeafen)
{
    enter(voiceChannel(members({1, 2, 3})), true);
    clock.advance(CallManager::statePollMs);
    enter(voiceChannel(members({1, 2, 3})), true);
    ASSERT_EQ(webrtc->peers.size(), 2u);
    // Plays the arrival of remote audio by hand. Peers follow the order of the members, so
    // peers[0] is member 2 with stream s2 and peers[1] is member 3 with s3; the volumes checked
    // below are keyed by those stream ids.
    webrtc->peers[0]->onTrack({QStringLiteral("audio"), {QStringLiteral("s2")}});
    webrtc->peers[1]->onTrack({QStringLiteral("audio"), {QStringLiteral("s3")}});

    // Volumes above 1 are capped, so 1.7 is stored as 1.0. The value 0.25 for member 3 is within
    // range and must come back unchanged after the deafen and undeafen below.
    awaitTask(calls->setRemoteVolume(2, 1.7));
    awaitTask(calls->setRemoteVolume(3, 0.25));
    awaitTask(calls->setRemoteVolume(1, 0.5)); // oneself
    awaitTask(calls->setRemoteVolume(0, 0.5));
    EXPECT_EQ(calls->remoteVolumeFor(2), 1.0);
    EXPECT_FALSE(calls->hasRemoteVolume(1));
    EXPECT_FALSE(calls->hasRemoteVolume(0));

    awaitTask(calls->toggleDeafen());
    EXPECT_EQ(webrtc->peers[0]->volumes[QStringLiteral("s2")], 0.0);
    EXPECT_EQ(webrtc->peers[1]->volumes[QStringLiteral("s3")], 0.0);
    // A volume chosen while deafened is stored and stays silent until undeafened.
    awaitTask(calls->setRemoteVolume(2, 0.5));
    EXPECT_EQ(webrtc->peers[0]->volumes[QStringLiteral("s2")], 0.0);
    awaitTask(calls->toggleDeafen());
    EXPECT_EQ(webrtc->peers[0]->volumes[QStringLiteral("s2")], 0.5);
    EXPECT_EQ(webrtc->peers[1]->volumes[QStringLiteral("s3")], 0.25);
}

TEST_F(CallMedia, ASettingChangedWhileThePreferencesAreReadKeepsItsNewValue)
{
    qv::test::TempAppFolder folder;
    folder.write(QStringLiteral("call-preferences.json"), R"({"video_quality":"high","microphone_id":"old-mic"})");
    // The read is started but not awaited, so the quality change below falls between its start and
    // its end. The merge is per setting: "eco" beats the file's "high", while the untouched
    // microphone still takes "old-mic" from the file.
    QCoro::Task<void> reading = calls->initializePreferences(folder.path());
    calls->selectVideoQuality(QStringLiteral("eco"));
    awaitTask(std::move(reading));
    EXPECT_EQ(calls->videoQuality(), QStringLiteral("eco"));
    EXPECT_EQ(calls->microphoneId(), QStringLiteral("old-mic"));
}

} // namespace

namespace {

class ScreenSharing : public CallMedia
{
public:
    // The screen signals sent to `member`, in order ("screen_share <stream id>", "screen_stop").
    QStringList screenSignalsTo(qint64 member) const
    {
        QStringList types;
        for (const auto& request : channel.sentAs(QStringLiteral("voice_signal"))) {
            const QString type = qv::toQString(request.fields["signal"]["type"]);
            if (request.fields.value("recipient_id", qint64(0)) == member && type.startsWith(QLatin1String("screen")))
                types << (type + QLatin1Char(' ') + qv::toQString(request.fields["signal"].value("stream_id", Json(""))));
        }
        return types;
    }
    // Joins with these members and has each answer our first offer, so that every connection is negotiated
    // (an offer asked for while one is still out waits for its answer).
    void enterWith(std::initializer_list<qint64> ids)
    {
        enter(voiceChannel(members(ids)), true);
        clock.advance(CallManager::statePollMs);
        enter(voiceChannel(members(ids)), true);
        Json answered = voiceChannel(members(ids));
        answered["signals"] = Json::array();
        for (const qint64 id : ids) {
            if (id != 1)
                answered["signals"].push_back({{"sender_id", id}, {"signal", {{"type", "answer"}, {"sdp", {{"type", "answer"}, {"sdp", "v=0"}}}}}});
        }
        enter(answered, true);
        webrtc->sources = {{QStringLiteral("s1"), QStringLiteral("Ecran 1"), true}, {QStringLiteral("w1"), QStringLiteral("Fenêtre"), false}};
    }
};

TEST_F(ScreenSharing, SourcesPermissionAndAbsentSource)
{
    webrtc->sources = {{QStringLiteral("w1"), QStringLiteral("beta"), false},
                       {QStringLiteral("s2"), QStringLiteral("Écran 2"), true},
                       {QString(), QStringLiteral("sans id"), true},
                       {QStringLiteral("s1"), QStringLiteral("Ecran 1"), true},
                       {QStringLiteral("w0"), QStringLiteral("Alpha"), false}};
    QStringList order;
    for (const auto& source : awaitTask(calls->availableScreenShareSources()))
        order << source.id;
    // Screens come before windows, and each group is sorted by name: Ecran 1, Écran 2, then Alpha,
    // beta. The entry with an empty id is dropped, since it could not be selected.
    EXPECT_EQ(order, (QStringList{"s1", "s2", "w0", "w1"}));

    // A server role without the right: refused, the shown error untouched.
    Json restricted = voiceChannel();
    restricted["server_id"] = 3;
    restricted["permissions"] = {{"can_share_screen", false}};
    enter(restricted, true);
    EXPECT_FALSE(calls->screenSharingAllowed());
    EXPECT_EQ(mediaFailureOf(calls->toggleScreenShare()),
              QStringLiteral("Votre rôle ne permet pas le partage d’écran dans ce salon."));
    EXPECT_FALSE(calls->errorText());

    restricted["permissions"] = {{"can_share_screen", true}};
    enter(restricted, true);
    // Unlike the refused permission above, a vanished source is both thrown and kept in errorText.
    EXPECT_EQ(mediaFailureOf(calls->toggleScreenShare(QStringLiteral("gone"))),
              QStringLiteral("La source sélectionnée n’est plus disponible."));
    EXPECT_EQ(calls->errorText(), QStringLiteral("La source sélectionnée n’est plus disponible."));
    EXPECT_FALSE(calls->screenSharing());
}

TEST_F(ScreenSharing, StartReplaceAndStop)
{
    enterWith({1, 2, 3});
    ASSERT_EQ(webrtc->peers.size(), 2u);
    for (const auto& peer : webrtc->peers)
        peer->log.clear();

    awaitTask(calls->toggleScreenShare());
    ASSERT_TRUE(calls->screenSharing());
    // Kept so that later steps can check that this capture stops and that its id is the only one
    // ever announced.
    const auto first = webrtc->streams.back();
    EXPECT_EQ(webrtc->log.last(), QStringLiteral("display s1"));
    EXPECT_EQ(webrtc->constraints.back().dump(),
              R"({"video":{"deviceId":{"exact":"s1"},"mandatory":{"frameRate":24.0},"cursor":"always"},"audio":false})");
    EXPECT_EQ(screenSignalsTo(2), QStringList{"screen_share " + first->id()});
    EXPECT_EQ(webrtc->peers[0]->log.mid(0, 2), (QStringList{"addTrack video", "offer"}));
    EXPECT_EQ(channel.sentAs(QStringLiteral("voice_media_state")).back().fields.value("screen_sharing", false), true);
    EXPECT_EQ(sounds.played.last(), QStringLiteral("screenStart"));

    // A replacement switches the track on every sender: no signal, no offer, no sound; the old capture stops.
    const auto signalsBefore = channel.sentAs(QStringLiteral("voice_signal")).size();
    const auto soundsBefore = sounds.played.size();
    for (const auto& peer : webrtc->peers)
        peer->log.clear();
    // While a share is running, the argument decides the action: a source id replaces the capture,
    // no argument stops the share. Sender 0 carries the microphone, so the screen track is
    // replaced on sender 1.
    awaitTask(calls->toggleScreenShare(QStringLiteral("w1")));
    const auto second = webrtc->streams.back();
    for (const auto& peer : webrtc->peers)
        EXPECT_EQ(peer->log, QStringList{"replaceTrack 1"});
    EXPECT_TRUE(first->stopped());
    EXPECT_EQ(channel.sentAs(QStringLiteral("voice_signal")).size(), signalsBefore);
    EXPECT_EQ(sounds.played.size(), soundsBefore);

    // A replacement refused by the second sender: the first goes back to the current track, the new capture stops.
    webrtc->peers[1]->replaceFailure = 1;
    EXPECT_EQ(mediaFailureOf(calls->toggleScreenShare(QStringLiteral("s1"))),
              QStringLiteral("Impossible de préparer l’appel. Vérifiez les autorisations du micro et de la caméra."));
    EXPECT_TRUE(webrtc->streams.back()->stopped());
    // The first peer had already switched and must return to the very same track object, hence the
    // pointer comparison. This works only if the current capture keeps running until every sender
    // has accepted the new one.
    EXPECT_EQ(webrtc->peers[0]->senderTracks[1], second->fakeTracks[0]);
    EXPECT_TRUE(calls->screenSharing());

    // Without a source while sharing: the share stops.
    awaitTask(calls->toggleScreenShare());
    EXPECT_FALSE(calls->screenSharing());
    EXPECT_TRUE(second->stopped());
    // The list covers the whole test: one announcement and one stop. The successful and the
    // refused replacement both left member 3 without a signal.
    EXPECT_EQ(screenSignalsTo(3), (QStringList{"screen_share " + first->id(), "screen_stop "}));
    EXPECT_TRUE(webrtc->peers[0]->log.contains(QStringLiteral("removeTrack 1")));
    EXPECT_EQ(sounds.played.last(), QStringLiteral("screenStop"));
}

TEST_F(ScreenSharing, HidingAMembersShareAndARefusedReport)
{
    enterWith({1, 2});
    awaitTask(calls->toggleScreenVisibility(2));
    EXPECT_FALSE(calls->screenVisibleFor(2));
    EXPECT_EQ(channel.sentAs(QStringLiteral("voice_screen_viewing")).back().fields.dump(),
              R"({"channel_id":4,"sharer_id":2,"viewing":false})");
    channel.fail(QStringLiteral("voice_screen_viewing"), 403, QStringLiteral("Refusé."));
    // The second toggle would show the share again, but the server refuses it. The local state
    // changes only with the server's consent, so the share stays hidden.
    EXPECT_EQ(mediaFailureOf(calls->toggleScreenVisibility(2)), QStringLiteral("Refusé."));
    EXPECT_FALSE(calls->screenVisibleFor(2));
    // Oneself and id 0: nothing.
    const auto sent = channel.sent.size();
    awaitTask(calls->toggleScreenVisibility(1));
    awaitTask(calls->toggleScreenVisibility(0));
    EXPECT_EQ(channel.sent.size(), sent);
}

} // namespace

namespace {

TEST_F(ScreenSharing, APollThatTakesTheRightAwayStopsTheShare)
{
    Json server = voiceChannel(members({1, 2}));
    server["server_id"] = 3;
    server["permissions"] = {{"can_share_screen", true}};
    enter(server, true);
    webrtc->sources = {{QStringLiteral("s1"), QStringLiteral("Ecran"), true}};
    awaitTask(calls->toggleScreenShare());
    ASSERT_TRUE(calls->screenSharing());
    server["permissions"] = {{"can_share_screen", false}};
    // Delivers the same channel state with the right withdrawn. Nobody presses anything: the
    // engine has to compare the new permissions with the running share and end it by itself, with
    // the usual stop sound.
    enter(server, true);
    EXPECT_FALSE(calls->screenSharing());
    EXPECT_EQ(sounds.played.last(), QStringLiteral("screenStop"));
}

} // namespace
