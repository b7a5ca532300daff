// Calls, voice channels and the soundboard: each operation's request and the result read from its reply.

#include "action_fixture.h"

#include "models/group_call_presence.h"

namespace qv::test {
namespace {

// Rows shared by the plain and the bound client, so the "sent" bodies leave out
// "expected_user_id". Bodies and results are compared as dumped text, which makes key order part
// of each expectation. In the first joinVoiceChannel row the reply's channel already holds
// "new_join":"old": the top-level false replaces it in place, before "entrance_sound". In the
// second row both keys are missing from the reply, so they are appended as null, with
// "entrance_sound" first.
std::vector<ActionCase> callCases()
{
    // The lambdas capture nothing and get the client as a parameter, so one table serves either
    // client. Keep it so: a coroutine lambda's captures live in the closure, not in the coroutine
    // frame, and would dangle if the closure went away before the task ended.
    return {
        {"startCall without an expected call",
         [](Units& a) -> QCoro::Task<Json> { co_return co_await a.calls.startCall(9, QStringLiteral("audio")); },
         R"({"action":"call_start","conversation_id":9,"media_type":"audio"})",
         R"({"call":{"id":4,"status":"ringing"}})", R"({"id":4,"status":"ringing"})"},
        {"startCall joining a known call",
         [](Units& a) -> QCoro::Task<Json> { co_return co_await a.calls.startCall(9, QStringLiteral("video"), 4); },
         R"({"action":"call_start","conversation_id":9,"media_type":"video","expected_call_id":4})",
         R"({"call":{"id":4}})", R"({"id":4})"},
        {"acceptCall",
         [](Units& a) -> QCoro::Task<Json> { co_return co_await a.calls.acceptCall(4); },
         R"({"action":"call_accept","call_id":4})", R"({"call":{"id":4,"last_signal_id":7}})",
         R"({"id":4,"last_signal_id":7})"},
        {"declineCall",
         [](Units& a) -> QCoro::Task<Json> {
             // The operation yields no value, so the row returns a null Json, which dumps as the
             // "null" in its result column. The other rows without a result do the same.
             co_await a.calls.declineCall(4);
             co_return Json();
         },
         R"({"action":"call_decline","call_id":4})", "{}", "null"},
        {"leaveCall",
         [](Units& a) -> QCoro::Task<Json> {
             co_await a.calls.leaveCall(4);
             co_return Json();
         },
         R"({"action":"call_leave","call_id":4})", "{}", "null"},
        {"incomingCalls drops non-object items",
         [](Units& a) -> QCoro::Task<Json> {
             // rowsJson copies every row it gets, so the filtering seen here happens inside
             // incomingCalls: of {"id":4}, 7 and null, only the object comes back.
             auto reply = co_await a.calls.incomingCalls();
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"call_incoming"})", R"({"calls":[{"id":4},7,null]})", R"([{"id":4}])"},
        {"incomingCalls without calls",
         [](Units& a) -> QCoro::Task<Json> {
             // A missing list reads as an empty one and does not throw, unlike the single "call"
             // object, whose absence is an error.
             auto reply = co_await a.calls.incomingCalls();
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"call_incoming"})", "{}", "[]"},
        {"callState",
         [](Units& a) -> QCoro::Task<Json> { co_return co_await a.calls.callState(4, 7); },
         R"({"action":"call_state","call_id":4,"after_signal_id":7})",
         R"({"call":{"id":4,"signals":[{"sender_id":2,"signal":{"type":"offer"}}]}})",
         R"({"id":4,"signals":[{"sender_id":2,"signal":{"type":"offer"}}]})"},
        {"sendCallSignal",
         [](Units& a) -> QCoro::Task<Json> {
             // The call comes first, then the recipient. The signal is nested as given, and its
             // index 0 must still be sent as a number.
             co_await a.calls.sendCallSignal(4, 2,
                                       Json::parse(R"({"type":"candidate","candidate":{"candidate":"c","sdpMid":"0","sdpMLineIndex":0}})"));
             co_return Json();
         },
         R"({"action":"call_signal","call_id":4,"recipient_id":2,"signal":{"type":"candidate","candidate":{"candidate":"c","sdpMid":"0","sdpMLineIndex":0}}})",
         "{}", "null"},
        {"updateCallMediaState",
         [](Units& a) -> QCoro::Task<Json> {
             // Four positional flags, in the order muted, deafened, screen sharing, camera.
             // Neighbours differ in value, so swapping two adjacent ones changes the body and
             // fails the row.
             co_await a.calls.updateCallMediaState(4, true, false, true, false);
             co_return Json();
         },
         R"({"action":"call_media_state","call_id":4,"muted":true,"deafened":false,"screen_sharing":true,"camera_enabled":false})",
         "{}", "null"},
        {"updateCallScreenViewing",
         [](Units& a) -> QCoro::Task<Json> {
             // The second argument is the member who shares the screen, not the one who watches;
             // the flag says whether viewing starts or stops.
             co_await a.calls.updateCallScreenViewing(4, 2, true);
             co_return Json();
         },
         R"({"action":"call_screen_viewing","call_id":4,"sharer_id":2,"viewing":true})", "{}", "null"},
        {"voiceChannels",
         [](Units& a) -> QCoro::Task<Json> {
             auto reply = co_await a.calls.voiceChannels();
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"voice_channels"})", R"({"channels":[{"id":12,"name":"Vocal"}]})",
         R"([{"id":12,"name":"Vocal"}])"},
        {"joinVoiceChannel adds the entrance keys",
         [](Units& a) -> QCoro::Task<Json> { co_return co_await a.calls.joinVoiceChannel(12); },
         R"({"action":"voice_join","channel_id":12})",
         R"({"channel":{"id":12,"new_join":"old"},"entrance_sound":{"file_path":"s.ogg"},"new_join":false})",
         R"({"id":12,"new_join":false,"entrance_sound":{"file_path":"s.ogg"}})"},
        {"joinVoiceChannel on a reply without them",
         [](Units& a) -> QCoro::Task<Json> { co_return co_await a.calls.joinVoiceChannel(12); },
         R"({"action":"voice_join","channel_id":12})", R"({"channel":{"id":12}})",
         R"({"id":12,"entrance_sound":null,"new_join":null})"},
        {"leaveVoiceChannel",
         [](Units& a) -> QCoro::Task<Json> {
             co_await a.calls.leaveVoiceChannel(12);
             co_return Json();
         },
         R"({"action":"voice_leave","channel_id":12})", "{}", "null"},
        {"voiceState",
         [](Units& a) -> QCoro::Task<Json> { co_return co_await a.calls.voiceState(0); },
         R"({"action":"voice_state","after_signal_id":0})", R"({"channel":{"id":12,"last_signal_id":3}})",
         R"({"id":12,"last_signal_id":3})"},
        {"sendVoiceSignal",
         [](Units& a) -> QCoro::Task<Json> {
             // Same argument order as sendCallSignal, but the first id is a channel and goes out
             // as "channel_id".
             co_await a.calls.sendVoiceSignal(12, 2, Json::parse(R"({"type":"screen_stop"})"));
             co_return Json();
         },
         R"({"action":"voice_signal","channel_id":12,"recipient_id":2,"signal":{"type":"screen_stop"}})", "{}",
         "null"},
        {"updateVoiceMediaState",
         [](Units& a) -> QCoro::Task<Json> {
             // The flags take the opposite values of the call row above. No channel is passed and
             // none appears in the body.
             co_await a.calls.updateVoiceMediaState(false, true, false, true);
             co_return Json();
         },
         R"({"action":"voice_media_state","muted":false,"deafened":true,"screen_sharing":false,"camera_enabled":true})",
         "{}", "null"},
        {"updateVoiceScreenViewing",
         [](Units& a) -> QCoro::Task<Json> {
             co_await a.calls.updateVoiceScreenViewing(12, 2, false);
             co_return Json();
         },
         R"({"action":"voice_screen_viewing","channel_id":12,"sharer_id":2,"viewing":false})", "{}", "null"},
        {"recordVoiceActivity",
         [](Units& a) -> QCoro::Task<Json> {
             co_await a.calls.recordVoiceActivity();
             co_return Json();
         },
         R"({"action":"voice_activity"})", "{}", "null"},
        {"createVoiceChannel without the official flag",
         [](Units& a) -> QCoro::Task<Json> {
             // A name of three spaces is trimmed to an empty one and still sent, not refused
             // locally. The official flag is left to its default, yet the body carries it as
             // false.
             auto reply = co_await a.calls.createVoiceChannel(QStringLiteral("   "), QStringLiteral("whitelist"),
                                                        ids(5), 8);
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"create_voice_channel","name":"","access_mode":"whitelist","member_ids":[5],"member_limit":8,"official":false})",
         R"({"channels":[{"id":12}]})", R"([{"id":12}])"},
        {"updateVoiceChannel outside servers",
         [](Units& a) -> QCoro::Task<Json> {
             // No room list has been loaded on this client, so channel 40 belongs to no known
             // server and the plain voice action is used. The name is the last argument but comes
             // right after the id in the body, trimmed to "Salon".
             auto reply = co_await a.calls.updateVoiceChannel(40, QStringLiteral("public"), {}, 0,
                                                        QStringLiteral(" Salon "));
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"update_voice_channel","channel_id":40,"name":"Salon","access_mode":"public","member_ids":[],"member_limit":0})",
         R"({"channels":[{"id":40}]})", R"([{"id":40}])"},
        {"deleteVoiceChannel outside servers",
         [](Units& a) -> QCoro::Task<Json> {
             // Routed like the update above: an id found in no loaded server takes the plain
             // delete action.
             auto reply = co_await a.calls.deleteVoiceChannel(40);
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"delete_voice_channel","channel_id":40})", R"({"channels":[]})", "[]"},
        {"webRtcConfig",
         [](Units& a) -> QCoro::Task<Json> { co_return co_await a.calls.webRtcConfig(); },
         R"({"action":"webrtc_config"})",
         R"({"ice_servers":[{"urls":"stun:stun.example:3478"}],"configured":true,"available":true,"expires_at":9})",
         R"({"ice_servers":[{"urls":"stun:stun.example:3478"}],"configured":true,"available":true,"expires_at":9})"},
        {"soundboardSounds",
         [](Units& a) -> QCoro::Task<Json> {
             auto reply = co_await a.calls.soundboardSounds();
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"soundboard_sounds"})", R"({"sounds":[{"id":1,"label":"Tada"}]})",
         R"([{"id":1,"label":"Tada"}])"},
        {"createSoundboardSound sends the source duration twice",
         [](Units& a) -> QCoro::Task<Json> {
             // The duration 5200 fills both "duration_ms" and "source_duration_ms"; the cut from
             // 100 to 2100, 2000 long, does not shorten either. The label is trimmed.
             auto reply = co_await a.calls.createSoundboardSound(QStringLiteral(" Tada "), QStringLiteral("uploads/s.ogg"),
                                                           QStringLiteral("audio/ogg"), 5200, 100, 2100, 0.75);
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"create_soundboard_sound","label":"Tada","file_path":"uploads/s.ogg","mime_type":"audio/ogg","duration_ms":5200,"source_duration_ms":5200,"start_ms":100,"end_ms":2100,"volume":0.75})",
         R"({"sounds":[{"id":1}]})", R"([{"id":1}])"},
        {"updateSoundboardSound",
         [](Units& a) -> QCoro::Task<Json> {
             // An update sends neither file nor durations. The volume has to stay a floating-point
             // number, since 1 and 1.0 dump differently.
             auto reply = co_await a.calls.updateSoundboardSound(1, QStringLiteral("Tada"), 0, 900, 1.0);
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"update_soundboard_sound","sound_id":1,"label":"Tada","start_ms":0,"end_ms":900,"volume":1.0})",
         R"({"sounds":[]})", "[]"},
        {"deleteSoundboardSound",
         [](Units& a) -> QCoro::Task<Json> {
             // A "sounds" value that is not an array is read as an empty list and raises no error.
             auto reply = co_await a.calls.deleteSoundboardSound(1);
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"delete_soundboard_sound","sound_id":1})", R"({"sounds":"x"})", "[]"},
    };
}

