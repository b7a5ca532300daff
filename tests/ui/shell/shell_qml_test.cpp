#include "fake_shell_session.h"
#include <QPainter>
#include <QtMath>
#include "fake_update_service.h"
#include "navigator_fixture.h"
#include "notes_fixture.h"
#include "support/await_task.h"
#include "support/drawn_item.h"
#include "support/fresh_process.h"
#include "support/markup_probe.h"
#include "support/platform_palette.h"
#include "support/scene_changes.h"
#include "support/theme_family.h"
#include "support/server_workspace_stub.h"

#include "core/fake_clock.h"
#include "paneweave/app_shell.h"
#include "l10n/app_language.h"
#include "services/preferences/preference_file.h"
#include "services/release_notes/release_notes_service.h"
#include "support/temp_app_folder.h"
#include "state/app_controller.h"
#include "ui/conversations/conversation_view_model.h"
#include "ui/calls/call_overlays.h"
#include "ui/servers/server_screens.h"
#include "ui/shell/home_page_model.h"
#include "app_root_loader.h"
#include "ui/shell/main_window_content.h"
#include "ui/shell/root_view_model.h"
#include "ui/shell/round_pictures.h"
#include "ui/shell/shell_assets.h"
#include "ui/foundation/qv_foundation.h"
#include "ui/foundation/qv_theme.h"
#include "ui/shell/whats_new_scope.h"
#include "ui/settings/windows_startup_setting_model.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <QAccessible>
#include <QFile>
#include <QFontInfo>
#include <QResource>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QQmlAbstractUrlInterceptor>
#include <QQmlComponent>
#include <QQmlProperty>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv::shell;
using qv::test::drawUntilStill;
using qv::test::sceneChanges;

namespace {

QCoro::Task<void> settle(QCoro::Task<void> task)
{
    try {
        co_await task;
    } catch (...) {
    }
}

SignInServices noQmlSignIn(ShellSession&)
{
    return {};
}

class ShellView : public ::testing::Test {
public:
    qv::test::TempAppFolder folder;
    qv::FakeClock clock;
    AppLanguage language{[this]() -> QCoro::Task<QString> { co_return folder.path(); }, clock};
    qv::prefs::FixedFolder support{folder.path()};
    ReleaseNotesService notes{qv::test::kNotesServer, qv::test::releaseNotesDependencies(support, clock)};
    qv::test::FakeShellSession session;
    StagedUpdateService update{qv::test::fakeUpdateEnvironment(clock)};
    qv::test::ManualFrames frames;
    std::unique_ptr<RootViewModel> model;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> app;

    void SetUp() override
    {
        AppLanguage::setQmlInstance(&language);
        model = std::make_unique<RootViewModel>(&session, &update, &notes, HostRestart{}, nullptr, &noQmlSignIn);
        model->setFrameScheduler(frames.scheduler());
        app = qv::test::loadAppRoot(engine, model.get(), window, QSize(900, 800));
        ASSERT_TRUE(app);
        QCoreApplication::processEvents();
    }
    void nextFrame() { frames.next(); }
    // One turn of the event loop after `frameCount` frames, with what went deleted (a piece let go is deleted at
    // the loop's next turn).
    void settleHome(int frameCount = 0)
    {
        for (int i = 0; i < frameCount; ++i) {
            nextFrame();
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The window shown with Camille signed in and the home settled; whether its room list shows.
    bool showSignedInHome(int frameCount = 0)
    {
        window.show();
        session.signIn(4, "Camille Dupont");
        settleHome(frameCount);
        return shown("_WebRoomList");
    }
    // Makes `component` and shows it over everything in the shown window; null (a failure said) when it is not made.
    std::unique_ptr<QObject> showOnTop(QQmlComponent& component)
    {
        std::unique_ptr<QObject> made(component.create());
        auto* item = qobject_cast<QQuickItem*>(made.get());
        EXPECT_TRUE(item) << qPrintable(component.errorString());
        if (!item)
            return nullptr;
        item->setParentItem(window.contentItem());
        item->setZ(1e6);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        return made;
    }
    // Every item of that name in the visual tree.
    QList<QQuickItem*> all(QQuickItem* from, const QString& name) const
    {
        QList<QQuickItem*> found;
        if (from->objectName() == name) {
            found << from;
        }
        for (QQuickItem* child : from->childItems()) {
            found << all(child, name);
        }
        return found;
    }
    void TearDown() override
    {
        app.reset();
        AppLanguage::setQmlInstance(nullptr);
    }
    // Searches the visual tree (pages, popups in the overlay) and the object tree.
    static QObject* find(QObject* from, const QString& name)
    {
        if (!from) {
            return nullptr;
        }
        if (from->objectName() == name) {
            return from;
        }
        if (auto* item = qobject_cast<QQuickItem*>(from)) {
            for (QQuickItem* child : item->childItems()) {
                if (QObject* found = find(child, name)) {
                    return found;
                }
            }
        }
        // Child items that are also child objects were searched above: searching them again doubles the
        // work at every level of a deep view.
        auto* fromItem = qobject_cast<QQuickItem*>(from);
        for (QObject* child : from->children()) {
            auto* childItem = qobject_cast<QQuickItem*>(child);
            if (fromItem && childItem && childItem->parentItem() == fromItem) {
                continue;
            }
            if (QObject* found = find(child, name)) {
                return found;
            }
        }
        return nullptr;
    }
    QObject* item(const char* name) const { return find(window.contentItem(), QString::fromLatin1(name)); }
    // Opens a settings dialog of the settings module over the home, as a panel of the settings page would.
    void openSettingsDialog(const char* file, const QVariantMap& properties = {})
    {
        settingsDialog = std::make_unique<QQmlComponent>(
            &engine, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Settings/") + QLatin1String(file)));
        ASSERT_TRUE(settingsDialog->isReady()) << qPrintable(settingsDialog->errorString());
        QvFoundation foundation;
        foundation.showDialog(item("home-shell"), settingsDialog.get(), {{QStringLiteral("properties"), properties}});
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        // The dialog as the member first sees it: laid out by its first frame.
        ASSERT_TRUE(qv::test::drawPendingLayout(window));
    }
    // Shows a section of the settings page (home section 5).
    void showSettingsSection(const char* id)
    {
        QMetaObject::invokeMethod(model->home(), "selectSection", Q_ARG(int, 5));
        QCoreApplication::processEvents();
        QObject* page = item("settings-page");
        ASSERT_TRUE(page);
        QMetaObject::invokeMethod(page->property("model").value<QObject*>(), "select", Q_ARG(QString, QString::fromLatin1(id)));
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    std::unique_ptr<QQmlComponent> settingsDialog;
    // Signs camille in and opens the global search's popup; false when the popup is missing.
    bool openGlobalSearch()
    {
        window.show();
        session.signIn(4, "Camille Dupont");
        QObject* popup = item("global-search-popup");
        if (!popup)
            return false;
        QMetaObject::invokeMethod(popup, "open");
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        return true;
    }
    QString text(const char* name) const
    {
        auto* item = this->item(name);
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }
    bool shown(const char* name) const
    {
        QObject* found = item(name);
        return found && found->property("visible").toBool();
    }
    void signInAndStartUpPagesLoadNoImageWindowOrStyleChoicePlugin();
    void updateBannerAndOfflineRetryLoadNoQuickControls();
};

TEST_F(ShellView, PagesFollowThePhaseAndLabelsFollowTheLanguage)
{
    EXPECT_TRUE(model->isMounted());
    EXPECT_EQ(text("auth-heading"), "Bon retour sur Quorvane");
    EXPECT_EQ(text("auth-submit"), "Se connecter");
    // The registration fields are made only when they show (the sign-in page starts without them), and
    // keep what was typed when they come back.
    EXPECT_FALSE(item("auth-username"));
    EXPECT_FALSE(item("auth-invite"));
    model->auth()->setProperty("userName", QStringLiteral("camille"));
    QMetaObject::invokeMethod(model->auth(), "toggleMode");
    QCoreApplication::processEvents();
    ASSERT_TRUE(shown("auth-username-input"));
    EXPECT_EQ(text("auth-username-input"), "camille");
    EXPECT_TRUE(shown("auth-invite-input"));
    QMetaObject::invokeMethod(model->auth(), "toggleMode");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(item("auth-username"));
    model->auth()->submitNow();
    EXPECT_EQ(text("auth-email-error"), "Adresse e-mail invalide.");
    EXPECT_EQ(text("auth-password-error"), "Huit caractères minimum.");

    QCoro::waitFor(settle(language.setLanguage("en")));
    EXPECT_EQ(text("auth-heading"), language.text("Bon retour sur Quorvane"));
    EXPECT_NE(text("auth-heading"), "Bon retour sur Quorvane");
    EXPECT_EQ(text("auth-submit"), language.text("Se connecter"));
    EXPECT_EQ(text("auth-email-error"), language.text("Adresse e-mail invalide."));
    EXPECT_EQ(text("auth-switch"), language.text("Créer un compte"));
    QCoro::waitFor(settle(language.setLanguage("fr")));

    session.phaseValue = ShellPhase::starting;
    session.restoring = true;
    emit session.changed();
    QCoreApplication::processEvents();
    EXPECT_EQ(text("startup-title"), "Restauration de votre connexion…");
    EXPECT_FALSE(shown("startup-retry"));

    session.signIn(4, "Camille Dupont");
    QCoreApplication::processEvents();
    EXPECT_TRUE(item("app-rail"));
    EXPECT_TRUE(shown("_Conversation"));
}

// Each change of the shell makes the page it shows once, and no other: the page and its revision change
// together, and the start-up page was made again on the way to the sign-in page before it.
TEST_F(ShellView, EachShellChangeMakesOnlyThePageItShows)
{
    struct Change {
        const char* name;
        ShellPhase phase;
        bool deleting;
        std::optional<QString> theme;
        const char* page;
        const char* shownItem;
    };
    const Change changes[] = {
        {"to the start-up page", ShellPhase::starting, false, std::nullopt, "page-startup", "startup-title"},
        {"to the deletion page", ShellPhase::starting, true, std::nullopt, "page-deletion", "deletion-text"},
        {"back to the start-up page", ShellPhase::starting, false, std::nullopt, "page-startup", "startup-title"},
        {"to the sign-in page", ShellPhase::signedOut, false, std::nullopt, "page-auth", "auth-heading"},
        {"the same page again for a new theme", ShellPhase::signedOut, false, QStringLiteral("dark"), "page-auth",
         "auth-heading"},
    };
    QObject* loader = item("page-auth");
    ASSERT_TRUE(loader);
    QSignalSpy made(loader, SIGNAL(loaded()));
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        made.clear();
        session.phaseValue = change.phase;
        session.deleting = change.deleting;
        session.theme = change.theme;
        emit session.changed();
        QCoreApplication::processEvents();
        EXPECT_EQ(made.count(), 1);
        EXPECT_EQ(loader->objectName(), QString::fromLatin1(change.page));
        if (change.shownItem) {
            EXPECT_TRUE(item(change.shownItem));
        }
    }
}

// The start-up page's progress ring is read when a download's progress is first known, and follows it.
TEST_F(ShellView, TheStartUpPagesProgressRingIsMadeWhenADownloadsProgressIsKnown)
{
    session.phaseValue = ShellPhase::starting;
    emit session.changed();
    QCoreApplication::processEvents();
    EXPECT_FALSE(item("startup-progress"));
    update._set(NativeUpdatePhase::downloading, "Téléchargement", "Téléchargement de la mise à jour…", 0.4);
    QCoreApplication::processEvents();
    QObject* ring = item("startup-progress");
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->property("visible").toBool());
    EXPECT_DOUBLE_EQ(ring->property("value").toDouble(), 0.4);
    update._set(NativeUpdatePhase::downloading, "Téléchargement", "Téléchargement de la mise à jour…", 0.7);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(ring->property("value").toDouble(), 0.7);
}

// The start-up page's sign is read and its texts laid out for the frame that shows them: the update check's
// answer gives the page its "verified" state and, without a saved session, the sign-in page replaces it in the
// same turn, before any frame (the picture was read and dropped). A state that stays shows its sign and texts in
// its first frame, laid out as on a page made in that state.
TEST_F(ShellView, TheStartUpPagesSignIsReadForTheFrameThatShowsIt)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto toStartUp = [this](bool restoring, const QString& error) {
        session.phaseValue = ShellPhase::starting;
        session.restoring = restoring;
        session.error = error;
        emit session.changed();
        QCoreApplication::processEvents();
    };
    toStartUp(true, {});
    window.grabWindow();
    const QPointer<QQuickItem> dropped = qobject_cast<QQuickItem*>(item("startup-sign"));
    const QPointer<QQuickItem> droppedTitle = qobject_cast<QQuickItem*>(item("startup-title"));
    ASSERT_TRUE(dropped && droppedTitle);
    EXPECT_FALSE(dropped->isVisible());
    // The answer, then the sign-in page, in one turn.
    session.restoring = false;
    emit session.changed();
    ASSERT_TRUE(dropped && dropped->isVisible()); // the page was given the "verified" state
    session.phaseValue = ShellPhase::signedOut;
    emit session.changed();
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->property("source").toUrl(), QUrl());
    EXPECT_EQ(dropped->property("status").toInt(), 0); // Image.Null: nothing read
    // Nor its texts laid out: the title is still the restore's.
    ASSERT_TRUE(droppedTitle);
    EXPECT_EQ(droppedTitle->property("text").toString(), "Restauration de votre connexion…");
    QCoreApplication::processEvents();
    window.grabWindow();
    ASSERT_TRUE(item("auth-heading"));

