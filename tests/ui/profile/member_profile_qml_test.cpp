// The member profile dialog drawn offscreen over the real controller and a scripted server: every block of a
// full profile, plain text for what members wrote, the actions of the own profile and of another member's,
// the share dialog and the report dialog opened from it, and no reloads while another dialog covers it.
#include "controller_fixture.h"
#include "streaming_activity_fixtures.h"

#include "services/preferences/streamer_mode_service.h"
#include "ui/conversations/account/account_dialog.h"
#include "ui/foundation/qv_foundation.h"
#include "ui/foundation/qv_palette.h"
#include "ui/profile/member_profile_opener.h"
#include "ui/profile/editing/personalization.h"
#include "ui/profile/editing/profile_settings.h"
#include "ui/profile/member_profile_state.h"
#include "ui/profile/profile_blocks.h"
#include "support/server_workspace_stub.h"
#include "ui/servers/server_screens.h"
#include "ui/servers/server_workspace_access.h"
#include "ui/servers/settings/profile_crop.h"
#include "ui/servers/settings/server_settings_access.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <cstdlib>
#include <ctime>
#include <functional>
#include "support/drawn_item.h"
#include "support/freed_memory_poisoned.h"
#include "support/nested_layout_rows.h"

namespace qv::test {
namespace {

using conversations::AccountDialogAccount;
using conversations::AccountDialogOpener;
using profile::MemberProfileServices;

// The window root under test with one bare page. The tests open their dialogs from "test-page" and
// place the profile form inside it, so this object name must stay in step with open() and
// openProfileForm().
constexpr const char* kProfileViewSource = R"(
import QtQuick
import Quorvane.Foundation
QvWindowRoot {
    width: 1280; height: 720
    initialPage: Component { Item { objectName: "test-page" } }
}
)";

// Answers that the application's resumed state is unknown, so the profile runs here without being
// told that it went to the background or came back.
class NoLifecycle : public profile::ApplicationLifecycle
{
public:
    std::optional<bool> resumed() const override { return std::nullopt; }
};

// The full record of another member: id 8, while the signed-in member is 7. Some values have the
// wrong shape on purpose: a number among the links, a text among the activities, a count with
// decimals, a count given as text and one too large for an integer. The tests that use it
// therefore also check that one bad entry does not spoil its neighbours.
Json noahProfile()
{
    return Json{{"id", 8}, {"username", "noah"}, {"global_username", "noah.b"}, {"presence_status", "dnd"},
                {"pronouns", "il"}, {"custom_status", "En vadrouille"}, {"bio", "Photographe du dimanche."},
                {"team_id", "forge"}, {"discord_username", "noah.demo"}, {"game_activity", "Échecs"},
                {"spotify_activity", spotifyActivityAt(QDateTime(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc()))},
                {"live_activity", liveActivityAt(QDateTime(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc()))},
                {"server_roles", Json::array({Json{{"id", 3}, {"name", "Photographes"}, {"position", 2}, {"color", "#22aa88"}}})},
                {"profile_links", Json::array({"https://www.noah.example/", 5, "https://blog.example/photos?x=1"})},
                {"profile_connections", Json::array({Json{{"platform", "github"}, {"url", "https://github.com/noah-demo"}}})},
                {"stats", Json{{"messages", 12.9}, {"images", "4"}, {"friends", 1e300}}},
                {"activities", Json::array({Json{{"activity_type", "message"}, {"context", "général"},
                                                 {"occurred_at", "2024-03-05 08:07:00"}}, "pas une entrée"})},
                {"created_at", "2024-03-05 08:07:00"}};
}

// Holds one offscreen window for a test and looks its items up by object name from the window's
// content item, so dialogs and the page beneath them are found the same way. The services the
// screens reach through process-wide objects are replaced in SetUp and put back in TearDown; a new
// global replaced in one needs its counterpart in the other.
class MemberProfileQml : public ControllerFixture
{
protected:
    void SetUp() override
    {
        ::setenv("TZ", "Europe/Paris", 1);
        ::tzset();
        // The controller has its member before any of the services below are built over it. Which
        // actions a profile offers depends on whether its id is that member's.
        signIn();
        // The profile takes its time from the fixture's clock, and the URL callback answers true
        // without opening anything, so a followed link starts no browser.
        MemberProfileServices::current() = MemberProfileServices{&clock, &lifecycle, [](const QUrl&) { return true; }};
        // Links' icons ask no outside host: their chips show the fallback icon.
        profile::setFaviconServiceHost(QString());
        AccountDialogOpener::setDefaultAccount(AccountDialogAccount::over(controller.get()));
        // The screens read streamer mode from this shared object, so a test that updates the
        // fixture's service changes what they draw.
        QvStreamerMode::instance().setService(streamer);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(kProfileViewSource, QUrl(QStringLiteral("qrc:/profile-test/View.qml")));
        // A root that is not a QQuickItem gives null here as a failed creation does, and the
        // assertion below then prints the component's errors. A fatal failure in SetUp skips the
        // test body, but TearDown still runs, so it has to cope with an empty view.
        view.reset(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_TRUE(view) << qPrintable(component.errorString());
        // This sets the visual parent and nothing more. The view still belongs to the unique_ptr,
        // which has to free it before the window and the engine go.
        view->setParentItem(window.contentItem());
        window.resize(1280, 720);
        window.show();
        pump();
        // Forgets the requests made while signing in and building the view, so that the counts in
        // the tests begin at zero.
        api->clearCalls();
    }
    void TearDown() override
    {
        // The form sits inside the view's page, so it goes first. Both are freed, and the pump has
        // run their deferred deletions, while the replaced services are still in place; the
        // globals are put back after that.
        formView.reset();
        view.reset();
        pump();
        AccountDialogOpener::setDefaultAccount({});
        MemberProfileServices::current() = {};
        profile::setFaviconServiceHost(std::nullopt);
        QvStreamerMode::instance().setService(StreamerModeService::instance());
    }

    void pump()
    {
        // Outside a running event loop, processEvents() leaves deleteLater() requests pending, so
        // they are sent explicitly. Several rounds are needed because handling one event can post
        // another, for instance a closing dialog that destroys its items.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        settle();
    }
    static QObject* findNamed(QObject* from, const QString& name) { return qv::test::namedObject(from, name); }
    QObject* item(const QString& name) { return findNamed(window.contentItem(), name); }
    QString text(const QString& name)
    {
        // A missing item gives a text that holds its name, so a failed comparison says which item
        // was absent instead of showing an empty string.
        QObject* found = item(name);
        return found ? found->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    // False both for an item that does not exist and for one that is hidden, itself or through an
    // ancestor. A test that must tell the two apart has to ask item() as well.
    bool visible(const QString& name)
    {
        auto* found = qobject_cast<QQuickItem*>(item(name));
        return found && found->isVisible();
    }
    void click(const QString& name)
    {
        QObject* button = item(name);
        ASSERT_TRUE(button) << qPrintable(name);
        // Emits the button's signal directly, with no mouse event, so neither its position nor its
        // enabled state matters. Tests about presses that must be refused check "enabled" or send
        // real events instead. The assertion above leaves this helper but not the calling test.
        QMetaObject::invokeMethod(button, "clicked");
        pump();
    }
    QvRoute* open(qint64 userId, std::optional<qint64> serverId = std::nullopt)
    {
        // Without a server id the general profile is opened; with one, the member's profile on
        // that server.
        QvRoute* route = profile::showMemberProfile(item(QStringLiteral("test-page")), controller.get(), userId, serverId);
        pump();
        // One real millisecond in the event loop between the two pumps lets timers that are due at
        // once fire, and the second pump handles what they started.
        QTest::qWait(1);
        pump();
        return route;
    }
    // Places the real profile form in the test page, as the settings page's "Votre profil" panel holds it,
    // over the fixture's controller, and answers its state once its fields are there.
    profile::ProfileSettingsDialogState* openProfileForm()
    {
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Profile/ProfileSettingsDialog.qml")));
        auto* page = qobject_cast<QQuickItem*>(item(QStringLiteral("test-page")));
        // The controller is handed over as an initial property, so it is there before the
        // component completes, and not set on a form that has already started without it.
        formView.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{QStringLiteral("controller"), QVariant::fromValue<QObject*>(controller.get())}})));
        // ASSERT_TRUE needs a function that returns void, so the failure is recorded here and the
        // null returned just below stops the caller through its own assertion.
        EXPECT_TRUE(formView) << qPrintable(component.errorString());
        if (!formView || !page)
            return nullptr;
        formView->setParentItem(page);
        formView->setWidth(700);
        if (!QTest::qWaitFor([&] { pump(); return item("profile-settings-username") != nullptr; }))
            return nullptr;
        // The state is a child object of the form and dies with it. A pointer kept from here is no
        // longer valid after closeProfileForm() or another openProfileForm().
        return formView->findChild<profile::ProfileSettingsDialogState*>();
    }
    void closeProfileForm()
    {
        formView.reset();
        pump();
    }
    // Picks the entry of a drop-down as the member's choice in its list does.
    void choose(const QString& box, int index)
    {
        QObject* found = item(box);
        ASSERT_TRUE(found) << qPrintable(box);
        QMetaObject::invokeMethod(found, "choose", Q_ARG(QVariant, index));
        pump();
    }
    // Every text item shown under `from`, by its text.
    QStringList texts(QQuickItem* from)
    {
        QStringList found;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
            // Leaves out the whole subtree of a hidden item, so a text that exists but is masked
            // by hiding does not count as shown.
            if (!at->isVisible())
                return;
            const QVariant value = at->property("text");
            // Controls such as buttons can have a "text" property too. Asking for "textFormat"
            // keeps the items that draw text, so a label is not listed once for the button and
            // once again for the text inside it.
            if (value.isValid() && !value.toString().isEmpty() && at->metaObject()->indexOfProperty("textFormat") >= 0)
                found << value.toString();
            for (QQuickItem* child : at->childItems())
                walk(child);
        };
        walk(from);
        return found;
    }

    NoLifecycle lifecycle;
    // Members are destroyed in reverse order, so the two item pointers below go before the window
    // and the engine their items depend on. Keep the engine and the window above them.
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> formView;
    std::unique_ptr<QQuickItem> view;
};