TEST_F(ActionTest, CallActionsSendTheirFieldsAndReadTheirReplies)
{
    // With no expected user, the bodies must match the table as it stands, so an
    // "expected_user_id" sent by the plain client would fail here.
    runCases(callCases(), *api, std::nullopt);
}

TEST_F(ActionTest, CallActionsOnABoundClientCarryTheMember)
{
    // runCases appends "expected_user_id":77 to each expected body, so the binding must add its
    // key after the operation's own fields.
    runCases(callCases(), *bound, kBoundUser);
}

TEST_F(ActionTest, CallObjectsMustBeObjects)
{
    // Null, an array and a missing key must all end in the same error, so callers never receive a
    // call that is not an object.
    for (const char* reply : {R"({"call":null})", R"({"call":[]})", "{}"}) {
        SCOPED_TRACE(reply);
        server.enqueue(FakeReply::json(reply));
        EXPECT_EQ(failure(api->calls.callState(4, 0)).message(), QStringLiteral("Réponse du serveur invalide."));
    }
    // The reply itself arrived normally and only its content is unusable, hence an error without a
    // status code.
    server.enqueue(FakeReply::json(R"({"channel":"x"})"));
    const QvApiException error = failure(api->calls.voiceState(0));
    EXPECT_EQ(error.message(), QStringLiteral("Réponse du serveur invalide."));
    EXPECT_EQ(error.statusCode(), std::nullopt);
}