    struct State {
        const char* name;
        QString error;
        const char* picture;
    };
    const State states[] = {
        {"offline", QStringLiteral("Connexion au serveur indisponible."), "wifi-off.png"},
        {"verified", QString(), "verified.png"},
    };
    for (const State& state : states) {
        SCOPED_TRACE(state.name);
        toStartUp(true, {});
        window.grabWindow();
        // The page changes into the state: its first frame.
        toStartUp(false, state.error);
        const QImage changed = window.grabWindow();
        auto* sign = qobject_cast<QQuickItem*>(item("startup-sign"));
        ASSERT_TRUE(sign);
        EXPECT_EQ(sign->property("source").toUrl().fileName(), QLatin1String(state.picture));
        EXPECT_EQ(sign->property("status").toInt(), 1); // Image.Ready
        EXPECT_EQ(sign->width(), 28);
        // A page made in that state (by way of the deletion page) draws the same.
        session.deleting = true;
        emit session.changed();
        QCoreApplication::processEvents();
        ASSERT_TRUE(item("page-deletion"));
        session.deleting = false;
        emit session.changed();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_NE(item("startup-sign"), sign);
        EXPECT_TRUE(window.grabWindow() == changed);
    }
}

TEST_F(ShellView, TheSignInAndStartUpPagesLayOutOnlyCharactersOfTheThemesFamily)
{
    // The remember box's tick and the language picker's arrow are drawn, not glyphs.
    EXPECT_TRUE(shown("auth-remember"));
    EXPECT_EQ(qv::test::charactersOutsideTheThemesFamily(app.get()).join(u", ").toStdString(), "");
    // The start-up page's sign and retry button lay out their text only while they show.
    session.phaseValue = ShellPhase::starting;
    session.restoring = true;
    emit session.changed();
    QCoreApplication::processEvents();
    ASSERT_TRUE(item("startup-title"));
    EXPECT_EQ(qv::test::charactersOutsideTheThemesFamily(app.get()).join(u", ").toStdString(), "");
    // Out of reach, then back: the warning, the retry button's mark and the tick are tinted pictures.
    const auto drawsPicture = [](auto&& self, QQuickItem* from) -> bool {
        if (from->inherits("QQuickImage") && from->isVisible() && from->property("status").toInt() == 1)
            return true;
        const QList<QQuickItem*> children = from->childItems();
        return std::any_of(children.begin(), children.end(), [&](QQuickItem* child) { return self(self, child); });
    };
    session.restoring = false;
    session.error = QStringLiteral("Connexion au serveur indisponible.");
    emit session.changed();
    QCoreApplication::processEvents();
    window.grabWindow(); // the sign is read as the frame that shows it is laid out
    ASSERT_TRUE(shown("startup-retry"));
    EXPECT_EQ(text("startup-retry"), "Réessayer maintenant");
    for (const char* name : {"startup-sign", "startup-retry"}) {
        auto* drawn = qobject_cast<QQuickItem*>(item(name));
        EXPECT_TRUE(QTest::qWaitFor([&] { return drawsPicture(drawsPicture, drawn); }, 2000)) << name;
        EXPECT_EQ(qv::test::symbolsIn(drawn), QString()) << name;
    }
    // The offline sign is a wifi-off picture and the verified one a verified badge, both 28 pixels.
    EXPECT_EQ(item("startup-sign")->property("source").toUrl().fileName(), "wifi-off.png");
    EXPECT_EQ(qobject_cast<QQuickItem*>(item("startup-sign"))->width(), 28);
    EXPECT_EQ(qobject_cast<QQuickItem*>(item("startup-sign"))->height(), 28);
    session.error.clear();
    emit session.changed();
    QCoreApplication::processEvents();
    window.grabWindow();
    EXPECT_EQ(item("startup-sign")->property("source").toUrl().fileName(), "verified.png");
    EXPECT_EQ(qobject_cast<QQuickItem*>(item("startup-sign"))->width(), 28);
    EXPECT_EQ(qv::test::charactersOutsideTheThemesFamily(app.get()).join(u", ").toStdString(), "");

    // A text naming no family takes the theme's once the application's default font has it.
    const QFont before = QGuiApplication::font();
    qvUseThemeFamilyByDefault();
    QQmlComponent plain(&engine);
    plain.setData("import QtQuick\nText { text: \"Connexion\" }", QUrl());
    std::unique_ptr<QObject> made(plain.create());
    ASSERT_TRUE(made) << qPrintable(plain.errorString());
    EXPECT_EQ(QFontInfo(made->property("font").value<QFont>()).family(),
              QFontInfo(QFont(QvThemeData().fontFamily)).family());
    QGuiApplication::setFont(before);
}

// Under GL each kind of drawing is a pipeline, which a software GL driver compiles before the first frame that
// uses it. The first pages' boxes are pictures (QvDrawnBox), drawn with the brand mark's pipeline: a rectangle
// that draws anything (turned or not) would bring the rectangles' pipeline back before the sign-in page.
TEST_F(ShellView, TheStartUpAndSignInPagesDrawNoRectangle)
{
    const auto rectangles = [](auto&& self, QQuickItem* from, QStringList& found) -> void {
        if (!from->isVisible() || from->opacity() <= 0)
            return;
        if (from->inherits("QQuickRectangle")) {
            auto* border = from->property("border").value<QObject*>();
            const bool filled = from->property("color").value<QColor>().alpha() > 0;
            // A border never set reads as one pixel of opaque black, and draws nothing.
            const QColor line = border ? border->property("color").value<QColor>() : QColor();
            const bool outlined = border && border->property("width").toReal() > 0 && line.alpha() > 0
                                  && line != QColor(Qt::black);
            if (filled || outlined)
                found << QString::fromLatin1(from->parentItem()->metaObject()->className()) + u'/'
                             + from->objectName();
        }
        for (QQuickItem* child : from->childItems())
            self(self, child, found);
    };
    const auto check = [&](const char* page) {
        window.grabWindow(); // lays the pages out
        QStringList drawn;
        rectangles(rectangles, window.contentItem(), drawn);
        EXPECT_TRUE(drawn.isEmpty()) << page << ": " << qPrintable(drawn.join(u", "));
    };
    window.show();
    ASSERT_TRUE(shown("auth-remember"));
    ASSERT_TRUE(model->auth()->property("remember").toBool()); // the tick shows
    ASSERT_TRUE(shown("auth-scroll"));
    check("sign-in");
    session.phaseValue = ShellPhase::starting;
    session.restoring = true;
    emit session.changed();
    QCoreApplication::processEvents();
    ASSERT_TRUE(shown("startup-spinner"));
    check("start-up");
}

TEST_F(ShellView, HomeShowsItsMessageListAfterTheFirstFrameAndTheServerErrorWithARetry)
{
    session.signIn(4, "Camille Dupont");
    QCoreApplication::processEvents();
    // Section 0 shows the room area: after the first frame the open room's messages count as read.
    nextFrame();
    EXPECT_EQ(session.messageViewVisible, std::optional<bool>(true));
    EXPECT_FALSE(shown("home-error"));

    // The server is gone: the failed refresh's message stands in the frame until a refresh clears it.
    session.shownError = QStringLiteral("Impossible de joindre le serveur.");
    emit session.changed();
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown("home-error"));
    EXPECT_EQ(text("home-error-text"), "Impossible de joindre le serveur.");
    // The page moves down under it: the page's own header stays in sight and takes its clicks.
    {
        auto* box = qobject_cast<QQuickItem*>(item("home-error"));
        auto* page = qobject_cast<QQuickItem*>(item("home-page-0"));
        ASSERT_TRUE(box && page);
        EXPECT_GE(page->mapToScene(QPointF()).y(), box->mapToScene(QPointF(0, box->height())).y());
    }
    QMetaObject::invokeMethod(item("home-error-retry"), "clicked");
    EXPECT_EQ(session.fullRefreshes, 1);

    session.refreshRunning = true;
    emit session.changed();
    QCoreApplication::processEvents();
    EXPECT_FALSE(item("home-error-retry")->property("enabled").toBool());
    model->retryHomeRefresh();
    EXPECT_EQ(session.fullRefreshes, 1) << "no second refresh while one runs";

    session.refreshRunning = false;
    session.shownError.clear();
    emit session.changed();
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown("home-error"));
}

// A refresh starts and ends at every full refresh: with no error in the frame the banner's retry stays hidden,
// and its disabled look follows only while it shows, so the home is asked for no frame. Shown, it fades while
// the refresh runs and comes back after.
TEST_F(ShellView, TheHiddenErrorsRetryDrawsNothingWhileARefreshRunsAndFadesWhenShown)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    session.signIn(4, "Camille Dupont");
    model->applicationStateChanged(Qt::ApplicationActive);
    nextFrame();
    // What's new opens once the home has drawn, when its document is read: closed first, it fades no dialog
    // into the frames counted below.
    QTRY_VERIFY(shown("whats-new-dialog"));
    QMetaObject::invokeMethod(item("whats-new-done"), "clicked");
    QTRY_COMPARE(model->navigator()->currentRoute()->kind(), QvRoute::Page);
    QTRY_VERIFY(all(window.contentItem(), "qvDialogSlot").isEmpty()); // faded out and gone
    auto refresh = [this](bool running) {
        session.refreshRunning = running;
        emit session.changed();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };
    ASSERT_TRUE(drawUntilStill(window)) << sceneChanges(window).join(QLatin1Char('\n')).toStdString();
    QSignalSpy frames(&window, &QQuickWindow::frameSwapped);
    refresh(true);
    EXPECT_EQ(sceneChanges(window).join(QLatin1Char('\n')).toStdString(), "");
    refresh(false);
    EXPECT_EQ(sceneChanges(window).join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_EQ(frames.count(), 0);

    session.shownError = QStringLiteral("Impossible de joindre le serveur.");
    emit session.changed();
    QCoreApplication::processEvents();
    ASSERT_TRUE(shown("home-error"));
    auto* retry = qobject_cast<QQuickItem*>(item("home-error-retry"));
    ASSERT_TRUE(retry);
    QQuickItem* label = retry->property("contentItem").value<QQuickItem*>();
    QQuickItem* background = retry->property("background").value<QQuickItem*>();
    ASSERT_TRUE(label && background);
    for (const bool running : {true, false}) {
        SCOPED_TRACE(running ? "refreshing" : "refreshed");
        refresh(running);
        EXPECT_EQ(retry->isEnabled(), !running);
        EXPECT_DOUBLE_EQ(label->opacity(), running ? 0.45 : 1.0);
        EXPECT_DOUBLE_EQ(background->opacity(), running ? 0.45 : 1.0);
    }
}

// The main view declares the shell the framework copies into the other windows: without it no title bar of
// theirs is ever told light or dark. It follows the platform's light or dark and the interface language; its
// scale stays 1, since every window root applies the member's scale itself.
TEST_F(ShellView, TheMainViewsSharedShellFollowsThePlatformsBrightnessAndTheLanguage)
{
    using qv::paneweave::Brightness;
    qv::test::PlatformPalette platform;
    platform.set(false);
    auto snapshot = qv::paneweave::findShallowestInSubtree(window.contentItem());
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(snapshot->brightness, Brightness::light);
    EXPECT_EQ(snapshot->localeName, QStringLiteral("fr"));
    EXPECT_EQ(snapshot->interfaceScale, 1.0);

    platform.set(true);
    QCoro::waitFor(settle(language.setLanguage("en")));
    snapshot = qv::paneweave::findShallowestInSubtree(window.contentItem());
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(snapshot->brightness, Brightness::dark);
    EXPECT_EQ(snapshot->localeName, QStringLiteral("en"));
    QCoro::waitFor(settle(language.setLanguage("fr")));
}

TEST_F(ShellView, KestriveDialogAndNoticesOpenOnTheNavigatorInsideTheScale)
{
    window.show();
    const auto insideScale = [](QObject* object) {
        for (auto* item = qobject_cast<QQuickItem*>(object); item; item = item->parentItem()) {
            if (item->objectName() == "qvScaledSpace") {
                return true;
            }
        }
        return false;
    };
    // The sign-in card's notices.
    emit model->auth()->notice("Identifiants incorrects.");
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown("qvNotice"));
    EXPECT_EQ(text("qvNoticeText"), "Identifiants incorrects.");
    EXPECT_TRUE(insideScale(item("qvNotice")));

    session.signIn(4, "Camille Dupont");
    auto task = model->confirmKestrive({"phone"});
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown("kestrive-dialog"));
    EXPECT_TRUE(insideScale(item("kestrive-dialog")));
    EXPECT_EQ(text("qvDialogTitle"), "Partager des informations personnelles ?");
    EXPECT_TRUE(text("kestrive-body").startsWith("Kestrive a détecté un numéro de téléphone."));
    EXPECT_EQ(text("kestrive-cancel"), "Annuler");
    EXPECT_EQ(text("kestrive-send"), "Envoyer quand même");
    QMetaObject::invokeMethod(item("kestrive-send"), "clicked");
    EXPECT_TRUE(awaitTask(std::move(task)));
    EXPECT_EQ(model->navigator()->currentRoute()->kind(), QvRoute::Page);
}

} // namespace

namespace {

TEST(DataPageView, ShowsTheListOrOnlyTheEmptyTextAndRefreshes)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Quorvane.Shell\n"
                      "DataPage {\n"
                      "  property int refreshes: 0\n"
                      "  width: 600; height: 400\n"
                      "  title: \"Galerie\"; emptyText: \"Aucune image pour le moment.\"\n"
                      "  onRefresh: refreshes += 1\n"
                      "  listView: ListView { objectName: \"rows\"; model: 3; delegate: Text { text: index } }\n"
                      "}\n",
                      QUrl(QStringLiteral("qrc:/shell-test/DataPage.qml")));
    std::unique_ptr<QObject> page(component.create());
    ASSERT_TRUE(page) << qPrintable(component.errorString());
    const auto find = [&](const char* name) { return page->findChild<QQuickItem*>(QString::fromLatin1(name)); };
    const auto shown = [](QQuickItem* item) { return item && item->isVisible(); };

    page->setProperty("itemCount", 3);
    qobject_cast<QQuickItem*>(page.get())->ensurePolished();
    EXPECT_TRUE(shown(find("rows")));
    EXPECT_FALSE(shown(find("data-page-empty")));
    EXPECT_EQ(find("rows")->height(), 400 - find("data-page-bar")->height());
    EXPECT_GE(find("data-page-bar")->height(), 66);

    page->setProperty("itemCount", 0);
    EXPECT_FALSE(shown(find("rows")));
    EXPECT_TRUE(shown(find("data-page-empty")));
    EXPECT_EQ(find("data-page-empty")->property("text").toString(), "Aucune image pour le moment.");
    EXPECT_EQ(find("data-page-title")->property("text").toString(), "Galerie");
    QMetaObject::invokeMethod(find("data-page-refresh"), "clicked");
    EXPECT_EQ(page->property("refreshes").toInt(), 1);
}

} // namespace