TEST_F(MemberProfileQml, AnotherMembersProfileShowsEveryBlockAsPlainText)
{
    // The reply is in place before the dialog opens, because opening it sends the request.
    api->queue("profile", Reply::of(Json{{"profile", noahProfile()}}));
    ASSERT_TRUE(open(8, 4));
    ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return item("member-profile-name") != nullptr; }));
    auto* dialog = qobject_cast<QQuickItem*>(item("member-profile"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(text("member-profile-name"), "noah");
    EXPECT_EQ(text("member-profile-handle"), "@noah.b");
    EXPECT_EQ(text("member-profile-server"), "Profil sur ce serveur");
    EXPECT_EQ(text("member-profile-bio"), "Photographe du dimanche.");
    EXPECT_EQ(text("member-profile-status"), "En vadrouille");
    EXPECT_EQ(text("member-profile-presence"), "Ne pas déranger");
    EXPECT_EQ(text("game-activity-name"), QString::fromUtf8("Échecs"));
    // The game card is as tall as its 8 : 3 banner over its row, not the height it had before its column's width.
    auto* gameCard = qobject_cast<QQuickItem*>(item("game-activity-card"));
    ASSERT_TRUE(gameCard);
    // Also keeps the height check below from passing on a card that has no width yet, where the
    // banner's share would be about zero.
    EXPECT_GT(gameCard->width(), 300);
    auto* gameInfo = qobject_cast<QQuickItem*>(item("game-activity-name"));
    ASSERT_TRUE(gameInfo);
    // The two pixels taken off the width are not part of the banner. A card 402 wide has a banner
    // 400 wide and 400 * 3 / 8 = 150 high, so it must be at least 150 plus the height of the name.
    // The width is a qreal, so the division keeps its fraction.
    EXPECT_GE(gameCard->height(), (gameCard->width() - 2) * 3 / 8 + gameInfo->height());
    EXPECT_TRUE(visible("spotify-activity-card"));
    EXPECT_TRUE(visible("live-activity-card"));
    EXPECT_TRUE(visible("member-profile-roles"));
    EXPECT_TRUE(visible("member-profile-message"));
    EXPECT_TRUE(visible("member-profile-report"));
    // Sharing and editing the server profile belong to the own profile, so they must be missing
    // here even though a server id was given.
    EXPECT_FALSE(visible("member-profile-share"));
    EXPECT_FALSE(visible("member-profile-edit-server"));
    EXPECT_EQ(text("member-profile-joined"), "Arrivé le 5 mars 2024");
    const QStringList shown = texts(dialog);
    for (const char* expected : {"Photographes", "noah.example", "blog.example/photos", "GitHub", "12", "4",
                                 "A écrit dans # général", "5 mars · 09:07", "Pronoms · il", "Clair de lune",
                                 "Partie du soir"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(expected))) << expected << " in " << shown.join(" | ").toStdString();
    // The friends count that no integer holds reads 0; the link that is not a text is left out.
    auto* friends = item("member-profile-stat-friends");
    ASSERT_TRUE(friends);
    EXPECT_EQ(friends->property("value").toLongLong(), 0);
    // The connection's own mark is drawn, not an initial.
    auto* mark = item("connection-icon-github");
    ASSERT_TRUE(mark);
    // Status 1 is Image.Ready. The picture may still be loading when its item appears, so the
    // state is waited for and not read once.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        pump();
        auto* image = findNamed(mark, QStringLiteral("connection-icon-mark"));
        return image && image->property("status").toInt() == 1;
    }));
    // The badges: the team and the Discord account.
    EXPECT_TRUE(item("profile-badge-forge"));
    EXPECT_TRUE(item("profile-badge-discord"));

    // Escape closes it as the close button does.
    QTest::keyClick(&window, Qt::Key_Escape);
    // The item must be gone, not just hidden, so the wait covers the closing and the deferred
    // deletion that pump() carries out.
    ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return item("member-profile") == nullptr; }));
}