TEST_F(ActionTest, GroupCallPresenceKeepsJoinedCallsByConversation)
{
    // Conversations 0, 10 and 11 must leave no entry: the first has no valid conversation id, in
    // the second the only participant is still ringing, and the third has call id 0. The string
    // item is skipped without failing the whole reply.
    server.enqueue(FakeReply::json(R"({"calls":[
        {"id":1,"conversation_id":9,"status":"active","participants":[{"user_id":2,"status":"accepted"}]},
        {"id":2,"conversation_id":0,"status":"active","participants":[{"user_id":2,"status":"accepted"}]},
        {"id":3,"conversation_id":10,"status":"ringing","participants":[{"user_id":2,"status":"ringing"}]},
        {"id":0,"conversation_id":11,"status":"active","participants":[{"user_id":2,"status":"accepted"}]},
        "junk",
        {"id":5,"conversation_id":9,"status":"active","participants":[{"user_id":3,"status":"accepted"}]}
    ]})"));
    const std::map<qint64, GroupCallPresence> presence = run(api->calls.groupCallPresence());
    EXPECT_EQ(body().dump(), R"({"action":"group_call_presence"})");
    ASSERT_EQ(presence.size(), 1u);
    // Calls 1 and 5 both name conversation 9; the later one replaces the earlier, so 5 remains.
    EXPECT_EQ(presence.at(9).id, 5);
}