namespace {

TEST_F(ShellView, WhileDownloadingClicksDoNothingButDetailsOpensTheUpdatePanel)
{
    window.show();
    QCoreApplication::processEvents();
    const auto click = [this](const char* name) {
        auto* target = qobject_cast<QQuickItem*>(item(name));
        ASSERT_TRUE(target) << name;
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
        QCoreApplication::processEvents();
    };
    update.offer("1.1.0");
    QCoreApplication::processEvents();
    EXPECT_EQ(text("update-banner-text"), "Quorvane 1.1.0 est disponible.");

    const bool registering = model->auth()->property("registerMode").toBool();
    update._set(NativeUpdatePhase::downloading, "Téléchargement", "Téléchargement de la mise à jour…", 0.4);
    QCoreApplication::processEvents();
    click("auth-switch");
    EXPECT_EQ(model->auth()->property("registerMode").toBool(), registering) << "the click reached the page";

    click("update-banner-details");
    ASSERT_TRUE(shown("update-details-dialog"));
    EXPECT_EQ(text("qvDialogTitle"), "À propos et mises à jour");
    click("update-details-close"); // the dialog itself stays usable
    EXPECT_EQ(model->navigator()->currentRoute()->kind(), QvRoute::Page);

    update._set(NativeUpdatePhase::available, "Mise à jour disponible", "", {});
    QCoreApplication::processEvents();
    click("auth-switch");
    EXPECT_NE(model->auth()->property("registerMode").toBool(), registering);
}

TEST_F(ShellView, WhatsNewDialogShowsTheDocumentAndTheScopeOpensIt)
{
    window.show();
    session.signIn(4, "Camille Dupont");
    model->applicationStateChanged(Qt::ApplicationActive);
    nextFrame();
    ASSERT_TRUE(shown("whats-new-dialog"));
    EXPECT_EQ(text("whats-new-heading"), "Quoi de neuf ?");
    EXPECT_EQ(text("whats-new-version"), "Version installée : 1.0.99");
    EXPECT_EQ(text("whats-new-title"), qv::kDesktopSystem == qv::DesktopSystem::windows ? "Quorvane 1.0.99 pour Windows"
                                                                                         : "Quorvane 1.0.99 pour Linux");
    EXPECT_EQ(text("whats-new-summary"), "Les fondations.");
    // One item: exactly one bold title and one description.
    const auto titles = all(window.contentItem(), "whats-new-item-title");
    ASSERT_EQ(titles.size(), 1);
    EXPECT_EQ(titles.front()->property("text").toString(), "Connexion");
    EXPECT_EQ(titles.front()->property("font").value<QFont>().weight(), QFont::Bold);
    ASSERT_EQ(all(window.contentItem(), "whats-new-item-description").size(), 1);

    // The link to the detailed notes draws the open-in-new picture beside its words.
    auto* details = qobject_cast<QQuickItem*>(item("whats-new-details"));
    ASSERT_TRUE(details);
    EXPECT_EQ(details->property("text").toString(), "Notes détaillées");
    EXPECT_TRUE(qv::test::drawsSvgPicture(details));

    // "Notes détaillées" with no browser: the dialog stays and a notice names the site.
    model->setBrowserOpener([](const QUrl&) { return false; });
    QMetaObject::invokeMethod(item("whats-new-details"), "clicked");
    EXPECT_EQ(text("qvNoticeText"), "Les notes détaillées sont disponibles sur chat.quorvane.example.");
    EXPECT_TRUE(shown("whats-new-dialog"));
    QMetaObject::invokeMethod(item("whats-new-done"), "clicked");
    nextFrame();
    EXPECT_EQ(model->navigator()->currentRoute()->kind(), QvRoute::Page);

    // A screen below the root finds the scope and opens the (acknowledged) document again.
    auto* page = qobject_cast<QQuickItem*>(item("app-rail"));
    ASSERT_TRUE(page);
    WhatsNewScope* scope = WhatsNewScope::maybeOf(page);
    ASSERT_TRUE(scope);
    // A screen made before it is put in place (a pushed page) finds it too, through the attached scope.
    QQmlComponent screen(&engine);
    screen.setData("import QtQuick\nimport Quorvane.Shell\nItem { property var found: WhatsNewScope.scope }\n",
                   QUrl(QStringLiteral("qrc:/shell-test/Screen.qml")));
    QvRoute* pushed = model->navigator()->pushPage(&screen);
    ASSERT_TRUE(pushed) << qPrintable(screen.errorString());
    EXPECT_EQ(pushed->content()->property("found").value<QObject*>(), scope);
    model->navigator()->pop();
    nextFrame();
    scope->open();
    nextFrame();
    EXPECT_TRUE(model->whatsNewRoute());
}

} // namespace

namespace {

TEST_F(ShellView, ANewViewKeepsTheWindowAndNavigatorWhenTheOldOneGoes)
{
    QQmlComponent component(&engine, quorvaneAppUrl());
    std::unique_ptr<QQuickItem> second(qobject_cast<QQuickItem*>(
        component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(model.get())}})));
    ASSERT_TRUE(second) << qPrintable(component.errorString());
    second->setParentItem(window.contentItem());
    QCoreApplication::processEvents();
    auto* newNavigator = second->property("navigator").value<QvNavigator*>();
    ASSERT_EQ(model->navigator(), newNavigator);
    app.reset(); // the old view goes
    EXPECT_TRUE(model->isMounted());
    EXPECT_EQ(model->navigator(), newNavigator);
    second.reset();
    EXPECT_FALSE(model->isMounted());
    EXPECT_EQ(model->navigator(), nullptr);
}

} // namespace

TEST_F(ShellView, NarrowHomeHasTopBarDrawerAndBottomBarWideHasTheRailAndPane)
{
    window.show();
    session.signIn(4, "Camille Dupont");
    window.resize(779, 700);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown("home-top-bar"));
    EXPECT_TRUE(shown("home-bottom-bar"));
    EXPECT_FALSE(shown("app-rail"));
    EXPECT_FALSE(shown("chat-pane"));
    EXPECT_EQ(text("home-title"), "Discussions");
    EXPECT_TRUE(shown("home-drawer-button"));
    EXPECT_FALSE(shown("home-back"));
    // Seven destinations without study mode: every label shows.
    for (const char* label : {"bottom-label-0", "bottom-label-1", "bottom-label-2", "bottom-label-5", "bottom-label-7"})
        EXPECT_TRUE(shown(label)) << label;
    EXPECT_EQ(text("bottom-label-1"), "Messages");

    QMetaObject::invokeMethod(item("bottom-2"), "clicked");
    QCoreApplication::processEvents();
    EXPECT_EQ(text("home-title"), "Communauté");
    EXPECT_FALSE(shown("home-drawer-button"));
    // With no button before it, the title keeps off the window's edge.
    auto* title = qobject_cast<QQuickItem*>(item("home-title"));
    ASSERT_TRUE(title);
    EXPECT_GE(title->mapToItem(qobject_cast<QQuickItem*>(item("home-top-bar")), QPointF()).x(), 12);

    // A private conversation: the drawer and the back button to the private messages.
    session.select(12, QStringLiteral("private"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown("home-drawer-button"));
    EXPECT_TRUE(shown("home-back"));
    EXPECT_EQ(text("home-title"), "Messages privés");

    window.resize(780, 700);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown("app-rail"));
    EXPECT_FALSE(shown("home-top-bar"));
    EXPECT_FALSE(shown("home-bottom-bar"));
    auto* pane = qobject_cast<QQuickItem*>(item("chat-pane"));
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->width(), 272);
    session.workspace = true;
    emit session.changed();
    QCoreApplication::processEvents();
    EXPECT_EQ(pane->width(), 334);
    EXPECT_TRUE(item("quorvane-home-logo"));
}

// The home makes only what it shows: the narrow window's bars and drawer, the call's banner and dock, the tiles'
// options menu, the moderation sheet and the other sections' pages are not made before they are shown (nor
// their documents read), and show their content once they are; a page left goes, and comes back whole.
TEST_F(ShellView, TheHomeMakesWhatItShowsWhenItShowsIt)
{
    const auto settle = [this] { settleHome(); };
    ASSERT_TRUE(showSignedInHome());
    ASSERT_TRUE(shown("_Conversation"));
    for (const char* name : {"home-top-bar", "home-bottom-bar", "home-drawer", "_CallDock", "_IncomingCallBanner",
                             "room-list-options", "voice-moderation-sheet", "settings-page", "_DirectMessagesPage"})
        EXPECT_FALSE(item(name)) << name;

    // The section's page is made when chosen, gone when left, and made whole again.
    for (int round = 0; round < 2; ++round) {
        QMetaObject::invokeMethod(model->home(), "selectSection", Q_ARG(int, 5));
        settle();
        auto* page = qobject_cast<QQuickItem*>(item("settings-page"));
        ASSERT_TRUE(page && page->isVisible());
        // Laid out in the page's place, with the pieces the home hands it.
        EXPECT_GT(page->width(), 400);
        EXPECT_TRUE(page->property("languagePicker").value<QObject*>());
        EXPECT_TRUE(page->property("presenceSelector").value<QObject*>());
        EXPECT_FALSE(item("_WebRoomList"));
        QMetaObject::invokeMethod(model->home(), "selectSection", Q_ARG(int, 0));
        settle();
        EXPECT_FALSE(item("settings-page"));
        EXPECT_TRUE(shown("_WebRoomList"));
    }

    // A tile's options: the menu is made at the first request, for that room, and kept for the next one.
    QMetaObject::invokeMethod(item("_WebRoomList"), "roomOptionsRequested", Q_ARG(QString, QStringLiteral("web")),
                              Q_ARG(QVariant, QVariant(3)));
    QObject* options = item("room-list-options");
    ASSERT_TRUE(options);
    EXPECT_EQ(options->property("roomId").toInt(), 3);
    EXPECT_TRUE(options->property("menuOnly").toBool());
    QMetaObject::invokeMethod(item("_WebRoomList"), "roomOptionsRequested", Q_ARG(QString, QStringLiteral("web")),
                              Q_ARG(QVariant, QVariant(5)));
    EXPECT_EQ(item("room-list-options"), options);
    EXPECT_EQ(options->property("roomId").toInt(), 5);

    // The moderation sheet: made at the request with its rows, gone once closed.
    const QVariantList rows{QVariantMap{{QStringLiteral("key"), QStringLiteral("mute")},
                                        {QStringLiteral("label"), QStringLiteral("Rendre muet")},
                                        {QStringLiteral("translated"), false}}};
    emit CallOverlays::instance().moderationRequested(7, rows, QStringLiteral("noah"));
    settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("voice-moderation-sheet"); }, 2000));
    EXPECT_TRUE(shown("moderation-mute"));
    QMetaObject::invokeMethod(item("voice-moderation-sheet"), "close");
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return !item("voice-moderation-sheet"); }, 2000));

    // Narrow: the bars and the drawer are made, with their content; wide again, they go.
    window.resize(779, 700);
    settle();
    EXPECT_TRUE(shown("home-top-bar"));
    EXPECT_TRUE(shown("home-bottom-bar"));
    EXPECT_EQ(text("home-title"), "Discussions");
    ASSERT_TRUE(item("home-drawer"));
    QMetaObject::invokeMethod(item("home-drawer-button"), "clicked");
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("home-drawer"); }, 2000));
    // The room list of the drawer, beside the hidden pane's.
    EXPECT_EQ(all(window.contentItem(), QStringLiteral("_WebRoomList")).size(), 2);
    window.resize(900, 800);
    settle();
    for (const char* name : {"home-top-bar", "home-bottom-bar", "home-drawer"})
        EXPECT_FALSE(item(name)) << name;
    EXPECT_TRUE(shown("_WebRoomList"));
}