// The links and the connections take the height of their one row of chips in a wide profile, not the height
// their chips had stacked before the column gave them its width.
TEST_F(MemberProfileQml, TheLinksAndConnectionsTakeTheHeightOfTheirRow)
{
    Json profile = noahProfile();
    // Three connections, so that stacked chips would be clearly taller than one row; with the
    // single connection of noahProfile() both arrangements would have the same height.
    profile["profile_connections"] = Json::parse(R"([{"platform": "github", "url": "https://github.com/noah-demo"},
        {"platform": "steam", "url": "https://steamcommunity.com/id/noah-demo"},
        {"platform": "website", "url": "https://www.noah.example/"}])");
    api->queue("profile", Reply::of(Json{{"profile", profile}}));
    open(8);
    ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return visible("connection-icon-website"); }));
    // Real time for the layout passes that follow the column's final width; the heights read
    // before them are not the ones to check.
    QTest::qWait(50);
    pump();
    for (const char* block : {"member-profile-links", "member-profile-connections"}) {
        auto* shown = qobject_cast<QQuickItem*>(item(QString::fromLatin1(block)));
        ASSERT_TRUE(shown) << block;
        // The masking holder, its row of chips, the first chip.
        QQuickItem* holder = shown->childItems().value(0);
        ASSERT_TRUE(holder && !holder->childItems().isEmpty()) << block;
        const double chip = holder->childItems().value(0)->childItems().value(0)->height();
        // Guards the next check: a chip that has not been built yet would be about zero high and
        // prove nothing about the row.
        EXPECT_GT(chip, 20) << block;
        // With chips 28 high the block must stay under 36, while three stacked ones would need at
        // least 84. The eight pixels leave room for small margins but not for a second row.
        EXPECT_LT(shown->height(), chip + 8) << block << ' ' << shown->height() << ' ' << chip;
    }
}

TEST_F(MemberProfileQml, StreamerModeMasksTheLinksConnectionsAndOutsideBadges)
{
    // Turned on before the profile opens, so the mask has to be there from the first drawing and
    // not only after a change of the setting.
    start(streamer.update({.enabled = true}));
    api->queue("profile", Reply::of(Json{{"profile", noahProfile()}}));
    open(8);
    ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return item("member-profile-name") != nullptr; }));
    auto* links = item("member-profile-links");
    ASSERT_TRUE(links);
    EXPECT_TRUE(links->property("isMasked").toBool());
    EXPECT_TRUE(item("profile-badge-discord")->property("isMasked").toBool());
    // The team badge names no account elsewhere, so it stays readable while the Discord badge
    // beside it is masked.
    EXPECT_FALSE(item("profile-badge-forge")->property("isMasked").toBool());
    const QStringList shown = texts(qobject_cast<QQuickItem*>(item("member-profile")));
    // The first test finds these same texts in the same record without streamer mode, so their
    // absence here comes from the mask. texts() skips hidden items, which means a label may still
    // exist behind it.
    EXPECT_FALSE(shown.contains("noah.example"));
    EXPECT_FALSE(shown.contains("GitHub"));
}

TEST_F(MemberProfileQml, MarkupFromTheServerStaysPlainText)
{
    Json record = noahProfile();
    // An image tag is the telling case: as rich text it would make the client request a picture
    // chosen by whoever wrote the name. The address points back to this machine, so even a failing
    // run asks no outside host.
    record["username"] = "<b>noah</b><img src=\"http://127.0.0.1:1/x.png\">";
    record["bio"] = "<font size=7 color=red>gros</font>";
    api->queue("profile", Reply::of(Json{{"profile", record}}));
    open(8);
    ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return item("member-profile-name") != nullptr; }));
    EXPECT_EQ(text("member-profile-name"), QString::fromStdString(record["username"].get<std::string>()));
    // Comparing the text is not enough, because the property gives back the same source whether it
    // is drawn as markup or letter by letter. The format decides that, so it is checked as well.
    EXPECT_EQ(item("member-profile-name")->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(item("member-profile-bio")->property("textFormat").toInt(), int(Qt::PlainText));
}

TEST_F(MemberProfileQml, TheOwnProfileSharesItsLinkAndDoesNotReloadUnderTheShareDialog)
{
    // A default reply and not a queued one, since this profile is requested a second time at the
    // end of the test.
    api->setDefault("profile", Reply::of(Json{{"profile", Json{{"id", 7}, {"username", "alice"}, {"global_username", "Alice Martin"}}}}));
    open(7);
    ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return item("member-profile-name") != nullptr; }));
    EXPECT_TRUE(visible("member-profile-share"));
    EXPECT_FALSE(visible("member-profile-message"));
    EXPECT_FALSE(visible("member-profile-report"));
    EXPECT_EQ(api->count("profile"), 1);

    click("member-profile-share");
    ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return item("friend-share-dialog") != nullptr; }));
    // The link carries the global username and not the username "alice", with its space written as
    // "+", as in a form-encoded query.
    EXPECT_TRUE(text("friend-share-link").endsWith("/app.html?add_friend=Alice+Martin"));
    // QR code versions start at 1, so a lower value would mean that no code was made for the link.
    EXPECT_GE(item("friend-share-code")->property("version").toInt(), 1);
    // Covered by the share dialog, the profile asks nothing.
    pass(30000);
    EXPECT_EQ(api->count("profile"), 1);
    click("friend-share-close");
    ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return item("friend-share-dialog") == nullptr; }));
    // Just over eight seconds uncovered bring exactly one new request, while thirty seconds under
    // the share dialog brought none. Asking for exactly 2 also shows that the reloads missed
    // meanwhile are not made up in a burst.
    pass(8100);
    EXPECT_EQ(api->count("profile"), 2);
}

TEST_F(MemberProfileQml, AMemberIsReportedFromTheirProfile)
{
    api->setDefault("profile", Reply::of(Json{{"profile", noahProfile()}}));
    open(8);
    ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return item("member-profile-name") != nullptr; }));
    click("member-profile-report");
    ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return item("member-report-dialog") != nullptr; }));
    EXPECT_EQ(item("member-report-dialog")->property("title").toString(), "Signaler noah");
    // First with an empty reason: the message shows and nothing is sent. The reply is queued after
    // this attempt, just before the one that is expected to reach the server.
    click("member-report-send");
    EXPECT_EQ(text("member-report-error"), "Indiquez le motif du signalement.");
    EXPECT_EQ(api->count("create_report"), 0);
    // Setting the property from code does not emit textEdited, which a text field sends for the
    // user's own typing, so the signal is emitted by hand for the dialog to take the new reason.
    item("member-report-reason")->setProperty("text", "Spam");
    QMetaObject::invokeMethod(item("member-report-reason"), "textEdited");
    api->queue("create_report", Reply::of(Json{{"ok", true}}));
    click("member-report-send");
    pump();
    EXPECT_EQ(api->count("create_report"), 1);
    EXPECT_TRUE(visible("member-report-sent"));
    EXPECT_FALSE(visible("member-report-send"));
    EXPECT_EQ(text("member-report-cancel"), "Fermer");
    // Escape still closes it, its fields gone.
    QTest::keyClick(&window, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return item("member-report-dialog") == nullptr; }));
    // The Escape closed the top dialog alone; the profile it was opened from is still there.
    EXPECT_TRUE(item("member-profile"));
}

