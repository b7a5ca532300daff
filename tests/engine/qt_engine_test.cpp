// The Qt Quick engine: the application library loaded by path, views rendered offscreen from one QML
// engine, frame callbacks on the UI thread, and queued channel delivery on the Qt event loop.
#include "quorvane_engine/engine.h"
#include "quorvane_engine/engine_qt.h"
#include "quorvane_engine/method_channel.h"
#include "quorvane_engine/plugin_registrar.h"
#include "quorvane_engine/shared_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLibrary>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace quorvane::engine;

namespace {

QvEngineProperties properties(const char* application, int count = 0, const char* const* arguments = nullptr)
{
    QvEngineProperties p{};
    p.struct_size = sizeof p;
    p.assets_path = "data/assets";
    p.icu_data_path = "data/icudtl.dat";
    p.application_path = application;
    p.argument_count = count;
    p.arguments = arguments;
    return p;
}

std::vector<std::int64_t> viewIds(QvEngineRef engine)
{
    std::vector<std::int64_t> ids(QvEngineGetViewIds(engine, nullptr, 0));
    QvEngineGetViewIds(engine, ids.data(), ids.size());
    return ids;
}

QColor centre(QQuickWindow* window)
{
    const QImage image = window->grabWindow();
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

struct FrameLog {
    std::vector<Qt::HANDLE> threads;
    static void on(void* self, std::int64_t) { static_cast<FrameLog*>(self)->threads.push_back(QThread::currentThreadId()); }
};

} // namespace

TEST(QtEngine, RunsTheApplicationLibraryWhichShowsTwoViewsOfOneEngine)
{
    const char* const arguments[] = {"--quorvane-restart-after-pid=4242", "", "quorvane://invite/Ab_c-12 x", "«é»"};
    const auto p = properties("data/app.so", 4, arguments);
    QvEngineRef engine = QvEngineCreate(&p);
    ASSERT_NE(engine, nullptr);
    ASSERT_EQ(QvEngineRun(engine, nullptr), 1);
    EXPECT_TRUE(viewIds(engine).empty()) << "the application starts from the event loop";

    QLibrary app(QDir(QCoreApplication::applicationDirPath()).filePath("data/app.so"));
    ASSERT_TRUE(app.load());
    using Arguments = const std::vector<std::string>* (*)();
    using Controller = QvViewControllerRef (*)(int);
    const auto received = reinterpret_cast<Arguments>(app.resolve("qv_test_app_arguments"));
    const auto controller = reinterpret_cast<Controller>(app.resolve("qv_test_app_controller"));
    ASSERT_TRUE(received && controller);

    ASSERT_TRUE(QTest::qWaitFor([&] { return viewIds(engine).size() == 2; }));
    EXPECT_EQ(*received(), (std::vector<std::string>{arguments, arguments + 4}));
    EXPECT_EQ(viewIds(engine), (std::vector<std::int64_t>{0, 1}));

    QQuickWindow* red = quickWindow(QvEngineGetView(engine, 0));
    QQuickWindow* blue = quickWindow(QvEngineGetView(engine, 1));
    ASSERT_TRUE(red && blue);
    EXPECT_EQ(static_cast<void*>(red), QvViewGetNativeWindow(QvEngineGetView(engine, 0)));
    EXPECT_EQ(red->size(), QSize(160, 120));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(red) && QTest::qWaitForWindowExposed(blue));
    EXPECT_EQ(centre(red), QColor("#ff0000"));
    EXPECT_EQ(centre(blue), QColor("#0000ff"));
    // Both views' content comes from the one QML engine.
    const auto items = blue->contentItem()->childItems();
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(qmlEngine(items.first()), qmlEngine(engine));

    int changes = 0;
    QvEngineAddViewsListener(engine, [](void* count) { ++*static_cast<int*>(count); }, &changes);
    QvViewControllerDestroy(controller(0));
    EXPECT_EQ(viewIds(engine), std::vector<std::int64_t>{1});
    EXPECT_EQ(QvEngineGetView(engine, 0), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes > 0; }));
    EXPECT_EQ(centre(blue), QColor("#0000ff")) << "the other view is still live";

    QvEngineDestroy(engine);
}

