// The game activity card: its elapsed text, the pictures an artwork gives (sources through the image
// provider, the fallback banner only when it differs, the catalogue page only for a catalogue game), and
// the card drawn offscreen with and without artwork.
#include "ui/profile/game_activity_card.h"

#include <QDateTime>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <gtest/gtest.h>

// The QML plug-ins are imported by the profile view's test in the same executable.

namespace game_activity_card_test {

using qv::profile::gameActivityCardPictures;
using qv::profile::gameActivityElapsed;

const char* kCatalogueArtwork =
    R"({"provider":"steamgriddb","artwork_key":"steamgriddb:5","game_id":5,"game_name":"Chess Masters",)"
    R"("icon_url":"https://cdn2.steamgriddb.com/icon/0123456789abcdef0123456789abcdef.png",)"
    R"("banner_url":"https://cdn2.steamgriddb.com/hero/0123456789abcdef0123456789abcdef.png",)"
    R"("banner_fallback_url":"https://cdn2.steamgriddb.com/hero/0123456789abcdef0123456789abcdef.png"})";

std::optional<GameActivityArtwork> artworkOf(const char* json)
{
    return GameActivityArtwork::tryFromJson(qv::Json::parse(json));
}

QQuickItem* child(QQuickItem* root, const char* name)
{
    return root->findChild<QQuickItem*>(QString::fromLatin1(name));
}


TEST(GameActivityCard, ElapsedTimeBelowAndFromAnHour)
{
    const std::vector<std::pair<qint64, const char*>> cases = {
        {0, "00:00"}, {-30, "00:00"}, {59, "00:59"}, {3599, "59:59"}, {3600, "1 h 00 min"},
        {3725, "1 h 02 min"}, {36300, "10 h 05 min"}, {360000, "100 h 00 min"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(gameActivityElapsed(seconds), QString::fromUtf8(text)) << seconds;
}

TEST(GameActivityCard, PicturesAndCataloguePage)
{
    const QString site = QStringLiteral("https://catalogue.example");
    const QVariantMap catalogue = gameActivityCardPictures(artworkOf(kCatalogueArtwork), site);
    EXPECT_TRUE(catalogue.value("banner").toString().startsWith(QStringLiteral("image://qvmedia/u/")));
    EXPECT_TRUE(catalogue.value("icon").toString().startsWith(QStringLiteral("image://qvmedia/u/")));
    EXPECT_EQ(catalogue.value("bannerFallback").toString(), QString());  // equal to the banner: no second request
    EXPECT_EQ(catalogue.value("cataloguePage").toString(), QStringLiteral("https://catalogue.example/game/5"));

    const QVariantMap steam = gameActivityCardPictures(
        artworkOf(R"({"steam_app_id":730,"banner_url":"https://cdn.akamai.steamstatic.com/steam/apps/730/library_hero.jpg",)"
                  R"("banner_fallback_url":"https://cdn.akamai.steamstatic.com/steam/apps/730/header.jpg"})"),
        site);
    EXPECT_FALSE(steam.value("bannerFallback").toString().isEmpty());
    EXPECT_EQ(steam.value("icon").toString(), QString());
    EXPECT_EQ(steam.value("cataloguePage").toString(), QString());

    const QVariantMap custom = gameActivityCardPictures(
        artworkOf(R"({"provider":"custom","artwork_key":"custom:0123456789abcdef0123456789abcdef"})"), site);
    EXPECT_EQ(custom.value("cataloguePage").toString(), QString());
    const QVariantMap none = gameActivityCardPictures(std::nullopt, site);
    EXPECT_EQ(none.value("banner").toString(), QString());
    EXPECT_EQ(none.value("cataloguePage").toString(), QString());
}

TEST(GameActivityCard, DrawnWithAndWithoutArtwork)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import Quorvane.Profile
Item {
    width: 420; height: 400
    property alias card: card
    GameActivityCard { id: card; width: 400; name: "Chess Masters" }
}
)", QUrl(QStringLiteral("qrc:/test/card.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto* card = root->property("card").value<QQuickItem*>();
    ASSERT_TRUE(card);

    // No artwork, no start: the placeholder and the gamepad, no elapsed time, no catalogue link.
    EXPECT_TRUE(child(card, "game-activity-banner-fallback")->isVisible());
    EXPECT_FALSE(child(card, "game-activity-shared-icon")->isVisible());
    EXPECT_TRUE(child(card, "game-activity-gamepad")->isVisible());
    EXPECT_FALSE(child(card, "game-activity-elapsed")->isVisible());
    EXPECT_FALSE(child(card, "game-activity-catalogue-link")->isVisible());
    EXPECT_EQ(child(card, "game-activity-name")->property("text").toString(), QStringLiteral("Chess Masters"));
    QQuickItem* area = child(card, "game-activity-banner-area");
    EXPECT_NEAR(area->width() / area->height(), 8.0 / 3.0, 0.01);

    // A catalogue artwork and a start 10 h 5 min ago.
    card->setProperty("artwork", QString::fromLatin1(kCatalogueArtwork));
    card->setProperty("startedAt", QDateTime::currentDateTimeUtc().addSecs(-36300));
    EXPECT_TRUE(child(card, "game-activity-catalogue-link")->isVisible());
    EXPECT_EQ(child(card, "game-activity-elapsed")->property("text").toString(),
              QStringLiteral("Activité partagée depuis 10 h 05 min"));
    // A start in the future counts as now.
    card->setProperty("startedAt", QDateTime::currentDateTimeUtc().addSecs(600));
    EXPECT_EQ(child(card, "game-activity-elapsed")->property("text").toString(),
              QStringLiteral("Activité partagée depuis 00:00"));
}

TEST(GameActivityCard, TheLabelIsOneLineCutWithAnEllipsis)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Quorvane.Profile\nGameActivityLabel { width: 90 }",
                      QUrl(QStringLiteral("qrc:/test/label.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root);
    auto* label = qobject_cast<QQuickItem*>(root.get());
    label->setProperty("name", QStringLiteral("The Elder Scrolls V: Skyrim Special Edition"));
    QQuickItem* text = child(label, "game-activity-label-text");
    EXPECT_EQ(text->property("text").toString(), QStringLiteral("Joue à The Elder Scrolls V: Skyrim Special Edition"));
    EXPECT_TRUE(text->property("truncated").toBool());
    EXPECT_EQ(text->property("lineCount").toInt(), 1);
    label->setWidth(2000);
    EXPECT_FALSE(text->property("truncated").toBool());
    EXPECT_LT(text->width(), 2000);
}

} // namespace game_activity_card_test
