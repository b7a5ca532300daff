// The Spotify and live-stream cards and their settings drawn offscreen over the real controller and a
// scripted server on loopback, with the fake clock and a lifecycle the test moves: the cards tick, hide in
// the background, behind another dialog and at the expiry; the Spotify panel opens only an authorisation
// address that passes the check, reloads once after a return to the foreground, and withdraws on an
// account change; the live switch turns on only for a platform the server can check.
#include "controller_fixture.h"
#include "streaming_activity_fixtures.h"

#include "ui/foundation/qv_navigator.h"
#include "ui/profile/activity/live_activity.h"
#include "ui/profile/activity/spotify_activity.h"
#include "ui/profile/member_profile_opener.h"
#include "ui/profile/member_profile_state.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include "support/drawn_item.h"

// The QML plug-ins are imported once for this executable, by the member profile's view tests.

namespace qv::test {
namespace {

using profile::MemberProfileServices;

class MovableLifecycle : public profile::ApplicationLifecycle
{
public:
    std::optional<bool> resumed() const override { return _resumed; }
    void set(bool resumed)
    {
        _resumed = resumed;
        emit changed();
    }

private:
    std::optional<bool> _resumed;
};

const QString kAuthorization =
    "https://accounts.spotify.com/authorize?client_id=0123456789abcdef0123456789abcdef&response_type=code"
    "&redirect_uri=%1api%2Fspotify.php&scope=user-read-playback-state&state=" + QString(43, u's')
    + "&code_challenge=" + QString(43, u'c') + "&code_challenge_method=S256";

Json spotifyStatus(bool configured, bool connected, bool sharing, Json activity = nullptr)
{
    return Json{{"spotify", Json{{"schema_available", true}, {"configured", configured}, {"connected", connected},
                                 {"sharing_enabled", sharing}, {"activity", std::move(activity)}}}};
}

class StreamingActivityQml : public ControllerFixture
{
protected:
    void SetUp() override
    {
        signIn();
        MemberProfileServices::current() = MemberProfileServices{&clock, &lifecycle, [this](const QUrl& url) {
                                                                     opened.push_back(url);
                                                                     return opens;
                                                                 }};
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.resize(1280, 720);
        window.show();
    }
    void TearDown() override
    {
        view.reset();
        pump();
        MemberProfileServices::current() = {};
    }
    // A window whose first page holds `body` (QML with `controller` in scope as a context property).
    void show(const QString& body)
    {
        engine.rootContext()->setContextProperty(QStringLiteral("testController"), controller.get());
        QQmlComponent component(&engine);
        component.setData(QStringLiteral(R"(
import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.Profile
QvWindowRoot {
    width: 1280; height: 720
    initialPage: Component { Item { objectName: "test-page"; %1 } }
}
)").arg(body).toUtf8(), QUrl(QStringLiteral("qrc:/streaming-test/View.qml")));
        view.reset(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_TRUE(view) << qPrintable(component.errorString());
        view->setParentItem(window.contentItem());
        pump();
    }
    void pump()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        settle();
    }
    void tick(qint64 ms)
    {
        pass(ms);
        pump();
    }
    QObject* item(const QString& name) { return findNamed(window.contentItem(), name); }
    static QObject* findNamed(QObject* from, const QString& name) { return qv::test::namedObject(from, name); }
    QString text(const QString& name)
    {
        QObject* found = item(name);
        return found ? found->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    bool visible(const QString& name)
    {
        auto* found = qobject_cast<QQuickItem*>(item(name));
        return found && found->isVisible();
    }
    void click(const QString& name)
    {
        QObject* button = item(name);
        ASSERT_TRUE(button) << qPrintable(name);
        QMetaObject::invokeMethod(button, "clicked");
        pump();
    }
    template<class State>
    State* stateIn(const QString& name)
    {
        QObject* holder = item(name);
        return holder ? holder->findChild<State*>() : nullptr;
    }
    QString notice() { return QvNavigator::of(qobject_cast<QQuickItem*>(item("test-page")))->notice(); }
    void setActivity(const QString& card, const Json& value)
    {
        item(card)->setProperty("activity", jsonToVariant(value));
        pump();
    }

    MovableLifecycle lifecycle;
    std::vector<QUrl> opened;
    bool opens = true;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> view;
};

TEST_F(StreamingActivityQml, SpotifyCardTicksAndHidesInTheBackgroundBehindADialogAndAtExpiry)
{
    show(QStringLiteral("SpotifyActivityCard { width: 600 }"));
    // Observed 2.2 s ago at 61.5 s: 1:03 of 3:35.
    setActivity("spotify-activity-card", spotifyActivityAt(clock.nowUtc().addMSecs(-2200)));
    auto* state = stateIn<profile::SpotifyActivityCardState>("spotify-activity-card");
    ASSERT_TRUE(state);
    EXPECT_TRUE(visible("spotify-activity-card"));
    EXPECT_EQ(text("spotify-activity-title"), "Clair de lune");
    EXPECT_EQ(text("spotify-activity-artists"), "Claude Debussy, Orchestre");
    EXPECT_FALSE(visible("spotify-activity-album"));
    EXPECT_EQ(text("spotify-activity-position"), "1:03");
    EXPECT_EQ(text("spotify-activity-duration"), "3:35");
    tick(1000);
    EXPECT_EQ(text("spotify-activity-position"), "1:04");
    EXPECT_TRUE(state->ticking());

    // The background hides the card and stops its timers; back after the expiry, nothing shows.
    lifecycle.set(false);
    pump();
    EXPECT_FALSE(visible("spotify-activity-card"));
    EXPECT_FALSE(state->ticking());
    tick(30000);
    lifecycle.set(true);
    pump();
    EXPECT_FALSE(visible("spotify-activity-card"));
    EXPECT_FALSE(state->ticking());

    // A fresh value shows; another dialog over the page stops it; the expiry ends it.
    setActivity("spotify-activity-card", spotifyActivityAt(clock.nowUtc()));
    EXPECT_TRUE(visible("spotify-activity-card"));
    QQmlComponent cover(&engine);
    cover.setData("import QtQuick\nItem { width: 10; height: 10 }", QUrl(QStringLiteral("qrc:/streaming-test/Cover.qml")));
    QvNavigator* navigator = QvNavigator::of(qobject_cast<QQuickItem*>(item("test-page")));
    QvRoute* over = navigator->open(QvRoute::Dialog, &cover, {}, {});
    ASSERT_TRUE(over);
    tick(1000);
    EXPECT_FALSE(visible("spotify-activity-card"));
    EXPECT_FALSE(state->ticking());
    navigator->removeRoute(over);
    tick(100);
    EXPECT_TRUE(visible("spotify-activity-card"));
    tick(29000);
    EXPECT_FALSE(visible("spotify-activity-card"));
    EXPECT_FALSE(state->ticking());
}

TEST_F(StreamingActivityQml, SpotifyCardLaysOutCoverAndTimesByWidth)
{
    show(QStringLiteral("SpotifyActivityCard { width: 600 }"));
    setActivity("spotify-activity-card", spotifyActivityAt(clock.nowUtc()));
    auto* card = qobject_cast<QQuickItem*>(item("spotify-activity-card"));
    ASSERT_TRUE(card);
    const auto box = [&](const char* name) {
        auto* found = qobject_cast<QQuickItem*>(item(QString::fromLatin1(name)));
        return found ? found->mapRectToItem(card, QRectF(0, 0, found->width(), found->height())) : QRectF();
    };
    // Card widths around the 350-pixel content width (12-pixel margins each side).
    const struct
    {
        qreal width;
        bool coverBeside;
    } cases[] = {{373, false}, {374, true}, {600, true}};
    for (const auto& c : cases) {
        card->setWidth(c.width);
        pump();
        window.grabWindow(); // lays the layouts out
        const QRectF cover = box("spotify-activity-cover");
        const QRectF title = box("spotify-activity-title");
        const QRectF bar = box("spotify-activity-progress");
        const QRectF position = box("spotify-activity-position");
        const QRectF duration = box("spotify-activity-duration");
        EXPECT_EQ(title.top() < cover.bottom(), c.coverBeside) << c.width;
        // Under the bar, the position at its start and the duration at its end.
        EXPECT_DOUBLE_EQ(position.left(), bar.left()) << c.width;
        EXPECT_DOUBLE_EQ(duration.right(), bar.right()) << c.width;
        EXPECT_GE(position.top(), bar.bottom()) << c.width;
        EXPECT_DOUBLE_EQ(duration.top(), position.top()) << c.width;
    }
}

TEST_F(StreamingActivityQml, CardsHoldTheirContentInTheProfileAtEachWidth)
{
    show(QString());
    Json spotify = spotifyActivityAt(clock.nowUtc());
    spotify["album"] = "Suite bergamasque";
    // With the blocks around the cards on a streamer's profile: beside the connections' row under them, whose
    // height follows its width, cards measured by layouts kept the heights they had before their width.
    const Json profile{{"id", 8}, {"username", "noah"}, {"presence_status", "online"}, {"bio", "Photographe du dimanche."},
                       {"game_activity", "Échecs"}, {"spotify_activity", spotify}, {"live_activity", liveActivityAt(clock.nowUtc())},
                       {"profile_connections", Json::array({Json{{"platform", "twitch"}, {"url", "https://twitch.tv/streamer_1"}}})}};
    // The card's height is its last line's bottom and the same 12-pixel padding as at its top.
    const auto holds = [&](const char* cardName, const char* lastName, int windowWidth) {
        auto* card = qobject_cast<QQuickItem*>(item(QString::fromLatin1(cardName)));
        auto* last = qobject_cast<QQuickItem*>(item(QString::fromLatin1(lastName)));
        ASSERT_TRUE(card && last) << cardName;
        ASSERT_TRUE(card->isVisible()) << cardName;
        const QRectF bottom = last->mapRectToItem(card, QRectF(0, 0, last->width(), last->height()));
        EXPECT_NEAR(card->height(), bottom.bottom() + 12, 0.5) << cardName << " in a window " << windowWidth << " wide";
    };
    // The pop-out at its full width (cover beside the texts), and narrowed by the window (cover above them).
    for (const int windowWidth : {1280, 420}) {
        window.resize(windowWidth, 720);
        view->setWidth(windowWidth);
        pump();
        api->queue("profile", Reply::of(Json{{"profile", profile}}));
        QvRoute* route = profile::showMemberProfile(item(QStringLiteral("test-page")), controller.get(), 8);
        ASSERT_TRUE(route);
        ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return visible("live-activity-card"); })) << windowWidth;
        window.grabWindow(); // lays the layouts out
        holds("spotify-activity-card", "spotify-activity-open", windowWidth);
        holds("live-activity-card", "live-activity-open", windowWidth);
        QvNavigator::of(qobject_cast<QQuickItem*>(item("test-page")))->removeRoute(route);
        // The next width must find the next profile's cards, not this one's while its deletion is still queued.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            pump();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !item("spotify-activity-card") && !item("live-activity-card");
        })) << windowWidth;
    }
}

