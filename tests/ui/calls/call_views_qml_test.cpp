// The call screens' QML, compiled as the application ships it, over the engine on the fake facility: the
// views must follow the engine's changes while they stay on screen, not only show what held when they were
// made.
#include "ui/calls/call_overlays.h"
#include "ui/calls/call_dock_view.h"

#include "core/json.h"
#include "l10n/app_language.h"
#include "services/calls/call_engine_fixture.h"
#include "support/drawn_item.h"
#include "support/freed_memory_poisoned.h"
#include "support/nested_layout_rows.h"
#include "support/markup_probe.h"
#include "ui/foundation/qv_theme.h"
#include "support/temp_app_folder.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

using qv::Json;

class CallViewsQml : public ::testing::Test
{
protected:
    qv::test::TempAppFolder folder;
    qv::test::CallEngineHarness h;
    AppLanguage language{[this]() -> QCoro::Task<QString> { co_return folder.path(); }, h.clock};
    QQmlEngine engine;
    QQuickWindow window;
    std::vector<std::unique_ptr<QQuickItem>> items;

    void SetUp() override
    {
        AppLanguage::setQmlInstance(&language);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        CallOverlaySources sources;
        sources.calls = h.calls.get();
        CallOverlays::instance().configure(sources);
        window.resize(900, 700);
    }
    void TearDown() override
    {
        items.clear();
        CallOverlays::instance().configure({});
    }
    QQuickItem* load(const QByteArray& source)
    {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Quorvane.Calls\n" + source, QUrl(QStringLiteral("qrc:/calls-test/View.qml")));
        EXPECT_TRUE(component.isReady()) << qPrintable(component.errorString());
        auto* item = qobject_cast<QQuickItem*>(component.create());
        EXPECT_TRUE(item);
        if (!item)
            return nullptr;
        item->setParentItem(window.contentItem());
        items.emplace_back(item);
        h.settle();
        return item;
    }
    // Shows the window on white and draws its first, empty frame before a view is added, as the client's
    // window is on screen before any call view comes. The offscreen software renderer tracks clips only
    // through the changes it sees: a view already in the first frame got its turned clips (the camera
    // inset's octagon) from whatever order the items happened to be synchronised in, which changed with
    // what the process had run before, and drew the inset's corners unclipped (black, or the camera's red
    // once other tests had run in the same process).
    void showBlank()
    {
        window.setColor(Qt::white);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_FALSE(window.grabWindow().isNull());
    }
    static QVariantMap viewOf(QQuickItem* item) { return item->property("view").toMap(); }
    static bool isRed(QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }
    // What the window shows once the item's point is red (a red item stands for a picture or a video: the
    // offscreen renderer draws neither); a null image if it is not within 5 s.
    QImage shownWhenRed(QQuickItem* item, QPointF at)
    {
        QImage shown;
        const bool drawn = QTest::qWaitFor([&] {
            shown = window.grabWindow();
            return isRed(shown.pixelColor(item->mapToScene(at).toPoint()));
        }, 5000);
        return drawn ? shown : QImage();
    }
};

// The chip is made before the call has a measured connection (the dock makes it when it opens); two
// inspections later it shows the grade and the round trip.
TEST_F(CallViewsQml, TheQualityChipFollowsTheInspectionsOfTheCallItShows)
{
    const Json channel{{"id", 4}, {"name", "Salon"}, {"participants", qv::test::members({1, 2})}, {"participant_status", "accepted"}};
    h.channel.always(QStringLiteral("voice_state"), Json{{"channel", channel}});
    h.enter(channel, true);
    h.clock.advance(CallManager::statePollMs);
    ASSERT_EQ(h.webrtc->peers.size(), 1u);
    const auto peer = h.webrtc->peers[0];
    peer->connectionState = qv::webrtc::PeerState::Connected;

    QQuickItem* chip = load("CallQualityIndicator {}");
    ASSERT_TRUE(chip);
    EXPECT_NE(viewOf(chip).value("gradeLabel").toString(), "Connexion bonne");

    for (double t : {1000.0, 4000.0}) {
        qv::SharedFuture<Json> answer;
        answer.setValue(Json::array({{{"id", "P"}, {"type", "candidate-pair"}, {"selected", true}, {"currentRoundTripTime", 0.04}},
                                     {{"id", "out"}, {"type", "outbound-rtp"}, {"kind", "audio"}, {"timestamp", t}, {"packetsSent", t / 20}}}));
        peer->statsAnswers.push_back(answer);
    }
    for (int tick = 0; tick < 7; ++tick)
        h.clock.advance(CallManager::statePollMs);
    h.settle();
    ASSERT_TRUE(peer->statsAnswers.empty());
    EXPECT_EQ(viewOf(chip).value("gradeLabel").toString(), "Connexion bonne");
    EXPECT_EQ(viewOf(chip).value("roundTrip").toString(), " · 40 ms");
}