// The home's pieces read by address when first made (its own, and those of the server dialogs' host, the
// notification screens and the room list): each one's document reads without an error (a missing import shows
// only when the piece is first shown).
TEST_F(ShellView, EveryPieceOfTheHomeReadByAddressReads)
{
    for (const char* name : {"HomeDirectMessages", "HomePrivateNavigation", "HomeWorkspaceNavigation", "HomeCommunity",
                             "HomeGallery", "HomeSettings", "HomeStudy", "HomeWelcome", "HomeCallDock",
                             "HomeGlobalSearch", "HomeRoomOptions", "HomeEventDialog", "HomeInvitePreview",
                             "HomeVoiceDialog", "HomeSoundboard", "HomeSoundSettings", "HomeIncomingCall",
                             "HomeModerationSheet", "HomeDrawer"}) {
        QQmlComponent document(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Shell/home/%1.qml").arg(QLatin1String(name))));
        EXPECT_TRUE(document.isReady()) << name << qPrintable(document.errorString());
    }
    for (const char* path : {"Servers/host/HostedSettings", "Servers/host/HostedProfileEditor", "Servers/host/HostedProfileCrop",
                             "Servers/host/HostedCreateServer", "Servers/host/HostedChannel", "Servers/host/HostedCategory",
                             "Servers/host/HostedRoles", "Servers/host/HostedRolePreview", "Servers/host/HostedPermissions",
                             "Servers/host/HostedAdministration", "Servers/host/HostedMembers",
                             "Servers/host/HostedInfractions", "Servers/host/HostedMemberRoles", "Servers/host/HostedQuestion",
                             "Servers/host/HostedJoin", "Servers/host/HostedInvitePreview",
                             "Notifications/screens/ScreensCentre", "Notifications/screens/ScreensMessage",
                             "Rooms/list/ListServerSidebar", "Rooms/list/ListPublicRoom", "Rooms/list/ListPlaceholder",
                             "Shell/rail/RailPresenceRows",
                             "Communities/ServerTagPreviewDialog"}) {
        QQmlComponent document(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/%1.qml").arg(QLatin1String(path))));
        EXPECT_TRUE(document.isReady()) << path << qPrintable(document.errorString());
    }
}

namespace {
// Every QML document the engine reads, as the type loader asks for it (from its own thread too).
class DocumentsRead : public QQmlAbstractUrlInterceptor {
public:
    QUrl intercept(const QUrl& url, DataType type) override
    {
        if (type == QmlFile) {
            std::lock_guard lock(_mutex);
            _read << url.toString();
        }
        return url;
    }
    int count(const QString& ending) const
    {
        std::lock_guard lock(_mutex);
        return int(std::count_if(_read.cbegin(), _read.cend(), [&](const QString& url) { return url.endsWith(ending); }));
    }

private:
    mutable std::mutex _mutex;
    QStringList _read;
};
} // namespace

// Signed in, the home reads none of the documents of the dialogs it can open (each names many more): the server
// screens' dialogs, the notification centre, the server sidebar, the room list's dialog, the call's banner and
// sheet, a server tag's preview, the rail's presence rows, the narrow window's drawer. One asked for is read then, made with its model, and closes as before; made
// again, it is not read again. (The notification screens' dialogs are opened in their own tests.)
TEST_F(ShellView, TheHomeReadsADialogsDocumentWhenItFirstOpens)
{
    DocumentsRead read;
    engine.addUrlInterceptor(&read);
    const auto removal = qScopeGuard([&] { engine.removeUrlInterceptor(&read); });
    ServerScreens::instance().configure(qv::test::stubServerWorkspace());
    const auto settle = [this] { settleHome(5); };
    ASSERT_TRUE(showSignedInHome(5));
    ASSERT_TRUE(item("server-dialog-host"));
    ASSERT_EQ(read.count(QStringLiteral("/Shell/HomeShell.qml")), 1);
    for (const char* document :
         {"/Servers/CreateServerDialog.qml", "/Servers/JoinServerDialog.qml", "/Servers/ServerChannelDialog.qml",
          "/Servers/ServerRolesDialog.qml", "/Servers/members/ServerMembersDialog.qml",
          "/Servers/settings/ServerSettingsDialog.qml", "/Servers/ServerInvitationPreview.qml", "/Servers/host/HostedQuestion.qml",
          "/Servers/ServerSidebarPanel.qml", "/Notifications/NotificationCenterDialog.qml",
          "/Notifications/NotificationMessageDialog.qml", "/Rooms/PublicRoomDialog.qml", "/Calls/IncomingCallBanner.qml",
          "/Calls/VoiceModerationSheet.qml", "/Communities/ServerTagPreviewDialog.qml", "/Shell/PresenceMenuItem.qml",
          "/Shell/HomePlaceholder.qml", "/Basic/Drawer.qml"})
        EXPECT_EQ(read.count(QString::fromLatin1(document)), 0) << document;

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The server creation dialog, over its scrim, bound to the screens' model; Escape closes it.
        ServerScreens::instance().openCreateDialog();
        settle();
        ASSERT_TRUE(shown("_CreateServerDialog"));
        EXPECT_TRUE(shown("server-dialog-scrim"));
        EXPECT_EQ(item("_CreateServerDialog")->property("model").value<QObject*>(), ServerScreens::instance().createDialog());
        EXPECT_TRUE(shown("create-server-name"));
        QTest::keyClick(&window, Qt::Key_Escape);
        settle();
        EXPECT_EQ(ServerScreens::instance().createDialog(), nullptr);
        EXPECT_FALSE(item("_CreateServerDialog"));
        EXPECT_FALSE(shown("server-dialog-scrim"));

        // A question by name, laid out by the host and closed by it.
        emit ServerScreens::instance().dialogRequested(QStringLiteral("_DeleteServerCategoryConfirmation"),
                                                       {{QStringLiteral("categoryId"), 3}});
        settle();
        ASSERT_TRUE(shown("_DeleteServerCategoryConfirmation"));
        EXPECT_TRUE(shown("category-delete-confirm"));
        QMetaObject::invokeMethod(item("server-dialog-host")->property("item").value<QObject*>(), "closeDialog");
        settle();
        EXPECT_FALSE(item("_DeleteServerCategoryConfirmation"));
    }
    for (const char* document : {"/Servers/CreateServerDialog.qml", "/Servers/host/HostedCreateServer.qml",
                                 "/Servers/host/HostedQuestion.qml"})
        EXPECT_EQ(read.count(QString::fromLatin1(document)), 1) << document;

    // The rail's presence menu: its rows are read and made at its opening; a row sets the status and closes it.
    QObject* menu = item("rail-presence-menu");
    ASSERT_TRUE(menu);
    QMetaObject::invokeMethod(menu, "open");
    settle();
    ASSERT_TRUE(shown("presence-away"));
    EXPECT_TRUE(shown("presence-online"));
    EXPECT_EQ(read.count(QStringLiteral("/Shell/PresenceMenuItem.qml")), 1);
    QMetaObject::invokeMethod(item("presence-away"), "clicked");
    settle();
    EXPECT_FALSE(menu->property("visible").toBool());
    EXPECT_EQ(model->home()->property("presenceStatus").toString(), QStringLiteral("away"));
}

// The narrow top bar holds the bell and the refresh: the welcome page's header line leaves them to it, so that
// each shows once; a wide window has no top bar and the header line keeps them.
TEST_F(ShellView, WelcomePageBellAndRefreshShowOnceNarrowOrWide)
{
    window.show();
    session.signIn(4, "Camille Dupont");
    window.resize(779, 700);
    QCoreApplication::processEvents();
    QMetaObject::invokeMethod(item("bottom-7"), "clicked");
    QCoreApplication::processEvents();
    ASSERT_TRUE(shown("windows-welcome-page"));
    for (const auto& [width, narrow] : {std::pair{779, true}, std::pair{780, false}, std::pair{779, true}}) {
        SCOPED_TRACE(width);
        window.resize(width, 700);
        QCoreApplication::processEvents();
        EXPECT_EQ(shown("home-notification-slot"), narrow);
        EXPECT_EQ(shown("home-refresh"), narrow);
        EXPECT_EQ(shown("welcome-notifications"), !narrow);
        EXPECT_EQ(shown("welcome-refresh"), !narrow);
    }
}

// The panels' and the shortcuts' icons are pictures tinted by the palette, not colour emoji that no palette
// reaches (and that a system without an emoji font draws as empty boxes).
TEST_F(ShellView, WelcomePageIconsAreTintedPictures)
{
    window.show();
    session.signIn(4, "Camille Dupont");
    QCoreApplication::processEvents();
    QMetaObject::invokeMethod(model->home(), "selectSection", Q_ARG(int, 7));
    QCoreApplication::processEvents();
    ASSERT_TRUE(shown("windows-welcome-page"));
    const QList<QQuickItem*> icons = all(window.contentItem(), QStringLiteral("welcome-panel-icon"));
    EXPECT_EQ(icons.size(), 4);
    for (QQuickItem* icon : icons) {
        SCOPED_TRACE(icon->property("source").toString().toStdString());
        EXPECT_EQ(icon->property("status").toInt(), 1) << "Image.Ready";
        EXPECT_GT(icon->property("color").value<QColor>().alpha(), 0);
    }
    QObject* community = item("welcome-open-community");
    ASSERT_TRUE(community);
    EXPECT_EQ(community->property("text").toString(), "Communauté");
    EXPECT_FALSE(QQmlProperty::read(community, QStringLiteral("icon.source")).toUrl().isEmpty());
}

// A settings section taller than the window scrolls inside its dialog: its actions stay on the dialog.
TEST_F(ShellView, ATallSettingsSectionScrollsInsideItsDialog)
{
    window.show();
    session.signIn(4, "Camille Dupont");
    window.resize(900, 560);
    QCoreApplication::processEvents();
    openSettingsDialog("ThemeSettingsSection.qml", {{QStringLiteral("kind"), QStringLiteral("profile")}});
    auto* dialog = qobject_cast<QQuickItem*>(item("settings-section-profile-theme"));
    auto* scroll = qobject_cast<QQuickItem*>(item("settings-section-scroll"));
    auto* close = qobject_cast<QQuickItem*>(item("settings-section-close"));
    ASSERT_TRUE(dialog && scroll && close);
    const auto bottom = [](QQuickItem* item) { return item->mapToScene(QPointF(0, item->height())).y(); };
    EXPECT_LE(bottom(close), bottom(dialog));
    EXPECT_LE(bottom(scroll), close->mapToScene(QPointF()).y());

    // Its colour pickers and its preview draw tinted icons, not colour emoji.
    int pickers = 0;
    QList<QQuickItem*> items{dialog};
    for (qsizetype i = 0; i < items.size(); ++i)
        items << items[i]->childItems();
    for (QQuickItem* child : items) {
        for (const char32_t codePoint : child->property("text").toString().toUcs4())
            EXPECT_LT(codePoint, 0x1F000u) << qPrintable(child->objectName());
        if (!child->objectName().startsWith(QLatin1String("profile-theme-pick-")))
            continue;
        ++pickers;
        const QUrl source = QQmlProperty::read(child, QStringLiteral("icon.source")).toUrl();
        EXPECT_TRUE(QFile::exists(QLatin1Char(':') + source.path())) << qPrintable(source.toString());
    }
    EXPECT_EQ(pickers, 3);
}

// The profile theme dialog fits a 1280 × 720 window: its editor scrolls, and its buttons (save, cancel the
// changes, reset, close) stay in view under it. Escape closes it as "Fermer" does.
TEST_F(ShellView, TheProfileThemeDialogKeepsItsButtonsInTheWindowAndClosesOnEscape)
{
    window.resize(1280, 720);
    window.show();
    session.signIn(4, "Camille Dupont");
    QCoreApplication::processEvents();
    QPointer<QvRoute> route;
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape);
        openSettingsDialog("ThemeSettingsSection.qml", {{QStringLiteral("kind"), QStringLiteral("profile")}});
        route = model->navigator()->currentRoute();
        ASSERT_TRUE(route && route->kind() == QvRoute::Dialog);
        auto* dialog = qobject_cast<QQuickItem*>(all(window.contentItem(), "settings-section-profile-theme").constLast());
        ASSERT_TRUE(dialog);
        const QRectF windowRect(0, 0, window.width(), window.height());
        const QRectF dialogRect = dialog->mapRectToScene(QRectF(0, 0, dialog->width(), dialog->height()));
        EXPECT_TRUE(windowRect.contains(dialogRect)) << dialogRect.y() << " " << dialogRect.height();
        auto* scroll = qobject_cast<QQuickItem*>(all(dialog, "settings-section-scroll").value(0));
        ASSERT_TRUE(scroll);
        const QRectF scrollRect = scroll->mapRectToScene(QRectF(0, 0, scroll->width(), scroll->height()));
        EXPECT_GT(scrollRect.height(), 200);
        for (const char* name : {"profile-theme-save", "profile-theme-cancel", "profile-theme-reset", "settings-section-close"}) {
            const QList<QQuickItem*> buttons = all(dialog, name);
            ASSERT_EQ(buttons.size(), 1) << name;
            QQuickItem* button = buttons.first();
            const QRectF rect = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
            EXPECT_TRUE(button->isVisible()) << name;
            EXPECT_TRUE(dialogRect.contains(rect)) << name << " at " << rect.y();
            // Not inside the scrolling editor, where it would be cut off or scrolled away.
            EXPECT_GE(rect.top(), scrollRect.bottom()) << name;
        }
        if (escape)
            QTest::keyClick(&window, Qt::Key_Escape);
        else
            QMetaObject::invokeMethod(all(dialog, "settings-section-close").first(), "clicked");
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_TRUE(!route || route->finished());
        EXPECT_EQ(model->navigator()->currentRoute()->kind(), QvRoute::Page);
    }
}

// The global search keeps its result list at its full height in a tall window and gives some of it up in a
// short one, so that the dialog with the list shown and its actions stays inside the window.
TEST_F(ShellView, GlobalSearchStaysInsideAShortWindow)
{
    ASSERT_TRUE(openGlobalSearch());
    for (const int height : {800, 420}) {
        window.resize(900, height);
        QCoreApplication::processEvents();
        auto* dialog = qobject_cast<QQuickItem*>(item("_GlobalSearchDialog"));
        auto* list = qobject_cast<QQuickItem*>(item("global-search-list-box"));
        ASSERT_TRUE(dialog && list);
        // Before a first search the list is not shown: the dialog's height counts it and its spacing once held.
        const qreal withList = dialog->implicitHeight() + (list->isVisible() ? 0 : list->height() + 10);
        if (height == 800)
            EXPECT_EQ(list->height(), 440);
        else
            EXPECT_LT(list->height(), 440);
        EXPECT_LE(withList, height - 48) << height;
    }
}

// The foot of the room list shows the signed-in member with their presence, translated, and a tap opens their
// own profile (no server scope); while nobody is signed in it is an empty box.
TEST_F(ShellView, SidebarFooterShowsTheMemberAndOpensTheirOwnProfile)
{
    window.show();
    session.presence = QStringLiteral("dnd");
    session.signIn(4, "Camille Dupont");
    QCoreApplication::processEvents();
    QObject* footer = item("sidebar-profile-footer");
    ASSERT_TRUE(footer);
    EXPECT_TRUE(footer->property("signedIn").toBool());
    EXPECT_EQ(text("sidebar-profile-name"), "Camille Dupont");
    EXPECT_EQ(text("sidebar-profile-presence"), "Ne pas déranger");
    EXPECT_EQ(item("sidebar-profile-presence-dot")->property("color").value<QColor>(), QColor(0xF1, 0x77, 0x77));
    QCoro::waitFor(settle(language.setLanguage("en")));
    EXPECT_EQ(text("sidebar-profile-presence"), language.text("Ne pas déranger"));
    EXPECT_NE(text("sidebar-profile-presence"), "Ne pas déranger");
    QCoro::waitFor(settle(language.setLanguage("fr")));
    QCoro::waitFor(session.changePresence(QStringLiteral("away")));
    EXPECT_EQ(text("sidebar-profile-presence"), "Absent");

    QMetaObject::invokeMethod(item("sidebar-profile-row"), "clicked");
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    QObject* profile = item("member-profile");
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->property("userId").toLongLong(), 4);
    EXPECT_EQ(profile->property("serverId").toLongLong(), 0);

    // The same footer over a home whose member is not (or no longer) signed in.
    qv::test::FakeShellSession away;
    away.id = 4;
    away.name = QStringLiteral("Camille Dupont");
    away.phaseValue = ShellPhase::starting;
    HomePageModel home(&away, nullptr, frames.scheduler(), clock);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Shell/SidebarProfileFooter.qml")));
    std::unique_ptr<QObject> made(component.createWithInitialProperties({{"home", QVariant::fromValue<QObject*>(&home)}}));
    ASSERT_TRUE(made) << qPrintable(component.errorString());
    EXPECT_FALSE(made->property("signedIn").toBool());
    EXPECT_EQ(made->property("implicitHeight").toReal(), 0);
    away.signIn(4, "Camille Dupont");
    EXPECT_TRUE(made->property("signedIn").toBool());
    EXPECT_GT(made->property("implicitHeight").toReal(), 0);
    away.signOut();
    EXPECT_FALSE(made->property("signedIn").toBool());
}

// The start-up panel is a dialog like the others: Escape closes it, as its close button does.
TEST_F(ShellView, TheStartupPanelClosesOnEscapeAndWithItsButton)
{
    window.show();
    session.signIn(4, "Camille Dupont");
    QCoreApplication::processEvents();
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape);
        openSettingsDialog("WindowsStartupSheet.qml");
        ASSERT_TRUE(shown("windows-startup-sheet"));
        // The panel names the system the client runs on.
        EXPECT_EQ(text("qvDialogTitle"), WindowsStartupTexts::titleFor(qv::kDesktopSystem));
        QPointer<QvRoute> route = model->navigator()->currentRoute();
        ASSERT_TRUE(route);
        ASSERT_EQ(route->kind(), QvRoute::Dialog);
        if (escape)
            QTest::keyClick(&window, Qt::Key_Escape);
        else
            // The newest sheet's button (the one closed before may still be fading out).
            QMetaObject::invokeMethod(all(window.contentItem(), "startup-close").constLast(), "clicked");
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_TRUE(!route || route->finished());
        EXPECT_EQ(model->navigator()->currentRoute()->kind(), QvRoute::Page);
    }
}