TEST_F(StreamingActivityQml, SpotifyCardOpensTheTrackPageOrSaysItCouldNot)
{
    show(QStringLiteral("SpotifyActivityCard { width: 300 }"));
    setActivity("spotify-activity-card", spotifyActivityAt(clock.nowUtc()));
    click("spotify-activity-open");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString(), "https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC");
    EXPECT_EQ(notice(), "");
    opens = false;
    click("spotify-activity-open");
    EXPECT_EQ(notice(), QStringLiteral("Impossible d’ouvrir Spotify."));
}

TEST_F(StreamingActivityQml, LiveCardShowsTheStreamAndKeepsTicking)
{
    show(QStringLiteral("LiveActivityCard { width: 600 }"));
    setActivity("live-activity-card", liveActivityAt(clock.nowUtc()));
    EXPECT_TRUE(visible("live-activity-card"));
    EXPECT_EQ(text("live-activity-platform"), "En direct sur Twitch");
    EXPECT_EQ(text("live-activity-title"), "Partie du soir");
    EXPECT_EQ(text("live-activity-elapsed"), "En direct depuis 1 h 02 min");
    // It keeps ticking in the background.
    lifecycle.set(false);
    tick(20000);
    EXPECT_TRUE(stateIn<profile::LiveActivityCardState>("live-activity-card")->ticking());
    EXPECT_EQ(text("live-activity-elapsed"), "En direct depuis 1 h 02 min");

    // Without a valid start: no elapsed line; an empty title shows the channel name.
    Json value = liveActivityAt(clock.nowUtc());
    value["started_at"] = "1999-12-31T23:00:00Z";
    value["title"] = "";
    setActivity("live-activity-card", value);
    EXPECT_FALSE(visible("live-activity-elapsed"));
    EXPECT_EQ(text("live-activity-title"), "streamer_1");
    EXPECT_FALSE(stateIn<profile::LiveActivityCardState>("live-activity-card")->ticking());

    click("live-activity-open");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString(), "https://twitch.tv/streamer_1");
    opens = false;
    click("live-activity-open");
    EXPECT_EQ(notice(), QStringLiteral("Impossible d’ouvrir ce direct."));
    tick(30000);
    EXPECT_FALSE(visible("live-activity-card"));
}

