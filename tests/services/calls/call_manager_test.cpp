// The call engine's preferences file, media shortcuts, push-to-talk and own mute and deafen switches.
#include "services/calls/call_manager.h"

#include "core/fake_clock.h"
#include "services/api/qv_api_exception.h"
#include "services/sounds/sound_service.h"
#include "support/fake_audio_player.h"
#include "services/preferences/preference_file.h"
#include "support/await_task.h"
#include "call_engine_fixture.h"
#include "support/temp_app_folder.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using qv::Json;

// Fails the lookup while `broken` is set: a write that cannot run.
class SwitchableFolder final : public qv::prefs::AppSupportFolder
{
public:
    explicit SwitchableFolder(QString path) : _path(std::move(path)) {}
    QCoro::Task<QString> path() override
    {
        // Thrown inside a coroutine, so the failure reaches whoever awaits the path, not the
        // caller of path().
        if (broken)
            throw std::runtime_error("folder unavailable");
        co_return QString(_path);
    }
    bool broken = false;

private:
    QString _path;
};

QString yes(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Compared byte for byte with the file on disk: the order of the keys and the spelling of numbers
// (1.0, not 1) count. A preference added to the engine's file has to be added here at the same
// place.
const QByteArray defaultFile =
    R"({"noise_suppression":true,"enhanced_noise_suppression":true,"echo_cancellation":true,"auto_gain":true,)"
    R"("voice_sensitivity":0.008,"microphone_id":"","camera_id":"","speaker_id":"","video_quality":"standard",)"
    R"("force_relay_for_test":false,"push_to_talk_enabled":false,"push_to_talk_key":"space","mute_shortcut":"m",)"
    R"("deafen_shortcut":"d","soundboard_volume":1.0,"soundboard_member_volumes":{}})";

class CallEngine : public ::testing::Test
{
public:
    qv::test::TempAppFolder folder;
    SwitchableFolder support{folder.path()};
    // make() runs as a member initializer and takes the address of `support`, which therefore has
    // to stay declared above; the two references below need `harness` in turn.
    std::unique_ptr<qv::test::CallEngineHarness> harness = make();
    qv::FakeClock& clock = harness->clock;
    // A reference to the harness's own pointer: a test that assigns a new engine here replaces the
    // harness's engine too, so enter() keeps working on the current one.
    std::unique_ptr<CallManager>& calls = harness->calls;

    std::unique_ptr<qv::test::CallEngineHarness> make() { return std::make_unique<qv::test::CallEngineHarness>(1, &support); }
    // The stream opened last, so after leaving and entering again it is the new session's. Needs a
    // session entered before, since back() on an empty list is undefined.
    std::shared_ptr<qv::test::FakeStream> stream() const { return harness->webrtc->streams.back(); }
    // The media state reports sent so far.
    QStringList reports() const
    {
        QStringList lines;
        for (const auto& report : harness->channel.sent) {
            const Json& f = report.fields;
            if (report.action == "call_media_state")
                lines << QStringLiteral("call %1 muted=%2 deafened=%3")
                             .arg(f.value("call_id", 0))
                             .arg(yes(f.value("muted", false)), yes(f.value("deafened", false)));
            else if (report.action == "voice_media_state")
                lines << QStringLiteral("voice muted=%1 deafened=%2").arg(yes(f.value("muted", false)), yes(f.value("deafened", false)));
        }
        return lines;
    }

    // A fresh engine that reads `content` as its preference file; tells whether listeners were notified.
    bool read(const QByteArray& content)
    {
        folder.write(QStringLiteral("call-preferences.json"), content);
        // Starts again from the defaults, so nothing read by an earlier call remains. No member is
        // signed in on this engine, which is enough for preferences.
        calls = std::make_unique<CallManager>(&harness->units, harness->webrtc, clock, &support, &harness->sounds);
        QSignalSpy changed(calls.get(), &CallManager::changed);
        awaitTask(calls->initializePreferences(folder.path()));
        // Exactly one notification counts: a reading that stops midway gives none, and one that
        // notified twice would be false as well.
        return changed.size() == 1;
    }

    QByteArray written()
    {
        // Empty until the engine has queued a write. The future is passed as a parameter and not
        // captured, so the coroutine's frame keeps its own copy during the wait.
        if (calls->preferencesWrite())
            awaitTask([](qv::SharedFuture<void> w) -> QCoro::Task<void> { co_await w; }(*calls->preferencesWrite()));
        return folder.read(QStringLiteral("call-preferences.json"));
    }
};

TEST_F(CallEngine, ReadsEachPreferenceByItsRule)
{
    // Wrong types keep the defaults, except the device of the speaker (empty) and the two switches that only
    // the JSON value true turns on.
    EXPECT_TRUE(read(R"({"noise_suppression":"false","echo_cancellation":false,"voice_sensitivity":"0.01",
        "microphone_id":5,"camera_id":"cam-2","speaker_id":7,"video_quality":"ultra","force_relay_for_test":"true",
        "push_to_talk_enabled":1,"push_to_talk_key":"shift","soundboard_volume":"1"})"));
    EXPECT_TRUE(calls->noiseSuppression());
    // The one switch given as a real JSON boolean, so the only one of these that leaves its
    // default.
    EXPECT_FALSE(calls->echoCancellation());
    EXPECT_DOUBLE_EQ(calls->voiceSensitivity(), 0.008);
    EXPECT_EQ(calls->microphoneId(), "");
    EXPECT_EQ(calls->cameraId(), "cam-2");
    EXPECT_EQ(calls->speakerId(), "");
    EXPECT_EQ(calls->videoQuality(), "standard");
    EXPECT_FALSE(calls->forceRelayForTest());
    EXPECT_FALSE(calls->pushToTalkEnabled());
    // "shift" is no accepted push-to-talk key, whereas "alt" and "control" are taken in the
    // readings further down.
    EXPECT_EQ(calls->pushToTalkKey(), "space");
    EXPECT_DOUBLE_EQ(calls->soundboardVolume(), 1.0);

    struct Clamp {
        const char* file;
        double sensitivity;
        double soundboard;
    };
    // One row above, one below and one inside the ranges 0.003 to 0.03 and 0 to 1. Numbers out of
    // range are brought to the nearest bound, unlike wrong types: 0.5 becomes 0.03, not the
    // default 0.008.
    for (const Clamp& c : std::vector<Clamp>{{R"({"voice_sensitivity":0.5,"soundboard_volume":1.5})", 0.03, 1.0},
                                             {R"({"voice_sensitivity":0,"soundboard_volume":-2})", 0.003, 0.0},
                                             {R"({"voice_sensitivity":0.02,"soundboard_volume":0.25})", 0.02, 0.25}}) {
        read(c.file);
        EXPECT_DOUBLE_EQ(calls->voiceSensitivity(), c.sensitivity) << c.file;
        EXPECT_DOUBLE_EQ(calls->soundboardVolume(), c.soundboard) << c.file;
    }

    read(R"({"speaker_id":"out-1","video_quality":"eco","force_relay_for_test":true,"push_to_talk_enabled":true,
        "push_to_talk_key":"alt","mute_shortcut":"key:109:3","deafen_shortcut":null})");
    EXPECT_EQ(calls->speakerId(), "out-1");
    EXPECT_EQ(calls->videoQuality(), "eco");
    EXPECT_TRUE(calls->forceRelayForTest());
    EXPECT_TRUE(calls->pushToTalkEnabled());
    EXPECT_EQ(calls->pushToTalkKey(), "alt");
    EXPECT_EQ(calls->muteShortcut(), "key:109:3"); // kept as written
    // A null shortcut counts as absent and gives the default; the reading goes on, unlike with a
    // number in its place.
    EXPECT_EQ(calls->deafenShortcut(), "d");

    // The same key twice: both return to the defaults.
    read(R"({"mute_shortcut":"x","deafen_shortcut":"key:120:0"})");
    // 120 is the character code of "x" and 0 means no modifier, so the two spellings name one key.
    // They are compared by key, not by text.
    EXPECT_EQ(calls->muteShortcut(), "m");
    EXPECT_EQ(calls->deafenShortcut(), "d");
    read(R"({"mute_shortcut":"Key:1:0","deafen_shortcut":"q"})");
    // A string that is not recognised falls back alone, and the valid "q" beside it is kept.
    EXPECT_EQ(calls->muteShortcut(), "m");
    EXPECT_EQ(calls->deafenShortcut(), "q");
}

