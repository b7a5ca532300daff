// The Windows motion settings as the system reports them, changed for real (in the test's own Wine
// prefix) and put back afterwards.
#include "ui/foundation/system_animation_setting.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

BOOL readFlag(UINT action)
{
    BOOL value = FALSE;
    EXPECT_TRUE(SystemParametersInfoW(action, 0, &value, 0));
    return value;
}

// The control panel changes a setting and then broadcasts WM_SETTINGCHANGE to every top-level window
// (SystemParametersInfo does the broadcast on Windows when asked, Wine does not: the test sends it).
void announce(UINT action)
{
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, action, 0, SMTO_ABORTIFHUNG, 2000, &answer);
}

void setClientAreaAnimation(BOOL on)
{
    EXPECT_TRUE(SystemParametersInfoW(SPI_SETCLIENTAREAANIMATION, 0, reinterpret_cast<PVOID>(static_cast<INT_PTR>(on)), 0));
    announce(SPI_SETCLIENTAREAANIMATION);
}

void setScreenReader(BOOL on)
{
    EXPECT_TRUE(SystemParametersInfoW(SPI_SETSCREENREADER, static_cast<UINT>(on), nullptr, 0));
    announce(SPI_SETSCREENREADER);
}

// Delivers what the system posted to this thread, as the application's message loop would.
void pumpMessages()
{
    for (int round = 0; round < 20; ++round) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(10);
    }
}

TEST(WindowsMotionSetting, ReadsBothFlagsAndHearsTheirChanges)
{
    const BOOL animations = readFlag(SPI_GETCLIENTAREAANIMATION);
    const BOOL screenReader = readFlag(SPI_GETSCREENREADER);
    SystemAnimationSetting& setting = SystemAnimationSetting::platform();
    int changes = 0;
    setting.watch([&changes] { ++changes; });

    struct Step {
        BOOL animations;
        BOOL screenReader;
        SystemMotionFlags expected;
    };
    const Step steps[] = {
        {TRUE, FALSE, {false, false}},
        {FALSE, FALSE, {true, false}},
        {TRUE, TRUE, {false, true}},
        {FALSE, TRUE, {true, true}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "animations " << step.animations << ", screen reader " << step.screenReader);
        const int before = changes;
        setClientAreaAnimation(step.animations);
        setScreenReader(step.screenReader);
        pumpMessages();
        EXPECT_EQ(setting.flags(), step.expected);
        EXPECT_GT(changes, before) << "the change was not reported";
        EXPECT_EQ(setting.flags().reducesMotion(), step.expected.disableAnimations || step.expected.accessibleNavigation);
    }

    // Once the watcher is dropped, changes are read but no longer reported.
    setting.watch({});
    const int before = changes;
    setClientAreaAnimation(animations);
    setScreenReader(screenReader);
    pumpMessages();
    EXPECT_EQ(changes, before);
    EXPECT_EQ(setting.flags().disableAnimations, animations == FALSE);
}

} // namespace
