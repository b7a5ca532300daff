// The game activity card: its elapsed text, the pictures an artwork gives (sources through the image
// provider, the fallback banner only when it differs, the catalogue page only for a catalogue game), the
// card drawn offscreen with and without artwork, and the application's own icon read from files on disk.
#include "ui/profile/game_activity_card.h"

#include "quorvane_engine/qml_load_guard.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QQmlComponent>
#include <QTemporaryDir>
#include <QTest>
#include <QQmlEngine>
#include <QQuickItem>

#include <gtest/gtest.h>

// The QML plug-ins are imported by the profile view's test in the same executable.

namespace game_activity_card_test {

using qv::profile::gameActivityCardPictures;
using qv::profile::gameActivityElapsed;

// The adjacent literals join into one JSON object. Its banner and fallback addresses are
// deliberately identical, and its game_id of 5 is what the catalogue page address ends with.
const char* kCatalogueArtwork =
    R"({"provider":"steamgriddb","artwork_key":"steamgriddb:5","game_id":5,"game_name":"Chess Masters",)"
    R"("icon_url":"https://cdn2.steamgriddb.com/icon/0123456789abcdef0123456789abcdef.png",)"
    R"("banner_url":"https://cdn2.steamgriddb.com/hero/0123456789abcdef0123456789abcdef.png",)"
    R"("banner_fallback_url":"https://cdn2.steamgriddb.com/hero/0123456789abcdef0123456789abcdef.png"})";

std::optional<GameActivityArtwork> artworkOf(const char* json)
{
    return GameActivityArtwork::tryFromJson(qv::Json::parse(json));
}

// The search goes through all descendants by objectName and gives null when nothing matches, so
// the names used in these tests must stay in step with those in the QML.
QQuickItem* child(QQuickItem* root, const char* name)
{
    return root->findChild<QQuickItem*>(QString::fromLatin1(name));
}


TEST(GameActivityCard, ElapsedTimeBelowAndFromAnHour)
{
    // Below 3600 seconds the text is minutes and seconds; from there on it is hours and minutes
    // with the seconds dropped, so 3725 (1 h 2 min 5 s) reads "1 h 02 min". A negative duration
    // counts as zero, and hours are neither padded nor limited to two digits.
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

    // Here the two banner addresses differ, so the fallback is kept. There is no icon_url and no
    // game_id, which leaves the icon and the catalogue page empty even though a site is given.
    const QVariantMap steam = gameActivityCardPictures(
        artworkOf(R"({"steam_app_id":730,"banner_url":"https://cdn.akamai.steamstatic.com/steam/apps/730/library_hero.jpg",)"
                  R"("banner_fallback_url":"https://cdn.akamai.steamstatic.com/steam/apps/730/header.jpg"})"),
        site);
    EXPECT_FALSE(steam.value("bannerFallback").toString().isEmpty());
    EXPECT_EQ(steam.value("icon").toString(), QString());
    EXPECT_EQ(steam.value("cataloguePage").toString(), QString());

    // An artwork with a provider and a key but no game_id has no catalogue page either.
    const QVariantMap custom = gameActivityCardPictures(
        artworkOf(R"({"provider":"custom","artwork_key":"custom:0123456789abcdef0123456789abcdef"})"), site);
    EXPECT_EQ(custom.value("cataloguePage").toString(), QString());
    // An absent key in a QVariantMap also reads as an empty string, so these checks hold whether
    // the map has empty entries or none at all.
    const QVariantMap none = gameActivityCardPictures(std::nullopt, site);
    EXPECT_EQ(none.value("banner").toString(), QString());
    EXPECT_EQ(none.value("cataloguePage").toString(), QString());
}

TEST(GameActivityCard, DrawnWithAndWithoutArtwork)
{
    // The engine is declared before the component and the root object, so it is destroyed after
    // them; objects created from QML need their engine for as long as they live.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    // The alias makes the card reachable from C++ through the root's "card" property. The address
    // passed with the text serves as its base for relative names and error messages; the source
    // itself comes from this string.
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
    // The card belongs to the root object's tree, so this pointer is valid only while root lives
    // and must not be deleted separately.
    auto* card = root->property("card").value<QQuickItem*>();
    ASSERT_TRUE(card);

    // No artwork, no start: the placeholder and the gamepad, no elapsed time, no catalogue link.
    EXPECT_TRUE(child(card, "game-activity-banner-fallback")->isVisible());
    EXPECT_FALSE(child(card, "game-activity-shared-icon")->isVisible());
    EXPECT_TRUE(child(card, "game-activity-gamepad")->isVisible());
    EXPECT_FALSE(child(card, "game-activity-elapsed")->isVisible());
    EXPECT_FALSE(child(card, "game-activity-catalogue-link")->isVisible());
    EXPECT_EQ(child(card, "game-activity-name")->property("text").toString(), QStringLiteral("Chess Masters"));
    // The banner keeps a ratio of 8 to 3, so a width of 400 would give a height of 150. The
    // tolerance leaves room for rounding.
    QQuickItem* area = child(card, "game-activity-banner-area");
    EXPECT_NEAR(area->width() / area->height(), 8.0 / 3.0, 0.01);

    // A catalogue artwork and a start 10 h 5 min ago.
    card->setProperty("artwork", QString::fromLatin1(kCatalogueArtwork));
    // 36300 seconds are exactly 10 h 5 min. Since seconds are not shown from an hour on, the short
    // delay before the text is read cannot change the result unless it reaches a full minute.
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
    // The label is the root object of this component, so the cast needs no alias, and root keeps
    // ownership.
    auto* label = qobject_cast<QQuickItem*>(root.get());
    label->setProperty("name", QStringLiteral("The Elder Scrolls V: Skyrim Special Edition"));
    QQuickItem* text = child(label, "game-activity-label-text");
    // The text property keeps the full sentence even when the display is cut, so the cut has to be
    // checked through "truncated" and the single line through "lineCount".
    EXPECT_EQ(text->property("text").toString(), QStringLiteral("Joue à The Elder Scrolls V: Skyrim Special Edition"));
    EXPECT_TRUE(text->property("truncated").toBool());
    EXPECT_EQ(text->property("lineCount").toInt(), 1);
    // With room to spare the cut disappears, and the text item stays narrower than the label
    // instead of stretching to its full width.
    label->setWidth(2000);
    EXPECT_FALSE(text->property("truncated").toBool());
    EXPECT_LT(text->width(), 2000);
}

// A loader that reads an icon file as the host hands PNG bytes over: none when the file is missing; it
// counts its reads and may fail.
GameActivityIconLoader* fileLoader(const QString& path, int* reads, bool fails = false)
{
    return new GameActivityIconLoader([path, reads, fails]() -> QCoro::Task<std::optional<QByteArray>> {
        // The read is counted before any failure, so a loader that throws or finds no file still
        // shows that it was asked once.
        ++*reads;
        // An exception thrown in the coroutine is kept in its task and reaches whoever awaits it,
        // which is how the card meets a failing host.
        if (fails)
            throw std::runtime_error("host gone");
        QFile file(path);
        // A missing file gives no value, whereas an empty file gives an empty byte array; the two
        // are separate cases in the table below.
        if (!file.open(QIODevice::ReadOnly))
            co_return std::nullopt;
        co_return file.readAll();
    });
}

TEST(GameActivityCard, TheLocalIconComesFromItsLoaderUpToOneMebibyteElseTheGamepad)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(QColor(0x2e, 0x7d, 0x32));
    const QString small = folder.filePath(QStringLiteral("chess.png"));
    ASSERT_TRUE(picture.save(small, "PNG"));
    // A real picture padded after its end: 1 MiB decodes, one byte more is not even handed to the decoder.
    QByteArray bytes;
    {
        QFile file(small);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        bytes = file.readAll();
    }
    // A PNG ends with its own closing chunk, so the zeros added after it change the size but not
    // the picture. The requested size must be at least that of the original. The file is closed
    // when the lambda returns, so all the bytes are on disk before a loader opens it.
    const auto padded = [&](qint64 size, const char* name) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes + QByteArray(size - bytes.size(), '\0'));
        return path;
    };
    // 1048576 is 1024 * 1024. The two files differ only by one trailing zero, so a different
    // outcome can come only from the size limit.
    const QString atCap = padded(1048576, "at-cap.png");
    const QString aboveCap = padded(1048577, "above-cap.png");
    const QString broken = folder.filePath(QStringLiteral("broken.png"));
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    const QString empty = folder.filePath(QStringLiteral("empty.png"));
    // Opening the temporary QFile for writing creates the file, and its destruction at the end of
    // the statement closes it with no content.
    QFile(empty).open(QIODevice::WriteOnly);

    // The last field says which picture is expected: true for the loaded icon, false for the
    // gamepad. The first only names the case in failure messages.
    struct Case
    {
        const char* what;
        QString path;
        bool fails;
        bool icon;
    };
    const std::vector<Case> cases = {{"small icon", small, false, true},
                                     {"exactly 1 MiB", atCap, false, true},
                                     {"1 MiB and one byte", aboveCap, false, false},
                                     {"missing file", folder.filePath(QStringLiteral("missing.png")), false, false},
                                     {"empty file", empty, false, false},
                                     {"bytes that do not decode", broken, false, false},
                                     {"failing loader", small, true, false}};
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    quorvane::engine::guardQmlLoading(&engine);  // as in the application: QML fetches no address itself
    // Each case gets its own component, card, counter and loader, so a result from one cannot
    // satisfy the next.
    for (const Case& c : cases) {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Quorvane.Profile\nGameActivityCard { width: 400; name: \"Chess\" }",
                          QUrl(QStringLiteral("qrc:/test/icon-card.qml")));
        std::unique_ptr<QObject> root(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        auto* card = qobject_cast<QQuickItem*>(root.get());
        int reads = 0;
        std::unique_ptr<GameActivityIconLoader> loader(fileLoader(c.path, &reads, c.fails));
        card->setProperty("iconLoader", QVariant::fromValue<QObject*>(loader.get()));
        QQuickItem* icon = child(card, "game-activity-icon");
        QDeadlineTimer deadline(5000);
        // Waiting runs the event loop, which lets the read and the image load progress. The loop
        // goes on until the loader has been called and the image is no longer loading; when an
        // icon is expected, it also waits for it to show. Cases without an icon have no visible
        // event to wait for. After 5 seconds the loop gives up and the expectations below report
        // the failure.
        while (!deadline.hasExpired() && (reads == 0 || icon->property("status").toInt() == 2 /* Loading */ ||
                                          (c.icon && !icon->isVisible())))
            QTest::qWait(10);
        // One read is expected in the bad cases too: a missing, undecodable or failing icon is not
        // asked for again.
        EXPECT_EQ(reads, 1) << c.what;
        EXPECT_EQ(icon->isVisible(), c.icon) << c.what;
        // Exactly one of the two pictures is visible, so the card shows neither an empty space nor
        // both at once.
        EXPECT_EQ(child(card, "game-activity-gamepad")->isVisible(), !c.icon) << c.what;
    }
}