TEST_F(MemberProfileQml, TheReportDialogStaysWhileItSends)
{
    api->setDefault("profile", Reply::of(Json{{"profile", noahProfile()}}));
    open(8);
    ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return item("member-profile-name") != nullptr; }));
    click("member-profile-report");
    ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return item("member-report-dialog") != nullptr; }));
    item("member-report-reason")->setProperty("text", "Spam");
    QMetaObject::invokeMethod(item("member-report-reason"), "textEdited");
    // A held reply keeps the request pending until release() below, which gives the test a stretch
    // of time in which the report is on its way.
    api->queue("create_report", Reply::held());
    click("member-report-send");
    // Neither a click beside it nor Escape leaves it while the report is on its way.
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(12, 12));
    QTest::keyClick(&window, Qt::Key_Escape);
    pump();
    ASSERT_TRUE(item("member-report-dialog"));
    // Together with the dialog still being there, this shows that the same report cannot be sent a
    // second time while the first waits for its answer.
    EXPECT_FALSE(item("member-report-send")->property("enabled").toBool());
    api->release("create_report", Json{{"ok", true}});
    pump();
    EXPECT_TRUE(visible("member-report-sent"));
    // Sent, a click beside it closes it as "Fermer" does.
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(12, 12));
    ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return item("member-report-dialog") == nullptr; }));
    EXPECT_TRUE(item("member-profile"));
}

TEST_F(MemberProfileQml, TheServerProfileEditorOpensOverTheOwnProfileWhichReloadsOnceItCloses)
{
    // The editor is offered when the server announces server profiles, so the room list has to
    // carry these capabilities, along with server 4, which the profile is opened on. refreshAll()
    // brings them into the controller.
    api->setDefault("rooms", Reply::of(Json{
        {"public", Json::array()}, {"private", Json::array()},
        {"capabilities", Json{{"server_workspaces", true}, {"server_profiles", true}, {"schema_version", 1}}},
        {"servers", Json::array({Json{{"id", 4}, {"name", "Atelier"}, {"text_channels", Json::array()},
                                      {"voice_channels", Json::array()}}})}}));
    start(controller->refreshAll());
    // Stops here if the capabilities were not taken, since the missing edit button further down
    // would say much less about the cause.
    ASSERT_TRUE(controller->serverProfilesEnabled());
    // ServerScreens is one object for the whole process. It is given access objects made over this
    // test's controller, which are taken away again at the end of the test, before the controller
    // goes.
    ServerScreens::instance().configure(
        std::make_shared<const ServerWorkspaceAccess>(ServerWorkspaceAccess::over(*controller)), controller.get());
    ServerScreens::instance().configureSettings(
        std::make_shared<const ServerSettingsAccess>(ServerSettingsAccess::over(*controller)), controller.get());
    api->setDefault("server_profile", Reply::of(Json{{"server_profile", Json{{"display_name", "Lili"}}},
                                                     {"profile", Json{{"global_username", "alice"}}}}));
    api->setDefault("profile", Reply::of(Json{{"profile", Json{{"id", 7}, {"username", "alice"}}}}));
    open(7, 4);
    ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return item("member-profile-name") != nullptr; }));
    ASSERT_TRUE(visible("member-profile-edit-server"));
    // The count is remembered and compared with later, so the test does not depend on how many
    // requests the opening itself took.
    const int loads = api->count("profile");

    click("member-profile-edit-server");
    ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return item("_ServerProfileEditor") != nullptr; }));
    EXPECT_TRUE(item("member-profile")); // still there, under the editor
    pass(20000);
    EXPECT_EQ(api->count("profile"), loads); // covered: no reloads

    QTest::keyClick(&window, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return item("_ServerProfileEditor") == nullptr; }));
    // No time is passed on the clock after the editor closes, so this request comes from the
    // profile being uncovered and not from its regular reload.
    ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return api->count("profile") == loads + 1; }));
    EXPECT_TRUE(item("member-profile-name"));
    // Both accesses were made over this test's controller and must not outlive it. The settings
    // are emptied and the workspace goes back to the stub.
    ServerScreens::instance().configureSettings(nullptr);
    ServerScreens::instance().configure(stubServerWorkspace());
}

TEST_F(MemberProfileQml, ThePresenceDropDownShowsOnlyTheFiveChoicesAndTellsTheChosenOne)
{
    QQmlComponent component(&engine);
    // "offline" is a presence the server may report but not one a member can choose, so the
    // drop-down has to show "online" in its place.
    component.setData("import QtQuick\nimport Quorvane.Profile\nPresenceSelect { presence: \"offline\" }",
                      QUrl(QStringLiteral("qrc:/profile-test/Presence.qml")));
    std::unique_ptr<QQuickItem> select(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_TRUE(select) << qPrintable(component.errorString());
    select->setParentItem(item("test-page") ? qobject_cast<QQuickItem*>(item("test-page")) : window.contentItem());
    pump();
    EXPECT_EQ(select->property("shown").toString(), "online");
    select->setProperty("presence", "dnd");
    EXPECT_EQ(select->property("shown").toString(), "dnd");
    // The signal is declared in QML and has no C++ member pointer, so the spy takes it by its text
    // signature.
    QSignalSpy chosen(select.get(), SIGNAL(chosen(QString)));
    QMetaObject::invokeMethod(select.get(), "clicked");
    pump();
    ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return visible("presence-select-away"); }));
    // Looked up after another entry has become visible, so the list is known to be open and a
    // missing entry really is missing.
    EXPECT_FALSE(item("presence-select-offline"));
    click("presence-select-away");
    // Fatal, because the next line reads the first recorded signal and there would be none to
    // read.
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen[0][0].toString(), "away");
    // It keeps no choice of its own: the owner's presence still shows until it changes.
    EXPECT_EQ(select->property("shown").toString(), "dnd");
}

TEST_F(MemberProfileQml, TheProfileFormSavesWhatIsTypedAndEmptiesThePassword)
{
    ASSERT_TRUE(openProfileForm());
    EXPECT_EQ(text("profile-settings-username"), "alice");
    const auto type = [&](const char* name, const QString& value) {
        QObject* field = item(QString::fromLatin1(name));
        ASSERT_TRUE(field) << name;
        field->setProperty("text", value);
        QMetaObject::invokeMethod(field, "textEdited");
    };
    // Five hexadecimal digits are not a colour, so the save must stop at the notice before any
    // request is made.
    type("profile-settings-color", QStringLiteral("#94a5f"));
    click("profile-settings-save");
    EXPECT_EQ(api->count("update_profile"), 0);
    EXPECT_EQ(QvNavigator::of(item("test-page"))->notice(),
              QStringLiteral("Vérifiez le pseudo, la couleur et vos liens (http(s), cinq maximum)."));

    // The colour is typed in capitals and the texts have spaces around them to show what is
    // normalised: the colour is sent in lower case and the bio trimmed, but the password keeps its
    // last space, which may be part of it.
    type("profile-settings-color", QStringLiteral("#94A5FF"));
    type("profile-settings-password", QStringLiteral("mot de passe "));
    item("profile-settings-bio")->setProperty("text", QStringLiteral(" Photographe "));
    api->queue("update_profile", Reply::of(Json{{"user", userJson()}}));
    click("profile-settings-save");
    pump();
    ASSERT_EQ(api->count("update_profile"), 1);
    // Takes the last recorded call, which is the save as long as nothing else is requested after
    // it.
    const Json sent = api->calls().back().fields;
    EXPECT_EQ(sent["profile_color"], "#94a5ff");
    EXPECT_EQ(sent["bio"], "Photographe");
    EXPECT_EQ(sent["current_password"], "mot de passe ");
    // The password leaves the field once the save succeeded, so it does not stay in the form or go
    // out again with the next save.
    EXPECT_EQ(text("profile-settings-password"), QString());
    EXPECT_EQ(QvNavigator::of(item("test-page"))->notice(), QStringLiteral("Profil enregistré."));
}

