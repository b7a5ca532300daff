// The account dialogs drawn offscreen over a real controller signed in to the stand-in on loopback: the
// devices dialog signs this device out and the member with it, a sign-out closes every stacked account
// dialog, streamer mode masks the panels, and the deletion ends signed out with the account gone.
#include "standin_controller_services.h"

#include "services/api/account/account_api.h"
#include "services/api/server_client.h"
#include "support/await_task.h"
#include "ui/account/account_controls.h"
#include "ui/account/account_deletion.h"
#include "ui/account/bug_report_panel.h"
#include "ui/account/account_tools_access.h"
#include "ui/account/device_sessions_panel.h"
#include "ui/foundation/qv_foundation.h"

#include <QFile>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include "support/drawn_item.h"

namespace qv::account {
namespace {

// The smallest window the dialogs can open over: a root whose one page carries the name the tests
// look up. That page is depth 1 of the navigator, so a depth of 1 later on means that the dialogs
// are gone.
constexpr const char* kAccountViewSource = R"(
import QtQuick
import Quorvane.Foundation
QvWindowRoot {
    width: 1280; height: 720
    initialPage: Component { Item { objectName: "test-page" } }
}
)";

// Each test gets its own server, session, engine and window. The tests drive the dialogs by object
// name and read the view-models behind them, then check the result in the controller's phase, the
// navigator's depth and the server's database.
class AccountDialogsQml : public testing::Test
{
protected:
    // The session is made by a first client and left in the cookie folder; the controller then
    // starts from the same folder and has to find it there. The inner block ends the first client
    // before the second one opens the folder.
    void SetUp() override
    {
        standin = std::make_unique<standin::StandinServer>(qv::test::standinOptions(data.path()));
        ASSERT_NE(standin->listenLoopback(0), 0);
        const QString base = standin->baseUrl().toString();
        {
            auto first = ServerClient::createWith(base, cookies.path());
            camilleId = awaitTask(first->session.registerAccount(QStringLiteral("camille"), QStringLiteral("camille@test.example"),
                                                                 QStringLiteral("correct horse 1"), QString())).id();
            awaitTask(first->session.logout());
            (void)awaitTask(first->session.login(QStringLiteral("camille@test.example"), QStringLiteral("correct horse 1"), true));
        }
        // The seeding takes two members; with a single account here, camille stands on both sides.
        standin->service().database().transaction([&] { standin->service().seedAccountToolsDemo(camilleId, camilleId); });
        // Granted before the controller starts. The bug report test needs it, because it expects
        // the administrators' toggle to be shown.
        standin->service().setSiteAdmin(camilleId);
        controller = std::make_unique<AppController>(ServerClient::createWith(base, cookies.path()), services.environment());
        awaitTask(controller->bootstrap());
        ASSERT_EQ(controller->phase(), AppPhase::signedIn);
        // This default is process-wide and is built over a bare pointer to the controller, so
        // TearDown has to clear it before the controller is destroyed with the fixture.
        AccountToolsAccess::setDefault(AccountToolsAccess::over(controller.get()));
        QvStreamerMode::instance().setService(services.streamer);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(kAccountViewSource, QUrl(QStringLiteral("qrc:/account-test/View.qml")));
        // The cast gives null both when the QML fails to compile and when its root is not an item;
        // the assertion below then prints the component's errors.
        view.reset(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_TRUE(view) << qPrintable(component.errorString());
        // This sets the visual parent and not the owner: the item is drawn in the window and found
        // from its content item, while the unique_ptr still deletes it.
        view->setParentItem(window.contentItem());
        window.resize(1280, 720);
        window.show();
        pump();
    }
    // The view goes first, while the controller and services its bindings may read are still
    // alive. The pump then runs the deletions it left queued, and after that the process-wide
    // defaults let go of this fixture's objects.
    void TearDown() override
    {
        view.reset();
        pump();
        AccountToolsAccess::setDefault({});
        QvStreamerMode::instance().setService(StreamerModeService::instance());
    }

    void pump()
    {
        // processEvents leaves deleteLater requests posted outside an event loop waiting, so they
        // are sent explicitly. Several rounds are run because handling one event can post the
        // next, as when a closing dialog is first popped and then deleted.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    static QObject* findNamed(QObject* from, const QString& name) { return qv::test::namedObject(from, name); }
    QObject* item(const QString& name) { return findNamed(window.contentItem(), name); }
    // False for an item that is missing as well as for one that is hidden. isVisible also takes
    // the ancestors into account, so a visible item in a hidden dialog counts as not shown.
    bool shown(const QString& name)
    {
        auto* found = qobject_cast<QQuickItem*>(item(name));
        return found && found->isVisible();
    }
    // Emits the button's clicked signal without any mouse event, so position and overlap play no
    // part. A disabled button would emit it too, which is why enabled is checked first. A failed
    // assertion leaves this helper but not the calling test.
    void click(const QString& name)
    {
        QObject* button = item(name);
        ASSERT_TRUE(button) << qPrintable(name);
        EXPECT_TRUE(button->property("enabled").toBool()) << qPrintable(name);
        QMetaObject::invokeMethod(button, "clicked");
        pump();
    }
    QQuickItem* page() { return qobject_cast<QQuickItem*>(item(QStringLiteral("test-page"))); }
    // With QUORVANE_SHOTS_DIR set, the window as drawn now, for a person to look at.
    void shoot(const char* name)
    {
        const QString folder = qEnvironmentVariable("QUORVANE_SHOTS_DIR");
        if (folder.isEmpty())
            return;
        // The grab shows the window at one instant, so it has to wait for the animation. Without
        // the variable the method has already returned and the tests lose no time here.
        QTest::qWait(400);  // the dialog's entrance is over
        pump();
        window.grabWindow().save(folder + QStringLiteral("/account-") + QString::fromLatin1(name) + QStringLiteral(".png"));
    }
    QvNavigator* navigator() { return QvNavigator::of(page()); }
    // The view-model inside the named item.
    template<class T>
    T* model(const QString& within)
    {
        // findChild searches the whole object tree below the holder and gives the first match. A
        // missing holder and a missing model both come back as null, so callers assert the result
        // before using it.
        QObject* holder = item(within);
        return holder ? holder->findChild<T*>() : nullptr;
    }

    // Members are destroyed from the bottom up: the view, window and engine go before the
    // controller, the controller before its services and server, and the folders last, once
    // nothing has files open in them.
    QTemporaryDir data, cookies;
    std::unique_ptr<standin::StandinServer> standin;
    qv::test::StandinControllerServices services;
    std::unique_ptr<AppController> controller;
    qint64 camilleId = 0;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> view;
};

// The panel takes the window's height less 210, held within the two bounds: 720 gives 510, 389
// would give 179 and is raised to 180, and 861 would give 651 and is cut to 650.
TEST(AccountFeatureDialogSize, ThePanelKeepsBetween180And650)
{
    EXPECT_EQ(AccountTools::panelHeight(389), 180);
    EXPECT_EQ(AccountTools::panelHeight(720), 510);
    EXPECT_EQ(AccountTools::panelHeight(861), 650);
}

TEST_F(AccountDialogsQml, SigningThisDeviceOutClosesTheDialogAndSignsOut)
{
    ASSERT_TRUE(AccountTools::instance().openFeature(page(), QStringLiteral("devices"), 1280, 720));
    pump();
    ASSERT_TRUE(shown(QStringLiteral("account-feature-devices")));
    auto* panel = model<DeviceSessionsPanelModel>(QStringLiteral("device-sessions-panel"));
    ASSERT_TRUE(panel);
    // The rows come from the server after the dialog has opened, so the row's icon and button can
    // be looked up only once the load is over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->busy(); }, 5000));
    pump();
    EXPECT_TRUE(shown(QStringLiteral("device-session-icon-computer")));
    // The title shows once: the panel leaves its own heading to the dialog's.
    int titles = 0;
    // A breadth-first walk: the list grows by each item's children while the loop runs over it. It
    // goes by index because appending may move the list's storage, which would invalidate
    // iterators.
    QList<QQuickItem*> items{qobject_cast<QQuickItem*>(item(QStringLiteral("account-feature-devices")))};
    for (qsizetype i = 0; i < items.size(); ++i) {
        items << items[i]->childItems();
        titles += items[i]->isVisible() && items[i]->property("text").toString() == QStringLiteral("Appareils connectés");
    }
    EXPECT_EQ(titles, 1);
    shoot("sessions");
    // Row 0 is this device. Its revocation ends the session the controller itself is using, which
    // is why a sign-out is expected after the confirmation.
    click(QStringLiteral("device-session-revoke-0"));
    ASSERT_TRUE(shown(QStringLiteral("account-confirm-dialog")));
    click(QStringLiteral("account-confirm-yes"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller->phase() == AppPhase::signedOut; }, 10000));
    pump();
    EXPECT_EQ(navigator()->depth(), 1);
    // The three rows left are the seeded devices. Camille's own login was the fourth session and
    // is the one that was revoked.
    EXPECT_EQ(standin->service().database().scalarInt(QStringLiteral("SELECT COUNT(*) FROM sessions WHERE user_id = ?"),
                                                     {camilleId}, -1),
              3);
}

TEST_F(AccountDialogsQml, ASignOutClosesEveryStackedAccountDialog)
{
    ASSERT_TRUE(AccountTools::instance().openFeature(page(), QStringLiteral("devices"), 1280, 720));
    auto* panel = model<DeviceSessionsPanelModel>(QStringLiteral("device-sessions-panel"));
    ASSERT_TRUE(panel);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->busy(); }, 5000));
    pump();
    click(QStringLiteral("device-sessions-revoke-others"));
    // The page, the devices dialog and the confirmation on top of it make three. The question is
    // left unanswered, so the sign-out has to close a dialog that is waiting for a reply as well
    // as the one below.
    ASSERT_EQ(navigator()->depth(), 3);
    awaitTask(controller->logout());
    pump();
    EXPECT_EQ(navigator()->depth(), 1);
    // Nobody signed in: nothing opens.
    EXPECT_FALSE(AccountTools::instance().openFeature(page(), QStringLiteral("devices"), 1280, 720));
}