// The details dialog closes with the dock that holds the chip (the call ended under it).
TEST_F(CallViewsQml, TheQualityDetailsCloseWithTheDock)
{
    QQuickItem* dock = load("Item { width: 400; height: 300\n CallQualityIndicator { objectName: \"chip\" } }");
    ASSERT_TRUE(dock);
    window.show();
    auto* chip = dock->findChild<QQuickItem*>(QStringLiteral("chip"));
    ASSERT_TRUE(chip);
    auto* details = chip->findChild<QObject*>(QStringLiteral("call-quality-details"));
    ASSERT_TRUE(details);
    QMetaObject::invokeMethod(chip, "clicked");
    h.settle();
    ASSERT_TRUE(details->property("visible").toBool());
    dock->setVisible(false);
    h.settle();
    EXPECT_FALSE(details->property("visible").toBool());
}

// A channel's row shown before the member joins it turns into the joined row once the engine is in it.
TEST_F(CallViewsQml, AVoiceChannelRowFollowsTheJoin)
{
    QQuickItem* row = load("VoiceChannelTile { channel: ({id: 4, name: \"Salon\", participants: [], participant_count: 0}) }");
    ASSERT_TRUE(row);
    EXPECT_FALSE(viewOf(row).value("joined").toBool());

    const Json channel{{"id", 4}, {"name", "Salon"}, {"participants", qv::test::members({1})}, {"participant_status", "accepted"}};
    h.channel.always(QStringLiteral("voice_state"), Json{{"channel", channel}});
    h.enter(channel, true);
    h.settle();
    EXPECT_TRUE(viewOf(row).value("joined").toBool());
}

// Markup in a member's or a channel's name is shown as its characters on a call tile, a voice channel's row,
// the home's group call card and the presence band, and its picture is never asked for.
TEST_F(CallViewsQml, MarkupInNamesIsShownAsWrittenOnEveryCallViewAndFetchesNothing)
{
    qv::test::MarkupProbe probe;
    ASSERT_TRUE(probe.listening());
    // A script string holding the markup.
    const QByteArray markup = QByteArray::fromStdString(Json(probe.markupUtf8()).dump());
    const QByteArray member = "{id: 2, user_id: 2, status: \"accepted\", username: " + markup + ", name: " + markup +
                              ", profile_color: \"#00ff00\"}";
    struct Case {
        const char* name;
        QByteArray qml;
    };
    const Case cases[] = {
        {"tile", "CallParticipantTile { width: 240; height: 160; tile: ({userId: 2, layer: \"avatar\", initials: \"N\", username: " +
                     markup + "}) }"},
        {"voice channel row", "VoiceChannelTile { width: 280; channel: ({id: 4, name: " + markup + ", participants: [" + member + "]}) }"},
        {"home group call card", "WelcomeGroupCallCard { width: 320; call: ({id: 9, conversation_id: 7, name: " + markup +
                                     ", status: \"active\", participants: [" + member + "]}) }"},
        {"presence band", "GroupCallPresenceBanner { width: 400; presence: ({id: 9, conversation_id: 7, name: " + markup +
                              ", status: \"active\", participants: [" + member + "]}) }"},
    };
    window.show();
    for (const Case& c : cases) {
        QQuickItem* view = load(c.qml);
        ASSERT_TRUE(view) << c.name;
        const qv::test::MarkupProbe::Shown shown = probe.texts(view);
        EXPECT_EQ(shown.rich, QStringList()) << c.name;
        EXPECT_GE(shown.plain.size(), 1) << c.name;
    }
    EXPECT_EQ(probe.requestsBesidesASentinel(engine, window.contentItem()), QStringList());
}