// The crop dialog over the form closes on Escape as its "Annuler" does: nothing is uploaded and the form
// stays; a click on its barrier does not close it.
TEST_F(MemberProfileQml, EscapeClosesThePictureCropAsItsCancelButtonDoes)
{
    auto* form = openProfileForm();
    ASSERT_TRUE(form);
    QTemporaryDir folder;
    QImage photo(300, 200, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    const QString path = folder.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(photo.save(path));

    form->frameAndUpload(path, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return visible("profile-crop-cancel"); }));
    window.show();
    // The key press further down is a real window event and reaches the dialog only when the
    // window is shown and the dialog has the focus.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(400); // the dialog takes the keyboard once shown
    // The barrier is not dismissible.
    QList<QQuickItem*> barriers;
    // Collects the barriers of the whole window. Exactly one is expected, so the click below is
    // known to land on the barrier of the crop dialog and not on one left by another.
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
        if (at->objectName() == u"qvBarrier")
            barriers << at;
        for (QQuickItem* child : at->childItems())
            walk(child);
    };
    walk(window.contentItem());
    ASSERT_EQ(barriers.size(), 1);
    // A point near the barrier's corner, away from the dialog in the middle, turned from the
    // barrier's coordinates into the window's.
    QTest::mouseClick(&window, Qt::LeftButton, {}, barriers.last()->mapToScene(QPointF(5, 5)).toPoint());
    // Long enough for a closing animation to finish. Checked at once, a dialog that was already on
    // its way out would still count as visible.
    QTest::qWait(400);
    pump();
    EXPECT_TRUE(visible("profile-crop-cancel"));

    QTest::keyClick(&window, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return !visible("profile-crop-cancel"); }, 3000));
    // The form has let go of the crop model and is not waiting for a result that will no longer
    // come.
    EXPECT_EQ(form->crop(), nullptr);
    EXPECT_TRUE(visible("profile-settings-username"));
    EXPECT_FALSE(form->busy());
    EXPECT_EQ(api->count("upload"), 0);
}

// A 1280 × 720 window has no room for the 560-px square: the frame shrinks, square, so that the zoom row and
// the buttons stay in the window under it, and the cut is still the part the smaller frame shows.
TEST_F(MemberProfileQml, ThePictureCropFitsTheWindowAndCutsWhatItsSmallerFrameShows)
{
    auto* form = openProfileForm();
    ASSERT_TRUE(form);
    QTemporaryDir folder;
    // Each pixel tells where it lies: red grows to the right, green downwards.
    QImage photo(300, 200, QImage::Format_RGB32);
    // Each colour runs over its full range: column 0 has red 0, column 150 has 150 * 255 / 299 =
    // 127 and column 299 has 255; green does the same over the 200 rows. A pixel of the result can
    // thus be traced back to its place in the photo.
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x * 255 / 299, y * 255 / 199, 0));
    const QString path = folder.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(photo.save(path));

    form->frameAndUpload(path, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return visible("profile-crop-confirm") && visible("profile-crop-drag-surface"); }));
    QTest::qWait(50);
    pump();
    // A missing item gives a null rectangle, which QRectF::contains() refuses, so the fitting
    // check below fails for it instead of passing by accident.
    const auto sceneRect = [&](const QString& name) {
        auto* at = qobject_cast<QQuickItem*>(item(name));
        return at ? at->mapRectToScene(QRectF(0, 0, at->width(), at->height())) : QRectF();
    };
    // Within this test the name stands for the window's area and hides the fixture's QQuickWindow
    // member.
    const QRectF window(0, 0, 1280, 720);
    const QRectF frame = sceneRect(QStringLiteral("profile-crop-drag-surface"));
    const QRectF zoom = sceneRect(QStringLiteral("profile-crop-zoom"));
    const QRectF cancel = sceneRect(QStringLiteral("profile-crop-cancel"));
    const QRectF confirm = sceneRect(QStringLiteral("profile-crop-confirm"));
    EXPECT_GT(frame.width(), 200);
    EXPECT_DOUBLE_EQ(frame.width(), frame.height());
    for (const QRectF& part : {frame, zoom, cancel, confirm})
        EXPECT_TRUE(window.contains(part)) << part.x() << ',' << part.y() << ' ' << part.width() << 'x' << part.height();
    // Inside the window is not enough: the parts must also stand below one another without
    // overlapping, first the frame, then the zoom row, then the buttons.
    EXPECT_LE(frame.bottom(), zoom.top());
    EXPECT_LE(zoom.bottom(), std::min(cancel.top(), confirm.top()));

    // Zoomed in and dragged: what the frame shows, read from the picture's place in it.
    auto* crop = form->crop();
    ASSERT_TRUE(crop);
    // Zooming leaves room to drag in both directions, and the two distances differ, so a cut that
    // ignored the drag or swapped the axes would give other colours.
    crop->setProperty("zoom", 2.0);
    QMetaObject::invokeMethod(crop, "drag", Q_ARG(double, 40), Q_ARG(double, -25));
    pump();
    auto* shown = item("profile-crop-image-position");
    ASSERT_TRUE(shown);
    // Window pixels per photo pixel. With a frame 450 wide at zoom 2, the 200 rows fill 900
    // pixels, so the scale is 4.5 and the frame covers 100 photo pixels; a picture placed at x =
    // -450 then puts the left edge of the cut at column 100.
    const double scale = shown->property("width").toDouble() / photo.width();
    const QRectF framed(-shown->property("x").toDouble() / scale, -shown->property("y").toDouble() / scale,
                        frame.width() / scale, frame.height() / scale);
    // Makes sure the part shown does not begin at the photo's corner, where a cut that forgot its
    // offset would still look right.
    ASSERT_GT(framed.left(), 1);
    ASSERT_GT(framed.top(), 1);
    QImage written;
    auto* model = qobject_cast<servers::settings::ProfileCropModel*>(crop);
    ASSERT_TRUE(model);
    // The file is loaded inside the handler, while it is known to be there, so the test does not
    // rely on how long the form keeps it.
    QObject::connect(model, &servers::settings::ProfileCropModel::finished, &engine,
                     [&](const QString& file) { written.load(file); });
    click("profile-crop-confirm");
    ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return !written.isNull(); }, 5000));
    // The frame's edges can fall between two photo pixels, so the cut may differ by one when it is
    // rounded to whole pixels.
    EXPECT_NEAR(written.width(), framed.width(), 1);
    EXPECT_NEAR(written.height(), framed.height(), 1);
    // Eight levels of colour stand for about nine columns or six rows of the photo: enough for
    // rounding and smoothing, too little for a cut taken from another place.
    const auto near = [](QRgb got, double x, double y) {
        return std::abs(qRed(got) - x * 255 / 299) <= 8 && std::abs(qGreen(got) - y * 255 / 199) <= 8;
    };
    // Two opposite corners settle both position and size. They are read a little inside the edge,
    // where the blending of the border does not reach.
    EXPECT_TRUE(near(written.pixel(2, 2), framed.left() + 2, framed.top() + 2));
    EXPECT_TRUE(near(written.pixel(written.width() - 3, written.height() - 3), framed.right() - 3, framed.bottom() - 3));
}