TEST_F(AccountDialogsQml, StreamerModeMasksTheFeaturePanels)
{
    // Switched on before the dialog opens, so the panel has to be masked from its first drawing
    // and not just after a change.
    awaitTask(services.streamer.update({.enabled = true}));
    ASSERT_TRUE(AccountTools::instance().openFeature(page(), QStringLiteral("devices"), 1280, 720));
    pump();
    QObject* mask = item(QStringLiteral("qvStreamerMask"));
    ASSERT_TRUE(mask);
    EXPECT_TRUE(qobject_cast<QQuickItem*>(mask)->isVisible());
    EXPECT_EQ(mask->property("text").toString(), QStringLiteral("Masqué — mode streamer"));
    EXPECT_FALSE(shown(QStringLiteral("device-sessions-panel")));
}

// Follows an accepted deletion through to its traces: the phase, the stacked dialogs, the user's
// row on the server and the cookies on disk each have to be gone or reset.
TEST_F(AccountDialogsQml, AnAcceptedDeletionSignsOutLocallyAndForgetsTheSession)
{
    AccountTools::instance().openDeletion(page());
    pump();
    ASSERT_TRUE(shown(QStringLiteral("account-deletion-dialog")));
    auto* deletion = model<AccountDeletionModel>(QStringLiteral("account-deletion-dialog"));
    ASSERT_TRUE(deletion);
    // The form depends on what the server offers for this account, so it is filled in after that
    // information has arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return deletion->loaded(); }, 5000));
    pump();
    deletion->setPassword(QStringLiteral("correct horse 1"));
    deletion->setConfirmation(QStringLiteral("SUPPRIMER"));
    shoot("deletion-form");
    click(QStringLiteral("account-deletion-delete"));
    ASSERT_TRUE(shown(QStringLiteral("account-confirm-dialog")));
    shoot("deletion-last-question");
    click(QStringLiteral("account-confirm-yes"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller->phase() == AppPhase::signedOut; }, 10000));
    pump();
    EXPECT_EQ(navigator()->depth(), 1);
    EXPECT_EQ(standin->service().database().scalarInt(QStringLiteral("SELECT COUNT(*) FROM users WHERE id = ?"), {camilleId}, -1), 0);
    // The cookies are gone: a client started from the same folder finds no session to restore.
    auto later = ServerClient::createWith(standin->baseUrl().toString(), cookies.path());
    EXPECT_FALSE(awaitTask(later->session.restoreSession()).has_value());
    // No screenshot was stored: no notice.
    EXPECT_FALSE(navigator()->noticeVisible());
}

