// The call dock in the home window at the default 1280 × 720, over the real controller (its call engine on the
// fake facility) and a scripted server: the open conversation's composer stays usable beside the dock,
// expanded or collapsed, and the tiles of a three-member call all fit with their names.
#include "controller_fixture.h"
#include "navigator_fixture.h"

#include "l10n/app_language.h"
#include "services/calls/call_window.h"
#include "support/fake_webrtc_facility.h"
#include "ui/calls/call_overlays.h"
#include "ui/conversations/conversation_view_model.h"
#include "ui/shell/app_controller_session.h"
#include "ui/shell/home_page_model.h"
#include "app_root_loader.h"
#include "ui/shell/main_window_content.h"
#include "ui/shell/root_view_model.h"
#include "ui/foundation/qv_palette.h"
#include "support/scene_changes.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace qv::test {
namespace {

using namespace qv::shell;

// Makes the call window as the multi-window framework does: the page from its document and properties, in a
// window of its own on the engine of the main window.
class PageWindowHost final : public CallWindowHost
{
public:
    explicit PageWindowHost(QQmlEngine& engine) : _engine(&engine) {}
    QCoro::Task<qint64> open(CallWindowPageBuilder builder) override
    {
        const CallWindowPage page = builder();
        QQmlComponent component(_engine, page.source);
        auto* root = qobject_cast<QQuickItem*>(component.createWithInitialProperties(page.properties));
        if (!root)
            throw std::runtime_error(component.errorString().toStdString());
        window = std::make_unique<QQuickWindow>();
        window->resize(480, 420);
        item.reset(root);
        root->setParentItem(window->contentItem());
        root->setSize(QSizeF(480, 420));
        window->show();
        co_return 1;
    }
    QCoro::Task<bool> close(qint64) override
    {
        item.reset();
        window.reset();
        co_return true;
    }
    void focus(qint64) override {}
    bool exists(qint64 id) const override { return id == 1 && window; }

    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> item;

private:
    QQmlEngine* _engine;
};

class HomeCallDock : public ControllerFixture
{
protected:
    void SetUp() override
    {
        remake({}, webrtc);
        AppLanguage::setQmlInstance(&language);
        signIn();
        session = std::make_unique<AppControllerSession>(*controller);
        qv::conversations::ConversationViewModel::setDefaultController(controller.get());
        CallOverlaySources sources;
        sources.calls = &controller->callManager();
        sources.joinVoiceChannel = [this](Json channel) { return controller->joinVoiceChannel(std::move(channel)); };
        CallOverlays::instance().configure(sources);
        model = std::make_unique<RootViewModel>(session.get(), nullptr, nullptr);
        model->setFrameScheduler(frames.scheduler());
        app = qv::test::loadAppRoot(engine, model.get(), window, QSize(1280, 720));
        ASSERT_TRUE(app);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        frames.next();
        settle();
    }
    void TearDown() override
    {
        app.reset();
        CallOverlays::instance().configure({});
        qv::conversations::ConversationViewModel::setDefaultController(nullptr);
        AppLanguage::setQmlInstance(nullptr);
    }
    void settle()
    {
        for (int i = 0; i < 10; ++i) {
            ControllerFixture::settle();
            QCoreApplication::processEvents();
        }
    }
    static void collect(QQuickItem* from, const QString& name, QList<QQuickItem*>& found)
    {
        if (from->objectName() == name)
            found << from;
        for (QQuickItem* child : from->childItems())
            collect(child, name, found);
    }
    QList<QQuickItem*> all(const char* name) const
    {
        QList<QQuickItem*> found;
        collect(window.contentItem(), QString::fromLatin1(name), found);
        return found;
    }
    QQuickItem* shown(const char* name) const
    {
        for (QQuickItem* item : all(name))
            if (item->isVisible())
                return item;
        return nullptr;
    }
    static QRectF sceneRect(const QQuickItem* item)
    {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }
    // Starts a call in which members 8 and 9 have accepted, then goes back to the open room.
    void startThreeMemberCall()
    {
        Json participants = Json::array();
        for (const auto& [id, name] : {std::pair{7, "alice"}, std::pair{8, "bob"}, std::pair{9, "chloé"}})
            participants.push_back(Json{{"user_id", id}, {"username", name}, {"status", "accepted"}});
        const Json call{{"id", 12}, {"status", "active"}, {"participant_status", "accepted"}, {"conversation_id", 5},
                        {"participants", participants}};
        api->queue(QStringLiteral("call_start"), Reply::of(Json{{"call", call}}));
        api->setDefault(QStringLiteral("call_state"), Reply::of(Json{{"call", call}}));
        start(controller->startCall(QvRoom::fromJson(roomJson(5, "Bea"), QStringLiteral("private")), QStringLiteral("audio")));
        settle();
        ASSERT_TRUE(controller->callManager().call());
        ASSERT_EQ(controller->callManager().participants().size(), 3u);
    }