// While its action runs a button shows a small spinner and takes no press: in place of the save icon (the
// label stays), in place of the crop's label; the spinner goes with the outcome, success or failure.
TEST_F(MemberProfileQml, ABusyButtonShowsItsSpinnerUntilTheOutcome)
{
    // What a button looked like at one moment, copied out so that it can be checked after the
    // button has changed or gone.
    struct Look
    {
        bool enabled = false;
        bool spinner = false;
        QStringList texts;
    };
    const auto look = [&](const QString& name) {
        Look seen;
        auto* button = qobject_cast<QQuickItem*>(item(name));
        // A button that does not exist gives the default look: disabled, without spinner or texts.
        if (!button)
            return seen;
        seen.enabled = button->isEnabled();
        auto* spinner = qobject_cast<QQuickItem*>(findNamed(button, QStringLiteral("qvButtonBusy")));
        // The spinner counts when it is visible, turning and between 1 and 24 pixels wide or so,
        // since an item left without a size would be visible and yet draw nothing.
        seen.spinner = spinner && spinner->isVisible() && spinner->property("running").toBool() && spinner->width() > 0
                       && spinner->width() <= 24;
        seen.texts = texts(button);
        return seen;
    };
    QTemporaryDir folder;
    QImage photo(300, 200, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    const QString path = folder.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(photo.save(path));
    const QStringList saveLabel{QStringLiteral("Enregistrer le profil")};
    const QStringList cropLabel{QStringLiteral("Utiliser ce cadrage")};

    struct Case
    {
        const char* name;
        QString button;
        QStringList busyTexts;
        // Starts the action and gives the button as it looks while the action runs.
        std::function<Look(profile::ProfileSettingsDialogState*)> start;
        // Ends it: the button is then looked at again.
        std::function<void()> outcome;
    };
    const auto save = [&](profile::ProfileSettingsDialogState*) {
        // Calls add up over the cases that share this fixture, so the new request is recognised as
        // one more than before and not as the first.
        const int sent = api->count("update_profile");
        api->queue("update_profile", Reply::held());
        click("profile-settings-save");
        EXPECT_TRUE(QTest::qWaitFor([&] { pump(); return api->count("update_profile") == sent + 1; }));
        return look(QStringLiteral("profile-settings-save"));
    };
    // The button is looked at when the crop turns busy. A temporary "folder" that is a file (read when the
    // crop starts) makes the write fail, so that the dialog stays open with its button.
    const auto crop = [&](profile::ProfileSettingsDialogState* form) {
        form->frameAndUpload(path, true);
        // The confirm button can exist before the picture is ready. Pressing it too early would
        // not start the crop that this case is about.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            pump();
            auto* confirm = qobject_cast<QQuickItem*>(item("profile-crop-confirm"));
            return confirm && confirm->isEnabled() && visible("profile-crop-drag-surface");
        }));
        Look during;
        auto* model = qobject_cast<servers::settings::ProfileCropModel*>(form->crop());
        EXPECT_TRUE(model);
        if (!model)
            return during;
        // The crop is already over when click() returns, since click() also pumps events. The look
        // is therefore taken from within the model's own change signal, at the moment it reports
        // being busy.
        const QMetaObject::Connection probe = QObject::connect(model, &servers::settings::ProfileCropModel::changed, &engine, [&, model] {
            if (model->busy())
                during = look(QStringLiteral("profile-crop-confirm"));
        });
        const QByteArray formerTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", path.toUtf8());
        click("profile-crop-confirm");
        // qgetenv() gives a null array for a variable that was not set and an empty one for a
        // variable set to nothing, so the former state comes back exactly in both cases.
        if (formerTemp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", formerTemp);
        // The probe writes to a local variable of this function, so it must be cut off before the
        // function returns; the model can still report changes after that.
        QObject::disconnect(probe);
        return during;
    };
    // The save cases end when the held reply is released, once with a success and once with a 500.
    // The crop has already failed by the time its start returns, so its outcome has nothing left
    // to do. Its busy texts are empty because the spinner stands in place of the label.
    const Case cases[] = {
        {"save answered", QStringLiteral("profile-settings-save"), saveLabel, save,
         [&] { ASSERT_TRUE(api->release("update_profile", Json{{"user", userJson()}})); }},
        {"save refused", QStringLiteral("profile-settings-save"), saveLabel, save,
         [&] { ASSERT_TRUE(api->releaseFailure("update_profile", 500)); }},
        {"crop failed", QStringLiteral("profile-crop-confirm"), {}, crop, [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* form = openProfileForm();
        ASSERT_TRUE(form);
        // For the crop case the button does not exist yet and this is the default look, which is
        // why the spinner alone is checked here.
        const Look idle = look(c.button);
        EXPECT_FALSE(idle.spinner);

        const Look during = c.start(form);
        EXPECT_FALSE(during.enabled);
        EXPECT_TRUE(during.spinner);
        EXPECT_EQ(during.texts, c.busyTexts);

        c.outcome();
        // Waits for both the form and the crop, if there is one: they are busy separately, and the
        // button may be judged only once neither is.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            pump();
            return !form->busy() && !(form->crop() && form->crop()->property("busy").toBool());
        }));
        const Look after = look(c.button);
        EXPECT_TRUE(after.enabled);
        EXPECT_FALSE(after.spinner);
        EXPECT_EQ(after.texts, c.button == u"profile-crop-confirm" ? cropLabel : saveLabel);

        // The failed crop leaves its dialog open. It is cancelled and waited for, so the next case
        // starts with a fresh form and no crop button from this one.
        if (form->crop())
            QMetaObject::invokeMethod(form->crop(), "cancel");
        ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return !item("profile-crop-confirm"); }, 3000));
        closeProfileForm();
    }
}