TEST_F(CallEngine, AShortcutOfTheWrongTypeEndsTheReading)
{
    // The number 5 stops the reading at the mute shortcut. "control", read before it, stays; "q"
    // and 0.5 are valid but never reached, and listeners are not told.
    EXPECT_FALSE(read(R"({"push_to_talk_key":"control","mute_shortcut":5,"deafen_shortcut":"q",
        "soundboard_volume":0.5})"));
    EXPECT_EQ(calls->pushToTalkKey(), "control");
    EXPECT_EQ(calls->muteShortcut(), "m");
    EXPECT_EQ(calls->deafenShortcut(), "d");
    EXPECT_DOUBLE_EQ(calls->soundboardVolume(), 1.0);

    EXPECT_FALSE(read("[1,2]"));
    // Cut off before its closing brace, so nothing of it is applied and auto gain stays on.
    EXPECT_FALSE(read("{\"auto_gain\":false"));
    EXPECT_TRUE(calls->autoGain());
}

TEST_F(CallEngine, ReadsMemberSoundboardVolumes)
{
    // Six entries, of which 12 (brought down to 1.0) and 13 are kept. Ids 0, "abc" and -3 are
    // refused, as is the volume of 7, which is a string.
    QByteArray many = R"({"soundboard_member_volumes":{"0":0.5,"abc":0.5,"7":"0.5","12":2,"-3":0.5,"13":0.25)";
    // Refused entries use up the limit too: 100 less the 6 above leaves 94, members 100 to 193.
    // With 12 and 13 that makes 96 volumes.
    for (int member = 100; member < 200; ++member)
        many += QByteArray(",\"") + QByteArray::number(member) + "\":0.5";
    read(many + "}}");
    // 100 entries are examined in file order: up to member 193.
    EXPECT_EQ(calls->memberSoundboardVolumes().size(), 2u + 94u);
    EXPECT_DOUBLE_EQ(calls->soundboardVolumeFor(12), 1.0);
    EXPECT_DOUBLE_EQ(calls->soundboardVolumeFor(13), 0.25);
    EXPECT_DOUBLE_EQ(calls->soundboardVolumeFor(193), 0.5);
    // The 101st entry, so its 0.5 is ignored and the volume for a member without an entry, 1.0, is
    // returned.
    EXPECT_DOUBLE_EQ(calls->soundboardVolumeFor(194), 1.0);
    EXPECT_DOUBLE_EQ(calls->soundboardVolumeFor(7), 1.0);
}