// A voice channel's row (its members, and each member's badges) and the voice channel dialog (the members
// to allow) show rows in layouts inside layouts, built again at every change. A resize right after a change,
// with the former rows freed and before any arranging pass, must read none of them (freed memory poisoned:
// such a read crashes).
TEST_F(CallViewsQml, VoiceChannelViewsResizedRightAfterTheirRowsChangeReadNoFormerRow)
{
    qv::test::inFreshProcessWithFreedMemoryPoisoned([this] {
        const auto participant = [](qint64 id, const char* name, std::initializer_list<const char*> flags) {
            Json p{{"user_id", id}, {"status", "accepted"}, {"username", name}};
            for (const char* flag : flags)
                p[flag] = true;
            return p;
        };
        const auto channel = [](Json participants) {
            return "channel = " + QByteArray::fromStdString(Json{{"id", 4}, {"name", "Salon"}, {"participants", participants}}.dump());
        };
        const Json ana = participant(1, "Ana", {"is_camera_enabled", "is_screen_sharing"});
        const Json ben = participant(2, "Ben", {"is_muted"});
        const Json cleo = participant(3, "Cléo", {});
        struct Step {
            QByteArray script; // run on the view
            int rows;          // member rows and badges
        };
        struct View {
            const char* name;
            QByteArray qml;
            std::vector<Step> steps;
        };
        const View views[] = {
            {"voice channel row",
             "VoiceChannelTile { width: 280 }",
             {{channel(Json::array({ana, ben, cleo})), 3 + 3},
              {channel(Json::array({participant(1, "Ana", {"is_screen_sharing"}), ben})), 2 + 2},
              {channel(Json::array()), 0},
              {channel(Json::array({ben, cleo})), 2 + 1}}},
            {"voice channel dialog",
             "VoiceChannelDialog { width: 420; model: QtObject { property string title: \"Créer\"; "
             "property string name: \"\"; property bool official: false; property bool privateChannel: true; "
             "property bool showMembers: true; property bool showLimit: false; property string memberLimit: \"\"; "
             "property var memberRows: []; property string notice: \"\"; property bool noticeTranslated: false; "
             "property bool saving: false; property string confirmLabel: \"Créer\"; function toggleMember(id, on) {} "
             "function save() {} function cancel() {} } }",
             {{"model.memberRows = [{id: 2, name: 'noah', checked: true}, {id: 3, name: 'lea', checked: false}, "
               "{id: 4, name: 'ines', checked: false}]", 3},
              {"model.memberRows = [{id: 2, name: 'noah', checked: true}, {id: 3, name: 'lea', checked: true}, "
               "{id: 4, name: 'ines', checked: false}]", 3},
              {"model.memberRows = [{id: 3, name: 'lea', checked: true}]", 1},
              {"model.memberRows = []", 0}}},
        };
        window.show();
        for (const View& v : views) {
            SCOPED_TRACE(v.name);
            QQuickItem* view = load(v.qml);
            ASSERT_TRUE(view);
            for (const Step& step : v.steps) {
                SCOPED_TRACE(step.script.toStdString());
                const int rows = qv::test::rowsAfterAResizeRightAfter(window, view, [&] {
                    QQmlExpression script(qmlContext(view), view, QString::fromUtf8(step.script));
                    script.evaluate();
                    EXPECT_FALSE(script.hasError()) << script.error().toString().toStdString();
                });
                EXPECT_EQ(rows, step.rows);
                h.settle();
            }
        }
    });
}

// The volume menu of a tile is as wide as its longest entry (the soundboard's header and entries were cut at
// the menu's 160-pixel floor).
TEST_F(CallViewsQml, TheTileMenuIsAsWideAsItsLongestEntry)
{
    QQuickItem* menu = load("import Quorvane.Foundation\nQvMenu { items: [\"Muet\", {text: \"Sa soundboard · 100 % et un peu plus\", enabled: false}, {divider: true}] }");
    ASSERT_TRUE(menu);
    QQuickItem* longest = qv::test::drawnItem(menu, QStringLiteral("qvMenuItem1"));
    ASSERT_TRUE(longest);
    EXPECT_GT(longest->implicitWidth(), 160);
    EXPECT_GE(menu->implicitWidth(), longest->implicitWidth());
}