TEST_F(StreamingActivityQml, SpotifyPanelOpensOnlyACheckedAuthorisationAddress)
{
    const QString base = controller->server().transport().baseUri().toString(QUrl::FullyEncoded);
    const QString encodedBase = QString::fromLatin1(QUrl::toPercentEncoding(base));
    api->setDefault("spotify_status", Reply::of(spotifyStatus(true, false, false)));
    show(QStringLiteral("SpotifySettings { width: 700; controller: testController }"));
    EXPECT_EQ(api->count("spotify_status"), 1);
    EXPECT_TRUE(visible("spotify-settings-connect"));
    EXPECT_EQ(text("spotify-settings-account-title"), "Aucun compte Spotify associé");

    // An address that fails the check is never opened.
    const struct
    {
        const char* name;
        QString address;
    } refused[] = {
        {"plain http", QString(kAuthorization).arg(encodedBase).replace("https://accounts", "http://accounts")},
        {"another return address", QString(kAuthorization).arg("https%3A%2F%2Fevil.example%2F")},
        {"an extra parameter", QString(kAuthorization).arg(encodedBase) + "&prompt=none"},
    };
    for (const auto& c : refused) {
        Json reply = spotifyStatus(true, false, false);
        reply["authorization_url"] = toStd(c.address);
        api->queue("spotify_connect", Reply::of(reply));
        click("spotify-settings-connect");
        EXPECT_TRUE(opened.empty()) << c.name;
        EXPECT_EQ(text("spotify-settings-error"), QStringLiteral("Le lien d’autorisation Spotify reçu est invalide.")) << c.name;
    }

    Json reply = spotifyStatus(true, false, false);
    reply["authorization_url"] = toStd(QString(kAuthorization).arg(encodedBase));
    api->queue("spotify_connect", Reply::of(reply));
    click("spotify-settings-connect");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].host(), "accounts.spotify.com");
    EXPECT_FALSE(visible("spotify-settings-error"));
    opens = false;
    api->queue("spotify_connect", Reply::of(reply));
    click("spotify-settings-connect");
    EXPECT_EQ(text("spotify-settings-error"), QStringLiteral("Impossible d’ouvrir le navigateur pour connecter Spotify."));
}