    std::shared_ptr<FakeWebRtcFacility> webrtc = std::make_shared<FakeWebRtcFacility>();
    AppLanguage language{[this]() -> QCoro::Task<QString> { co_return temp.path(); }, clock};
    std::unique_ptr<AppControllerSession> session;
    std::unique_ptr<RootViewModel> model;
    ManualFrames frames;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> app;
};

TEST_F(HomeCallDock, TheComposerStaysClearOfTheDockAndEveryTileShowsItsName)
{
    QQuickItem* send = shown("message-send");
    ASSERT_TRUE(send) << "the open room has its composer";
    startThreeMemberCall();
    // The window as the member sees it once the call started: the dock and the composer beside it are placed by
    // the next frame.
    ASSERT_TRUE(qv::test::drawPendingLayout(window));
    QQuickItem* dock = shown("_CallDock");
    ASSERT_TRUE(dock);
    send = shown("message-send");
    ASSERT_TRUE(send);
    const QRectF windowRect(0, 0, window.width(), window.height());

    // Expanded: the send button is whole in the window and nothing of the dock lies over it; each of the
    // three tiles is whole inside the tiles' box (nothing cut at its edge) with its name drawn.
    EXPECT_TRUE(windowRect.contains(sceneRect(send))) << "send at " << sceneRect(send).x() << "," << sceneRect(send).y();
    EXPECT_FALSE(sceneRect(send).intersects(sceneRect(dock)));
    EXPECT_TRUE(windowRect.contains(sceneRect(dock)));
    QQuickItem* grid = shown("dock-tiles");
    ASSERT_TRUE(grid);
    const QList<QQuickItem*> names = all("tile-name");
    ASSERT_EQ(names.size(), 3);
    QStringList texts;
    for (QQuickItem* name : names) {
        texts << name->property("text").toString();
        EXPECT_TRUE(name->isVisible());
        EXPECT_TRUE(sceneRect(grid).contains(sceneRect(name)))
            << qPrintable(name->property("text").toString()) << " ends at " << sceneRect(name).bottom()
            << ", the tiles' box at " << sceneRect(grid).bottom();
        EXPECT_TRUE(sceneRect(dock).contains(sceneRect(name)));
    }
    EXPECT_EQ(texts, (QStringList{"Vous", "bob", "chloé"}));

    // Collapsed: still clear of the send button.
    QMetaObject::invokeMethod(model->home(), "toggleCallDock");
    settle();
    ASSERT_TRUE(qv::test::drawPendingLayout(window));
    ASSERT_TRUE(dock->isVisible());
    send = shown("message-send");
    ASSERT_TRUE(send);
    EXPECT_TRUE(windowRect.contains(sceneRect(send)));
    EXPECT_FALSE(sceneRect(send).intersects(sceneRect(dock)));
}

// Joining a server voice channel on a machine where no sound server answers (nothing listed, the capture fails
// with a bare "could not be opened" as the GStreamer facility does): with no call there is no dock, so the
// window's own call notice tells that no microphone opened; nothing reaches the server and the engine stays idle.
TEST_F(HomeCallDock, AVoiceChannelJoinWithoutSoundTellsThatNoMicrophoneOpened)
{
    webrtc->captureFailure = "microphone could not be opened";
    const QString noMicrophone =
        QStringLiteral("Aucun microphone WebRTC n’a été ouvert. Vérifiez le microphone dans les paramètres d’appel.");
    for (int attempt = 0; attempt < 2; ++attempt) {
        CallOverlays::instance().joinVoice(QVariantMap{{QStringLiteral("id"), 4}});
        settle();
        QQuickItem* notice = shown("call-notice");
        ASSERT_TRUE(notice) << attempt;
        QStringList texts;
        for (QQuickItem* child : notice->childItems())
            texts << child->property("text").toString();
        EXPECT_TRUE(texts.contains(noMicrophone)) << qPrintable(texts.join(u'|'));
        EXPECT_FALSE(shown("_CallDock"));
        EXPECT_FALSE(controller->callManager().busy());
        EXPECT_FALSE(controller->callManager().audioEngineOpen());
    }
    EXPECT_EQ(webrtc->captures, 2);
    for (const auto& call : api->calls())
        EXPECT_NE(call.action, QStringLiteral("voice_join"));
}

// The popped-out call shows the member's theme, not the default one, and follows a change of it made while
// it is open, as the main window does.
TEST_F(HomeCallDock, TheCallWindowTakesTheMembersThemeAndFollowsItsChanges)
{
    auto* host = new PageWindowHost(engine);
    CallWindowController callWindow(controller->callManager(), std::unique_ptr<CallWindowHost>(host));
    session->setCallWindow(&callWindow);
    const auto chooseTheme = [this](const char* theme) {
        Json user = userJson();
        user["theme"] = theme;
        api->queue(QStringLiteral("update_profile"), Reply::of(Json{{"user", user}}));
        QvUser::Changes changes;
        changes.theme = QString::fromLatin1(theme);
        start(controller->saveProfile(controller->user()->copyWith(changes)));
        settle();
    };
    const auto windowBackground = [host]() -> QColor {
        QList<QQuickItem*> found;
        if (host->window)
            collect(host->window->contentItem(), QStringLiteral("call-popout-area"), found);
        return found.isEmpty() ? QColor() : found.first()->property("color").value<QColor>();
    };
    chooseTheme("ivory");
    startThreeMemberCall();
    QMetaObject::invokeMethod(model->home(), "setCallPopout", Q_ARG(bool, true));
    settle();
    ASSERT_TRUE(callWindow.windowId());
    ASSERT_TRUE(host->window);
    EXPECT_FALSE(shown("_CallDock")) << "the dock left the main window";
    const QColor ivory = QvPalette::fromName(QStringLiteral("ivory")).background();
    ASSERT_NE(ivory, QvPalette::fromName(QStringLiteral("midnight")).background());
    EXPECT_TRUE(QTest::qWaitFor([&] { return windowBackground() == ivory; }, 2000)) << qPrintable(windowBackground().name());

    chooseTheme("ocean");
    const QColor ocean = QvPalette::fromName(QStringLiteral("ocean")).background();
    EXPECT_TRUE(QTest::qWaitFor([&] { return windowBackground() == ocean; }, 2000)) << qPrintable(windowBackground().name());

    // Back into the main window: the window goes, the dock returns.
    QMetaObject::invokeMethod(model->home(), "setCallPopout", Q_ARG(bool, false));
    settle();
    EXPECT_FALSE(callWindow.windowId());
    EXPECT_FALSE(host->window);
    EXPECT_TRUE(shown("_CallDock"));
    session->setCallWindow(nullptr);
}

} // namespace
} // namespace qv::test