TEST(QtEngine, RunFailsForAMissingLibraryOrEntryPoint)
{
    const auto missing = properties("data/none.so");
    QvEngineRef engine = QvEngineCreate(&missing);
    EXPECT_EQ(QvEngineRun(engine, nullptr), 0);
    QvEngineDestroy(engine);

    const auto app = properties("data/app.so");
    engine = QvEngineCreate(&app);
    EXPECT_EQ(QvEngineRun(engine, "no_such_entry"), 0);
    QvEngineDestroy(engine);
}

TEST(QtEngine, TheTextureAtlasIsSmallUnlessTheEnvironmentSizesIt)
{
    struct Case {
        const char* width;  // nullptr: not set when the engine is made
        const char* height;
        const char* expectedWidth;
        const char* expectedHeight;
    };
    const Case cases[] = {
        {nullptr, nullptr, "512", "512"},
        {"2048", nullptr, "2048", "512"},
        {"1024", "4096", "1024", "4096"},
    };
    const std::optional<QByteArray> saved[] = {
        qEnvironmentVariableIsSet("QSG_ATLAS_WIDTH") ? std::optional(qgetenv("QSG_ATLAS_WIDTH")) : std::nullopt,
        qEnvironmentVariableIsSet("QSG_ATLAS_HEIGHT") ? std::optional(qgetenv("QSG_ATLAS_HEIGHT")) : std::nullopt,
    };
    for (const Case& c : cases) {
        qunsetenv("QSG_ATLAS_WIDTH");
        qunsetenv("QSG_ATLAS_HEIGHT");
        if (c.width)
            qputenv("QSG_ATLAS_WIDTH", c.width);
        if (c.height)
            qputenv("QSG_ATLAS_HEIGHT", c.height);
        const auto p = properties("data/app.so");
        QvEngineRef engine = QvEngineCreate(&p);
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(qgetenv("QSG_ATLAS_WIDTH"), c.expectedWidth) << (c.width ? c.width : "unset");
        EXPECT_EQ(qgetenv("QSG_ATLAS_HEIGHT"), c.expectedHeight) << (c.height ? c.height : "unset");
        QvEngineDestroy(engine);
    }
    const char* names[] = {"QSG_ATLAS_WIDTH", "QSG_ATLAS_HEIGHT"};
    for (int i = 0; i < 2; ++i) {
        if (saved[i])
            qputenv(names[i], *saved[i]);
        else
            qunsetenv(names[i]);
    }
}

// Qt Quick reads the choices from the environment when it sets the first window's format, and the X11 GL
// integration when it chooses the render loop; a value the member gave, even empty (which asks for the plane or
// the driver's probe), stays. The depth and stencil planes go together: a software GL driver offers a stencil only
// with a depth plane. The driver's probe is a throw-away context made only to choose the loop.
TEST(QtEngine, ThePlanesAndTheDriversProbeAreLeftOutUnlessTheEnvironmentAsksForThem)
{
    for (const char* name : {"QSG_NO_DEPTH_BUFFER", "QSG_NO_STENCIL_BUFFER", "QT_OPENGL_NO_SANITY_CHECK"}) {
        const std::optional<QByteArray> saved = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
        const auto restore = qScopeGuard([&] {
            if (saved)
                qputenv(name, *saved);
            else
                qunsetenv(name);
        });
        struct Case {
            const char* given; // nullptr: not set when the engine is made
            const char* expected;
        };
        for (const Case& c : {Case{nullptr, "1"}, Case{"", ""}, Case{"0", "0"}}) {
            qunsetenv(name);
            if (c.given)
                qputenv(name, c.given);
            const auto p = properties("data/app.so");
            QvEngineRef engine = QvEngineCreate(&p);
            ASSERT_NE(engine, nullptr);
            EXPECT_TRUE(qEnvironmentVariableIsSet(name)) << name << " " << (c.given ? c.given : "unset");
            EXPECT_EQ(qgetenv(name), c.expected) << name << " " << (c.given ? c.given : "unset");
            QvEngineDestroy(engine);
        }
    }
}

