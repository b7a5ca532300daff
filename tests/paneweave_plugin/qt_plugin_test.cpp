// The plug-in as the host and the application use it, on the Qt back end and the real engine (offscreen):
// start-up, the "paneweave" channel, native windows and their events, the C interface.
#include "paneweave_host.h"

#include "quorvane_engine/binary_messenger.h"
#include "quorvane_engine/method_channel.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstring>

namespace eng = quorvane::engine;

namespace {

struct Event {
    std::string name;
    int64_t viewId;
    int64_t token;
};
// File-level because the C callback carries no context. Tests share it and clear it before the
// step they want to observe.
std::vector<Event> callbackEvents;
void onEvent(const char* name, int64_t viewId, int64_t token, int64_t)
{
    callbackEvents.push_back({name, viewId, token});
}

// The application's end of the "paneweave" channel.
struct ApplicationSide {
    std::unique_ptr<eng::EngineMessenger> messenger;
    std::unique_ptr<eng::MethodChannel> channel;
    std::vector<eng::EncodableValue> onEvents;

    // Turns the asynchronous call into a blocking one: the reply arrives on the event loop, which
    // qWaitFor keeps running for up to five seconds. On a timeout the default reply is returned,
    // the same value as for a method that is not implemented, and only the failed expectation
    // tells them apart.
    eng::MethodReply call(const std::string& method, const eng::EncodableValue& arguments = {})
    {
        std::optional<eng::MethodReply> reply;
        auto result = std::make_unique<eng::MethodResultFunctions>(
            [&](const eng::EncodableValue& v) { reply = eng::MethodReply{eng::MethodReply::Kind::success, v, {}, {}, {}}; },
            [&](const std::string& code, const std::string& message, const eng::EncodableValue&) {
                reply = eng::MethodReply{eng::MethodReply::Kind::error, {}, code, message, {}};
            },
            [&] { reply = eng::MethodReply{}; });
        channel->invokeMethod(method, arguments, std::move(result));
        EXPECT_TRUE(QTest::qWaitFor([&] { return reply.has_value(); }, 5000)) << method;
        return reply.value_or(eng::MethodReply{});
    }
};

// Set once by startPlugin() and kept for the rest of the process, since all tests here work with
// the same engine.
QWindow* hostWindow = nullptr;
ApplicationSide* application = nullptr;

// Does its work on the first call only, so each test can begin with it and also run alone. The
// engine has to be prepared before the main view is created, and must exist before its messenger
// can be fetched.
void startPlugin()
{
    if (application)
        return;
    hostWindow = new QWindow();
    hostWindow->resize(640, 480);
    eng::EngineProject project;
    project.entryPointArguments = {"--un", "deux"};
    PaneweavePrepareEngine(project, hostWindow);
    PaneweaveCreateMainView(hostWindow, 640, 480, nullptr);
    application = new ApplicationSide;
    application->messenger = std::make_unique<eng::EngineMessenger>(
        QvEngineGetApplicationMessenger(PaneweaveGetEngineRef()));
    application->channel = std::make_unique<eng::MethodChannel>(application->messenger.get(), "paneweave");
    application->channel->setMethodCallHandler(
        [](const eng::MethodCall& call, std::unique_ptr<eng::MethodResult> result) {
            // Only events are kept, but every call is answered, so the plug-in's side is not left
            // waiting for a reply.
            if (call.method == "onEvent")
                application->onEvents.push_back(call.arguments);
            result->success();
        });
}

eng::EncodableValue viewArgs(int64_t viewId)
{
    return eng::EncodableMap{{"viewId", viewId}};
}

// The engine hands out the view's own window; the native window around it is its parent. An id
// without a view gives null.
QWindow* windowOf(int64_t viewId)
{
    QWindow* view = static_cast<QWindow*>(PaneweaveGetEngineHwnd(viewId));
    return view ? view->parent() : nullptr;
}

} // namespace