TEST_F(AccountDialogsQml, TheBugReportDialogOffersTheDiagnosticsAndTheAdministratorsList)
{
    ASSERT_TRUE(AccountTools::instance().openFeature(page(), QStringLiteral("bugs"), 1280, 720));
    pump();
    ASSERT_TRUE(shown(QStringLiteral("account-feature-bugs")));
    auto* panel = model<BugReportPanelModel>(QStringLiteral("bug-report-panel"));
    ASSERT_TRUE(panel);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->loading(); }, 5000));
    pump();
    // The opener's diagnostics: the settings as the route, the window's size.
    EXPECT_EQ(panel->diagnostics(), Json({{"version", "1.0.99"}, {"os", "Windows"}, {"appRoute", "settings"},
                                          {"view", "settings"}, {"width", 1280}, {"height", 720}}));
    EXPECT_TRUE(item(QStringLiteral("bug-report-header"))->property("text").toString().contains(QStringLiteral("version 1.0.99")));
    // These texts fill the form for the picture; this test does not submit them.
    panel->setField(QStringLiteral("title"), QStringLiteral("Le son se répète"));
    panel->setField(QStringLiteral("description"), QStringLiteral("Chaque message joue le son deux fois."));
    shoot("bug-form");
    ASSERT_TRUE(shown(QStringLiteral("bug-list-admin-toggle")));
    click(QStringLiteral("bug-list-admin-toggle"));
    // The toggle starts a second load, this time of the administrators' list, and the title and
    // edit button below belong to its result.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->loading(); }, 5000));
    pump();
    EXPECT_EQ(item(QStringLiteral("bug-list-title"))->property("text").toString(), QStringLiteral("Tous les signalements"));
    EXPECT_TRUE(shown(QStringLiteral("bug-report-edit-0")));
    // Scrolling serves the picture alone: if the scroll view or its flickable is not found, the
    // step is skipped and the checks still run.
    if (QObject* scroll = item(QStringLiteral("bug-report-scroll")))
        if (QObject* flick = scroll->property("contentItem").value<QObject*>())
            flick->setProperty("contentY", 1150);
    shoot("bug-list-admin");
    click(QStringLiteral("bug-report-edit-0"));
    ASSERT_TRUE(shown(QStringLiteral("bug-follow-up-dialog")));
    shoot("bug-follow-up");
    // The report's id came back through the view: still the integer the server sent.
    auto* followUp = model<BugReportFollowUpModel>(QStringLiteral("bug-follow-up-dialog"));
    ASSERT_TRUE(followUp);
    EXPECT_EQ(followUp->title(), QStringLiteral("Suivi du signalement #3"));
}