TEST(QtEngine, FrameCallbacksFireOncePerRequestOnTheUiThread)
{
    const auto p = properties("data/app.so");
    QvEngineRef engine = QvEngineCreate(&p);
    auto* controller = QvViewControllerCreate(engine, 100, 80);
    const auto id = QvViewControllerGetViewId(controller);
    QQuickWindow* window = quickWindow(QvViewControllerGetView(controller));

    // Not shown yet: the first frame still comes, on the next turn of the loop.
    FrameLog hiddenFirst;
    ASSERT_EQ(QvEngineAddAfterFrameCallback(engine, id, &FrameLog::on, &hiddenFirst), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hiddenFirst.threads.empty(); }));

    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    FrameLog first, end, twice;
    QvEngineAddAfterFrameCallback(engine, id, &FrameLog::on, &first);
    QvEngineAddAfterFrameCallback(engine, id, &FrameLog::on, &twice);
    QvEngineAddAfterFrameCallback(engine, id, &FrameLog::on, &twice);
    QvEngineAddEndOfFrameCallback(engine, &FrameLog::on, &end);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first.threads.empty() && !end.threads.empty(); }));
    // Further frames do not repeat them.
    for (int i = 0; i < 3; ++i) {
        QvViewControllerForceRedraw(controller);
        QTest::qWait(20);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return QvEngineIsFrameIdle(engine) == 1; }));
    // A window hidden while its frame is pending still reports it once.
    FrameLog hiddenLater;
    QvEngineAddAfterFrameCallback(engine, id, &FrameLog::on, &hiddenLater);
    window->hide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hiddenLater.threads.empty(); }));
    QTest::qWait(20);
    EXPECT_EQ(hiddenLater.threads.size(), 1u);
    EXPECT_EQ(QvEngineIsFrameIdle(engine), 1);

    const auto ui = QThread::currentThreadId();
    EXPECT_EQ(hiddenFirst.threads, std::vector<Qt::HANDLE>{ui});
    EXPECT_EQ(first.threads, std::vector<Qt::HANDLE>{ui});
    EXPECT_EQ(end.threads, std::vector<Qt::HANDLE>{ui});
    EXPECT_EQ(twice.threads, (std::vector<Qt::HANDLE>{ui, ui}));

    QvEngineDestroy(engine);
}

// Frame callbacks chained as a window's fade chains them (each asks for the next frame), over a scene that does
// not change: reported at the frame rate without drawing the same picture again; a change is drawn.
TEST(QtEngine, AFrameAskedForWhileNothingChangedIsReportedWithoutBeingDrawn)
{
    const auto p = properties("data/app.so");
    QvEngineRef engine = QvEngineCreate(&p);
    auto* controller = QvViewControllerCreate(engine, 100, 80);
    QQuickWindow* window = quickWindow(QvViewControllerGetView(controller));
    QQmlEngine qml;
    QQmlComponent component(&qml);
    component.setData("import QtQuick\nRectangle { width: 40; height: 40; color: \"red\" }", QUrl());
    std::unique_ptr<QQuickItem> box(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_TRUE(box);
    box->setParentItem(window->contentItem());
    std::atomic<int> drawn = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { ++drawn; }, Qt::DirectConnection);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    FrameLog first;
    QvEngineAddEndOfFrameCallback(engine, &FrameLog::on, &first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first.threads.empty() && drawn > 0; }));
    QTest::qWait(50);

    struct Chain {
        QvEngineRef engine;
        int left;
        static void on(void* self, std::int64_t)
        {
            auto* chain = static_cast<Chain*>(self);
            if (--chain->left > 0)
                QvEngineAddEndOfFrameCallback(chain->engine, &Chain::on, chain);
        }
    };
    const int before = drawn;
    Chain chain{engine, 6};
    QvEngineAddEndOfFrameCallback(engine, &Chain::on, &chain);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chain.left == 0; }));
    EXPECT_EQ(drawn, before);
    EXPECT_EQ(QvEngineIsFrameIdle(engine), 1);

    // A frame asked for after a change brings the change.
    box->setProperty("color", QColor(Qt::blue));
    FrameLog changed;
    QvEngineAddEndOfFrameCallback(engine, &FrameLog::on, &changed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !changed.threads.empty(); }));
    EXPECT_GT(drawn, before);
    EXPECT_EQ(window->grabWindow().pixelColor(20, 20), QColor(Qt::blue));
    // A redraw is drawn, changed or not.
    const int now = drawn;
    QvViewControllerForceRedraw(controller);
    EXPECT_TRUE(QTest::qWaitFor([&] { return drawn > now; }));

    box.reset();
    QvEngineDestroy(engine);
}