TEST(GameActivityCard, TheLocalIconIsReadOncePerNameLoaderPresenceAndIdentity)
{
    QTemporaryDir folder;
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    const QString path = folder.filePath(QStringLiteral("game.png"));
    ASSERT_TRUE(picture.save(path, "PNG"));
    int reads = 0;
    // Both loaders read the same file and add to the same counter, so reads gives the total
    // whichever of them was called.
    std::unique_ptr<GameActivityIconLoader> first(fileLoader(path, &reads));
    std::unique_ptr<GameActivityIconLoader> second(fileLoader(path, &reads));
    qv::profile::GameActivityCardIcon icon;
    // The wait lets pending work run before the counter is checked. It matters just as much where
    // no new read is expected, since a late one would otherwise go unnoticed.
    const auto settle = [] { QTest::qWait(20); };
    icon.setName(QStringLiteral("Chess"));
    icon.setIdentity(QStringLiteral("chess.exe"));
    icon.setLoader(first.get());
    settle();
    EXPECT_EQ(reads, 1);  // the three inputs set one after another give one read
    EXPECT_TRUE(icon.source().startsWith(QStringLiteral("image://gameactivityicon/")));
    icon.setLoader(second.get());  // another loader for the same activity keeps the finished read
    settle();
    EXPECT_EQ(reads, 1);
    // The name is still "Chess" here, so the changed identity alone causes the second read; the
    // next step does the same with the name alone.
    icon.setIdentity(QStringLiteral("chess2.exe"));
    settle();
    EXPECT_EQ(reads, 2);
    icon.setName(QStringLiteral("Chess 2"));
    settle();
    EXPECT_EQ(reads, 3);
    icon.setLoader(nullptr);  // no loader: no icon, no read
    settle();
    EXPECT_EQ(reads, 3);
    // Removing the loader also clears the source already obtained, so the old icon does not
    // remain.
    EXPECT_EQ(icon.source(), QString());
    // The name, the identity and the loader are the same as before the removal, yet the icon is
    // read again: the finished read was dropped when the loader went away. Replacing one loader
    // directly with another, as above, keeps it.
    icon.setLoader(second.get());
    settle();
    EXPECT_EQ(reads, 4);
}

} // namespace game_activity_card_test
