// The plug-in on its Win32 back end, run under Wine against the in-memory engine: a plain child window
// stands in for each view, and real window messages drive the rules.
#include "paneweave_host.h"
#include "win32/win32_window_system.h"

#include "quorvane_engine/fake_engine.h"
#include "quorvane_engine/method_channel.h"

#include <windows.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace eng = quorvane::engine;

namespace {

// Shared by the tests of this run and holding names only, in order of arrival. A test clears it
// just before the action it measures, because creating windows may already have added entries.
std::vector<std::string> events;
void onEvent(const char* name, int64_t, int64_t, int64_t)
{
    events.emplace_back(name);
}

// A WS_CHILD window cannot be created without a parent, so new view windows start here until the
// plug-in moves them into their own window. It must exist before the first view is made.
HWND parking = nullptr;

QvNativeWindow makeViewWindow(void*, int64_t, int width, int height)
{
    return CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height, parking, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

void destroyViewWindow(void*, QvNativeWindow window)
{
    DestroyWindow(static_cast<HWND>(window));
}

// The host's main window: hides on close, offers every other message to the plug-in.
LRESULT CALLBACK hostProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Answered before the plug-in is asked, so the plug-in never sees this close. Returning 0 also
    // keeps DefWindowProcW from destroying the window, which later tests still use as the main
    // view's parent.
    if (message == WM_CLOSE) {
        ShowWindow(window, SW_HIDE);
        return 0;
    }
    int64_t result = 0;
    if (PaneweaveHandleWindowProc(window, message, wParam, lParam, &result))
        return static_cast<LRESULT>(result);
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND makeHostWindow()
{
    static bool registered = false;
    // A class name can be registered only once per process, and this function runs more than once.
    if (!registered) {
        WNDCLASSW c{};
        c.lpfnWndProc = hostProcedure;
        c.hInstance = GetModuleHandleW(nullptr);
        c.lpszClassName = L"TEST_HOST_WINDOW";
        RegisterClassW(&c);
        registered = true;
    }
    return CreateWindowExW(0, L"TEST_HOST_WINDOW", L"Quorvane", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
}

// Runs window messages and engine tasks in turn, since handling one may queue the other. Three
// rounds let such a chain settle while keeping the wait bounded; work queued by the last engine
// pass stays for the next call. A WM_QUIT in the queue is taken out like any other message and
// does not stop the loop.
void pump(QvEngineRef engine)
{
    MSG msg;
    for (int round = 0; round < 3; ++round) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        QvFakeEngineRunPending(engine);
    }
}

// Plays the application's side of the channel. The channel holds a plain pointer to the messenger,
// so the messenger is declared first and would be destroyed last.
struct Application {
    std::unique_ptr<eng::EngineMessenger> messenger;
    std::unique_ptr<eng::MethodChannel> channel;

    // Turns the asynchronous call into a blocking one: the three callbacks write to a local
    // variable, and pumping delivers the answer before the function returns. The callbacks refer
    // to that local, so an answer must not arrive later than the pump. With no answer the test is
    // marked failed and a default reply is returned, the same value that a "not implemented"
    // answer stores.
    eng::MethodReply call(const std::string& method, const eng::EncodableValue& arguments)
    {
        std::optional<eng::MethodReply> reply;
        auto result = std::make_unique<eng::MethodResultFunctions>(
            [&](const eng::EncodableValue& v) { reply = eng::MethodReply{eng::MethodReply::Kind::success, v, {}, {}, {}}; },
            [&](const std::string& code, const std::string& message, const eng::EncodableValue&) {
                reply = eng::MethodReply{eng::MethodReply::Kind::error, {}, code, message, {}};
            },
            [&] { reply = eng::MethodReply{}; });
        channel->invokeMethod(method, arguments, std::move(result));
        pump(PaneweaveGetEngineRef());
        EXPECT_TRUE(reply.has_value()) << method;
        return reply.value_or(eng::MethodReply{});
    }
};

HWND host = nullptr;
Application* application = nullptr;

// Sets up the one engine, main view and channel that the tests share, and does nothing on later
// calls. Nothing here is torn down between tests, so windows and settings made by one test are
// still there for the next.
void start()
{
    if (application)
        return;
    parking = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, GetModuleHandleW(nullptr),
                              nullptr);
    host = makeHostWindow();
    eng::EngineProject project;
    PaneweavePrepareEngine(project, host);
    QvEngineRef engine = PaneweaveGetEngineRef();
    // The factory has to be in place before the main view is created, because that view's window
    // comes from makeViewWindow.
    QvFakeEngineSetWindowFactory(engine, makeViewWindow, destroyViewWindow, nullptr);
    PaneweaveCreateMainView(host, 640, 480, nullptr);
    application = new Application;
    application->messenger = std::make_unique<eng::EngineMessenger>(QvEngineGetApplicationMessenger(engine));
    application->channel = std::make_unique<eng::MethodChannel>(application->messenger.get(), "paneweave");
    // Set last, so events raised while the main view is being created are not recorded.
    pwv_set_event_callback(&onEvent);
}

// The engine's handle is the view's child window; its parent is the top-level window that receives
// the messages the tests send.
HWND windowOf(int64_t viewId)
{
    return GetParent(static_cast<HWND>(PaneweaveGetEngineHwnd(viewId)));
}

// Returns -1 for any answer other than success, so callers can test the id with a simple
// comparison against zero.
int64_t newWindow(const eng::EncodableMap& options = {})
{
    const eng::MethodReply reply = application->call("createWindow", options);
    return reply.kind == eng::MethodReply::Kind::success ? reply.value.get<int64_t>() : -1;
}

SIZE clientSize(HWND window)
{
    RECT r{};
    GetClientRect(window, &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

} // namespace

TEST(Win32Plugin, StartsOneEngineWithTheMainViewInTheHostWindow)
{
    // These checks need a process in which no engine has been prepared yet, so they come before
    // the first call of start().
    EXPECT_EQ(PaneweaveGetEngineRef(), nullptr);
    EXPECT_EQ(PaneweaveGetMainViewId(), -1);
    EXPECT_EQ(PaneweaveGetEngineHwnd(-1), nullptr);
    // The engine is first prepared with a different window. start() then prepares again with its
    // own host and must get the same engine back, while the main view goes into the window passed
    // to PaneweaveCreateMainView.
    HWND first = makeHostWindow();
    PaneweavePrepareEngine(eng::EngineProject{}, first);
    QvEngineRef engine = PaneweaveGetEngineRef();
    ASSERT_NE(engine, nullptr);
    start();
    EXPECT_EQ(PaneweaveGetEngineRef(), engine);
    EXPECT_EQ(std::string(QvFakeEngineGetRecord(engine)->application_path), "data/app.so");

    const int64_t mainId = PaneweaveGetMainViewId();
    EXPECT_EQ(mainId, 0);
    HWND view = static_cast<HWND>(PaneweaveGetEngineHwnd(mainId));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(GetParent(view), host);
    RECT r{};
    // The view has to fill the host's client area, not its outer rectangle, so its width is
    // compared with the client width.
    GetWindowRect(view, &r);
    EXPECT_EQ(r.right - r.left, clientSize(host).cx);

    // Registered under "PaneweavePlugin": the channel answers.
    EXPECT_EQ(application->call("checkExistViewId", eng::EncodableMap{{"viewId", mainId}}).value,
              eng::EncodableValue(true));
    // WM_CLOSE of the host window is the host's own: the window hides and no view event is sent.
    events.clear();
    // SendMessageW returns only after the window procedure has run, so the empty event list can be
    // checked without pumping.
    SendMessageW(host, WM_CLOSE, 0, 0);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(IsWindow(host));
}

TEST(Win32Plugin, NewWindowIsCentredInTheWorkAreaAtTheDefaultSize)
{
    start();
    const int64_t id = newWindow();
    ASSERT_GE(id, 0);
    HWND window = windowOf(id);
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    EXPECT_STREQ(className, L"PANEWEAVE_HOST_WINDOW");
    EXPECT_FALSE(IsWindowVisible(window));
    // The default size is that of the client area, while the centring below uses the outer
    // rectangle, which also includes the frame and title bar.
    const SIZE client = clientSize(window);
    EXPECT_EQ(client.cx, 800);
    EXPECT_EQ(client.cy, 600);
    RECT r{};
    GetWindowRect(window, &r);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
    const RECT& work = info.rcWork;
    // The space left over is halved and added to the work area's origin, which is not zero when a
    // taskbar sits at the left or top. With a work area 1920 wide and a window 816 wide, the left
    // edge is 552 pixels in.
    EXPECT_EQ(r.left, work.left + ((work.right - work.left) - (r.right - r.left)) / 2);
    EXPECT_EQ(r.top, work.top + ((work.bottom - work.top) - (r.bottom - r.top)) / 2);

    // A 64-bit width is not a number for the creator; a 32-bit one is.
    const int64_t other = newWindow(eng::EncodableMap{{"width", int64_t{500}}, {"height", int32_t{300}}});
    // The rejected width falls back to the default by itself; the height given beside it is still
    // used.
    EXPECT_EQ(clientSize(windowOf(other)).cx, 800);
    EXPECT_EQ(clientSize(windowOf(other)).cy, 300);

    const eng::MethodReply missing = application->call("minimize", eng::EncodableMap{{"viewId", int64_t{999}}});
    EXPECT_EQ(missing.code, "NO_WINDOW");
    EXPECT_EQ(missing.message, "No window for viewId");
}

TEST(Win32Plugin, CloseProtocolOnRealMessages)
{
    start();
    pwv_set_terminate_after_last(0);
    const int64_t id = pwv_create_window(1, 300, 200, 1, 0, 0, 0, -1);
    HWND window = windowOf(id);
    events.clear();
    // Both later flags are set while the first question is still open, which shows that the
    // pre-confirm question comes first whatever they hold.
    pwv_set_prevent_close(id, 1);
    pwv_set_confirm(id, 1);
    EXPECT_EQ(SendMessageW(window, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(events, std::vector<std::string>{"preconfirm-close"});
    EXPECT_TRUE(IsWindow(window));

    // With pre-confirm and confirm set and prevention off, no question is left and the close
    // destroys the window. pwv_close_window only posts the close, so the pump is needed before the
    // result can be checked.
    pwv_set_pre_confirm(id, 1);
    pwv_set_prevent_close(id, 0);
    pwv_close_window(id);
    pump(PaneweaveGetEngineRef());
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(pwv_check_exist(id), 0);

    // A popup's close destroys it and then reports it.
    const int64_t owner = pwv_create_window(2, 300, 200, 1, 0, 0, 0, -1);
    const int64_t popup = pwv_create_popup(3, owner, 100, 100);
    HWND popupWindow = windowOf(popup);
    EXPECT_EQ(GetWindow(popupWindow, GW_OWNER), windowOf(owner));
    events.clear();
    // Sent rather than posted, so the popup is already gone and its event recorded when the call
    // returns.
    SendMessageW(popupWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(events, std::vector<std::string>{"popup-closed"});
    EXPECT_FALSE(IsWindow(popupWindow));
}

TEST(Win32Plugin, MessageRulesOnThePluginWindows)
{
    start();
    const int64_t id = pwv_create_window(1, 300, 200, 1, 0, 0, 0, -1);
    HWND window = windowOf(id);

    pwv_set_aspect_ratio(id, 2.0);
    // The rectangle is 801 wide and the ratio is 2.0, so dragging the right edge sets the height
    // to 801 / 2, cut to 400. The handler rewrites the rectangle in place through lParam.
    RECT sizing{0, 0, 801, 100};
    SendMessageW(window, WM_SIZING, WMSZ_RIGHT, reinterpret_cast<LPARAM>(&sizing));
    EXPECT_EQ(sizing.bottom, 400);

    pwv_set_resizable(id, 0);
    // HTNOWHERE keeps the system from finding a sizing edge under the pointer; the style bit
    // checked next removes the sizing frame itself.
    EXPECT_EQ(SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(10, 10)), HTNOWHERE);
    EXPECT_EQ(GetWindowLongPtrW(window, GWL_STYLE) & WS_THICKFRAME, 0);

    pwv_set_min_size(id, 123, 0);
    MINMAXINFO limits{};
    SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    // Limits are scaled by the window's DPI, so 123 comes back unchanged only at 96 DPI.
    EXPECT_EQ(limits.ptMinTrackSize.x, 123);

    // The close button belongs to the class: every plug-in window loses it.
    const int64_t other = pwv_create_window(1, 300, 200, 1, 0, 0, 0, -1);
    pwv_set_closable(id, 0);
    EXPECT_EQ(pwv_is_closable(other), 0);
    EXPECT_NE(GetClassLongPtrW(windowOf(other), GCL_STYLE) & CS_NOCLOSE, 0u);
    // Put back because the class style is shared: without this, windows made by later tests would
    // have no working close button either.
    pwv_set_closable(id, 1);

    pwv_set_always_on_top(id, 1);
    EXPECT_NE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);

    // Titles: UTF-8 in, UTF-8 out, and the 8,191-byte buffer rule.
    std::strcpy(reinterpret_cast<char*>(pwv_str_buf_ptr()), "Salon « général »");
    // The title travels through the shared string buffer, so the text must be written there just
    // before this call. pwv_get_title below overwrites the same buffer.
    pwv_set_title(id);
    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    EXPECT_STREQ(title, L"Salon « général »");
    // Each "a" is one byte in UTF-8, so 9,000 characters exceed the buffer and the title is cut to
    // 8,191 bytes, still ending in a null.
    SetWindowTextW(window, std::wstring(9000, L'a').c_str());
    ASSERT_EQ(pwv_get_title(id), 1);
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(pwv_str_buf_ptr())), 8191u);
}

TEST(Win32Plugin, ModalDialogDisablesItsOwnerUntilDestroyed)
{
    start();
    const int64_t owner = pwv_create_window(1, 300, 200, 1, 0, 0, 0, -1);
    const int64_t dialog = pwv_create_modal_dialog(2, owner, 200, 100, 1, 1, 0, 0, 0);
    ASSERT_GE(dialog, 0);
    EXPECT_EQ(GetWindow(windowOf(dialog), GW_OWNER), windowOf(owner));
    HWND ownerWindow = windowOf(owner);
    // The owner is checked as disabled after this call, and destroying the dialog must enable it
    // again, or the owner would stay deaf to input.
    pwv_complete_modal_dialog(dialog);
    EXPECT_FALSE(IsWindowEnabled(ownerWindow));
    pwv_destroy_window(dialog);
    EXPECT_TRUE(IsWindowEnabled(ownerWindow));
}

namespace {

// Returns a copy, because the next display query writes to the same buffer; the test below keeps
// the full list while it reads the primary display.
std::string screenText()
{
    return reinterpret_cast<const char*>(pwv_screen_str_buf_ptr());
}

// The result is searched for as text, so key order and the lack of spaces must match the plug-in's
// JSON exactly. A rectangle from (0, 40) to (1920, 1080) gives x 0, y 40, width 1920 and height
// 1040.
std::string windowsRect(const RECT& r)
{
    return "{\"x\":" + std::to_string(r.left) + ",\"y\":" + std::to_string(r.top) + ",\"width\":" +
           std::to_string(r.right - r.left) + ",\"height\":" + std::to_string(r.bottom - r.top) + "}";
}

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

} // namespace

TEST(Win32Displays, AreTheSystemsMonitorsInTheDisplayJson)
{
    start();
    std::vector<HMONITOR> monitors;
    // The callback is a plain function pointer and so cannot capture; the vector travels through
    // the LPARAM instead. Returning TRUE keeps the enumeration going to the last monitor.
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM list) -> BOOL {
            reinterpret_cast<std::vector<HMONITOR>*>(list)->push_back(monitor);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&monitors));
    ASSERT_FALSE(monitors.empty());

    ASSERT_EQ(pwv_get_all_displays(), 1);
    const std::string all = screenText();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all.front(), '[');
    EXPECT_EQ(all.back(), ']');
    EXPECT_EQ(occurrences(all, "\"physicalBounds\""), monitors.size());

    MONITORINFOEXW primary{};
    // The size of the extended structure tells GetMonitorInfoW to fill in the device name as well.
    primary.cbSize = sizeof primary;
    // The primary monitor's top-left corner is the origin of the virtual screen, so this point
    // finds it.
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &primary));
    ASSERT_EQ(pwv_get_primary_display(), 1);
    const std::string main = screenText();
    EXPECT_NE(main.find("\"physicalBounds\":" + windowsRect(primary.rcMonitor)), std::string::npos) << main;
    EXPECT_NE(main.find("\"physicalWorkArea\":" + windowsRect(primary.rcWork)), std::string::npos) << main;
    // The device name, with its backslashes escaped.
    std::string name;
    for (const wchar_t* c = primary.szDevice; *c; ++c) {
        if (*c == L'\\')
            name += "\\\\";
        else
            name.push_back(static_cast<char>(*c));
    }
    EXPECT_NE(main.find("\"name\":\"" + name + "\""), std::string::npos) << main;
    // The primary display's object must appear in the list character for character, so both
    // queries have to write a display the same way.
    EXPECT_NE(all.find(main), std::string::npos);
}