TEST_F(StreamingActivityQml, SpotifyPanelReloadsOnceAfterTheForegroundAndWithdrawsOnAnAccountChange)
{
    api->setDefault("spotify_status", Reply::of(spotifyStatus(false, true, true, spotifyActivityAt(clock.nowUtc()))));
    show(QStringLiteral("SpotifySettings { width: 700; controller: testController }"));
    // Not configured but connected: the sharing can go off, not on; the preview shows.
    EXPECT_TRUE(visible("spotify-settings-unconfigured"));
    EXPECT_TRUE(visible("spotify-settings-account"));
    EXPECT_TRUE(item("spotify-settings-sharing")->property("enabled").toBool());
    EXPECT_TRUE(visible("spotify-activity-card"));
    api->setDefault("spotify_status", Reply::of(spotifyStatus(false, true, false)));
    api->queue("spotify_set_sharing", Reply::of(spotifyStatus(false, true, false)));
    QMetaObject::invokeMethod(stateIn<profile::SpotifySettingsState>("spotify-settings"), "setSharing", Q_ARG(bool, false));
    pump();
    EXPECT_EQ(api->calls().back().fields["enabled"], false);
    EXPECT_FALSE(item("spotify-settings-sharing")->property("enabled").toBool());
    EXPECT_FALSE(visible("spotify-activity-card"));

    // "Déconnecter Spotify" asks first: dismissing sends nothing, confirming disconnects.
    click("spotify-settings-disconnect");
    ASSERT_TRUE(visible("spotify-disconnect-dialog"));
    QvNavigator::of(qobject_cast<QQuickItem*>(item("test-page")))->currentRoute()->dismiss();
    pump();
    EXPECT_EQ(api->count("spotify_disconnect"), 0);
    click("spotify-settings-disconnect");
    api->queue("spotify_disconnect", Reply::of(spotifyStatus(false, false, false)));
    // The dismissed dialog may still be leaving: the button of the one on top.
    QvRoute* question = QvNavigator::of(qobject_cast<QQuickItem*>(item("test-page")))->currentRoute();
    ASSERT_TRUE(question);
    QObject* confirm = findNamed(question->host(), "spotify-disconnect-confirm");
    ASSERT_TRUE(confirm);
    QMetaObject::invokeMethod(confirm, "clicked");
    pump();
    EXPECT_EQ(api->count("spotify_disconnect"), 1);
    // Neither configured nor connected: no account block, so no "Connecter Spotify".
    EXPECT_FALSE(visible("spotify-settings-account"));
    api->setDefault("spotify_status", Reply::of(spotifyStatus(false, true, false)));
    click("spotify-settings-refresh");

    // Back from the browser while a request runs: one reload once it ends, not one per return.
    api->queue("spotify_status", Reply::held());
    click("spotify-settings-refresh");
    ASSERT_EQ(api->heldCount("spotify_status"), 1);
    lifecycle.set(false);
    lifecycle.set(true);
    lifecycle.set(false);
    lifecycle.set(true);
    pump();
    api->clearCalls();
    api->release("spotify_status", spotifyStatus(false, true, false));
    pump();
    EXPECT_EQ(api->count("spotify_status"), 1);

    // Another account: only the account-changed line; a late reply is dropped.
    api->queue("spotify_status", Reply::held());
    click("spotify-settings-refresh");
    start(controller->logout());
    pump();
    EXPECT_TRUE(visible("spotify-settings-account-changed"));
    EXPECT_EQ(text("spotify-settings-account-changed"), QStringLiteral("Le compte actif a changé. Rouvrez les paramètres Spotify."));
    EXPECT_FALSE(visible("spotify-settings-refresh"));
}