// Sections whose page comes later show their own title; the internal name of the part they stand for is
// never on screen. The start-up button names the system the client runs on.
TEST_F(ShellView, PlaceholdersShowTheSectionsTitleAndNoInternalName)
{
    window.show();
    session.signIn(4, "Camille Dupont");
    QCoreApplication::processEvents();
    const auto shownTexts = [this] {
        QStringList texts;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (!item->isVisible())
                return;
            const QVariant text = item->property("text");
            if (text.typeId() == QMetaType::QString && !text.toString().isEmpty())
                texts << text.toString();
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(window.contentItem());
        return texts;
    };
    const struct {
        int section;
        const char* part;
        QString title;
        // The community page is a page of its own now: its frame's title, and no internal name either.
        bool placeholder;
    } cases[] = {{2, "_PostsPage", "Communauté", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        QMetaObject::invokeMethod(model->home(), "selectSection", Q_ARG(int, c.section));
        QCoreApplication::processEvents();
        ASSERT_TRUE(shown(c.part));
        EXPECT_EQ(text(c.placeholder ? (std::string(c.part) + "-title").c_str() : "data-page-title"), c.title);
        const QStringList texts = shownTexts();
        for (const QString& shownText : texts)
            EXPECT_FALSE(shownText.startsWith(QLatin1Char('_'))) << qPrintable(shownText);
        EXPECT_TRUE(texts.contains(c.title));
    }
    // The settings page's start-up panel keeps its place in "Activité et démarrage" and names the system.
    showSettingsSection("activity");
    EXPECT_EQ(text("settings-panel-title-startup"),
              qv::kDesktopSystem == qv::DesktopSystem::windows ? "Démarrage Windows" : "Démarrage Linux");
}

// The language drop-down and the e-mail field answer the mouse, on the sign-in card and, signed in, in the
// settings section: real clicks on the window.
TEST_F(ShellView, TheLanguageListAndTheEmailFieldAnswerMouseClicks)
{
    window.show();
    QCoreApplication::processEvents();
    // Clicks where the member sees the item, then lets what the click opened (the list's entries) be laid out.
    const auto clickAt = [this](QQuickItem* target) {
        ASSERT_TRUE(qv::test::clickWhereDrawn(window, target)) << qPrintable(target->objectName());
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        ASSERT_TRUE(qv::test::drawPendingLayout(window));
    };
    const auto choose = [&](const QString& code, const QString& label) {
        auto* box = qobject_cast<QQuickItem*>(item(qPrintable("interface-language-" + language.currentCode())));
        ASSERT_TRUE(box);
        clickAt(box);
        QQuickItem* option = nullptr;
        for (QQuickItem* entry : all(window.contentItem(), "interface-language-option"))
            if (entry->isVisible() && entry->property("text").toString() == label)
                option = entry;
        ASSERT_TRUE(option) << qPrintable(label);
        clickAt(option);
        EXPECT_EQ(language.currentCode(), code);
    };
    choose("en", "English");
    auto* email = qobject_cast<QQuickItem*>(item("auth-email-input"));
    ASSERT_TRUE(email);
    clickAt(email);
    EXPECT_TRUE(email->hasActiveFocus());

    session.signIn(4, "Camille Dupont");
    QCoreApplication::processEvents();
    showSettingsSection("appearance");
    ASSERT_TRUE(shown("home-language"));
    choose("de", "Deutsch");
    QCoro::waitFor(settle(language.setLanguage("fr")));
}

TEST_F(ShellView, TheSignInWorksByKeyboardAlone)
{
    window.show();
    window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const auto focused = [this] {
        QQuickItem* focus = window.activeFocusItem();
        return focus ? focus->objectName() : QStringLiteral("<none>");
    };
    const auto press = [this](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(&window, key, modifiers);
        QCoreApplication::processEvents();
    };
    // Tab goes through the card in reading order; Space presses the focused button (here "Créer un compte",
    // which gives the new first field the keyboard); Shift+Tab goes back.
    const QStringList order{"interface-language-fr", "auth-email-input", "auth-password-input", "auth-remember",
                            "auth-submit", "auth-discord", "auth-passkey", "auth-switch"};
    for (const QString& name : order) {
        press(Qt::Key_Tab);
        EXPECT_EQ(focused(), name);
    }
    press(Qt::Key_Space);
    EXPECT_TRUE(model->auth()->property("registerMode").toBool());
    EXPECT_EQ(focused(), "auth-username-input");
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), "interface-language-fr");
    QMetaObject::invokeMethod(model->auth(), "toggleMode");
    QCoreApplication::processEvents();
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), "auth-email-input");
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), "interface-language-fr");
    // Down on the language field chooses the next language at once; the real drop-down takes the field's
    // place and the keyboard, and Space opens its list, Escape closes it.
    press(Qt::Key_Down);
    EXPECT_EQ(language.currentCode(), "en");
    EXPECT_EQ(focused(), "interface-language-en");
    press(Qt::Key_Space);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QList<QQuickItem*> options = all(window.contentItem(), "interface-language-option");
        return std::any_of(options.begin(), options.end(), [](QQuickItem* o) { return o->isVisible(); });
    }, 2000));
    press(Qt::Key_Escape);
    press(Qt::Key_Up);
    EXPECT_EQ(language.currentCode(), "fr");
    EXPECT_EQ(focused(), "interface-language-fr");

    // The fields take typed text, Return in the e-mail goes to the password, Space toggles the remember box,
    // and Return in the password signs in with what was typed.
    press(Qt::Key_Tab);
    ASSERT_EQ(focused(), "auth-email-input");
    const auto type = [this](const char* text) {
        for (const char* c = text; *c; ++c)
            QTest::keyClick(&window, *c);
    };
    type("camille@example.com");
    press(Qt::Key_Return);
    ASSERT_EQ(focused(), "auth-password-input");
    type("motdepasse123");
    EXPECT_EQ(model->auth()->property("email").toString(), "camille@example.com");
    EXPECT_EQ(item("auth-password-input")->property("displayText").toString(), QString(13, QChar(u'●')));
    EXPECT_TRUE(shown("auth-email-input"));
    EXPECT_FALSE(shown("auth-password-input-placeholder"));
    press(Qt::Key_Tab);
    ASSERT_EQ(focused(), "auth-remember");
    EXPECT_TRUE(model->auth()->property("remember").toBool());
    press(Qt::Key_Space);
    EXPECT_FALSE(model->auth()->property("remember").toBool());
    press(Qt::Key_Tab, Qt::ShiftModifier);
    press(Qt::Key_Return);
    EXPECT_EQ(session.calls.join(u'|').toStdString(), "login camille@example.com motdepasse123 false");
    EXPECT_TRUE(model->auth()->property("busy").toBool());
    EXPECT_EQ(text("auth-submit"), "…");
    EXPECT_FALSE(item("auth-remember")->property("enabled").toBool());
}

TEST(WhatsNewDocument, TheTitleNamesTheSystemTheClientRunsOn)
{
    ReleaseNotesContent document;
    document.title = QStringLiteral("Quorvane 1.0.99 pour Windows");
    EXPECT_EQ(RootViewModel::documentProperties(document, qv::DesktopSystem::windows).value("title").toString(),
              "Quorvane 1.0.99 pour Windows");
    EXPECT_EQ(RootViewModel::documentProperties(document, qv::DesktopSystem::linuxDesktop).value("title").toString(),
              "Quorvane 1.0.99 pour Linux");
    document.title = QStringLiteral("Quorvane 1.1");  // a title that names no system stays as written
    EXPECT_EQ(RootViewModel::documentProperties(document, qv::DesktopSystem::linuxDesktop).value("title").toString(),
              "Quorvane 1.1");
}

// The global search's field and button show the search icon tinted by the palette, not a colour emoji.
TEST_F(ShellView, GlobalSearchDrawsTintedIconsNotEmoji)
{
    ASSERT_TRUE(openGlobalSearch());
    QObject* dialog = item("_GlobalSearchDialog");
    ASSERT_TRUE(dialog);
    for (QObject* child : dialog->findChildren<QObject*>()) {
        for (const char32_t codePoint : child->property("text").toString().toUcs4())
            EXPECT_LT(codePoint, 0x1F000u) << qPrintable(child->objectName());
    }
    for (const char* name : {"global-search-icon", "global-search-submit"}) {
        QObject* button = item(name);
        ASSERT_TRUE(button) << name;
        const QUrl source = QQmlProperty::read(button, QStringLiteral("icon.source")).toUrl();
        EXPECT_TRUE(QFile::exists(QLatin1Char(':') + source.path())) << name << " " << qPrintable(source.toString());
    }
}

TEST_F(ShellView, PageAnimationsHoldWhileTheHiddenWindowSavesResources)
{
    window.show();
    session.signIn(4, "Camille Dupont");
    QCoreApplication::processEvents();
    QObject* animations = item("home-page-animations");
    ASSERT_TRUE(animations);
    EXPECT_FALSE(animations->property("stopped").toBool());
    session.resourceSavingHidden = true;
    emit session.changed();
    EXPECT_TRUE(animations->property("stopped").toBool());
    session.resourceSavingHidden = false;
    emit session.changed();
    EXPECT_FALSE(animations->property("stopped").toBool());
}

TEST_F(ShellView, TheOpenConversationIsTheConversationView)
{
    window.show();
    session.signIn(4, "Camille Dupont");
    session.look = ShellSession::RoomLook{QStringLiteral("noah"), QStringLiteral("#f17777"), QStringLiteral("dnd"), std::nullopt};
    session.select(12, QStringLiteral("private"));
    QCoreApplication::processEvents();
    // The room area holds the conversation view; without an application controller (this fixture has none)
    // it has no room to show and says so.
    EXPECT_TRUE(shown("_Conversation"));
    EXPECT_TRUE(shown("conversation-empty"));
    EXPECT_EQ(text("conversation-empty"), "Aucune discussion disponible.");
}

// The dialogs a call opens over the home stand above the call dock, which stays shown while they are open.
TEST_F(ShellView, CallDialogsStandAboveTheCallDock)
{
    window.show();
    session.signIn(4, "Camille Dupont");
    QCoreApplication::processEvents();
    // Without a call the dock is not made: its holder keeps its place.
    EXPECT_FALSE(item("_CallDock"));
    auto* dock = qobject_cast<QQuickItem*>(item("call-dock-holder"));
    ASSERT_TRUE(dock);
    for (const char* name : {"soundboard-holder", "voice-dialog-holder"}) {
        auto* holder = qobject_cast<QQuickItem*>(item(name));
        ASSERT_TRUE(holder) << name;
        EXPECT_EQ(holder->parentItem(), dock->parentItem()) << name;
        EXPECT_GT(holder->z(), dock->z()) << name;
    }
}

// The questions and dialogs the server screens' host lays out itself over the home (no popup of their own)
// close on Escape as their "Annuler" or "Fermer" does: Escape was lost in them.
TEST_F(ShellView, EscapeClosesTheServerDialogsTheHomeLaysOut)
{
    ServerScreens::instance().configure(qv::test::stubServerWorkspace());
    window.show();
    session.signIn(4, "Camille Dupont");
    QCoreApplication::processEvents();
    ASSERT_TRUE(item("server-dialog-host"));
    for (const char* name : {"_ReportServerDialog", "_LeaveServerConfirmation", "_DeleteServerCategoryConfirmation",
                             "_DeleteServerChannelConfirmation", "_CommunityEventsPanel"}) {
        SCOPED_TRACE(name);
        emit ServerScreens::instance().dialogRequested(QString::fromLatin1(name),
            {{QStringLiteral("serverId"), 9}, {QStringLiteral("title"), QStringLiteral("Quitter Randos ?")}});
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown(name); }, 2000));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        // The server's events are the events panel of that server, not a placeholder.
        if (QByteArrayView(name) == "_CommunityEventsPanel") {
            EXPECT_TRUE(find(item(name), QStringLiteral("community-events-panel")));
        }
        QTest::keyClick(&window, Qt::Key_Escape);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        // The server's events open on the window's navigator: their route ends once its closing has run.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            nextFrame();
            return !shown(name);
        }, 2000));
        EXPECT_FALSE(shown("server-dialog-scrim"));
        // Left open, it would stand under the next one.
        QObject* host = item("server-dialog-host");
        if (host && host->property("item").value<QObject*>())
            QMetaObject::invokeMethod(host->property("item").value<QObject*>(), "closeDialog");
    }
}

// The server settings keep closing on Escape after a dialog drawn over them from elsewhere closed: the
// server tag editor (on the window's navigator, the settings hidden meanwhile) and the global search (a popup
// over the whole window). Each took the keyboard and none gave it back: only the close button still worked.
TEST_F(ShellView, TheServerSettingsCloseOnEscapeAfterADialogOverThemClosed)
{
    ServerScreens::instance().configure(qv::test::stubServerWorkspace());
    auto settings = std::make_shared<ServerSettingsAccess>();
    settings->memberId = [] { return std::optional<qint64>(4); };
    settings->sessionGeneration = [] { return qint64(1); };
    ServerScreens::instance().configureSettings(settings);
    window.show();
    session.signIn(4, "Camille Dupont");
    QCoreApplication::processEvents();
    const QVariantMap server{{QStringLiteral("id"), 9}, {QStringLiteral("name"), QStringLiteral("Randos")},
                             {QStringLiteral("role"), QStringLiteral("owner")}};
    const auto settle = [&] {
        for (int i = 0; i < 5; ++i) {
            nextFrame();
            QCoreApplication::processEvents();
        }
    };
    struct Over {
        const char* name;
        const char* shownName;
        std::function<void()> open;
    };
    const std::vector<Over> overs{
        {"server tag editor", "feature-editor",
         [&] { emit ServerScreens::instance().dialogRequested(QStringLiteral("_ServerTagEditor"), {{QStringLiteral("server"), server}}); }},
        {"global search", "global-search-popup", [&] { QMetaObject::invokeMethod(item("global-search-popup"), "open"); }},
    };
    for (const Over& over : overs) {
        SCOPED_TRACE(over.name);
        ServerScreens::instance().openSettingsWorkspace(server);
        settle();
        ASSERT_TRUE(ServerScreens::instance().settingsWorkspace());
        ASSERT_TRUE(shown("_ServerSettingsDialog"));
        over.open();
        ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return shown(over.shownName); }, 2000));
        QTest::keyClick(&window, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return !shown(over.shownName) && shown("_ServerSettingsDialog"); }, 2000));
        ASSERT_TRUE(ServerScreens::instance().settingsWorkspace());
        QTest::keyClick(&window, Qt::Key_Escape);
        settle();
        EXPECT_EQ(ServerScreens::instance().settingsWorkspace(), nullptr);
        ServerScreens::instance().closeSettingsWorkspace();
    }
}

// A server voice channel row's menu is the client's own menu, and its entries open the server screens' channel
// editor and the channel's permission exceptions (they reached nothing: the white toolkit menu emitted signals
// no screen listened to).
TEST_F(ShellView, AServerVoiceChannelRowsMenuOpensTheChannelsDialogs)
{
    ServerScreens::instance().configure(qv::test::stubServerWorkspace());
    window.show();
    session.signIn(4, "Camille Dupont");
    QCoreApplication::processEvents();
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Quorvane.Calls\nVoiceChannelTile { width: 280; channel: ({id: 5, server_id: 9, "
                      "name: \"Salon vocal\", channel_kind: \"voice\", can_manage: true, participants: []}) }",
                      QUrl(QStringLiteral("qrc:/shell-test/VoiceRow.qml")));
    std::unique_ptr<QQuickItem> row(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_TRUE(row) << qPrintable(component.errorString());
    // Inside the window's navigator, as the rows of the home are.
    QQuickItem* navigator = nullptr;
    const std::function<void(QQuickItem*)> look = [&](QQuickItem* item) {
        if (!navigator && item->inherits("QvNavigator"))
            navigator = item;
        for (QQuickItem* child : item->childItems())
            look(child);
    };
    look(window.contentItem());
    ASSERT_TRUE(navigator);
    row->setParentItem(navigator);
    row->setPosition(QPointF(40, 200));
    QCoreApplication::processEvents();
    struct Case {
        int entry;
        const char* text;
        std::function<QObject*()> opened;  // the dialog the entry opens
        std::function<void()> close;
        const char* property;  // and what it shows
        const char* value;
    };
    ServerScreens& screens = ServerScreens::instance();
    const Case cases[] = {
        {0, "Modifier le salon", [&]() -> QObject* { return screens.channelDialog(); }, [&] { screens.closeChannelDialog(); }, "channelType", "voice"},
        {1, "Permissions", [&]() -> QObject* { return screens.permissionsDialog(); }, [&] { screens.closePermissionsDialog(); }, "title",
         "Permissions du salon"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // What a secondary click on the row opens.
        ASSERT_TRUE(row->property("view").toMap().value(QStringLiteral("pointerMenu")).toBool());
        QMetaObject::invokeMethod(row.get(), "openMenu", Q_ARG(QVariant, row->property("pointerEntries")),
                                  Q_ARG(QVariant, QVariant::fromValue<QObject*>(nullptr)),
                                  Q_ARG(QVariant, row->mapToScene(QPointF(60, 12))));
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown("voice-tile-menu"); }, 2000));
        // Opened: its frames run out before a click.
        for (int i = 0; i < 30; ++i)
            nextFrame();
        QCoreApplication::processEvents();
        auto* entry = qobject_cast<QQuickItem*>(find(item("voice-tile-menu"), QStringLiteral("qvMenuItem%1").arg(c.entry)));
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->property("label").toString(), QString::fromUtf8(c.text));
        QTest::mouseClick(&window, Qt::LeftButton, {}, entry->mapToScene(QPointF(20, entry->height() / 2)).toPoint());
        // The menu closes (its route ends after its frames), then answers.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            nextFrame();
            return c.opened() != nullptr;
        }, 2000));
        QObject* dialog = c.opened();
        EXPECT_EQ(dialog->property(c.property).toString(), QString::fromUtf8(c.value));
        c.close();
        QCoreApplication::processEvents();
    }
}