TEST(QtPlugin, StartsOneEngineAndPutsTheMainViewIntoTheHostWindow)
{
    // Holds only while nothing in the process has started the engine. The test therefore has to
    // come before those that call startPlugin(), and GoogleTest runs the tests of a suite in the
    // order they are defined unless shuffled.
    EXPECT_EQ(PaneweaveGetEngineRef(), nullptr);
    EXPECT_EQ(PaneweaveGetMainViewId(), -1);
    EXPECT_EQ(PaneweaveGetEngineHwnd(-1), nullptr);

    QWindow first;
    eng::EngineProject project;
    PaneweavePrepareEngine(project, &first);
    QvEngineRef engine = PaneweaveGetEngineRef();
    ASSERT_NE(engine, nullptr);
    startPlugin();  // prepares again with another host window
    // The second preparation must keep the running engine and not start another one.
    EXPECT_EQ(PaneweaveGetEngineRef(), engine);

    const int64_t mainId = PaneweaveGetMainViewId();
    EXPECT_GE(mainId, 0);
    auto* view = static_cast<QWindow*>(PaneweaveGetEngineHwnd(mainId));
    ASSERT_NE(view, nullptr);
    // The view goes into the window passed when the main view was created, not into the window of
    // the first preparation.
    EXPECT_EQ(view->parent(), hostWindow);
    EXPECT_EQ(view->geometry(), QRect(0, 0, 640, 480));
    EXPECT_EQ(pwv_check_exist(mainId), 1);
    // The host window is the main view's window: commands act on it.
    pwv_set_size(mainId, 700, 500);
    EXPECT_EQ(hostWindow->size(), QSize(700, 500));

    // Without a registration callback the plug-in registered itself: its channel answers.
    const eng::MethodReply reply = application->call("checkExistViewId", viewArgs(mainId));
    ASSERT_EQ(reply.kind, eng::MethodReply::Kind::success);
    EXPECT_EQ(reply.value, eng::EncodableValue(true));
}

TEST(QtPlugin, ChannelCreatesWindowsAndAnswersErrors)
{
    startPlugin();
    // Without options the window gets the defaults checked below: 800x600, hidden and centred in
    // the work area.
    const eng::MethodReply created = application->call("createWindow", eng::EncodableMap{});
    ASSERT_EQ(created.kind, eng::MethodReply::Kind::success);
    const int64_t id = created.value.get<int64_t>();
    QWindow* window = windowOf(id);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isVisible());
    const double ratio = window->devicePixelRatio();
    EXPECT_EQ(window->size(), QSize(800, 600));
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // Follows the centring in physical pixels, then the way back to logical ones, with the
    // fraction cut off. On a work area of 1920x1040 at the origin with a ratio of 1 this gives 560
    // and 220.
    EXPECT_EQ(window->framePosition(),
              QPoint(int(work.x() + (work.width() * ratio - 800 * ratio) / 2 / ratio),
                     int(work.y() + (work.height() * ratio - 600 * ratio) / 2 / ratio)));

    // No callback attached: the creation was announced on the channel.
    ASSERT_TRUE(QTest::qWaitFor([] { return !application->onEvents.empty(); }, 5000));
    EXPECT_EQ(application->onEvents.back(),
              eng::EncodableValue(eng::EncodableMap{{"eventName", "viewCreated"}, {"viewId", id}, {"token", int64_t{-1}}}));

    // An unknown view gives an error with a code and a message, whereas an unknown method on an
    // existing view is reported as not implemented.
    const eng::MethodReply missing = application->call("show", viewArgs(12345));
    EXPECT_EQ(missing.kind, eng::MethodReply::Kind::error);
    EXPECT_EQ(missing.code, "NO_WINDOW");
    EXPECT_EQ(missing.message, "No window for viewId");
    EXPECT_EQ(application->call("noSuch", viewArgs(id)).kind, eng::MethodReply::Kind::notImplemented);
    EXPECT_EQ(application->call("getTitleBarStyle", viewArgs(id)).value,
              eng::EncodableValue(eng::EncodableMap{{"style", "normal"}, {"windowButtonVisibility", true}}));
}