// A workspace with one server holding two voice channels, built from a "rooms" reply.
const char* const kWorkspaceRooms = R"({"public":[],"private":[],
    "capabilities":{"server_workspaces":true,"schema_version":1},
    "servers":[{"id":3,"name":"Atelier","text_channels":[],"voice_channels":[
        {"id":12,"category_id":2,"icon":"mic","channel_kind":"stage"},{"id":13}]}]})";

// The server list answered after a change: the voice channels are flattened with their server's id.
const char* const kServersAfterChange = R"({"servers":[
    {"id":3,"voice_channels":[{"id":12,"name":"A"},"junk"]},
    {"id":"7","voice_channels":[{"id":30,"server_id":99}]},
    {"id":8,"voice_channels":"none"}]})";
// Channel 12 gains its server's id 3, and channel 30 has its own 99 overwritten by the server's
// "7", which stays a string. The "junk" item and the server whose "voice_channels" is no array add
// nothing.
const char* const kFlattened = R"([{"id":12,"name":"A","server_id":3},{"id":30,"server_id":"7"}])";

TEST_F(ActionTest, VoiceChannelsOfAServerGoThroughTheServerChannelActions)
{
    // The room lists must be read first: they tell this client that channels 12 and 13 belong to
    // server 3, which decides the action sent below.
    server.enqueue(FakeReply::json(kWorkspaceRooms));
    run(api->rooms.roomLists());

    server.enqueue(FakeReply::json(kServersAfterChange));
    // The caller passes no category, icon or kind. Those in the body (2, "mic", "stage") come from
    // the loaded channel entry, so that an edit does not lose them.
    Json updated = rowsJson(run(api->calls.updateVoiceChannel(12, QStringLiteral("whitelist"), ids(5), 6, QStringLiteral(" V "))));
    EXPECT_EQ(body().dump(),
              R"({"action":"update_server_channel","server_id":3,"channel_type":"voice","channel_id":12,"name":"V","category_id":2,"icon":"mic","access_mode":"whitelist","member_ids":[5],"channel_kind":"stage","member_limit":6})");
    EXPECT_EQ(updated.dump(), Json::parse(kFlattened).dump());

    // A channel entry without icon, category or kind.
    server.enqueue(FakeReply::json(kServersAfterChange));
    // Missing category and icon are sent as 0 and "", while a missing kind leaves "channel_kind"
    // out altogether.
    run(api->calls.updateVoiceChannel(13, QStringLiteral("public"), {}, 0, QStringLiteral("W")));
    EXPECT_EQ(body().dump(),
              R"({"action":"update_server_channel","server_id":3,"channel_type":"voice","channel_id":13,"name":"W","category_id":0,"icon":"","access_mode":"public","member_ids":[],"member_limit":0})");

    server.enqueue(FakeReply::json(kServersAfterChange));
    // Channel 13 still resolves to server 3, although the replies to both updates list only
    // channel 12 there: the lookup uses what roomLists loaded, not the replies to changes.
    Json deleted = rowsJson(run(api->calls.deleteVoiceChannel(13)));
    EXPECT_EQ(body().dump(), R"({"action":"delete_server_channel","server_id":3,"channel_type":"voice","channel_id":13})");
    EXPECT_EQ(deleted.dump(), Json::parse(kFlattened).dump());

    // The bound client has its own, empty workspace.
    server.enqueue(FakeReply::json(R"({"channels":[]})"));
    // The room lists were loaded through the other client, so the same id 13 is unknown here and
    // takes the plain action.
    run(bound->calls.deleteVoiceChannel(13));
    EXPECT_EQ(body().dump(), R"({"action":"delete_voice_channel","channel_id":13,"expected_user_id":77})");
}