// An invitation link clicked in the open conversation opens the home's invitation preview, not the browser.
TEST_F(ShellView, AnInvitationLinkInTheConversationOpensThePreview)
{
    auto access = qv::test::stubServerWorkspace();
    access->signedInMemberId = [] { return qint64(4); };
    access->serverInvitePreview = [](QString, qint64, std::function<bool()>) -> QCoro::Task<qv::Json> {
        co_return qv::Json{{"server_id", 9}, {"name", "Randos"}, {"member_count", 3}};
    };
    ServerScreens::instance().configure(access);
    window.show();
    session.signIn(4, "Camille Dupont");
    session.select(12, QStringLiteral("private"));
    QCoreApplication::processEvents();
    QObject* view = item("_Conversation");
    ASSERT_TRUE(view);
    auto* conversation = qobject_cast<qv::conversations::ConversationViewModel*>(view->property("conversationState").value<QObject*>());
    ASSERT_TRUE(conversation);
    QStringList browsed;
    conversation->setLinkLauncher([&browsed](const QUrl& url) {
        browsed << url.toString();
        return true;
    });
    conversation->openLink(QUrl(QStringLiteral("https://invite.quorvane.example/randos-du-dimanche")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown("_ServerInvitationPreview"); }, 2000));
    EXPECT_EQ(text("invite-preview-name"), "Randos");
    EXPECT_TRUE(browsed.isEmpty());
}

// Markup in what a server says of the server an invitation leads to (its name, its description), and in the
// member's own name, is shown as its characters by the home, and its picture is never asked for.
TEST_F(ShellView, MarkupInTheInvitationPreviewAndTheMembersNameIsShownAsWrittenAndFetchesNothing)
{
    qv::test::MarkupProbe probe;
    ASSERT_TRUE(probe.listening());
    const std::string markup = probe.markupUtf8();
    auto access = qv::test::stubServerWorkspace();
    access->signedInMemberId = [] { return qint64(4); };
    access->serverInvitePreview = [markup](QString, qint64, std::function<bool()>) -> QCoro::Task<qv::Json> {
        co_return qv::Json{{"server_id", 9}, {"name", markup}, {"description", markup}, {"member_count", 3}};
    };
    ServerScreens::instance().configure(access);
    window.show();
    session.signIn(4, probe.markup());
    session.select(12, QStringLiteral("private"));
    QCoreApplication::processEvents();
    auto* conversation = qobject_cast<qv::conversations::ConversationViewModel*>(
        item("_Conversation")->property("conversationState").value<QObject*>());
    ASSERT_TRUE(conversation);
    conversation->setLinkLauncher([](const QUrl&) { return true; });
    conversation->openLink(QUrl(QStringLiteral("https://invite.quorvane.example/randos-du-dimanche")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("_ServerInvitationPreview") && text("invite-preview-name") == probe.markup(); }, 2000));

    const qv::test::MarkupProbe::Shown texts = probe.texts(window.contentItem());
    EXPECT_EQ(texts.rich, QStringList());
    for (const char* name : {"invite-preview-name", "invite-preview-description"})
        EXPECT_TRUE(texts.plain.contains(QLatin1String(name))) << name << ": " << texts.plain.join(' ').toStdString();
    EXPECT_EQ(probe.requestsBesidesASentinel(engine, window.contentItem()), QStringList());
}

// A picture stored larger than the avatar is decoded at the avatar's size; the circle shows the picture's
// middle, never only a corner of it (a corner showed as a plain circle, with neither picture nor initials).
TEST_F(ShellView, AvatarDrawsThePicturesMiddleWhateverItsStoredSize)
{
    struct Case {
        int width;
        int height;
    };
    const Case cases[] = {{128, 128}, {24, 24}, {256, 128}};
    window.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        // Red edges around a white middle half. No initials: the circle shows only the picture.
        QImage picture(c.width, c.height, QImage::Format_RGB32);
        picture.fill(Qt::red);
        for (int y = c.height / 4; y < 3 * c.height / 4; ++y)
            for (int x = c.width / 4; x < 3 * c.width / 4; ++x)
                picture.setPixel(x, y, qRgb(255, 255, 255));
        const QString file = folder.path() + QStringLiteral("/picture-%1x%2.png").arg(c.width).arg(c.height);
        ASSERT_TRUE(picture.save(file));

        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Quorvane.Shell\n"
                          "Avatar { z: 100; size: 40; userName: \"\"; profileColor: \"#0000ff\" }\n",
                          QUrl(QStringLiteral("qrc:/shell-test/PictureAvatar.qml")));
        std::unique_ptr<QQuickItem> avatar(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_TRUE(avatar) << qPrintable(component.errorString());
        avatar->setParentItem(window.contentItem());
        avatar->setPosition(QPointF(100, 100));
        avatar->setProperty("source", QUrl::fromLocalFile(file));

        // The picture loads and is drawn asynchronously.
        const auto white = [](QColor c) { return c.red() > 230 && c.green() > 230 && c.blue() > 230; };
        QImage shown;
        const bool drawn = QTest::qWaitFor([&] {
            shown = window.grabWindow();
            return white(shown.pixelColor(120, 120));
        }, 5000);
        EXPECT_TRUE(drawn) << qPrintable(shown.pixelColor(120, 120).name());
        EXPECT_EQ(shown.pixelColor(120, 103), QColor(Qt::red)); // the picture's top edge, inside the circle
        EXPECT_NE(shown.pixelColor(101, 101), QColor(Qt::red)); // outside the circle: nothing of it
    }
}

// A canvas made in a shown window draws in the frame after the one it was made for, so an avatar that cut its
// picture round itself showed its initials for a frame first (every card of a room opened). Once an avatar has
// drawn a picture, the next avatar of that picture at that size shows it in its very first frame, pixel for pixel
// as the first one drew it; at another size it cuts its own (a picture kept for one size is not stretched to another).
TEST_F(ShellView, AnAvatarOfAPictureAlreadyDrawnShowsItInItsFirstFrame)
{
    QImage picture(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(4 * x, 5 * y, 255 - 3 * x));
    const QString file = folder.path() + QStringLiteral("/gradient.png");
    ASSERT_TRUE(picture.save(file));
    window.show();
    const auto make = [&](int size, QPointF at) {
        QQmlComponent component(&engine);
        // On a ground of its own, so that its antialiased edge is blended with the same colour wherever it is.
        component.setData(QByteArrayLiteral("import QtQuick\nimport Quorvane.Shell\nRectangle { z: 100; color: \"#123456\"; width: 80; height: 80\n"
                                            " property alias source: avatar.source\n"
                                            " Avatar { id: avatar; x: 10; y: 10; userName: \"Noah\"; profileColor: \"#00ff00\"; size: ")
                              + QByteArray::number(size) + " }\n}\n",
                          QUrl(QStringLiteral("qrc:/shell-test/KeptAvatar.qml")));
        std::unique_ptr<QQuickItem> avatar(qobject_cast<QQuickItem*>(component.create()));
        EXPECT_TRUE(avatar) << qPrintable(component.errorString());
        if (avatar) {
            avatar->setParentItem(window.contentItem());
            avatar->setPosition(at);
            avatar->setProperty("source", QUrl::fromLocalFile(file));
        }
        return avatar;
    };
    const auto region = [](const QImage& shown, QPointF at, int size) { return shown.copy(at.x() + 10, at.y() + 10, size, size); };
    const auto hasInitials = [](const QImage& shown, QPointF at, int size) {
        return shown.pixelColor(at.x() + 10 + size / 2 - 1, at.y() + 13) == QColor(0, 255, 0);
    };

    const QPointF first(100, 100);
    auto drawer = make(42, first);
    ASSERT_TRUE(drawer);
    QImage shown;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        shown = window.grabWindow();
        return !hasInitials(shown, first, 42);
    }, 5000));
    // Let the first avatar's canvas finish the frame it drew in.
    QCoreApplication::processEvents();
    const QImage drawn = region(window.grabWindow(), first, 42);

    const QPointF second(200, 100);
    auto next = make(42, second);
    ASSERT_TRUE(next);
    const QImage firstFrame = window.grabWindow();
    EXPECT_FALSE(hasInitials(firstFrame, second, 42));
    EXPECT_EQ(region(firstFrame, second, 42), drawn);

    const QPointF larger(300, 100);
    auto other = make(56, larger);
    ASSERT_TRUE(other);
    EXPECT_TRUE(hasInitials(window.grabWindow(), larger, 56));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hasInitials(window.grabWindow(), larger, 56); }, 5000));
}

TEST_F(ShellView, AvatarShowsInitialsRingAndNoButtonWithoutATapAction)
{
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Quorvane.Shell\nItem {\n"
                      " Avatar { objectName: \"plain\"; size: 34; userName: \"jeanne du pont\"; profileColor: \"#fff\"; presenceStatus: \"dnd\"; source: \"\" }\n"
                      " Avatar { objectName: \"tappable\"; size: 36; userName: \"noah\"; tappable: true }\n}\n",
                      QUrl(QStringLiteral("qrc:/shell-test/Avatars.qml")));
    std::unique_ptr<QObject> made(component.create());
    ASSERT_TRUE(made) << qPrintable(component.errorString());
    QObject* plain = made->findChild<QObject*>(QStringLiteral("plain"));
    QObject* tappable = made->findChild<QObject*>(QStringLiteral("tappable"));
    ASSERT_TRUE(plain && tappable);
    EXPECT_EQ(plain->findChild<QObject*>(QStringLiteral("avatar-initials"))->property("text").toString(), "JD");
    QObject* dot = plain->findChild<QObject*>(QStringLiteral("avatar-presence"));
    EXPECT_TRUE(dot->property("visible").toBool());
    EXPECT_EQ(dot->property("color").value<QColor>().rgba(), 0xFFF17777);
    EXPECT_DOUBLE_EQ(dot->property("border").value<QObject*>()->property("width").toDouble(), 1.5);
    // No tap action: no button, so no tooltip and no ripple; an empty source keeps the initials.
    EXPECT_FALSE(plain->findChild<QObject*>(QStringLiteral("avatar-button"))->property("visible").toBool());
    EXPECT_FALSE(plain->findChild<QObject*>(QStringLiteral("avatar-picture"))->property("visible").toBool());
    EXPECT_TRUE(tappable->findChild<QObject*>(QStringLiteral("avatar-button"))->property("visible").toBool());
    EXPECT_FALSE(tappable->findChild<QObject*>(QStringLiteral("avatar-presence"))->property("visible").toBool());
}

// An avatar cuts its content to its box only when its initials could reach past it: a clipping item is a scene-graph
// root of its own, which keeps a list's rows from being drawn together. Whatever it decides, the avatar looks as it
// did when it always cut: its pixels are the same with the cut forced on.
TEST_F(ShellView, AvatarCutsToItsBoxOnlyWhereItsInitialsCouldReachPastIt)
{
    struct Case {
        const char* name;
        qreal size;
        bool fits; // the usual initials: no cut at all
    };
    const Case cases[] = {
        {"camille", 34, true},
        {"jeanne du pont", 40, true},
        {"noah", 16, true},
        {"\U0001F600 lea", 24, true}, // a colour emoji and a letter
        {"\u00df \u00df", 34, false}, // SSSS once upper-cased
        {"\uFB03 \uFB03", 40, false}, // FFIFFI
        {"\uFB03 \uFB03", 2, false},  // a font of one pixel in a box of two
    };
    window.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.size);
        QQmlComponent component(&engine);
        component.setData(QStringLiteral("import QtQuick\nimport Quorvane.Shell\n"
                                         "Rectangle { z: 100; width: 120; height: 120; color: \"#808080\"\n"
                                         " Avatar { x: 37.5; y: 40; size: %1; userName: \"%2\"; profileColor: \"#3366cc\" }\n}\n")
                              .arg(c.size)
                              .arg(QString::fromUtf8(c.name))
                              .toUtf8(),
                          QUrl(QStringLiteral("qrc:/shell-test/AvatarCut.qml")));
        std::unique_ptr<QQuickItem> backdrop(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_TRUE(backdrop) << qPrintable(component.errorString());
        backdrop->setParentItem(window.contentItem());
        backdrop->setPosition(QPointF(60, 60));
        auto* circle = backdrop->findChild<QQuickItem*>(QStringLiteral("avatar-circle"));
        ASSERT_TRUE(circle);
        if (c.fits) {
            EXPECT_FALSE(circle->clip());
        }

        const QRect region(60, 60, 120, 120);
        const QImage asDecided = window.grabWindow().copy(region);
        circle->setClip(true);
        const QImage cut = window.grabWindow().copy(region);
        EXPECT_EQ(asDecided, cut);
    }
}