// Every member picture of the call screens is cut to its circle, and a tile's banner to the tile's corners
// (a rectangle's clip is square: the pictures showed square). The pictures are plain red (the banner plain
// blue); the circle's middle shows red and its bounding box's corner does not.
TEST_F(CallViewsQml, MemberPicturesAreDrawnRoundInEveryCallView)
{
    QTemporaryDir pictures;
    ASSERT_TRUE(pictures.isValid());
    const auto save = [&](const QString& name, QColor color) {
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(color);
        const QString file = pictures.filePath(name);
        EXPECT_TRUE(image.save(file));
        return QUrl::fromLocalFile(file).toString();
    };
    const QString face = save(QStringLiteral("face.png"), Qt::red);
    const QString banner = save(QStringLiteral("banner.png"), Qt::blue);
    CallOverlaySources sources;
    sources.calls = h.calls.get();
    sources.complete = [face](qv::calls::DockState& state) {
        state.image = [face](const QString&) { return face; };
    };
    CallOverlays::instance().configure(sources);
    showBlank();

    const QByteArray member = "{id: 2, user_id: 2, status: \"accepted\", username: \"noah\", profile_color: \"#00ff00\", avatar_path: \"/a/noah.png\"}";
    struct Case {
        const char* name;
        QByteArray qml;
    };
    const Case cases[] = {
        {"tile", "CallParticipantTile { width: 240; height: 160; tile: ({userId: 2, layer: \"avatar\", initials: \"N\", avatar: \"" +
                     face.toUtf8() + "\", banner: \"" + banner.toUtf8() + "\"}) }"},
        {"voice channel row", "VoiceChannelTile { width: 280; channel: ({id: 4, name: \"Salon\", participants: [" + member + "]}) }"},
        {"home group call card", "WelcomeGroupCallCard { width: 320; call: ({id: 9, conversation_id: 7, name: \"Groupe\", status: \"active\", participants: [" +
                                     member + "]}) }"},
        {"presence band", "GroupCallPresenceBanner { width: 400; presence: ({id: 9, conversation_id: 7, status: \"active\", participants: [" +
                              member + "]}) }"},
    };
    const auto blue = [](QColor c) { return c.blue() > 120 && c.red() < 60 && c.green() < 60; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QQuickItem* view = load(c.qml);
        ASSERT_TRUE(view);
        view->setPosition(QPointF(20, 20));
        std::vector<QQuickItem*> faces;
        const std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
            if (item->objectName() == QLatin1String("call-member-picture") || item->objectName() == QLatin1String("tile-avatar"))
                faces.push_back(item);
            for (QQuickItem* child : item->childItems())
                visit(child);
        };
        visit(view);
        ASSERT_EQ(faces.size(), 1u);
        QQuickItem* circle = faces.front();
        const QImage shown = shownWhenRed(circle, QPointF(circle->width() / 2, circle->height() / 2));
        ASSERT_FALSE(shown.isNull()) << "the picture never showed";
        const QPoint corner = circle->mapToScene(QPointF(1, 1)).toPoint();
        EXPECT_FALSE(isRed(shown.pixelColor(corner))) << qPrintable(shown.pixelColor(corner).name());
        if (view->objectName().startsWith(QLatin1String("call-tile-"))) {
            const QPoint tileCorner = view->mapToScene(QPointF(1, 1)).toPoint();
            EXPECT_FALSE(blue(shown.pixelColor(tileCorner))) << qPrintable(shown.pixelColor(tileCorner).name());
            const QPoint inside = view->mapToScene(QPointF(30, 30)).toPoint();
            EXPECT_TRUE(blue(shown.pixelColor(inside))) << qPrintable(shown.pixelColor(inside).name());
        }
        items.clear();
    }
}