// Every recent activity takes its room in the profile's column: the join date comes after the last one.
TEST_F(MemberProfileQml, TheJoinDateComesAfterEveryRecentActivity)
{
    Json profile = noahProfile();
    profile["activities"] = Json::array();
    // Six entries make the list tall enough for a join date placed too early to land on top of the
    // later ones.
    for (int i = 0; i < 6; ++i)
        profile["activities"].push_back(Json{{"activity_type", "message"}, {"context", "général"},
                                             {"occurred_at", "2024-03-05 08:07:00"}});
    api->setDefault("profile", Reply::of(Json{{"profile", profile}}));
    open(8);
    ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return item("member-profile-joined") != nullptr; }));
    QTest::qWait(50);
    pump();
    QList<QQuickItem*> rows;
    QList<QQuickItem*> all{window.contentItem()};
    // Walks the whole item tree level by level: the list grows while it is read, so it goes by
    // index, because an iterator would not survive the appending.
    for (qsizetype i = 0; i < all.size(); ++i) {
        all << all[i]->childItems();
        if (all[i]->objectName() == u"profile-activity-label" && all[i]->isVisible())
            rows << all[i];
    }
    ASSERT_EQ(rows.size(), 6);
    qreal lastBottom = 0;
    // Takes the lowest edge of the six and not that of the last one found, since the order of the
    // search is not promised to be the order on the screen.
    for (QQuickItem* row : rows)
        lastBottom = std::max(lastBottom, row->mapToScene(QPointF(0, row->height())).y());
    auto* joined = qobject_cast<QQuickItem*>(item("member-profile-joined"));
    EXPECT_GE(joined->mapToScene(QPointF(0, 0)).y(), lastBottom);
}

// The colour picker starts from the colour field as the profile colours read it (unreadable text gives the
// default colour), draws every slider movement at once, and "Choisir" writes six lower-case digits into the
// field without saving; "Annuler" leaves the field.
TEST_F(MemberProfileQml, TheColourPickerStartsFromTheFieldAndWritesItsChoiceWithoutSaving)
{
    ASSERT_TRUE(openProfileForm());
    const auto typeColour = [&](const QString& value) {
        QObject* field = item("profile-settings-color");
        // Set and then announced as typed, because the picker starts from what the form has taken
        // in and setting the property alone sends no textEdited.
        field->setProperty("text", value);
        QMetaObject::invokeMethod(field, "textEdited");
    };
    const auto preview = [&] { return item("profile-color-preview")->property("color").value<QColor>(); };
    const auto openPicker = [&] {
        click("profile-settings-color-picker");
        return QTest::qWaitFor([&] { pump(); return item("profile-color-preview") != nullptr; });
    };
    const auto closed = [&] {
        return QTest::qWaitFor([&] { pump(); return item("profile-color-dialog") == nullptr; });
    };
    const struct
    {
        const char* typed;
        // The cases cover capitals, a missing "#", too few digits and no colour. "#12" is filled
        // up with zeros on the left and gives "#000012", while "bleu" and the empty text fall back
        // to the default.
        const char* start;
    } starts[] = {{"#94A5FF", "#94a5ff"}, {"94a5ff", "#94a5ff"}, {"#12", "#000012"}, {"bleu", "#aab7ff"}, {"", "#aab7ff"}};
    for (const auto& c : starts) {
        SCOPED_TRACE(c.typed);
        typeColour(QString::fromLatin1(c.typed));
        ASSERT_TRUE(openPicker());
        EXPECT_EQ(preview().name(), QString::fromLatin1(c.start));
        // Chosen unchanged, the colour comes back as it started.
        click("profile-color-choose");
        ASSERT_TRUE(closed());
        EXPECT_EQ(text("profile-settings-color"), QString::fromLatin1(c.start));
    }

    typeColour(QStringLiteral("#ff0000"));
    ASSERT_TRUE(openPicker());
    QObject* hue = item("profile-color-hue");
    // Starting from pure red, hue 120 at full saturation and brightness is pure green. Changing a
    // slider's value from code does not emit moved, so the signal is sent by hand.
    hue->setProperty("value", 120);
    QMetaObject::invokeMethod(hue, "moved");
    EXPECT_EQ(preview().name(), "#00ff00");
    QObject* brightness = item("profile-color-value");
    // Half brightness makes the green channel 0.5 * 255 = 127.5, rounded to 128, which is 80 in
    // hexadecimal.
    brightness->setProperty("value", 0.5);
    QMetaObject::invokeMethod(brightness, "moved");
    EXPECT_EQ(preview().name(), "#008000");
    click("profile-color-choose");
    ASSERT_TRUE(closed());
    EXPECT_EQ(text("profile-settings-color"), "#008000");

    ASSERT_TRUE(openPicker());
    // The earlier slider went away with its closed dialog, so it has to be looked up again in the
    // new one.
    hue = item("profile-color-hue");
    hue->setProperty("value", 240);
    QMetaObject::invokeMethod(hue, "moved");
    // Leaves with a hue that has been moved but not chosen, so an unchanged field shows that the
    // movements reach the preview and not the form.
    QTest::keyClick(&window, Qt::Key_Escape);
    ASSERT_TRUE(closed());
    EXPECT_EQ(text("profile-settings-color"), "#008000");
    EXPECT_EQ(api->count("update_profile"), 0);
}

// The location row draws the country's flag, 24 × 18, beside the text; a code the table does not hold (or in
// lower case) gives no flag and no gap. Every flag of the table decodes.
TEST_F(MemberProfileQml, TheLocationRowDrawsTheCountrysFlag)
{
    // A country added to the table without a picture in the resources fails here, with the path
    // that was expected.
    for (const profile::Country& country : profile::countryTable()) {
        const QString asset = QStringLiteral(":/qt/qml/Quorvane/Profile/") + profile::qvCountryFlagAsset(country.code);
        EXPECT_FALSE(QImage(asset).isNull()) << qPrintable(asset);
    }

    QQmlComponent component(&engine);
    // Two blocks that differ in the case of the country code alone. The grey behind them is far
    // from the three colours checked below, so a flag that was not drawn cannot pass for one of
    // its bands.
    component.setData(R"(
import QtQuick
import Quorvane.Profile
Rectangle {
    color: "#808080"
    width: 300; height: 120
    Column {
        ProfilePersonalizationDetails { objectName: "france"; width: 300; value: ({country_code: "FR", municipality: "Lyon"}) }
        ProfilePersonalizationDetails { objectName: "unknown"; width: 300; value: ({country_code: "fr", municipality: "Lyon"}) }
    }
})", QUrl(QStringLiteral("qrc:/profile-test/Flags.qml")));
    std::unique_ptr<QQuickItem> flags(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_TRUE(flags) << qPrintable(component.errorString());
    flags->setParentItem(window.contentItem());
    // Above the test page, so the page cannot cover the flag in the picture grabbed from the
    // window.
    flags->setZ(1000);
    pump();
    QTest::qWait(50);
    pump();
    // Both blocks contain an item of the same name, so the block is found first and the flag is
    // searched inside it.
    const auto flagIn = [&](const char* block) {
        return qobject_cast<QQuickItem*>(findNamed(findNamed(flags.get(), QString::fromLatin1(block)),
                                                   QStringLiteral("profile-country-flag")));
    };
    QQuickItem* french = flagIn("france");
    ASSERT_TRUE(french);
    EXPECT_TRUE(french->isVisible());
    EXPECT_EQ(QSizeF(french->width(), french->height()), QSizeF(24, 18));
    const QImage drawn = window.grabWindow();
    const QPointF at = french->mapToScene(QPointF(0, 0));
    // Reads the flag at half its height. At x = 4, 12 and 20 the points lie in the middle of the
    // three bands of 24 / 3 = 8 pixels, away from the smoothed borders. Positions are used as
    // image pixels, which holds at a device pixel ratio of 1.
    const auto pixel = [&](qreal x) {
        return QColor(drawn.pixel(int(at.x() + x), int(at.y() + 9)));
    };
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 && std::abs(a.blue() - b.blue()) < 24;
    };
    EXPECT_TRUE(near(pixel(4), QColor(0x00, 0x00, 0x91))) << qPrintable(pixel(4).name());
    EXPECT_TRUE(near(pixel(12), QColor(0xff, 0xff, 0xff))) << qPrintable(pixel(12).name());
    EXPECT_TRUE(near(pixel(20), QColor(0xe1, 0x00, 0x0f))) << qPrintable(pixel(20).name());

    QQuickItem* none = flagIn("unknown");
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->isVisible());
    // Being hidden is not enough: the implicit width must be zero too, and the text further down
    // must start at the block's own left edge.
    EXPECT_EQ(none->implicitWidth(), 0);
    auto* location = qobject_cast<QQuickItem*>(findNamed(findNamed(flags.get(), QStringLiteral("unknown")),
                                                          QStringLiteral("profile-location")));
    ASSERT_TRUE(location);
    EXPECT_EQ(location->property("text").toString(), "Lyon");
    EXPECT_EQ(location->mapToScene(QPointF(0, 0)).x(), flags->mapToScene(QPointF(0, 0)).x());
}