// Under OpenGL an avatar of initials is one picture, its round and initials drawn as the software renderer draws the
// round Rectangle and the Text they stand for (a list's avatars then share one draw from the atlas; a text over each
// row's round ended the batch at every row). Here, under the software renderer with the picture asked for, it is the
// same pixel for pixel as those items on grounds of several colours, for usual names, sizes and profile colours;
// where it would not draw alike (an odd size, a size of a part of a pixel) the avatar keeps its items, as it does by
// default under the software renderer.
TEST_F(ShellView, AnAvatarOfInitialsIsOnePictureOfTheSamePixels)
{
    {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Quorvane.Shell\nAvatar { size: 34; userName: \"lea\" }\n",
                          QUrl(QStringLiteral("qrc:/shell-test/SoftwareAvatar.qml")));
        std::unique_ptr<QQuickItem> avatar(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_TRUE(avatar) << qPrintable(component.errorString());
        avatar->setParentItem(window.contentItem());
        auto* picture = avatar->findChild<QQuickItem*>(QStringLiteral("avatar-initials-picture"));
        auto* text = avatar->findChild<QQuickItem*>(QStringLiteral("avatar-initials"));
        ASSERT_TRUE(picture && text);
        EXPECT_FALSE(avatar->property("initialsAsPicture").toBool());
        EXPECT_FALSE(picture->isVisible());
        EXPECT_TRUE(text->isVisible());
    }
    struct Case {
        const char* name;
        qreal size;
        const char* colour;
        bool onePicture;
    };
    const Case cases[] = {
        {"camille", 34, "#3366cc", true},
        {"jeanne du pont", 40, "#f2b33d", true},
        {"noah", 42, "", true}, // no profile colour: the fallback
        {"\u00e9lodie mart\u00edn", 32, "#00ff00", true},
        {"\U0001F600 lea", 24, "#123456", true}, // a colour emoji and a letter
        {"wen", 18, "#ffffff", true},
        {"lea", 35, "#3366cc", false},   // an odd size: the round is drawn otherwise
        {"lea", 34.5, "#3366cc", false}, // not a whole pixel
    };
    window.show();
    for (const Case& c : cases) {
        for (const QPointF at : {QPointF(37, 40), QPointF(41, 43)}) {
            for (const char* ground : {"#808080", "#1e1f22", "#ffffff"}) {
                SCOPED_TRACE(testing::Message() << c.name << " " << c.size << " at " << at.x() << " on " << ground);
                QQmlComponent component(&engine);
                component.setData(QStringLiteral("import QtQuick\nimport Quorvane.Shell\n"
                                                 "Rectangle { z: 100; width: 120; height: 120; color: \"%5\"\n"
                                                 " Avatar { x: %3; y: %4; size: %1; userName: \"%2\"; profileColor: \"%6\"; initialsAsPicture: true }\n}\n")
                                      .arg(c.size)
                                      .arg(QString::fromUtf8(c.name))
                                      .arg(at.x())
                                      .arg(at.y())
                                      .arg(QString::fromLatin1(ground), QString::fromLatin1(c.colour))
                                      .toUtf8(),
                                  QUrl(QStringLiteral("qrc:/shell-test/AvatarPicture.qml")));
                std::unique_ptr<QQuickItem> backdrop(qobject_cast<QQuickItem*>(component.create()));
                ASSERT_TRUE(backdrop) << qPrintable(component.errorString());
                backdrop->setParentItem(window.contentItem());
                backdrop->setPosition(QPointF(60, 60));
                auto* picture = backdrop->findChild<QQuickItem*>(QStringLiteral("avatar-initials-picture"));
                auto* text = backdrop->findChild<QQuickItem*>(QStringLiteral("avatar-initials"));
                auto* circle = backdrop->findChild<QQuickItem*>(QStringLiteral("avatar-circle"));
                ASSERT_TRUE(picture && text && circle);
                EXPECT_EQ(picture->isVisible(), c.onePicture);
                EXPECT_EQ(text->isVisible(), !c.onePicture);

                const QRect region(60, 60, 120, 120);
                const QImage asShown = window.grabWindow().copy(region);
                // The items it stands for: the cut to the box draws the same pixels and keeps them.
                circle->setClip(true);
                EXPECT_FALSE(picture->isVisible());
                EXPECT_TRUE(text->isVisible());
                const QImage asItems = window.grabWindow().copy(region);
                int differ = 0, most = 0;
                for (int y = 0; y < asShown.height(); ++y)
                    for (int x = 0; x < asShown.width(); ++x) {
                        const QRgb a = asShown.pixel(x, y), b = asItems.pixel(x, y);
                        if (a != b) {
                            ++differ;
                            most = std::max({most, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
                        }
                    }
                EXPECT_EQ(differ, 0) << "the largest difference: " << most;
            }
        }
    }
}

// An avatar's bindings pass through several places and sizes while it is made and only the last is shown: a planned
// picture is painted once, when it is first asked for, and one nobody asks for is never painted.
TEST(RoundPictureStore, APlannedPictureIsPaintedOnceWhenFirstAskedFor)
{
    qv::shell::RoundPictureStore store;
    int painted = 0;
    const auto plan = [&](const QString& name, QColor colour) {
        store.plan(name, [&painted, colour] {
            ++painted;
            QImage picture(4, 4, QImage::Format_ARGB32_Premultiplied);
            picture.fill(colour);
            return picture;
        });
    };
    plan(QStringLiteral("first-place"), Qt::red);
    plan(QStringLiteral("last-place"), Qt::blue);
    plan(QStringLiteral("last-place"), Qt::green); // planned again by the next avatar of the same initials
    EXPECT_EQ(painted, 0);
    EXPECT_EQ(store.find(QStringLiteral("last-place")).pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(store.find(QStringLiteral("last-place")).pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(painted, 1);
    EXPECT_TRUE(store.holds(QStringLiteral("last-place")));
    EXPECT_FALSE(store.holds(QStringLiteral("first-place")));
    EXPECT_TRUE(store.find(QStringLiteral("never-planned")).isNull());
    EXPECT_EQ(painted, 1);
}

namespace {

// The plug-ins of a folder (such as "/imageformats/") this process has loaded (mapped for execution), but the
// one named `allowed`.
int mappedPlugins(const QByteArray& folder, const QByteArray& allowed = {})
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    int count = 0;
    for (const QByteArray& line : maps.readAll().split('\n'))
        count += line.contains(folder) && line.contains(" r-xp ") && (allowed.isEmpty() || !line.contains(folder + allowed))
                     ? 1
                     : 0;
    return count;
}

int mappedImagePlugins(const QByteArray& allowed = {})
{
    return mappedPlugins("/imageformats/", allowed);
}

} // namespace

// Every item the accessibility layer describes (what sets an Accessible property) is looked up by each class name
// from its own up to QQuickItem when it is made, screen reader or not, and a name met for the first time costs a
// search of the plug-ins' metadata. An item that declares properties or functions of its own has a class of its
// own ("…_QML_<n>"): the sign-in page's pressables declare none beyond the card's button type.
namespace {
QStringList accessibleClassesAsked;
QAccessibleInterface* recordAccessibleClass(const QString& name, QObject*)
{
    accessibleClassesAsked << name;
    return nullptr;
}
} // namespace

TEST_F(ShellView, TheSignInPagesDescribedItemsDeclareNoClassOfTheirOwn)
{
    QAccessible::installFactory(&recordAccessibleClass);
    const auto removal = qScopeGuard([] { QAccessible::removeFactory(&recordAccessibleClass); });
    session.phaseValue = ShellPhase::starting;
    emit session.changed();
    QCoreApplication::processEvents();
    accessibleClassesAsked.clear();
    session.phaseValue = ShellPhase::signedOut;
    emit session.changed();
    QCoreApplication::processEvents();
    ASSERT_TRUE(item("auth-heading"));
    EXPECT_TRUE(accessibleClassesAsked.contains(QStringLiteral("QQuickTextInput"))); // the recorder was asked
    QStringList own = accessibleClassesAsked.filter(QStringLiteral("_QML_"));
    own.removeDuplicates();
    EXPECT_EQ(own.join(u", ").toStdString(), "");
}

TEST_F(ShellView, TheSignInAndStartUpPagesLoadNoImageWindowOrStyleChoicePlugin)
{
    // What the process mapped counts only in a process that showed nothing but these pages.
    qv::test::inFreshProcess([this] { signInAndStartUpPagesLoadNoImageWindowOrStyleChoicePlugin(); });
}

void ShellView::signInAndStartUpPagesLoadNoImageWindowOrStyleChoicePlugin()
{
    // Qt Quick loads every installed image plug-in at the first picture it reads from a file or resource.
    EXPECT_EQ(text("auth-heading"), "Bon retour sur Quorvane");
    session.phaseValue = ShellPhase::starting;
    emit session.changed();
    QCoreApplication::processEvents();
    EXPECT_EQ(text("startup-title"), "Préparation de Quorvane");
    const QList<QQuickItem*> marks = all(window.contentItem(), QStringLiteral("brand-mark"));
    ASSERT_FALSE(marks.isEmpty());
    EXPECT_EQ(marks.first()->property("status").toInt(), 1); // Image.Ready
    EXPECT_GT(marks.first()->property("implicitWidth").toInt(), 0);
#ifdef Q_OS_LINUX
    EXPECT_EQ(mappedImagePlugins(), 0);
    // Nor the window module's QML plug-in (Qt Quick itself gives the pages their window), nor the controls
    // module that chooses a style: the pages name the Basic style.
    EXPECT_EQ(mappedPlugins("/QtQuick/Window/"), 0);
#endif
    // Nor Quick Controls, their templates or layouts (the pages and the frame around them are plain Qt Quick
    // items; the deletion page, read when it first shows, is shown here): the controls' types and
    // plug-ins were a fifth of the start-up's work, and load once the first frame is drawn.
    session.deleting = true;
    emit session.changed();
    QCoreApplication::processEvents();
    ASSERT_TRUE(item("page-deletion"));
    ASSERT_TRUE(item("deletion-text"));
    session.deleting = false;
    const auto controlsPlugins = [] {
        return mappedPlugins("/QtQuick/Controls/") + mappedPlugins("/QtQuick/Templates/") +
               mappedPlugins("/QtQuick/Layouts/");
    };
#ifdef Q_OS_LINUX
    EXPECT_EQ(controlsPlugins(), 0);
#endif
    // The language list, opened, is the real drop-down: the controls load then.
    session.phaseValue = ShellPhase::signedOut;
    emit session.changed();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    auto* field = qobject_cast<QQuickItem*>(item("interface-language-fr"));
    ASSERT_TRUE(field);
    QTest::mouseClick(&window, Qt::LeftButton, {}, field->mapToScene(QPointF(field->width() / 2, 22)).toPoint());
    EXPECT_TRUE(QTest::qWaitFor([this] {
        const QList<QQuickItem*> options = all(window.contentItem(), QStringLiteral("interface-language-option"));
        return std::any_of(options.begin(), options.end(), [](QQuickItem* option) { return option->isVisible(); });
    }, 2000));
#ifdef Q_OS_LINUX
    EXPECT_GT(controlsPlugins(), 0);
#endif

    // With an update needing attention, the banner's icon: a PNG, no image plug-in and no Qt SVG.
    update._setLastErrorForTest(QStringLiteral("Impossible de joindre le serveur de mise à jour."));
    QCoreApplication::processEvents();
    ASSERT_TRUE(shown("update-banner"));
    EXPECT_EQ(item("update-banner-icon")->property("status").toInt(), 1);
#ifdef Q_OS_LINUX
    EXPECT_EQ(mappedImagePlugins(), 0);
    EXPECT_EQ(mappedPlugins("libQt6Svg"), 0);
#endif
}

// A text longer than its field scrolls inside it: nothing of it is drawn over the card or the page beside it.
TEST_F(ShellView, TheSignInFieldsDrawALongTextInsideThemselves)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const char* name : {"auth-email-input", "auth-password-input"}) {
        SCOPED_TRACE(name);
        auto* field = qobject_cast<QQuickItem*>(item(name));
        ASSERT_TRUE(field);
        const QRect bounds = field->mapRectToScene(QRectF(0, 0, field->width(), field->height())).toAlignedRect();
        const QRect beside(bounds.left() - 40, bounds.top(), bounds.width() + 80, bounds.height());
        const auto outside = [&](const QImage& frame) {
            QImage copy = frame.copy(beside);
            QPainter(&copy).fillRect(QRect(40, 0, bounds.width(), bounds.height()), Qt::black);
            return copy;
        };
        const QImage before = outside(window.grabWindow());
        field->forceActiveFocus();
        for (int i = 0; i < 80; ++i)
            QTest::keyClick(&window, 'W');
        EXPECT_EQ(field->property("text").toString().size(), 80);
        EXPECT_TRUE(outside(window.grabWindow()) == before);
    }
}

TEST_F(ShellView, TheUpdateBannerAndTheOfflineRetryLoadNoQuickControls)
{
    qv::test::inFreshProcess([this] { updateBannerAndOfflineRetryLoadNoQuickControls(); });
}

void ShellView::updateBannerAndOfflineRetryLoadNoQuickControls()
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The banner over the sign-in page: an update known, then the check failed.
    update.offer("1.1.0");
    QCoreApplication::processEvents();
    ASSERT_TRUE(shown("update-banner"));
    EXPECT_EQ(text("update-banner-details"), "Détails");
    update._setLastErrorForTest(QStringLiteral("Impossible de joindre le serveur de mise à jour."));
    QCoreApplication::processEvents();
    EXPECT_EQ(item("update-banner-icon")->property("status").toInt(), 1); // Image.Ready
    // The start-up page while the server cannot be reached: its retry, by pointer and by keyboard.
    session.phaseValue = ShellPhase::starting;
    session.error = QStringLiteral("Connexion au serveur indisponible.");
    emit session.changed();
    QCoreApplication::processEvents();
    auto* retry = qobject_cast<QQuickItem*>(item("startup-retry"));
    ASSERT_TRUE(retry && retry->isVisible());
    EXPECT_GE(retry->width(), retry->implicitWidth());
    QTest::mouseClick(&window, Qt::LeftButton, {}, retry->mapToScene(QPointF(retry->width() / 2, retry->height() / 2)).toPoint());
    EXPECT_EQ(session.bootstraps, 1);
    ASSERT_TRUE(retry->hasActiveFocus());
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_EQ(session.bootstraps, 2);
    session.restoring = true; // an attempt runs: no retry
    emit session.changed();
    QCoreApplication::processEvents();
    QTest::mouseClick(&window, Qt::LeftButton, {}, retry->mapToScene(QPointF(retry->width() / 2, retry->height() / 2)).toPoint());
    EXPECT_EQ(session.bootstraps, 2);
#ifdef Q_OS_LINUX
    EXPECT_EQ(mappedPlugins("/QtQuick/Controls/") + mappedPlugins("/QtQuick/Templates/") +
                  mappedPlugins("/QtQuick/Layouts/"),
              0);
#endif
}

// The buttons drawn before Quick Controls load are the application's button: the same size and pixels for
// each kind, with and without a picture, enabled or not.
TEST_F(ShellView, ADrawnButtonLooksAsTheControlsButton)
{
    QQmlComponent pair(&engine);
    pair.setData(R"(
        import QtQuick
        import Quorvane.Foundation
        Rectangle {
            property string kind
            property url source
            property url tinted
            property bool on: true
            color: "#202020"
            width: 600
            height: 80
            QvButton { objectName: "controls"; x: 10; y: 10; kind: parent.kind; enabled: parent.on
                       icon.source: parent.source; text: "Réessayer maintenant" }
            QvDrawnButton { objectName: "drawn"; x: 300; y: 10; kind: parent.kind; enabled: parent.on
                            iconSource: parent.tinted; text: "Réessayer maintenant" }
        })",
                 QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Shell/ButtonPair.qml")));
    const std::unique_ptr<QObject> made = showOnTop(pair);
    ASSERT_TRUE(made);
    auto* pairItem = qobject_cast<QQuickItem*>(made.get());
    auto* controls = qobject_cast<QQuickItem*>(find(pairItem, QStringLiteral("controls")));
    auto* drawn = qobject_cast<QQuickItem*>(find(pairItem, QStringLiteral("drawn")));
    ASSERT_TRUE(controls && drawn);
    const QString refresh = QStringLiteral("image://quorvane-asset/shell/icons/refresh.png");
    for (const char* kind : {"filled", "outlined", "text"}) {
        for (const bool picture : {false, true}) {
            for (const bool on : {true, false}) {
                SCOPED_TRACE(std::string(kind) + (picture ? ", picture" : "") + (on ? "" : ", disabled"));
                pairItem->setProperty("kind", QString::fromLatin1(kind));
                pairItem->setProperty("on", on);
                // The controls tint their icon; the drawn button is given the picture tinted in the same colour.
                const QColor foreground = controls->property("foreground").value<QColor>();
                pairItem->setProperty("source", picture ? QUrl(refresh) : QUrl());
                pairItem->setProperty("tinted", picture ? QUrl(refresh + QStringLiteral("?tint=") +
                                                              QString::number(foreground.rgba(), 16).rightJustified(8, u'0'))
                                                        : QUrl());
                QTest::qWait(50);
                EXPECT_EQ(controls->implicitWidth(), drawn->implicitWidth());
                EXPECT_EQ(controls->implicitHeight(), drawn->implicitHeight());
                const QImage frame = window.grabWindow();
                const QSize size(qCeil(controls->width()), qCeil(controls->height()));
                const QImage a = frame.copy(QRect(controls->mapToScene(QPointF(0, 0)).toPoint(), size));
                const QImage b = frame.copy(QRect(drawn->mapToScene(QPointF(0, 0)).toPoint(), size));
                EXPECT_TRUE(a == b);
            }
        }
    }
}

// A drawn box beside the rectangle it stands for, on a contrasting ground: the same pixels but for a few levels of
// antialiasing on their rims (the middle cut out of the picture and stretched back looks as the rest).
TEST_F(ShellView, ADrawnBoxLooksAsTheRectangle)
{
    QQmlComponent pair(&engine);
    pair.setData(R"(
        import QtQuick
        import Quorvane.Foundation
        Rectangle {
            property real boxWidth: 100
            property real boxHeight: 40
            property real radius: 10
            property color fill: "#202840"
            property real borderWidth: 1
            property color borderColor: "#606880"
            property real fade: 1
            property real shift: 0
            color: "#f0f0f0"
            width: 720
            height: 340
            Rectangle { objectName: "rectangle"; x: 10 + parent.shift; y: 10 + parent.shift
                        width: parent.boxWidth; height: parent.boxHeight; radius: parent.radius
                        color: parent.fill; border.width: parent.borderWidth; border.color: parent.borderColor
                        opacity: parent.fade }
            QvDrawnBox { objectName: "drawn"; x: 360 + parent.shift; y: 10 + parent.shift
                         width: parent.boxWidth; height: parent.boxHeight; radius: parent.radius
                         color: parent.fill; borderWidth: parent.borderWidth; borderColor: parent.borderColor
                         paintedOpacity: parent.fade }
        })",
                 QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Shell/BoxPair.qml")));
    const std::unique_ptr<QObject> made = showOnTop(pair);
    ASSERT_TRUE(made);
    auto* pairItem = qobject_cast<QQuickItem*>(made.get());
    struct Case {
        const char* name;
        QSizeF size;
        qreal radius;
        const char* fill;
        qreal borderWidth;
        const char* border;
        qreal fade;
        qreal shift;
    };
    const Case cases[] = {
        {"card", {320, 300}, 18, "#202840", 1, "#606880", 1, 0},
        {"field, half a pixel off", {200, 44}, 10, "#202840", 1, "#5865f2", 1, 0.5},
        {"filled button, faded", {200, 44}, 10, "#5865f2", 0, "#606880", 0.5, 0},
        {"outlined button", {200, 44}, 10, "transparent", 1, "#606880", 1, 0},
        {"ticked box", {22, 22}, 6, "#aab4ff", 1, "#aab4ff", 1, 0.5},
        {"spinner ring", {36, 36}, 18, "transparent", 3, "#606880", 1, 0},
        {"scroll handle", {6, 300}, 3, "#bdbdbd", 1, "transparent", 0.75, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pairItem->setProperty("boxWidth", c.size.width());
        pairItem->setProperty("boxHeight", c.size.height());
        pairItem->setProperty("radius", c.radius);
        pairItem->setProperty("fill", QColor(QString::fromLatin1(c.fill)));
        pairItem->setProperty("borderWidth", c.borderWidth);
        pairItem->setProperty("borderColor", QColor(QString::fromLatin1(c.border)));
        pairItem->setProperty("fade", c.fade);
        pairItem->setProperty("shift", c.shift);
        QTest::qWait(50);
        const QImage frame = window.grabWindow();
        const QPoint origin = pairItem->mapToScene(QPointF(0, 0)).toPoint();
        const QRect area(origin + QPoint(8, 8), QSize(qCeil(c.size.width()) + 5, qCeil(c.size.height()) + 5));
        const QImage a = frame.copy(area);
        const QImage b = frame.copy(area.translated(350, 0));
        int differing = 0;
        int worst = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y);
                const QRgb q = b.pixel(x, y);
                const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                        std::abs(qBlue(p) - qBlue(q))});
                differing += d > 0;
                worst = std::max(worst, d);
            }
        }
        // The rims: a few pixels at each corner, none along the straight sides or inside.
        EXPECT_LE(worst, 48);
        EXPECT_LE(differing, 8 * std::max(1, qCeil(c.radius)) + 8);
    }
}

