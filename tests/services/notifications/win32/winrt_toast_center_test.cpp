// The system's toast centre as this build meets it: under Wine, which has no toasts, it registers the
// program under HKCU (in the test's own prefix), then refuses, and refuses every toast, without failing.
#include "services/notifications/windows_toast.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

constexpr wchar_t kTestProgramKey[] = L"Software\\Classes\\AppUserModelId\\Quorvane.Tests.Toasts";

bool underWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

std::wstring registered(const wchar_t* name)
{
    wchar_t value[512] = {};
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, kTestProgramKey, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return L"(none)";
    return value;
}

WindowsToastIdentity testIdentity()
{
    WindowsToastIdentity identity;
    identity.appName = "Quorvane";
    identity.appUserModelId = "Quorvane.Tests.Toasts";
    identity.activatorGuid = "{B5B26320-6593-469D-88D0-907B5626FD89}";
    identity.iconPath = "C:\\Quorvane\\branding\\quorvane-windows-1.0.99.png";
    return identity;
}

struct WinrtToastCenterTest : ::testing::Test
{
    void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, kTestProgramKey); }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, kTestProgramKey); }
};

TEST_F(WinrtToastCenterTest, TheBuildsActivatorSettingIsABracedClassId)
{
    EXPECT_TRUE(isBracedGuid(QUORVANE_TOAST_ACTIVATOR_GUID)) << QUORVANE_TOAST_ACTIVATOR_GUID;
}

TEST_F(WinrtToastCenterTest, WithoutToastsItRegistersTheProgramThenRefusesAndRefusesEveryToast)
{
    if (!underWine())
        GTEST_SKIP() << "the system may have toasts";
    const auto center = WindowsToastCenter::platform();
    WindowsToastContent toast;
    toast.title = "noah · Général";
    toast.body = "Salut <b>!";
    toast.launch = "message:5";
    EXPECT_FALSE(center->show(toast).empty());

    EXPECT_FALSE(center->initialize(testIdentity()));
    EXPECT_EQ(registered(L"DisplayName"), L"Quorvane");
    EXPECT_EQ(registered(L"CustomActivator"), L"{B5B26320-6593-469D-88D0-907B5626FD89}");
    EXPECT_EQ(registered(L"IconUri"), L"C:\\Quorvane\\branding\\quorvane-windows-1.0.99.png");
    EXPECT_FALSE(center->show(toast).empty());

    // A later call asks the system again, with the same outcome; no picture forgets the old one.
    WindowsToastIdentity withoutIcon = testIdentity();
    withoutIcon.iconPath.reset();
    EXPECT_FALSE(center->initialize(withoutIcon));
    EXPECT_EQ(registered(L"IconUri"), L"(none)");
    EXPECT_FALSE(center->show(toast).empty());
}

TEST_F(WinrtToastCenterTest, AnIncompleteIdentityIsRefusedBeforeAnythingIsWritten)
{
    const auto center = WindowsToastCenter::platform();
    WindowsToastIdentity noId = testIdentity();
    noId.appUserModelId.clear();
    WindowsToastIdentity badGuid = testIdentity();
    badGuid.activatorGuid = "B5B26320-6593-469D-88D0-907B5626FD89";
    for (const WindowsToastIdentity& identity : {noId, badGuid}) {
        EXPECT_FALSE(center->initialize(identity));
        EXPECT_EQ(registered(L"DisplayName"), L"(none)");
    }
}

} // namespace