TEST_F(AccountDialogsQml, ADeletionLeavingMediaToCleanUpSaysSoAfterTheSignOut)
{
    // A stored bug report screenshot is media the server cleans up later.
    QTemporaryDir files;
    QFile png(files.filePath(QStringLiteral("capture.png")));
    ASSERT_TRUE(png.open(QIODevice::WriteOnly));
    QImage(8, 8, QImage::Format_RGB32).save(&png, "PNG");
    // Closing flushes the image to disk. The upload opens the file by name and could otherwise
    // read a part of it.
    png.close();
    // Held in a local for the whole test because the API object is built on a reference to the
    // channel.
    const std::shared_ptr<ApiChannel> client = AccountToolsAccess::current().bind(camilleId);
    AccountApi api(*client);
    (void)awaitTask(api.uploadBugReportScreenshot(png.fileName()));

    AccountTools::instance().openDeletion(page());
    pump();
    auto* deletion = model<AccountDeletionModel>(QStringLiteral("account-deletion-dialog"));
    ASSERT_TRUE(deletion);
    ASSERT_TRUE(QTest::qWaitFor([&] { return deletion->loaded(); }, 5000));
    deletion->setPassword(QStringLiteral("correct horse 1"));
    deletion->setConfirmation(QStringLiteral("SUPPRIMER"));
    click(QStringLiteral("account-deletion-delete"));
    click(QStringLiteral("account-confirm-yes"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller->phase() == AppPhase::signedOut; }, 10000));
    // The notice is waited for separately: the phase turns to signed out first, and the sentence
    // has to appear on the page that is left after the dialogs have closed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator()->noticeVisible(); }, 5000));
    EXPECT_EQ(navigator()->notice(),
              QStringLiteral("Compte et messages supprimés. Certains fichiers restent à nettoyer : contactez l’assistance."));
}

} // namespace
} // namespace qv::account