// Every tile's name stays whole inside the tiles' box and above the control bar. The dock of a voice channel
// with only the member in it (the smallest dock, 365 high at most): the quality chip's row leaves the own
// tile's box less than its 220 pixels, so the tile takes the height left. Three members in the default
// 1280 × 720 window: two rows at the tiles' ratio are taller than the dock's 680, and the second row (the
// third tile and its name) was cut by the box's edge; the tiles take the height the dock leaves them.
TEST_F(CallViewsQml, EveryTilesNameStaysWholeAboveTheControlBar)
{
    const struct
    {
        const char* what;
        Json participants;
        int width;
        int height;
        QStringList names;
    } cases[] = {
        {"alone", qv::test::members({1}), 1400, 900, {"Vous"}},
        {"three members at 1280 × 720",
         Json::array({qv::test::member(1), Json{{"user_id", 2}, {"username", "bob"}, {"status", "accepted"}},
                      Json{{"user_id", 3}, {"username", "chloé"}, {"status", "accepted"}}}),
         1280, 720, {"Vous", "bob", "chloé"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Json channel{{"id", 4}, {"name", "Salon"}, {"participants", c.participants}, {"participant_status", "accepted"}};
        h.channel.always(QStringLiteral("voice_state"), Json{{"channel", channel}});
        h.enter(channel, true);
        window.resize(c.width, c.height);
        window.show();
        QQuickItem* dock = load(QStringLiteral("CallDock { view: CallOverlays.dock(%1, %2, false, false, CallOverlays.revision) }")
                                    .arg(c.width)
                                    .arg(c.height)
                                    .toUtf8());
        ASSERT_TRUE(dock);
        h.settle();
        QQuickItem* grid = qv::test::drawnItem(dock, QStringLiteral("dock-tiles"));
        QQuickItem* bar = qv::test::drawnItem(dock, QStringLiteral("dock-full-bar"));
        ASSERT_TRUE(grid && bar);
        EXPECT_LE(dock->height(), CallOverlays::instance().dock(c.width, c.height, false, false).value("maxHeight").toDouble());
        QList<QQuickItem*> names;
        const std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
            if (item->objectName() == u"tile-name")
                names << item;
            for (QQuickItem* child : item->childItems())
                collect(child);
        };
        collect(dock);
        QStringList shownNames;
        for (QQuickItem* name : names) {
            shownNames << name->property("text").toString();
            const QRectF shown = name->mapRectToItem(grid, QRectF(0, 0, name->width(), name->height()));
            EXPECT_GE(shown.top(), 0);
            EXPECT_LE(shown.bottom(), grid->height()) << qPrintable(name->property("text").toString()) << " is cut by the grid's edge";
            EXPECT_LE(name->mapRectToItem(dock, QRectF(0, 0, name->width(), name->height())).bottom(), bar->mapToItem(dock, QPointF()).y());
        }
        EXPECT_EQ(shownNames, c.names);
        items.clear();
    }
}

// Video in a tile is rounded like the tile: the corners outside its radius are painted in the colour behind
// the tile over the video, which stays whole inside (a plain red item stands for the video: the offscreen
// renderer draws none).
TEST_F(CallViewsQml, VideoInATileHasTheTilesRoundedCorners)
{
    showBlank();
    QQuickItem* tile = load("CallParticipantTile { width: 240; height: 180; surround: \"white\"; tile: ({userId: 2, layer: \"video\"})\n"
                            " videoDelegate: Component { Rectangle { color: \"red\" } } }");
    ASSERT_TRUE(tile);
    tile->setPosition(QPointF(20, 20));
    const QImage shown = shownWhenRed(tile, QPointF(120, 90));
    ASSERT_FALSE(shown.isNull()) << "the video never showed";
    for (const QPointF corner : {QPointF(1, 1), QPointF(238, 1), QPointF(238, 178), QPointF(1, 178)}) {
        const QColor c = shown.pixelColor(tile->mapToScene(corner).toPoint());
        EXPECT_FALSE(isRed(c)) << corner.x() << "," << corner.y() << " " << qPrintable(c.name());
    }
    // Inside the rounded edge, a few pixels from each side, the video shows.
    for (const QPointF inside : {QPointF(120, 5), QPointF(5, 90), QPointF(235, 90), QPointF(120, 175)})
        EXPECT_TRUE(isRed(shown.pixelColor(tile->mapToScene(inside).toPoint()))) << inside.x() << "," << inside.y();
}

// The connection label and the share's visibility button both belong in the top-left corner: with the button
// there the label stands beside it, and it never runs under the buttons of the right (enlarge, volume).
TEST_F(CallViewsQml, TheConnectionLabelStandsBesideTheShareButton)
{
    struct Case {
        const char* name;
        const char* tile;
        bool toggle;
    };
    const Case cases[] = {
        {"share shown", "layer: \"video\", screenToggle: true, enlarge: true", true},
        {"share hidden", "layer: \"hidden\", screenToggle: true", true},
        {"no share", "layer: \"avatar\"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QQuickItem* tile = load(QByteArray("CallParticipantTile { width: 240; height: 180; videoDelegate: null; tile: ({userId: 2, ") + c.tile +
                                ", transportLabel: \"connecté en direct par un relais très lointain\", menu: [{label: \"Muet\", value: \"0\", enabled: true}]}) }");
        ASSERT_TRUE(tile);
        QQuickItem* label = qv::test::drawnItem(tile, QStringLiteral("tile-transport"));
        QQuickItem* toggle = qv::test::drawnItem(tile, QStringLiteral("tile-screen-toggle"));
        QQuickItem* menu = qv::test::drawnItem(tile, QStringLiteral("tile-menu"));
        ASSERT_TRUE(label && toggle && menu);
        ASSERT_TRUE(label->isVisible());
        ASSERT_EQ(toggle->isVisible(), c.toggle);
        const QRectF text(label->x(), label->y(), label->width(), label->height());
        if (c.toggle)
            EXPECT_GE(text.left(), toggle->x() + toggle->width());
        else
            EXPECT_EQ(text.topLeft(), QPointF(8, 8));
        QQuickItem* enlarge = qv::test::drawnItem(tile, QStringLiteral("tile-enlarge"));
        const double rightButtons = enlarge && enlarge->isVisible() ? enlarge->x() : menu->x();
        EXPECT_LE(text.right(), rightButtons);
        EXPECT_GT(text.width(), 0);
        items.clear();
    }
}

} // namespace

// The soundboard's row and add buttons and the clip editor's preview are tinted pictures (play, tune, delete,
// plus, stop),
// never text symbols; the row buttons keep their tooltips as their names.
TEST_F(CallViewsQml, TheSoundboardButtonsAreTintedPictures)
{
    QQuickItem* board = load("SoundboardDialog { model: QtObject { property bool loading: false; property bool busy: false; "
        "property bool empty: false; property var rows: [{ title: \"Bravo\", subtitle: \"1.5 s · 50 %\" }]; "
        "property real receivedVolume: 1; property string receivedVolumeText: \"\"; property string addLabel: \"Ajouter un son\"; "
        "property bool addEnabled: true; property string notice: \"\"; property var editor: null } }");
    ASSERT_TRUE(board);
    for (const char* name : {"soundboard-play-0", "soundboard-cut-0", "soundboard-delete-0", "soundboard-add"}) {
        QQuickItem* button = qv::test::drawnItem(board, QString::fromLatin1(name));
        ASSERT_TRUE(button) << name;
        EXPECT_TRUE(qv::test::drawsSvgPicture(button)) << name;
        EXPECT_EQ(qv::test::symbolsIn(button), QString()) << name;
    }
    QQuickItem* editor = load("SoundboardClipEditor { model: QtObject { property string title: \"Modifier le son\"; "
        "property string label: \"Bravo\"; property real sourceLengthMs: 3000; property real rangeStart: 0; "
        "property real rangeEnd: 1500; property int divisions: 30; property string startText: \"0,0 s\"; "
        "property string endText: \"1,5 s\"; property string summaryText: \"\"; property string volumeText: \"\"; "
        "property real volume: 1; property bool playing: false; property string previewLabel: \"Préécouter uniquement pour moi\"; "
        "property string errorText: \"\"; property string confirmLabel: \"Enregistrer\"; signal changed() } }");
    ASSERT_TRUE(editor);
    QQuickItem* preview = qv::test::drawnItem(editor, QStringLiteral("clip-preview"));
    ASSERT_TRUE(preview);
    EXPECT_TRUE(qv::test::drawsSvgPicture(preview));
    EXPECT_EQ(qv::test::symbolsIn(preview), QString());
    // The picture the button draws: play, then stop while the preview plays.
    const std::function<QString(QQuickItem*)> picture = [&](QQuickItem* item) -> QString {
        if (item->inherits("QQuickImage") && item->isVisible())
            return item->property("source").toUrl().fileName();
        for (QQuickItem* child : item->childItems())
            if (const QString found = picture(child); !found.isEmpty())
                return found;
        return {};
    };
    EXPECT_EQ(picture(preview), "play.svg");
    editor->property("model").value<QObject*>()->setProperty("playing", true);
    h.settle();
    EXPECT_EQ(picture(preview), "stop.svg");
}

// The voice channel dialog's member rows are the interface's tick boxes, an accent square when ticked and the
// field's colour when not, not the toolkit's white box, which stood out on every dark palette.
TEST_F(CallViewsQml, TheVoiceChannelMembersAreTheInterfacesTickBoxes)
{
    QQuickItem* dialog = load("VoiceChannelDialog { model: QtObject { property string title: \"Créer\"; "
        "property string name: \"\"; property bool official: false; property bool privateChannel: true; "
        "property bool showMembers: true; property bool showLimit: false; property string memberLimit: \"\"; "
        "property var memberRows: [{ id: 2, name: \"noah\", checked: true }, { id: 3, name: \"lea\", checked: false }]; "
        "property string notice: \"\"; property bool noticeTranslated: false; property bool saving: false; "
        "property string confirmLabel: \"Créer\"; function toggleMember(id, on) {} function save() {} function cancel() {} } }");
    ASSERT_TRUE(dialog);
    const QColor accent = QvTheme::paletteOf(dialog).accent();
    const QColor field = QvTheme::paletteOf(dialog).background();
    for (const auto& [id, ticked] : {std::pair{2, true}, std::pair{3, false}}) {
        QQuickItem* row = qv::test::drawnItem(dialog, QStringLiteral("voice-dialog-member-%1").arg(id));
        ASSERT_TRUE(row) << id;
        auto* box = row->property("indicator").value<QQuickItem*>();
        ASSERT_TRUE(box) << id;
        EXPECT_EQ(box->property("color").value<QColor>(), ticked ? accent : field) << id;
    }
}

// The camera inset over a share has the rounded corners of its border like the tiles, though what lies behind
// it is live and cannot be painted over: the camera shows inside the border's arc and nowhere beyond it.
TEST_F(CallViewsQml, TheCameraInsetIsCutToItsRoundedBorder)
{
    showBlank();
    QQuickItem* inset = load("CallCameraInset { x: 20; y: 20; width: 72; height: 54; radius: 8\n"
                             " Rectangle { anchors.fill: parent; color: \"red\" } }");
    ASSERT_TRUE(inset);
    const QImage shown = shownWhenRed(inset, QPointF(36, 27));
    ASSERT_FALSE(shown.isNull()) << "the camera never showed";
    const auto at = [&](double x, double y) { return shown.pixelColor(inset->mapToScene(QPointF(x, y)).toPoint()); };
    // Beyond the border's arc and on it, never the camera.
    for (const QPointF corner : {QPointF(0, 0), QPointF(1, 1), QPointF(2, 2), QPointF(71, 0), QPointF(70, 1), QPointF(69, 2),
                                 QPointF(71, 53), QPointF(70, 52), QPointF(69, 51), QPointF(0, 53), QPointF(1, 52), QPointF(2, 51)})
        EXPECT_FALSE(isRed(at(corner.x(), corner.y()))) << corner.x() << "," << corner.y() << " " << qPrintable(at(corner.x(), corner.y()).name());
    // Just inside the arc and along the edges, the camera.
    for (const QPointF inside : {QPointF(5, 5), QPointF(66, 5), QPointF(66, 48), QPointF(5, 48), QPointF(36, 2), QPointF(2, 27),
                                 QPointF(69, 27), QPointF(36, 51)})
        EXPECT_TRUE(isRed(at(inside.x(), inside.y()))) << inside.x() << "," << inside.y() << " " << qPrintable(at(inside.x(), inside.y()).name());
}

// The soundboard and the voice channel dialog are laid out and closed by the home, not by a popup of their
// own: Escape must still close them as their close or cancel button does (it was swallowed), and not while
// the voice channel dialog saves.
TEST_F(CallViewsQml, EscapeClosesTheDialogsTheHomeLaysOut)
{
    showBlank();
    QQuickItem* board = load("SoundboardDialog { property int closes: 0; onCloseRequested: closes++; "
        "model: QtObject { property bool loading: false; property bool busy: false; "
        "property bool empty: true; property var rows: []; property real receivedVolume: 1; "
        "property string receivedVolumeText: \"\"; property string addLabel: \"Ajouter un son\"; "
        "property bool addEnabled: true; property string notice: \"\"; property var editor: null } }");
    ASSERT_TRUE(board);
    window.requestActivate();
    h.settle();
    QTest::keyClick(&window, Qt::Key_Escape);
    h.settle();
    EXPECT_EQ(board->property("closes").toInt(), 1);
    items.clear();

    // The clip editor laid over the soundboard: Escape cancels the editor as its "Annuler" does, and leaves
    // the soundboard open (it was lost: the editor is beside the soundboard's frame, not inside it).
    board = load("SoundboardDialog { id: board; property int closes: 0; onCloseRequested: closes++; "
        "model: QtObject { property bool loading: false; property bool busy: false; "
        "property bool empty: true; property var rows: []; property real receivedVolume: 1; "
        "property string receivedVolumeText: \"\"; property string addLabel: \"Ajouter un son\"; "
        "property bool addEnabled: true; property string notice: \"\"; property QtObject editor: null; "
        "property QtObject clip: QtObject { property string title: \"Nouveau son\"; property string confirmLabel: \"Ajouter\"; "
        "property string label: \"\"; property int sourceLengthMs: 7000; property int divisions: 70; "
        "property int rangeStart: 0; property int rangeEnd: 7000; property string startText: \"\"; "
        "property string endText: \"\"; property string errorText: \"\"; property string summaryText: \"\"; "
        "property bool playing: false; property string previewLabel: \"\"; property real volume: 1; "
        "property string volumeText: \"\"; property int cancels: 0; signal changed(); function moveRange(a, b) {} "
        "function setVolume(v) {} function togglePreview() {} function confirm() {} function cancel() { cancels++; board.model.editor = null } } } }");
    ASSERT_TRUE(board);
    h.settle();
    // The editor opens over the soundboard already shown, as "Ajouter un son" opens it.
    QObject* boardModel = board->property("model").value<QObject*>();
    QObject* clip = boardModel->property("clip").value<QObject*>();
    boardModel->setProperty("editor", QVariant::fromValue(clip));
    h.settle();
    QTest::keyClick(&window, Qt::Key_Escape);
    h.settle();
    EXPECT_EQ(clip->property("cancels").toInt(), 1);
    EXPECT_EQ(board->property("closes").toInt(), 0);
    // The soundboard has the keyboard again: the next Escape closes it.
    QTest::keyClick(&window, Qt::Key_Escape);
    h.settle();
    EXPECT_EQ(board->property("closes").toInt(), 1);
    items.clear();

    for (const bool saving : {false, true}) {
        QQuickItem* dialog = load(QByteArray("VoiceChannelDialog { model: QtObject { property string title: \"Créer\"; "
            "property string name: \"\"; property bool official: false; property bool privateChannel: false; "
            "property bool showMembers: false; property bool showLimit: false; property string memberLimit: \"\"; "
            "property var memberRows: []; property string notice: \"\"; property bool noticeTranslated: false; "
            "property bool saving: ") + (saving ? "true" : "false") + "; property string confirmLabel: \"Créer\"; "
            "property int cancels: 0; function toggleMember(id, on) {} function save() {} function cancel() { cancels++ } } }");
        ASSERT_TRUE(dialog);
        h.settle();
        QTest::keyClick(&window, Qt::Key_Escape);
        h.settle();
        EXPECT_EQ(dialog->property("model").value<QObject*>()->property("cancels").toInt(), saving ? 0 : 1) << saving;
        items.clear();
    }
}

// The screen picker's popup closes only through the picker: Escape cancels it as "Annuler" does (it did nothing).
TEST_F(CallViewsQml, EscapeCancelsTheScreenPicker)
{
    showBlank();
    QQuickItem* picker = load("ScreenSharePickerDialog { property var answers: []; onFinished: id => answers = answers.concat([id]); "
        "model: QtObject { property bool canShare: false; property real cardWidth: 200; property string footer: \"\"; "
        "property string query: \"\"; property var sections: []; property string selectedId: \"\"; "
        "function select(id) {} function dialogSize(w, h) { return Qt.size(600, 480) } } }");
    ASSERT_TRUE(picker);
    window.requestActivate();
    h.settle();
    QTest::keyClick(&window, Qt::Key_Escape);
    h.settle();
    EXPECT_EQ(picker->property("answers").toStringList(), QStringList{QString()});
}