TEST(QtPlugin, CloseProtocolOverRealWindowEvents)
{
    startPlugin();
    pwv_set_event_callback(&onEvent);
    pwv_set_terminate_after_last(0);
    // Text reaches the C interface through shared buffers, so the title has to be in place before
    // the create call. The second buffer is emptied so that no earlier text is passed along.
    std::strcpy(reinterpret_cast<char*>(pwv_str_buf_ptr()), "Réglages");
    pwv_str_buf2_ptr()[0] = 0;
    // The first argument is the caller's token. It comes back with the viewCreated event, by which
    // a caller can match the event to its request.
    const int64_t id = pwv_create_window(4, 300, 200, 1, 0, 0, 0, -1);
    ASSERT_GE(id, 0);
    QWindow* window = windowOf(id);
    EXPECT_EQ(window->title(), QString::fromUtf8("Réglages"));
    ASSERT_FALSE(callbackEvents.empty());
    EXPECT_EQ(callbackEvents.back().name, "viewCreated");
    EXPECT_EQ(callbackEvents.back().token, 4);

    pwv_show(id);
    EXPECT_TRUE(window->isVisible());
    callbackEvents.clear();
    pwv_close_window(id);  // a posted close: answered on the event loop
    ASSERT_TRUE(QTest::qWaitFor([] { return !callbackEvents.empty(); }, 5000));
    // A close passes two gates. With neither flag set the plug-in only asks with preconfirm-close,
    // with the first set it asks with confirm-close, and with both set the window is really
    // destroyed.
    EXPECT_EQ(callbackEvents[0].name, "preconfirm-close");
    EXPECT_EQ(callbackEvents[0].viewId, id);
    EXPECT_TRUE(window->isVisible());  // the window stays
    // A close from the window system itself enters the same protocol.
    callbackEvents.clear();
    pwv_set_pre_confirm(id, 1);
    // The refused close makes close() return false. The event is raised during the call itself, so
    // it can be checked without waiting.
    EXPECT_FALSE(window->close());
    EXPECT_EQ(callbackEvents.size(), 1u);
    EXPECT_EQ(callbackEvents[0].name, "confirm-close");
    pwv_set_confirm(id, 1);
    // QPointer turns null when the window is deleted. The plain pointer must not be used after
    // that, so the wait looks at the guard.
    QPointer<QWindow> guard(window);
    pwv_close_window(id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 5000));
    EXPECT_EQ(pwv_check_exist(id), 0);
}

TEST(QtPlugin, WindowStatesBecomeEvents)
{
    startPlugin();
    pwv_set_event_callback(&onEvent);
    const int64_t id = pwv_create_window(0, 300, 200, 1, 0, 0, 0, -1);
    pwv_show(id);
    QWindow* window = windowOf(id);
    callbackEvents.clear();
    std::vector<std::string> names;
    // Rebuilds the list on each call and leaves out focus and blur, whose number and place depend
    // on how the platform activates windows.
    auto stateEvents = [&] {
        names.clear();
        for (const auto& e : callbackEvents) {
            if (e.name != "focus" && e.name != "blur")
                names.push_back(e.name);
        }
        return names;
    };
    // Waits for at least the given number, so an extra event does not cause a timeout here. It is
    // caught by the exact comparison at the end.
    auto waitFor = [&](size_t count) { return QTest::qWaitFor([&] { return stateEvents().size() >= count; }, 5000); };
    window->showMaximized();
    // Each change is awaited before the next is made, so every state is reported on its own.
    EXPECT_TRUE(waitFor(1));
    EXPECT_EQ(pwv_is_maximized(id), 1);
    window->showNormal();
    EXPECT_TRUE(waitFor(2));
    window->showMinimized();
    EXPECT_TRUE(waitFor(3));
    // The same call as after maximizing, but the window comes from the minimized state, so the
    // event must be restore and not unmaximize.
    window->showNormal();
    EXPECT_TRUE(waitFor(4));
    // Runs the event loop once more, so that a surplus event already waiting would show up in the
    // comparison.
    QTest::qWait(0);
    EXPECT_EQ(stateEvents(), (std::vector<std::string>{"maximize", "unmaximize", "minimize", "restore"}));

    // Long titles are cut inside the buffer, never inside a character.
    window->setTitle(QString(8190, QLatin1Char('a')) + QString::fromUtf8("é"));
    EXPECT_EQ(pwv_get_title(id), 1);
    // The text limit is 8191 bytes. The last character takes two bytes in UTF-8 and would end at
    // 8192, so it is dropped whole and 8190 remain.
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(pwv_str_buf_ptr())), 8190u);
    window->setTitle(QString(9000, QLatin1Char('a')));
    pwv_get_title(id);
    // Here every character is one byte, so the text fills the limit exactly.
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(pwv_str_buf_ptr())), 8191u);
}

