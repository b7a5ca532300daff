// The application's multi-window side with the real plug-in library and the Qt Quick engine, offscreen:
// the main window is prepared and faded in, a second window shows its QML content and closes through the
// two-question protocol.
#include "paneweave/paneweave.h"
#include "paneweave_host.h"
#include "quorvane_engine/engine_qt.h"

#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace qv::paneweave;

namespace {

class Observer : public WindowObserver {
public:
    void onWindowClosed(qint64 publicId) override { closed.push_back(publicId); }
    std::vector<qint64> closed;
};

WindowBuilder page(const char* file)
{
    const QUrl source = QUrl::fromLocalFile(QStringLiteral(PANEWEAVE_TEST_QML_DIR "/") + QString::fromUtf8(file));
    return [source](const BuildContext&, qint64 publicId) {
        return ViewContent{source, {{QStringLiteral("publicId"), publicId}}};
    };
}

template<class T>
QCoro::Task<void> collect(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out, std::shared_ptr<std::string> error)
{
    try {
        *out = co_await std::move(task);
    } catch (const std::exception& failure) {
        *error = failure.what();
    }
}

template<class T>
std::optional<T> await(QCoro::Task<T> task, std::string& error)
{
    auto out = std::make_shared<std::optional<T>>();
    auto failure = std::make_shared<std::string>();
    collect(std::move(task), out, failure);
    EXPECT_TRUE(QTest::qWaitFor([&] { return out->has_value() || !failure->empty(); }, 15000));
    error = *failure;
    return *out;
}

QSizeF frameSize(int64_t id)
{
    pwv_get_frame(id); // x, y, width, height
    return {pwv_rect_buf_ptr()[2], pwv_rect_buf_ptr()[3]};
}

QSizeF minimumSize(int64_t id)
{
    pwv_get_min_size(id); // width, height first
    return {pwv_rect_buf_ptr()[0], pwv_rect_buf_ptr()[1]};
}

} // namespace

TEST(PaneweaveEndToEnd, MainWindowThenASecondWindowShownAndClosed)
{
    auto* host = new QWindow();
    quorvane::engine::EngineProject project;
    PaneweavePrepareEngine(project, host);
    PaneweaveCreateMainView(host, 640, 480, nullptr);
    QvEngineRef engine = PaneweaveGetEngineRef();
    ASSERT_NE(engine, nullptr);
    ASSERT_EQ(PaneweaveGetMainViewId(), 0);
    // The engine loads QML code only from its resources and import paths: the test's pages are a folder of
    // its own, declared as an application declares its modules.
    quorvane::engine::qmlEngine(engine)->addImportPath(QStringLiteral(PANEWEAVE_TEST_QML_DIR));

    auto observer = std::make_shared<Observer>();
    runMultiApp(engine, MultiAppConfig::withObservers({observer}), page("main_page.qml"));

    // The main window: its options at once, shown after its first frame with the fade.
    EXPECT_EQ(frameSize(0), QSizeF(1280, 720));
    EXPECT_EQ(minimumSize(0), QSizeF(780, 540));
    ASSERT_EQ(pwv_get_title(0), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(pwv_str_buf_ptr()), "Quorvane");
    ASSERT_TRUE(QTest::qWaitFor([] { return pwv_is_visible(0) == 1 && pwv_get_opacity(0) == 1.0; }, 10000));
    EXPECT_TRUE(host->isVisible());
    EXPECT_EQ(Paneweave::allWindowViewIds(), std::vector<qint64>{1});

    // A second window with its QML content.
    WindowOptions options;
    options.size = QSizeF(480, 420);
    options.title = QStringLiteral("Quorvane · Appel");
    options.alignment = Alignment::topRight();
    std::string error;
    const auto publicId = await(Paneweave::addWindow(options, page("call_page.qml")), error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(publicId, 2);
    const qint64 realId = Paneweave::fromId(2).realId();
    EXPECT_EQ(pwv_is_visible(realId), 1);
    EXPECT_EQ(pwv_get_opacity(realId), 1.0);
    QQuickWindow* view = quorvane::engine::quickWindow(QvEngineGetView(engine, realId));
    ASSERT_NE(view, nullptr);
    const QImage shot = view->grabWindow();
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.pixelColor(shot.width() / 8, shot.height() / 8), QColor(0x33, 0x66, 0xcc));

    // The main page's shell follows the platform: a change of the platform's palette, with nothing drawn in
    // the main view, reaches the brightness the secondary windows' frames are given.
    AppShellRegistry& shells = globalRootState().shellRegistry();
    const QPalette platform = QGuiApplication::palette();
    QPalette light = platform;
    light.setColor(QPalette::Window, QColor(0xF2, 0xF2, 0xF2));
    QPalette dark = platform;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x24));
    QGuiApplication::setPalette(light);
    EXPECT_EQ(shells.resolveViewShellBrightness(), std::optional<Brightness>(Brightness::light));
    QGuiApplication::setPalette(dark);
    EXPECT_EQ(shells.resolveViewShellBrightness(), std::optional<Brightness>(Brightness::dark));
    EXPECT_EQ(shells.snapshot()->localeName, QStringLiteral("fr_FR"));
    QGuiApplication::setPalette(platform);

    // Closed by the application: the plug-in asks twice, then the window is gone.
    const auto closed = await(Paneweave::fromId(2).closeWindow(), error);
    EXPECT_EQ(closed, true);
    EXPECT_TRUE(QTest::qWaitFor([realId] { return pwv_check_exist(realId) == 0; }, 5000)); // destroyed by the plug-in
    EXPECT_EQ(observer->closed, std::vector<qint64>{2});
    EXPECT_EQ(Paneweave::allWindowViewIds(), std::vector<qint64>{1});
}