TEST_F(ActionTest, SoundboardMimeTypeFollowsTheExtension)
{
    // Case is ignored, and an unlisted extension such as flac, or none at all, falls back to
    // audio/mpeg. In "dir.ogg/file" the dot belongs to the folder, so it does not count as an
    // extension.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"clip.mp3", "audio/mpeg"},   {"a/b.M4A", "audio/mp4"},  {"x.ogg", "audio/ogg"},
        {"VOICE.OPUS", "audio/ogg"},  {"x.wav", "audio/wav"},    {"x.webm", "audio/webm"},
        {"x.aac", "audio/aac"},       {"x.flac", "audio/mpeg"},  {"nodot", "audio/mpeg"},
        {"dir.ogg/file", "audio/mpeg"},
    };
    for (const auto& [path, type] : cases)
        EXPECT_EQ(soundboardMimeType(QString::fromUtf8(path)), QString::fromUtf8(type)) << path;
}

// ---- files ----

TEST_F(UploadTest, CallUploadsSendTheirKindFieldsAndFile)
{
    // The result renames the reply's media url to "file_path" and adds a type worked out from the
    // extension; png is not an audio extension, so it becomes audio/mpeg.
    const std::vector<UploadCase> cases = {
        {"uploadSoundboardAudio",
         [](Units& a, const QString& f) -> QCoro::Task<Json> { co_return co_await a.calls.uploadSoundboardAudio(f); },
         "/api/upload.php", "csrf= | kind=soundboard_audio | file@icon.png", kMedia,
         R"({"file_path":"uploads/x/1.png","mime_type":"audio/mpeg"})"},
    };
    runUploads(cases, *api);
}

} // namespace
} // namespace qv::test