TEST(ShellAssets, TheBrandMarkIsDrawnLargeAndReducesToASmoothRoundEdge)
{
    ShellAssetImageProvider provider;
    const QString mark = QStringLiteral("shell/branding/quorvane-icon.png");
    QSize natural;
    provider.requestImage(mark, &natural, {});
    // Its largest use: 84 pixels at the 125 % interface scale on a screen of three device pixels per pixel.
    EXPECT_GE(natural.width(), 315);
    EXPECT_EQ(natural.width(), natural.height());

    // Decoded at the sizes the rail, the start-up page and the sign-in page draw it: every pixel on the disc's
    // rim is as opaque as the share of it the disc covers, where a small or stepped picture is off by half.
    for (const int drawn : {40, 68, 79, 158}) {
        QSize size;
        const QImage image = provider.requestImage(mark, &size, QSize(drawn, drawn));
        ASSERT_EQ(image.size(), QSize(drawn, drawn));
        const double centre = drawn / 2.0;
        const double radius = drawn * 0.48;
        double worst = 0;
        for (int y = 0; y < drawn; ++y) {
            for (int x = 0; x < drawn; ++x) {
                const double outside = std::hypot(x + 0.5 - centre, y + 0.5 - centre) - radius;
                if (std::abs(outside) > 1.5)
                    continue;
                const double expected = std::clamp(0.5 - outside, 0.0, 1.0);
                worst = std::max(worst, std::abs(qAlpha(image.pixel(x, y)) / 255.0 - expected));
            }
        }
        EXPECT_LT(worst, 0.25) << drawn;
    }
}

TEST(ShellAssets, AMarkDrawnSmallIsReadFromItsSmallestLargeEnoughRendering)
{
    const QString mark = ShellAssetImageProvider::resourcePath(QStringLiteral("shell/branding/quorvane-icon.png"));
    const QString folder = QStringLiteral(":/quorvane/shell/assets/branding/");
    const std::vector<std::pair<QSize, QString>> cases{
        {{40, 40}, folder + "quorvane-icon-68.png"},   // the rail
        {{68, 68}, folder + "quorvane-icon-68.png"},   // the start-up page
        {{79, 79}, folder + "quorvane-icon-79.png"},   // the sign-in page
        {{80, 80}, folder + "quorvane-icon-96.png"},
        {{96, 96}, folder + "quorvane-icon-96.png"},
        {{97, 97}, folder + "quorvane-icon-192.png"},
        {{158, 158}, folder + "quorvane-icon-192.png"}, // the sign-in page on a screen of two pixels per pixel
        {{315, 315}, mark},                             // three pixels per pixel at 125 %
        {{}, mark},                                     // its natural size
    };
    for (const auto& [drawn, path] : cases)
        EXPECT_EQ(ShellAssetImageProvider::renderingFor(mark, drawn), path) << drawn.width();
    // A picture without renderings, and a refused name, stay as they are.
    const QString update = ShellAssetImageProvider::resourcePath(QStringLiteral("shell/icons/update.png"));
    EXPECT_EQ(ShellAssetImageProvider::renderingFor(update, {18, 18}), update);
    EXPECT_EQ(ShellAssetImageProvider::renderingFor(QString(), {18, 18}), QString());
}

TEST(ShellAssets, TheFirstPagesMarksKeptUndecodedAreThePngReadersPixels)
{
    // The start-up and sign-in pages draw the mark at a rendering's own size: those two are read from the
    // pixels kept beside their PNG, which must be what the PNG reader gives, and stored uncompressed.
    ShellAssetImageProvider provider;
    const QString mark = QStringLiteral("shell/branding/quorvane-icon.png");
    const QString folder = QStringLiteral(":/quorvane/shell/assets/branding/");
    for (const int drawn : {68, 79}) {
        const QString png = folder + QStringLiteral("quorvane-icon-%1.png").arg(drawn);
        const QResource kept(png.chopped(4) + QStringLiteral(".argb"));
        ASSERT_TRUE(kept.isValid()) << drawn;
        EXPECT_EQ(kept.compressionAlgorithm(), QResource::NoCompression);
        QImageReader reader(png, "png");
        const QImage decoded = reader.read();
        ASSERT_EQ(decoded.size(), QSize(drawn, drawn));
        QSize size;
        const QImage served = provider.requestImage(mark, &size, QSize(drawn, drawn));
        EXPECT_EQ(size, QSize(drawn, drawn));
        EXPECT_EQ(served.format(), decoded.format()) << drawn;
        EXPECT_TRUE(served == decoded) << drawn;
        // Tinted, as the same pixels.
        const QImage tinted = provider.requestImage(mark + QStringLiteral("?tint=ff3366cc"), &size, QSize(drawn, drawn));
        ASSERT_EQ(tinted.size(), decoded.size());
        EXPECT_EQ(qAlpha(tinted.pixel(drawn / 2, drawn / 2)), qAlpha(decoded.pixel(drawn / 2, drawn / 2)));
    }
    // Drawn at another size or shape, the rendering is decoded and reduced as before.
    const std::vector<std::pair<QSize, int>> reduced{{{40, 40}, 68}, {{68, 40}, 68}, {{60, 79}, 79}, {{67, 67}, 68}};
    for (const auto& [drawn, rendering] : reduced) {
        QImageReader reader(folder + QStringLiteral("quorvane-icon-%1.png").arg(rendering), "png");
        reader.setScaledSize(QSize(rendering, rendering).scaled(drawn, Qt::KeepAspectRatio));
        const QImage expected = reader.read();
        QSize size;
        EXPECT_TRUE(provider.requestImage(mark, &size, drawn) == expected) << drawn.width() << "x" << drawn.height();
    }
}

TEST(ShellAssets, TheNotificationsPictureIsReadWithoutLoadingAnyImagePlugin)
{
    // Read by the application's root before the start-up page: an image read by its address instead loads
    // every image plug-in installed.
    qv::test::inFreshProcess([] {
        const QImage picture = ShellAssetImageProvider::read(QStringLiteral("shell/branding/quorvane-icon-96.png"));
        EXPECT_EQ(picture.size(), QSize(96, 96));
        EXPECT_TRUE(ShellAssetImageProvider::read(QStringLiteral("shell/branding/missing.png")).isNull());
        EXPECT_TRUE(ShellAssetImageProvider::read(QStringLiteral("../branding/quorvane-icon-96.png")).isNull());
#ifdef Q_OS_LINUX
        EXPECT_EQ(mappedImagePlugins(), 0);
#endif
    });
}

TEST(ShellAssets, ATintedPictureIsItsShapeInOneColour)
{
    // The start-up page's signs are drawn before Quick Controls load, so the reader tints them as the
    // controls' tinted icon did: every pixel in the colour, with the picture's own alpha.
    ShellAssetImageProvider provider;
    QSize size;
    const QImage plain = provider.requestImage(QStringLiteral("shell/icons/verified.png"), &size, QSize(32, 32))
                             .convertToFormat(QImage::Format_ARGB32);
    const QImage tinted = provider.requestImage(QStringLiteral("shell/icons/verified.png?tint=ff3366cc"), &size, QSize(32, 32))
                              .convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(plain.isNull());
    ASSERT_EQ(tinted.size(), plain.size());
    int opaque = 0;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            const QRgb before = plain.pixel(x, y), after = tinted.pixel(x, y);
            EXPECT_NEAR(qAlpha(after), qAlpha(before), 1);
            if (qAlpha(before) == 255) {
                ++opaque;
                EXPECT_EQ(after, qRgba(0x33, 0x66, 0xcc, 255));
            }
        }
    }
    EXPECT_GT(opaque, 0);
    for (const char* wrong : {"shell/icons/verified.png?tint=", "shell/icons/verified.png?tint=3366cc",
                              "shell/icons/verified.png?tint=ff3366zz", "shell/icons/../verified.png?tint=ff3366cc"})
        EXPECT_TRUE(provider.requestImage(QString::fromLatin1(wrong), &size, {}).isNull()) << wrong;
}

TEST(ShellAssets, OnlyPngNamesInsideTheAssetsFolderAreServed)
{
    const std::vector<std::pair<QString, QString>> names{
        {"shell/branding/quorvane-icon.png", ":/quorvane/shell/assets/branding/quorvane-icon.png"},
        {"settings/update.svg", ":/qt/qml/Quorvane/Settings/icons/update.svg"},
        {"shell/discord-confirmation.html", ""},
        {"branding/quorvane-icon.png", ""},
        {"shell/../shell/branding/quorvane-icon.png", ""},
        {"settings/../../etc/passwd.svg", ""},
        {"/etc/passwd.png", ""},
        {"shell/branding/quorvane-icon.png\n", ""},
        {"shell//quorvane-icon.png", ""},
        {"shell/branding/.png", ""},
        {"shell/branding/quorvane.icon.png", ""},
        {"shell/branding/quorvane-icon.PNG", ""},
        {"shell/icône.png", ""},
        {"shell", ""},
        {"", ""},
    };
    for (const auto& [name, path] : names)
        EXPECT_EQ(ShellAssetImageProvider::resourcePath(name), path) << name.toStdString();
}

// A rail section's selected (filled) icon keeps its drawing at the size the rail gives it: the envelope's flap
// and the picture's landscape once merged with their filled frame into the same plain rounded block, the mail
// and gallery sections then drawing one blank square each.
TEST(ShellAssets, TheRailsFilledIconsKeepTheirDrawingAndDifferFromOneAnother)
{
    QList<QImage> drawn;
    for (const char* name : {"chat", "mail", "rack", "photo", "megaphone", "school", "house", "gear"}) {
        QImageReader reader(QStringLiteral(":/quorvane/shell/icons/%1-filled.svg").arg(QLatin1String(name)));
        reader.setScaledSize(QSize(19, 19));
        const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(image.isNull()) << name;
        // Inside the box the shape spans, the share left clear: a rounded block leaves only its corners.
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) >= 128)
                    box |= QRect(x, y, 1, 1);
        int clear = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                clear += qAlpha(image.pixel(x, y)) < 128;
        EXPECT_GT(double(clear) / (box.width() * box.height()), 0.1) << name;
        for (const QImage& other : drawn)
            EXPECT_NE(image, other) << name;
        drawn << image;
    }
}

// The presence menu opens under a click on the rail's presence button, closes on Escape, and goes with the
// rail when the window becomes narrow.
TEST_F(ShellView, ThePresenceMenuClosesOnEscapeAndWithTheRail)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    session.signIn(4, "Camille Dupont");
    QCoreApplication::processEvents();
    auto* button = qobject_cast<QQuickItem*>(item("rail-presence"));
    QObject* menu = item("rail-presence-menu");
    ASSERT_TRUE(button && menu);
    const auto open = [&] {
        QTest::mouseClick(&window, Qt::LeftButton, {},
                          button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        return QTest::qWaitFor([&] { return menu->property("opened").toBool(); });
    };
    ASSERT_TRUE(open());
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }));

    ASSERT_TRUE(open());
    window.resize(779, 800);
    QCoreApplication::processEvents();
    ASSERT_FALSE(shown("app-rail"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }));
}

// In a window too short for the notes, the texts scroll and the actions stay in view under them; Escape
// dismisses the dialog as the barrier does.
TEST_F(ShellView, WhatsNewKeepsItsActionsInViewAndClosesOnEscape)
{
    window.resize(900, 240);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    session.signIn(4, "Camille Dupont");
    model->applicationStateChanged(Qt::ApplicationActive);
    nextFrame();
    ASSERT_TRUE(shown("whats-new-dialog"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->navigator()->currentRoute()->progress() >= 1; }));
    for (const char* name : {"whats-new-done", "whats-new-details"}) {
        auto* button = qobject_cast<QQuickItem*>(item(name));
        ASSERT_TRUE(button) << name;
        const QRectF place = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
        EXPECT_GE(place.top(), 0) << name;
        EXPECT_LE(place.bottom(), 240) << name;
    }
    QTest::keyClick(&window, Qt::Key_Escape);
    nextFrame();
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->navigator()->currentRoute()->kind() == QvRoute::Page; }));
}