// The process's identity is decided once (here from the executable's name, the first engine of this run
// having applied it); a menu item's icon becomes an ICO of two square
// PNG images, 16 and 32 pixels, from a 64 x 32 image (stretched).
TEST(Win32Plugin, IdentityIsAppliedOnceAndMenuIconsAreSquareIcoFiles)
{
    paneweave::win32::Win32Shell shell;
    shell.applyApplicationIdentity();
    // The expected id contains the test program's own file name, so renaming the executable
    // changes it.
    EXPECT_EQ(paneweave::win32::Win32Shell::applicationIdForTests(), L"Paneweave.paneweave_plugin_win32_tests");

    const std::wstring path = paneweave::win32::WriteTaskbarIcon(-3, "iVBORw0KGgoAAAANSUhEUgAAAEAAAAAgCAYAAACinX6EAAAAWElEQVR4nO3QMREAMBDDsPAn/YWhoR60+7zb7mfTAVoDdIDWAB2gNUAHaA3QAVoDdIDWAB2gNUAHaA3QAVoDdIDWAB2gNUAHaA3QAVoDdIDWAB2gNUAHaA8g8vDiJft7OwAAAABJRU5ErkJggg==");
    ASSERT_FALSE(path.empty());
    EXPECT_NE(path.find(L"paneweave_taskbar_icons\\menu_-3.ico"), std::wstring::npos);
    std::ifstream file(path.c_str(), std::ios::binary);
    const std::vector<unsigned char> ico((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The two-entry directory is 38 bytes long, so this also makes the fixed reads up to ico[35]
    // valid.
    ASSERT_GT(ico.size(), 38u);
    EXPECT_EQ(ico[4], 2);
    EXPECT_EQ(ico[6], 16);
    EXPECT_EQ(ico[22], 32);
    // Reads the low two bytes of the second image's offset, enough while the first image ends
    // below 65,536.
    const std::size_t second = ico[34] | (ico[35] << 8);
    // In a PNG the signature, chunk length and chunk type take 16 bytes, so the width is at 16 and
    // the height at 20. Both are four bytes, and sides of 16 and 32 fit in the last one.
    auto side = [&](std::size_t at, std::size_t field) { return ico[at + field + 3]; };  // low byte of the big-endian value
    EXPECT_EQ(side(38, 16), 16);
    EXPECT_EQ(side(38, 20), 16);
    EXPECT_EQ(side(second, 16), 32);
    EXPECT_EQ(side(second, 20), 32);
    // Data that cannot be decoded gives an empty path, which is how a caller learns that there is
    // no icon file.
    EXPECT_TRUE(paneweave::win32::WriteTaskbarIcon(4, "not base64 !").empty());
}