TEST(QtPlugin, AnOpenedWindowsViewIsShownInsideItAndDrawsEveryChange)
{
    startPlugin();
    const int64_t id = pwv_create_window(0, 360, 300, 1, 0, 0, 0, -1);
    ASSERT_GE(id, 0);
    // The cast gives null when the view is not a Qt Quick window, which the next check reports.
    auto* view = qobject_cast<QQuickWindow*>(static_cast<QWindow*>(PaneweaveGetEngineHwnd(id)));
    ASSERT_NE(view, nullptr);
    QWindow* window = view->parent();
    ASSERT_NE(window, nullptr);
    view->setColor(QColor(0x10, 0x20, 0x30));
    pwv_show(id);
    // Only a view that can be seen is drawn by the scene graph: a hidden one kept the window's first pixels.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isExposed(); }, 5000));
    EXPECT_TRUE(view->isVisible());
    // Created once the view is exposed, so at least one more frame has to be swapped for the wait
    // to succeed.
    QSignalSpy frames(view, &QQuickWindow::frameSwapped);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frames.isEmpty(); }, 5000));

    // A change after the first frame is drawn, and the view follows the window's size.
    frames.clear();
    view->setColor(QColor(0xF0, 0x80, 0x10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frames.isEmpty(); }, 5000));
    // Emptied before the resize, so the wait needs a frame drawn after this point and not one left
    // from the colour change.
    frames.clear();
    const QSize before = window->size();
    pwv_set_size(id, 440, 380);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->size() == window->size() && !frames.isEmpty(); }, 5000));
    EXPECT_GT(window->width(), before.width());
    EXPECT_EQ(view->geometry(), QRect(QPoint(0, 0), window->size()));
    const QImage drawn = view->grabWindow();
    // The bottom right corner lies outside the former 360x300 area, so the new colour there shows
    // that the view really draws its enlarged part.
    EXPECT_EQ(drawn.pixelColor(drawn.width() - 1, drawn.height() - 1), QColor(0xF0, 0x80, 0x10));
}

TEST(QtPlugin, SizeLimitsAndStylesReachTheWindow)
{
    startPlugin();
    const int64_t id = pwv_create_window(0, 300, 200, 1, 0, 0, 0, -1);
    QWindow* window = windowOf(id);
    const double ratio = window->devicePixelRatio();
    pwv_set_min_size(id, 200, 100);
    EXPECT_EQ(window->minimumSize(), QSize(200, 100));
    // A height of -1 sets no limit in that direction, so only the width is checked.
    pwv_set_max_size(id, 400, -1);
    EXPECT_EQ(window->maximumWidth(), 400);
    // A fixed size is expressed by making the minimum and the maximum equal to the current size,
    // in place of the limits set before.
    pwv_set_resizable(id, 0);
    EXPECT_EQ(window->minimumSize(), window->size());
    EXPECT_EQ(window->maximumSize(), window->size());
    pwv_set_always_on_top(id, 1);
    EXPECT_TRUE(window->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(pwv_is_always_on_top(id), 1);
    pwv_set_closable(id, 0);
    EXPECT_FALSE(window->flags() & Qt::WindowCloseButtonHint);
    pwv_set_closable(id, 1);
    pwv_set_opacity(id, 0.5);
    // 0.5 * 255 is 127.5 and is cut to a byte value of 127, so the window reports about 0.498 and
    // not 0.5.
    EXPECT_NEAR(window->opacity(), 127 / 255.0, 1e-6);
    pwv_get_frame(id);
    // Slot 2 holds the width. Multiplying and dividing by the ratio repeats the conversion to
    // physical pixels and back, so that the exact comparison of doubles sees the same rounding.
    EXPECT_EQ(pwv_rect_buf_ptr()[2], window->frameGeometry().width() * ratio / ratio);
}

TEST(QtPlugin, DisplaysDescribeTheScreens)
{
    startPlugin();
    ASSERT_EQ(pwv_get_all_displays(), 1);
    const std::string json = reinterpret_cast<const char*>(pwv_screen_str_buf_ptr());
    QScreen* screen = QGuiApplication::primaryScreen();
    // The name is inserted without escaping, so the search relies on a screen name with no
    // character that JSON would escape, such as a quote or a backslash.
    const QString expectedName = QStringLiteral("\"name\":\"%1\"").arg(screen->name());
    EXPECT_NE(json.find(expectedName.toStdString()), std::string::npos) << json;
    EXPECT_EQ(json.front(), '[');
    ASSERT_EQ(pwv_get_primary_display(), 1);
    EXPECT_NE(std::string(reinterpret_cast<const char*>(pwv_screen_str_buf_ptr())).find("\"scaleFactor\":"),
              std::string::npos);
}