TEST_F(CallEngine, WritesEveryKeyInOrder)
{
    EXPECT_FALSE(folder.exists(QStringLiteral("call-preferences.json")));
    // Selects nothing, yet still writes the whole file, which brings the defaults to disk.
    calls->selectDevices(std::nullopt, std::nullopt);
    EXPECT_EQ(written(), defaultFile);

    // Two changes in a row: two whole writes in order, the last with the latest values.
    QSignalSpy changed(calls.get(), &CallManager::changed);
    AudioProcessingUpdate processing;
    processing.noiseSuppression = false;
    // Goes through the same bounds as a value read from the file and is stored as 0.03.
    processing.voiceSensitivity = 1.0;
    calls->updateAudioProcessing(processing);
    calls->selectVideoQuality(QStringLiteral("high"));
    calls->selectVideoQuality(QStringLiteral("4k")); // refused: nothing written, nobody told
    calls->selectDevices(QStringLiteral("mic-1"), std::nullopt);
    calls->setForceRelayForTest(true);
    // Goes into the member's own entry; the general volume changes only with the call that names
    // no member, two lines down.
    awaitTask(calls->setSoundboardVolume(0.5, 12));
    awaitTask(calls->setSoundboardVolume(std::nan(""), std::nullopt));
    awaitTask(calls->setSoundboardVolume(0.0));
    // The switch is accepted while the key "shift" is not, so the file below shows push-to-talk on
    // with "space".
    awaitTask(calls->updatePushToTalk(true, QStringLiteral("shift")));
    // One each for the processing, "high", the microphone, the relay, member 12, the general
    // volume and push-to-talk. The refused "4k" and the NaN volume add none.
    EXPECT_EQ(changed.size(), 7);
    EXPECT_EQ(written(),
              R"({"noise_suppression":false,"enhanced_noise_suppression":true,"echo_cancellation":true,)"
              R"("auto_gain":true,"voice_sensitivity":0.03,"microphone_id":"mic-1","camera_id":"",)"
              R"("speaker_id":"","video_quality":"high","force_relay_for_test":true,"push_to_talk_enabled":true,)"
              R"("push_to_talk_key":"space","mute_shortcut":"m","deafen_shortcut":"d","soundboard_volume":0.0,)"
              R"("soundboard_member_volumes":{"12":0.5}})");
    // No temporary file may stay beside the preferences once the writes are done.
    EXPECT_EQ(folder.entries(), QStringList{"call-preferences.json"});

    // A write that fails is dropped and the next one still runs.
    support.broken = true;
    calls->selectVideoQuality(QStringLiteral("eco"));
    // Waits until the failing write has run; repairing the folder earlier could let it succeed.
    // The wait itself must not throw.
    written();
    support.broken = false;
    AudioProcessingUpdate autoGain;
    autoGain.autoGain = false;
    calls->updateAudioProcessing(autoGain);
    EXPECT_TRUE(written().contains(R"("auto_gain":false,"voice_sensitivity":0.03)"));
    // "eco" was set while the folder was broken. It reaches the disk now because each write
    // carries all current values, not just the latest change.
    EXPECT_TRUE(written().contains(R"("video_quality":"eco")"));
}

