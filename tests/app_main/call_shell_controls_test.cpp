// The main window's global keys reach the call engine: shortcuts matched from key events, toggles started.
#include "call_shell_controls.h"

#include "core/fake_clock.h"
#include "services/sounds/sound_service.h"
#include "support/fake_audio_player.h"
#include "services/preferences/preference_file.h"
#include "support/await_task.h"
#include "support/temp_app_folder.h"

#include "services/calls/call_engine_fixture.h"

#include <gtest/gtest.h>

namespace {

using qv::Json;
using qv::shell::KeyInput;

TEST(CallShellControls, ShortcutsFromKeyEvents)
{
    qv::test::TempAppFolder folder;
    qv::prefs::FixedFolder support(folder.path());
    qv::test::CallEngineHarness engine(1, &support);
    CallManager& calls = *engine.calls;
    CallShellControls controls(calls);
    engine.enter(Json{{"id", 4}, {"status", "active"}}, false);
    EXPECT_TRUE(controls.hasCallOrVoiceChannel());

    // The default "m": the M key without modifiers (Qt reports letters in upper case).
    EXPECT_TRUE(controls.matchesMuteShortcut(KeyInput(Qt::Key_M, Qt::NoModifier)));
    EXPECT_FALSE(controls.matchesMuteShortcut(KeyInput(Qt::Key_M, Qt::ShiftModifier)));
    controls.toggleMute();
    EXPECT_TRUE(calls.selfMuted());

    // Ctrl + Alt + M for mute, the left Control key for deafen.
    awaitTask(calls.updateMediaShortcuts(QStringLiteral("key:109:3"), QStringLiteral("control")));
    EXPECT_TRUE(controls.matchesMuteShortcut(KeyInput(Qt::Key_M, Qt::ControlModifier | Qt::AltModifier)));
    EXPECT_FALSE(controls.matchesMuteShortcut(KeyInput(Qt::Key_M, Qt::NoModifier)));
    const KeyInput leftControl(Qt::Key_Control, Qt::ControlModifier, KeyInput::Kind::down, false, 37, 0xFFE3);
    const KeyInput rightControl(Qt::Key_Control, Qt::ControlModifier, KeyInput::Kind::down, false, 105, 0xFFE4);
    EXPECT_TRUE(controls.matchesDeafenShortcut(leftControl));
    EXPECT_FALSE(controls.matchesDeafenShortcut(rightControl));
    controls.toggleDeafen();
    EXPECT_TRUE(calls.selfDeafened());

    // Push-to-talk and the capture flag read through.
    awaitTask(calls.updatePushToTalk(true, QStringLiteral("alt")));
    EXPECT_TRUE(controls.pushToTalkEnabled());
    EXPECT_EQ(controls.pushToTalkKey(), "alt");
    controls.setPushToTalkPressed(true);
    EXPECT_TRUE(calls.pushToTalkPressed());
    calls.setCapturingShortcut(true);
    EXPECT_TRUE(controls.capturingShortcut());
}

} // namespace