// The program shows its view inside a frame window of its own. A window system tells only the frame when it is
// hidden or minimised; the view follows it, so that it draws nothing out of sight and reads as hidden.
TEST(QtEngine, AViewInsideAFrameIsHiddenWithItAndDrawsAgainWhenItShows)
{
    struct Case {
        const char* name;
        void (*putAway)(QWindow&);
        void (*bringBack)(QWindow&);
    };
    const Case cases[] = {
        {"hidden", [](QWindow& frame) { frame.hide(); }, [](QWindow& frame) { frame.show(); }},
        {"minimised", [](QWindow& frame) { frame.setWindowState(Qt::WindowMinimized); },
         [](QWindow& frame) { frame.setWindowState(Qt::WindowNoState); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = properties("data/app.so");
        QvEngineRef engine = QvEngineCreate(&p);
        auto* controller = QvViewControllerCreate(engine, 100, 80);
        const auto id = QvViewControllerGetViewId(controller);
        QQuickWindow* view = quickWindow(QvViewControllerGetView(controller));
        int drawn = 0;
        QObject::connect(view, &QQuickWindow::frameSwapped, view, [&] { ++drawn; });
        // A frame asked of the engine: drawn when the view can be seen, reported without drawing otherwise.
        const auto frameReported = [&] {
            FrameLog log;
            QvEngineAddAfterFrameCallback(engine, id, &FrameLog::on, &log);
            return QTest::qWaitFor([&] { return !log.threads.empty(); });
        };

        auto frame = std::make_unique<QWindow>();
        frame->resize(100, 80);
        // The view belongs to the engine: given back before its frame goes, as the program does.
        const auto cleanUp = qScopeGuard([&] {
            view->setParent(nullptr);
            frame.reset();
            QvEngineDestroy(engine);
        });
        view->setParent(frame.get());
        view->setVisible(true);
        QTest::qWait(0);
        EXPECT_TRUE(view->isVisible()) << "before the frame's first showing the view is only not shown yet";
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()) && QTest::qWaitForWindowExposed(view));
        ASSERT_TRUE(frameReported());
        ASSERT_GT(drawn, 0);

        c.putAway(*frame);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->isExposed() || frame->windowState() == Qt::WindowMinimized; }));
        const int before = drawn;
        view->update();
        ASSERT_TRUE(frameReported());
        EXPECT_EQ(drawn, before) << "nothing is drawn while the frame is out of sight";
        EXPECT_FALSE(view->isVisible()) << "the view reads as hidden";

        c.bringBack(*frame);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
        ASSERT_TRUE(frameReported());
        EXPECT_GT(drawn, before);
    }
}

TEST(QtEngine, ChannelsAreDeliveredOnTheEventLoopAndPlatformAnswersAreFixed)
{
    const auto p = properties("data/app.so");
    QvEngineRef engine = QvEngineCreate(&p);
    auto* registrar = PluginRegistrarManager::instance().registrarFor(QvEngineGetRegistrarForPlugin(engine, "QuorvaneRunner"));
    MethodChannel host(registrar->messenger(), "quorvane/windows_lifecycle");
    bool inHandler = false;
    host.setMethodCallHandler([&](const MethodCall& call, std::unique_ptr<MethodResult> result) {
        inHandler = true;
        result->success(EncodableValue(call.method));
    });
    EngineMessenger application(QvEngineGetApplicationMessenger(engine));
    std::optional<std::string> answer;
    MethodChannel(&application, "quorvane/windows_lifecycle")
        .invokeMethod("quit", EncodableValue(),
                      std::make_unique<MethodResultFunctions>(
                          [&](const EncodableValue& value) { answer = value.get<std::string>(); }, nullptr, nullptr));
    EXPECT_FALSE(inHandler);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, "quit");

    auto* controller = QvViewControllerCreate(engine, 10, 10);
    std::int64_t result = -5;
    EXPECT_EQ(QvViewControllerHandleTopLevelWindowMessage(controller, QvViewGetNativeWindow(QvViewControllerGetView(controller)),
                                                          0x0084, 0, 0, &result),
              0);
    EXPECT_EQ(result, -5);
    EXPECT_EQ(QvMonitorGetDpi(nullptr), static_cast<std::uint32_t>(qRound(96 * QGuiApplication::primaryScreen()->devicePixelRatio())));
    EXPECT_EQ(QvMonitorGetDpi(QGuiApplication::primaryScreen()), QvMonitorGetDpi(nullptr));
    QvEngineDestroy(engine);
}