TEST_F(CallEngine, UpdatesMediaShortcuts)
{
    struct Case {
        std::optional<QString> mute;
        std::optional<QString> deafen;
        QString error; // empty: stored
        QString storedMute;
        QString storedDeafen;
    };
    const QString unknown = QStringLiteral("Choisissez une touche reconnue ; Ctrl+K et Ctrl+R sont réservés.");
    const QString same = QStringLiteral("Choisissez deux touches différentes.");
    // The encoded form is key:character code:modifiers. "m" and "key:109:0" are thus the same key,
    // while 107 and 114 are k and r, refused here with modifiers 1 and 8. "key:109:3" shows that
    // modifiers as such are allowed.
    const std::vector<Case> cases{
        // Only the mute shortcut: the deafen "d" is rewritten in the encoded form.
        {"x", std::nullopt, {}, "key:120:0", "key:100:0"},
        {"m", "key:109:0", same, {}, {}},
        {"key:107:1", std::nullopt, unknown, {}, {}},
        {std::nullopt, "key:114:8", unknown, {}, {}},
        {"", std::nullopt, unknown, {}, {}},
        {"key:109:3", "space", {}, "key:109:3", "key:32:0"},
    };
    for (const Case& c : cases) {
        // A new engine for each case, so that every one starts from "m" and "d" and a refusal can
        // be checked against them.
        calls = std::make_unique<CallManager>(&harness->units, harness->webrtc, clock, &support, &harness->sounds);
        QSignalSpy changed(calls.get(), &CallManager::changed);
        const std::string name = c.mute.value_or("-").toStdString() + " / " + c.deafen.value_or("-").toStdString();
        try {
            awaitTask(calls->updateMediaShortcuts(c.mute, c.deafen));
            // Reached only when nothing was thrown, so a case that expects a refusal fails here;
            // an unexpected refusal fails on its message in the handler.
            EXPECT_TRUE(c.error.isEmpty()) << name;
            EXPECT_EQ(calls->muteShortcut(), c.storedMute) << name;
            EXPECT_EQ(calls->deafenShortcut(), c.storedDeafen) << name;
            EXPECT_TRUE(written().contains(QByteArray(R"("deafen_shortcut":")") + c.storedDeafen.toUtf8()))
                << name;
            EXPECT_EQ(changed.size(), 1) << name;
        } catch (const CallException& failure) {
            EXPECT_EQ(failure.message(), c.error) << name;
            EXPECT_EQ(calls->muteShortcut(), "m") << name;
            // A refusal must come before anything is stored: no write queued, no listener told.
            EXPECT_FALSE(calls->preferencesWrite().has_value()) << name;
            EXPECT_EQ(changed.size(), 0) << name;
        }
    }
}

TEST_F(CallEngine, PushToTalkOnlyWithACallAndChangedValue)
{
    calls->setPushToTalkPressed(true); // no call, push-to-talk off
    harness->enter(Json{{"id", 4}, {"status", "active"}}, false);
    calls->setPushToTalkPressed(true); // push-to-talk off
    // Neither press was remembered; otherwise switching push-to-talk on below would find the key
    // held and leave the microphone open.
    EXPECT_FALSE(calls->pushToTalkPressed());
    EXPECT_TRUE(stream()->audioEnabled());

    awaitTask(calls->updatePushToTalk(true));
    // On, key not held: the microphone is closed though the member is not muted.
    EXPECT_FALSE(stream()->audioEnabled());
    // Attached after the switch was turned on, so the two changes counted below are one press and
    // one release; the repeated press adds none.
    QSignalSpy changed(calls.get(), &CallManager::changed);
    calls->setPushToTalkPressed(true);
    calls->setPushToTalkPressed(true); // key repeat
    EXPECT_TRUE(stream()->audioEnabled());
    calls->setPushToTalkPressed(false);
    EXPECT_FALSE(stream()->audioEnabled());
    EXPECT_EQ(changed.size(), 2);
    // All reports since the start of the test. A microphone closed by push-to-talk is not
    // announced as muted to the server.
    EXPECT_EQ(reports(), (QStringList{"call 4 muted=false deafened=false", "call 4 muted=false deafened=false"}));

    // Turning push-to-talk off lets the key go and opens the microphone.
    calls->setPushToTalkPressed(true);
    // The key is still held at this point, so the engine has to release it itself; no release
    // event follows.
    awaitTask(calls->updatePushToTalk(false));
    EXPECT_FALSE(calls->pushToTalkPressed());
    EXPECT_TRUE(stream()->audioEnabled());
}

TEST_F(CallEngine, MuteAndDeafen)
{
    // Without a call, mute does nothing.
    awaitTask(calls->toggleMute());
    EXPECT_FALSE(calls->selfMuted());

    harness->enter(Json{{"id", 4}, {"status", "active"}}, false);
    awaitTask(calls->toggleMute());
    EXPECT_TRUE(calls->muted());
    EXPECT_FALSE(stream()->audioEnabled());
    // Deafen then undeafen while muted: the microphone stays closed.
    awaitTask(calls->toggleDeafen());
    awaitTask(calls->toggleDeafen());
    EXPECT_FALSE(calls->deafened());
    EXPECT_FALSE(stream()->audioEnabled());
    // Deafening and undeafening play the same sound, and the mute tried without a call played
    // none.
    EXPECT_EQ(harness->sounds.played, (QStringList{"mute", "deafen", "deafen"}));
    EXPECT_EQ(reports().last(), "call 4 muted=true deafened=false");

    // The server refuses the report: its message is shown, the switch keeps its new value.
    harness->channel.fail(QStringLiteral("call_media_state"), 403, QStringLiteral("Appel introuvable."));
    // Switches the mute off. The local state and the microphone do not wait on the server's
    // consent, so a 403 leaves the member unmuted with the error shown.
    awaitTask(calls->toggleMute());
    EXPECT_FALSE(calls->selfMuted());
    EXPECT_EQ(calls->errorText(), "Appel introuvable.");
    EXPECT_TRUE(stream()->audioEnabled());

    // Muted and deafened by a voice channel's moderation: nothing flips, nothing plays, nothing is sent.
    awaitTask(calls->leave(false));
    // Moderation flags are accepted as the number 1 as well as the JSON value true.
    harness->enter(Json{{"id", 9}, {"server_muted", 1}, {"server_deafened", true}}, true);
    // The member's own mute is off since the refused report above, so only the moderation closes
    // this microphone.
    EXPECT_FALSE(stream()->audioEnabled());
    harness->sounds.played.clear();
    // Entering may itself have sent reports, so the count is taken here and compared after the two
    // toggles.
    const auto before = reports().size();
    awaitTask(calls->toggleMute());
    awaitTask(calls->toggleDeafen());
    EXPECT_FALSE(calls->selfMuted());
    EXPECT_FALSE(calls->selfDeafened());
    // muted() and deafened() combine the member's own switch with the moderation, while
    // selfMuted() and selfDeafened() give the switch alone.
    EXPECT_TRUE(calls->muted());
    EXPECT_TRUE(calls->deafened());
    EXPECT_TRUE(harness->sounds.played.isEmpty());
    EXPECT_EQ(reports().size(), before);
}

} // namespace