TEST_F(StreamingActivityQml, SpotifyPanelsPreviewLeavesNoSpaceOnceItsObservationExpires)
{
    api->setDefault("spotify_status", Reply::of(spotifyStatus(true, true, true, spotifyActivityAt(clock.nowUtc()))));
    show(QStringLiteral("SpotifySettings { width: 700; controller: testController }"));
    auto* panel = qobject_cast<QQuickItem*>(item("spotify-settings"));
    auto* card = qobject_cast<QQuickItem*>(item("spotify-activity-card"));
    ASSERT_TRUE(panel && card);
    ASSERT_TRUE(card->isVisible());
    window.grabWindow(); // lays the layouts out
    const qreal withCard = panel->height();
    const qreal cardHeight = card->height();
    ASSERT_GT(cardHeight, 100);
    tick(30000);
    window.grabWindow();
    EXPECT_FALSE(card->isVisible());
    // The panel closes up: the card's height and the spacing above it are gone.
    EXPECT_NEAR(panel->height(), withCard - cardHeight - 10, 0.5);
}

TEST_F(StreamingActivityQml, LiveSwitchTurnsOnOnlyForACheckablePlatform)
{
    Json me = userJson();
    me["profile_connections"] = Json::array({Json{{"platform", "twitch"}, {"url", "https://www.twitch.tv/Alice_Live"}},
                                             Json{{"platform", "kick"}, {"url", "https://kick.com/alice"}}});
    remake();
    api->setDefault("me", Reply::of(Json{{"user", me}, {"live_stream_platforms", Json{{"twitch", true}, {"kick", false}}}}));
    signIn();
    show(QStringLiteral("LiveActivitySettings { width: 700; controller: testController }"));
    EXPECT_EQ(text("live-activity-status"),
              QStringLiteral("Détection disponible : Twitch. Un direct terminé disparaît sous environ 30 secondes."));
    EXPECT_TRUE(item("live-activity-switch")->property("enabled").toBool());

    Json saved = me;
    saved["live_stream_enabled"] = true;
    api->queue("update_profile", Reply::of(Json{{"user", saved}}));
    QMetaObject::invokeMethod(stateIn<profile::LiveActivitySettingsState>("live-activity-settings"), "save", Q_ARG(bool, true));
    pump();
    EXPECT_EQ(api->calls().back().fields["live_stream_enabled"], true);
    EXPECT_EQ(notice(), QStringLiteral("Partage du direct activé."));
    EXPECT_TRUE(item("live-activity-switch")->property("checked").toBool());

    // No platform available: the switch still turns off, then cannot turn on again.
    api->setDefault("me", Reply::of(Json{{"user", saved}, {"live_stream_platforms", Json{{"twitch", false}}}}));
    click("live-activity-check");
    EXPECT_EQ(text("live-activity-status"), profile::LiveActivitySettingsState::unavailableMessage);
    EXPECT_TRUE(item("live-activity-switch")->property("enabled").toBool());
    api->queue("update_profile", Reply::of(Json{{"user", me}}));
    QMetaObject::invokeMethod(stateIn<profile::LiveActivitySettingsState>("live-activity-settings"), "save", Q_ARG(bool, false));
    pump();
    EXPECT_EQ(notice(), QStringLiteral("Partage du direct désactivé."));
    EXPECT_FALSE(item("live-activity-switch")->property("enabled").toBool());

    // A refused save shows the server's message and keeps the setting; the switch saves again afterwards.
    api->setDefault("me", Reply::of(Json{{"user", me}, {"live_stream_platforms", Json{{"twitch", true}}}}));
    click("live-activity-check");
    api->queue("update_profile", Reply::fail(422, QStringLiteral("Le champ profile_links est invalide.")));
    auto* toggle = qobject_cast<QQuickItem*>(item("live-activity-switch"));
    QTest::mouseClick(&window, Qt::LeftButton, {}, toggle->mapToScene(QPointF(toggle->width() / 2, toggle->height() / 2)).toPoint());
    pump();
    EXPECT_EQ(notice(), QStringLiteral("Le champ profile_links est invalide."));
    EXPECT_FALSE(item("live-activity-switch")->property("checked").toBool());
    api->queue("update_profile", Reply::of(Json{{"user", saved}}));
    QTest::mouseClick(&window, Qt::LeftButton, {}, toggle->mapToScene(QPointF(toggle->width() / 2, toggle->height() / 2)).toPoint());
    pump();
    EXPECT_EQ(api->count("update_profile"), 4);
    EXPECT_EQ(notice(), QStringLiteral("Partage du direct activé."));
    EXPECT_TRUE(item("live-activity-switch")->property("checked").toBool());

    // A failed check leaves the availability unknown.
    api->setDefault("me", Reply::fail(500));
    click("live-activity-check");
    EXPECT_EQ(text("live-activity-status"), QStringLiteral("Disponibilité non vérifiée. Réessayez avant d’activer le partage."));
}

} // namespace
} // namespace qv::test