// The engine's QML engine fetches no network address by itself (a rich text's picture, an Image, a Loader, a
// script's request) and loads QML code only from its resources and import paths; local pictures the
// application hands it still load. A listener on loopback, addressed by all of them, records what is asked.
TEST(QtEngine, TheQmlEngineFetchesNoAddressAndLoadsCodeOnlyFromItsOwnResources)
{
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    QStringList requests;
    QObject::connect(&listener, &QTcpServer::newConnection, &listener, [&] {
        while (QTcpSocket* socket = listener.nextPendingConnection()) {
            requests << QStringLiteral("connection");
            socket->setParent(&listener);
        }
    });
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    {
        QFile outside(folder.filePath(QStringLiteral("Outside.qml")));
        ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
        outside.write("import QtQuick\nItem {}\n");
    }
    QImage picked(8, 8, QImage::Format_RGB32);
    picked.fill(Qt::red);
    ASSERT_TRUE(picked.save(folder.filePath(QStringLiteral("picked.png"))));

    const auto p = properties("data/app.so");
    QvEngineRef engine = QvEngineCreate(&p);
    QQmlEngine* qml = qmlEngine(engine);
    ASSERT_TRUE(qml);
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(listener.serverPort());
    QQmlComponent component(qml);
    component.setData(QStringLiteral(R"(import QtQuick
Item {
    property alias remotePicture: remote
    property alias localPicture: local
    property alias remoteCode: remoteCode
    property alias localCode: localCode
    property int scriptState: 0
    Image { id: remote; source: "%1image.png" }
    Image { id: local; source: "%2" }
    Text { textFormat: Text.RichText; text: '<img src="%1rich.png" width="4" height="4">' }
    Loader { id: remoteCode; source: "%1Remote.qml" }
    Loader { id: localCode; source: "%3" }
    Component.onCompleted: {
        const request = new XMLHttpRequest()
        request.onreadystatechange = function() { if (request.readyState === XMLHttpRequest.DONE) scriptState = 1 }
        request.open("GET", "%1script")
        request.send()
    }
})")
                          .arg(base, QUrl::fromLocalFile(folder.filePath(QStringLiteral("picked.png"))).toString(),
                               QUrl::fromLocalFile(folder.filePath(QStringLiteral("Outside.qml"))).toString())
                          .toUtf8(),
                      QUrl(QStringLiteral("qrc:/engine-test/Loads.qml")));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << qPrintable(component.errorString());
    const auto status = [&root](const char* name) { return root->property(name).value<QObject*>()->property("status").toInt(); };
    // Image.Ready 1, Image.Error 3; Loader.Error 3.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return status("remotePicture") == 3 && status("localPicture") == 1 && status("remoteCode") == 3 &&
               status("localCode") == 3 && root->property("scriptState").toInt() == 1;
    }, 10000)) << status("remotePicture") << status("localPicture") << status("remoteCode") << status("localCode");
    // What would have connected is given time to arrive.
    QTest::qWait(200);
    EXPECT_EQ(requests, QStringList());
    root.reset();
    QvEngineDestroy(engine);
}

TEST(SharedLibrary, OpensALoadedLibraryAgainAndFindsItsFunctions)
{
    const std::string path = QDir(QCoreApplication::applicationDirPath()).filePath("data/app.so").toStdString();
    QLibrary loaded(QString::fromStdString(path));
    ASSERT_TRUE(loaded.load());
    auto library = SharedLibrary::open(path);
    ASSERT_TRUE(library);
    // The same library as the one already in the process, so its state is shared.
    EXPECT_EQ(library->symbol("qv_test_app_arguments"), reinterpret_cast<void*>(loaded.resolve("qv_test_app_arguments")));
    EXPECT_NE(library->function<QvApplicationEntry>(QV_ENGINE_DEFAULT_ENTRY_POINT), nullptr);
    EXPECT_EQ(library->symbol("no_such_function"), nullptr);
    EXPECT_EQ(SharedLibrary::open(path + ".missing"), nullptr);
}