// The recent activities stand in a layout inside the profile's column and are built again whenever the shown
// profile changes. A resize right after a change, with the former rows freed and before any arranging pass,
// must read none of them (freed memory poisoned: such a read crashes).
TEST_F(MemberProfileQml, TheProfileResizedRightAfterItsActivitiesChangeReadsNoFormerRow)
{
    qv::test::inFreshProcessWithFreedMemoryPoisoned([this] {
        QQmlComponent component(&engine);
        // The content is built on its own, without dialog or server, so its rows change exactly
        // when the test assigns a new value.
        component.setData("import QtQuick\nimport Quorvane.Profile\nMemberProfileContent { width: 480; height: 700 }",
                          QUrl(QStringLiteral("qrc:/profile-test/Content.qml")));
        std::unique_ptr<QQuickItem> content(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_TRUE(content) << qPrintable(component.errorString());
        content->setParentItem(window.contentItem());
        pump();
        // The numbers are the rows expected after each step. Going from three to two, to none and
        // back to one covers rows replaced, all of them removed, and a layout filled again after
        // being empty.
        const std::pair<const char*, int> steps[] = {
            {"[{label: 'A écrit', date: 'lundi'}, {label: 'A rejoint', date: 'mardi'}, {label: 'A réagi', date: 'hier'}]", 3},
            {"[{label: 'A écrit', date: 'lundi'}, {label: 'A réagi', date: 'hier'}]", 2},
            {"[]", 0},
            {"[{label: 'A écrit', date: 'aujourd’hui'}]", 1},
        };
        for (const auto& [activities, rows] : steps) {
            SCOPED_TRACE(activities);
            EXPECT_EQ(qv::test::rowsAfterAResizeRightAfter(window, content.get(), [&] {
                // Evaluated with the content item as scope, so "content" is that item's own
                // property, and the assignment rebuilds the rows as a newly loaded profile would.
                QQmlExpression script(qmlContext(content.get()), content.get(),
                                      QStringLiteral("content = ({color: '#7c8cff', presence: 'online', activities: %1})").arg(QString::fromUtf8(activities)));
                script.evaluate();
                EXPECT_FALSE(script.hasError()) << script.error().toString().toStdString();
            }), rows);
            // Lets the arranging that was held back take place, so each step starts from a settled
            // layout and its former rows are those of the step before.
            pump();
        }
    });
}

// Not a check: with QUORVANE_PROFILE_SHOTS set to a folder, draws the profile of another member and the own
// one in two palettes with streamer mode on, the share dialog and the report dialog, for a person to look at.
TEST_F(MemberProfileQml, DrawsTheScreensForAPersonToLookAt)
{
    const QString folder = qEnvironmentVariable("QUORVANE_PROFILE_SHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "QUORVANE_PROFILE_SHOTS names no folder";
    start(streamer.update({.enabled = true}));
    const auto shot = [&](const QString& name) {
        // About 300 milliseconds of real time, so that opening animations and pictures are
        // finished before the window is grabbed.
        for (int i = 0; i < 10; ++i) {
            pump();
            QTest::qWait(30);
        }
        const QString file = folder + QStringLiteral("/prof60-") + name + QStringLiteral(".png");
        ASSERT_TRUE(window.grabWindow().save(file)) << file.toStdString();
    };
    const auto closeAll = [&] {
        // Three presses are more than the two layers opened here need, a profile and the dialog
        // over it, and the wait lets their closing animations end before the next picture.
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(&window, Qt::Key_Escape);
            pump();
        }
        QTest::qWait(400);
        pump();
    };
    // The other member's record with its identity replaced: id 7 makes it the own profile, and the
    // remaining blocks stay filled so that the two pictures can be compared.
    Json own = noahProfile();
    own["id"] = 7;
    own["username"] = "alice";
    own["global_username"] = "Alice Martin";
    own["is_quorvane_founder"] = 1;
    own["role"] = "admin";
    own["team_id"] = "aurora";
    own["profile_color"] = "#b36bff";
    for (const char* palette : {"midnight", "ivory"}) {
        // Set on the root so that the whole window changes; the wait that follows lets the colours
        // finish moving to the new palette.
        view->setProperty("targetPalette", QVariant::fromValue(QvPalette::fromName(QString::fromLatin1(palette))));
        QTest::qWait(400);
        api->setDefault("profile", Reply::of(Json{{"profile", noahProfile()}}));
        open(8, 4);
        shot(QStringLiteral("other-profile-streamer-") + QString::fromLatin1(palette));
        click("member-profile-report");
        shot(QStringLiteral("report-dialog-") + QString::fromLatin1(palette));
        closeAll();
        api->setDefault("profile", Reply::of(Json{{"profile", own}}));
        open(7);
        shot(QStringLiteral("own-profile-streamer-") + QString::fromLatin1(palette));
        // Off while the share dialog opens, so that one picture shows the code; turned on again
        // under the open dialog, the next one shows how it looks in streamer mode, which is also
        // the state the following palette starts from.
        start(streamer.update({.enabled = false}));
        click("member-profile-share");
        shot(QStringLiteral("qr-dialog-") + QString::fromLatin1(palette));
        start(streamer.update({.enabled = true}));
        shot(QStringLiteral("qr-dialog-streamer-") + QString::fromLatin1(palette));
        closeAll();
    }
}

} // namespace
} // namespace qv::test
