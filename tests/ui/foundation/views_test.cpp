// The foundation's views, loaded offscreen: the scaled root, dialogs and their motion, menus, notices,
// streamer masking and the theme animation. Animations run on a driven animation clock; notices on a
// fake clock.
#include "support/drawn_item.h"
#include "support/theme_family.h"
#include "core/fake_clock.h"
#include "services/preferences/app_motion_service.h"
#include "services/preferences/interface_scale_service.h"
#include "services/preferences/streamer_mode_service.h"
#include "support/view_sources.h"
#include "ui/foundation/app_motion_scope.h"
#include "ui/foundation/qv_foundation.h"
#include "ui/foundation/qv_navigator.h"
#include "ui/foundation/qv_theme.h"

#include <QAnimationDriver>
#include <QVariantAnimation>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <gmock/gmock.h>

#include <cmath>

#include <functional>
#include <map>

namespace {

// Drives every Qt animation by hand.
class SteppedAnimationDriver : public QAnimationDriver {
public:
    // One driver for the whole run, installed once and kept running by an endless animation: Qt's
    // animation clock misbehaves when drivers are swapped, or when a driver stops and starts again.
    static SteppedAnimationDriver& shared()
    {
        static SteppedAnimationDriver* driver = [] {
            auto* d = new SteppedAnimationDriver;
            d->install();
            auto* keepAlive = new QVariantAnimation;
            keepAlive->setDuration(1000);
            keepAlive->setStartValue(0);
            keepAlive->setEndValue(1);
            keepAlive->setLoopCount(-1);
            keepAlive->start();
            return d;
        }();
        return *driver;
    }

    qint64 elapsed() const override { return _ms; }
    void step(qint64 ms)
    {
        // Animations register with the animation clock through posted events.
        QCoreApplication::processEvents();
        // Small steps, as frames would come.
        for (qint64 done = 0; done < ms;) {
            const qint64 d = std::min<qint64>(10, ms - done);
            _ms += d;
            done += d;
            advance();
            QCoreApplication::processEvents();
        }
    }

private:
    qint64 _ms = 0;
};

const char* kRoot = R"(
import QtQuick
import QtQuick.Controls.Basic as C
import Quorvane.Foundation

QvWindowRoot {
    id: testRoot
    width: 1000
    height: 800
    property url testIcon
    property Component buttons: Component {
        Row {
            QvButton { objectName: "withIcon"; kind: "outlined"; text: "Galerie"; icon.source: testRoot.testIcon }
            QvButton { objectName: "plain"; kind: "outlined"; text: "Galerie" }
        }
    }
    // A dialog in its own popup, as menus open theirs, with a field and a drop-down inside.
    property Component popupDialog: Component {
        C.Popup {
            id: popup
            objectName: "popup"
            anchors.centerIn: parent
            modal: true
            padding: 0
            contentItem: Loader {
                active: popup.visible
                sourceComponent: QvDialog {
                    objectName: "popupDialog"
                    property int closeRequests: 0
                    signal closeRequested()
                    onCloseRequested: { closeRequests++; popup.close() }
                    Column {
                        QvTextField { objectName: "field"; width: 200; focus: true }
                        C.ComboBox { objectName: "combo"; model: ["Un", "Deux"] }
                        QvComboBox {
                            objectName: "choice"
                            width: 240
                            textRole: "label"
                            valueRole: "code"
                            model: [{label: "Français", code: "fr"}, {label: "English", code: "en"},
                                    {label: "Deutsch", code: "de", enabled: false}, {label: "Italiano", code: "it"}]
                        }
                        Rectangle { objectName: "tipped"; width: 40; height: 40
                            QvToolTip { objectName: "tip"; text: "Fermer" } }
                    }
                }
            }
        }
    }
    initialPage: Component {
        Rectangle { objectName: "page"; color: QvTheme.palette.panel }
    }
    property Component dialog: Component {
        QvDialog {
            objectName: "dialog"
            title: "Titre"
            preferredWidth: 400
            Item { implicitHeight: 100 }
        }
    }
    property Component entrance: Component {
        QvMotionEntrance { objectName: "entrance"; trigger: 0
            Rectangle { implicitWidth: 100; implicitHeight: 50 } }
    }
    property Component animationSwitch: Component {
        QvAnimationSwitch { objectName: "switch"; width: 100; height: 100
            Rectangle { id: box; width: 10; height: 10
                NumberAnimation on x { objectName: "loop"; from: 0; to: 100; duration: 1000; loops: Animation.Infinite }
                Behavior on y { NumberAnimation { duration: 1000 } }
                NumberAnimation { objectName: "later"; target: box; property: "opacity"; from: 0; to: 1; duration: 1000 }
            }
        }
    }
    property Component menu: Component {
        QvMenu { objectName: "menu"; items: ["Un", "Deux"] }
    }
    property Component tipped: Component {
        Rectangle { objectName: "tipped"; x: 100; y: 100; width: 40; height: 40
            QvToolTip { objectName: "tip"; text: "Couper le micro" } }
    }
    property Component combo: Component {
        QvComboBox { objectName: "combo"; x: 40; y: 60; model: ["Un", "Deux", "Trois"]; currentIndex: 0 }
    }
    property Component card: Component {
        Rectangle { objectName: "card"; implicitWidth: 300; implicitHeight: 120
            StreamerSensitive { objectName: "invite"; kind: QvStreamerMode.Invites; width: 200; height: 20
                Text { objectName: "code"; text: "CODE123" } }
            StreamerSensitive { objectName: "personal"; kind: QvStreamerMode.Personal; y: 40; width: 200; height: 20
                Text { text: "adresse@exemple" } }
            StreamerBox { objectName: "box"; kind: QvStreamerMode.Invites; masked: false; y: 80; boxWidth: 200; boxHeight: 20
                Text { text: "public" } }
        }
    }
}
)";

class ViewsTest : public testing::Test {
protected:
    void SetUp() override
    {
        driver.step(0);
        motion = std::make_unique<AppMotionService>(folder, clock);
        streamer = std::make_unique<StreamerModeService>(folder, clock);
        scale = std::make_unique<InterfaceScaleService>(folder, clock);
        AppMotionScope::instance().setSources(*motion, system);
        QvStreamerMode::instance().setService(*streamer);
        QvInterfaceScale::instance().setService(*scale);
        QCoro::waitFor(scale->setScale(1.25));
    }
    void TearDown() override
    {
        delete root;
        window.reset();
    }

    void load()
    {
        window = std::make_unique<QQuickWindow>();
        window->resize(1000, 800);
        // Qt 6.4 does not look for modules under qrc:/qt/qml by itself.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(kRoot, QUrl(QStringLiteral("qrc:/foundation-test/Root.qml")));
        root = qobject_cast<QQuickItem*>(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        root->setParentItem(window->contentItem());
        window->show();
        navigator = root->findChild<QvNavigator*>(QStringLiteral("qvNavigator"));
        ASSERT_TRUE(navigator);
        navigator->setClock(clock);
        page = root->findChild<QQuickItem*>(QStringLiteral("page"));
        ASSERT_TRUE(page);
    }
    QQmlComponent* component(const char* name) { return root->property(name).value<QQmlComponent*>(); }
    // Opens the dialog that sits in a popup of its own, outside the navigator; returns the dialog.
    QQuickItem* openPopupDialog()
    {
        QQmlComponent* made = component("popupDialog");
        QObject* popup = made->beginCreate(qmlContext(root));
        if (!popup)
            return nullptr;
        popup->setParent(root);
        popup->setProperty("parent", QVariant::fromValue(page));
        made->completeCreate();
        QMetaObject::invokeMethod(popup, "open");
        driver.step(300);
        auto* loader = popup->property("contentItem").value<QQuickItem*>();
        return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
    }
    static QQuickItem* findItem(QQuickItem* from, const QString& name)
    {
        return qv::test::drawnItem(from, name);
    }
    QRectF sceneRect(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

    QTemporaryDir dir;
    qv::prefs::FixedFolder folder{dir.path()};
    qv::FakeClock clock;
    FixedAnimationSetting system;
    SteppedAnimationDriver& driver = SteppedAnimationDriver::shared();
    std::unique_ptr<AppMotionService> motion;
    std::unique_ptr<StreamerModeService> streamer;
    std::unique_ptr<InterfaceScaleService> scale;
    // Once the views below have gone and before these services go, the singletons read the process-wide ones.
    qv::test::RestoreViewSources restoreSources;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* root = nullptr;
    QvNavigator* navigator = nullptr;
    QQuickItem* page = nullptr;
};

TEST_F(ViewsTest, DialogIsLaidOutInTheScaledSpaceAndAnimates)
{
    load();
    // 125 % on 1000 × 800: laid out in 800 × 640.
    EXPECT_DOUBLE_EQ(page->width(), 800);
    EXPECT_DOUBLE_EQ(page->height(), 640);

    QvRoute* route = qvShowDialog(page, component("dialog"));
    ASSERT_TRUE(route);
    auto* dialog = route->content();
    EXPECT_EQ(dialog->objectName(), "dialog");
    EXPECT_DOUBLE_EQ(dialog->width(), 400);
    EXPECT_DOUBLE_EQ(sceneRect(dialog).width(), 500); // drawn 1.25 times larger
    EXPECT_DOUBLE_EQ(sceneRect(dialog).center().x(), 500);

    EXPECT_EQ(route->forwardMs(), 180);
    EXPECT_EQ(route->reverseMs(), 120);
    EXPECT_DOUBLE_EQ(route->progress(), 0);
    driver.step(90);
    EXPECT_GT(route->progress(), 0.2);
    EXPECT_LT(route->progress(), 1.0);
    EXPECT_DOUBLE_EQ(dialog->parentItem()->opacity(), route->progress());
    driver.step(90);
    EXPECT_DOUBLE_EQ(route->progress(), 1.0);

    bool disposed = false;
    QObject::connect(route, &QvRoute::disposed, [&] { disposed = true; });
    route->close(QStringLiteral("ok"));
    const std::optional<QVariant> value = QCoro::waitFor(route->result());
    ASSERT_TRUE(value);
    EXPECT_EQ(value->toString(), "ok");
    driver.step(110);
    EXPECT_FALSE(disposed);
    driver.step(10);
    EXPECT_TRUE(disposed);
}

TEST_F(ViewsTest, DialogMotionFollowsPreferenceAndSystem)
{
    struct Case {
        AppMotionPreference preference;
        bool systemReduces;
        QvDialogStyle expected;
    };
    const Case cases[] = {
        {AppMotionPreference::system, false, {180, 120}}, {AppMotionPreference::normal, false, {180, 120}},
        {AppMotionPreference::normal, true, {0, 0}},      {AppMotionPreference::reduced, false, {0, 0}},
        {AppMotionPreference::off, false, {0, 0}},
    };
    for (const auto& c : cases) {
        system.setReduceAnimations(c.systemReduces);
        QCoro::waitFor(motion->setPreference(c.preference));
        AppMotionScope::instance().refresh();
        EXPECT_EQ(qvMotionDialogStyle(nullptr), c.expected) << toString(c.preference).toStdString();
        EXPECT_EQ(AppMotionScope::instance().themeAnimationMs(), c.expected.animated() ? 220 : 0);
    }

    // With motion off a dialog is there at once and gone at once.
    load();
    QvRoute* route = qvShowDialog(page, component("dialog"));
    ASSERT_TRUE(route);
    EXPECT_DOUBLE_EQ(route->progress(), 1.0);
    QPointer<QvRoute> guard(route);
    route->close();
    EXPECT_DOUBLE_EQ(route->progress(), 0.0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard);
}

TEST_F(ViewsTest, TheSystemsMotionSettingsReachViewsAlreadyShown)
{
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Quorvane.Foundation\n"
                      "QtObject { property bool motion: AppMotionScope.enabled; "
                      "property int themeMs: AppMotionScope.themeAnimationMs }",
                      QUrl(QStringLiteral("qrc:/foundation-test/Shown.qml")));
    std::unique_ptr<QObject> shown(component.create());
    ASSERT_TRUE(shown) << component.errorString().toStdString();
    EXPECT_TRUE(shown->property("motion").toBool());

    // The system's switch and its accessible navigation each reduce motion; the shown view follows each
    // change as the system reports it, with nobody asking the scope to look again.
    struct Step {
        bool disableAnimations;
        bool accessibleNavigation;
        bool motion;
    };
    const Step steps[] = {{true, false, false}, {false, false, true}, {false, true, false}, {false, false, true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.disableAnimations << step.accessibleNavigation);
        system.setReduceAnimations(step.disableAnimations);
        system.setAccessibleNavigation(step.accessibleNavigation);
        EXPECT_EQ(shown->property("motion").toBool(), step.motion);
        EXPECT_EQ(shown->property("themeMs").toInt(), step.motion ? 220 : 0);
        EXPECT_EQ(qvMotionDialogStyle(nullptr).animated(), step.motion);
    }
}

TEST_F(ViewsTest, BarrierDismissesOnlyWhenAllowed)
{
    load();
    QvRoute* fixed = qvShowDialog(page, component("dialog"), {.barrierColor = std::nullopt, .barrierDismissible = false});
    ASSERT_TRUE(fixed);
    driver.step(200);
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(fixed->finished());
    EXPECT_EQ(navigator->currentRoute(), fixed);
    fixed->close(1);

    QvRoute* route = qvShowDialog(page, component("dialog"));
    driver.step(200);
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(500, 400)); // on the dialog itself
    EXPECT_FALSE(route->finished());
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(20, 20)); // on the barrier
    ASSERT_TRUE(route->finished());
    EXPECT_FALSE(QCoro::waitFor(route->result())); // dismissed: no value

    QvRoute* escaped = qvShowDialog(page, component("dialog"));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(escaped->finished());
}

TEST_F(ViewsTest, ButtonShowsItsIconBeforeItsTextInItsColour)
{
    QFile svg(dir.filePath(QStringLiteral("icon.svg")));
    ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
    svg.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24"><rect width="24" height="24"/></svg>)");
    svg.close();
    load();
    root->setProperty("testIcon", QUrl::fromLocalFile(svg.fileName()));
    auto* row = qobject_cast<QQuickItem*>(component("buttons")->create(qmlContext(root)));
    ASSERT_TRUE(row);
    row->setParentItem(page);
    auto* withIcon = row->findChild<QQuickItem*>(QStringLiteral("withIcon"));
    auto* plain = row->findChild<QQuickItem*>(QStringLiteral("plain"));
    ASSERT_TRUE(withIcon && plain);
    QQuickItem* image = nullptr;
    for (QQuickItem* item : withIcon->findChildren<QQuickItem*>())
        if (item->inherits("QQuickImage") && item->property("source").toUrl().isValid())
            image = item;
    ASSERT_TRUE(image) << "the icon is not drawn";
    EXPECT_TRUE(image->isVisible());
    EXPECT_EQ(image->property("sourceSize").toSize(), QSize(18, 18));
    EXPECT_EQ(image->property("color").value<QColor>(), withIcon->property("foreground").value<QColor>());
    // The icon and 8 pixels of space come before the same text.
    EXPECT_EQ(withIcon->implicitWidth() - plain->implicitWidth(), 18 + 8);
    delete row;
}

// A button's content draws its text as written and lays it out as the style's own content did, which every
// screen's sizes rest on: the same implicit size and the same places for the icon and the text, in each
// display, centred or to one side, mirrored, and in a box too narrow for the text (elided at the right).
TEST_F(ViewsTest, TheButtonContentLaysOutAsTheStylesContentWithPlainText)
{
    QFile svg(dir.filePath(QStringLiteral("icon.svg")));
    ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
    svg.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24"><rect width="24" height="24"/></svg>)");
    svg.close();
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport QtQuick.Controls.Basic as C\nimport QtQuick.Controls.impl as CI\n"
                      "import Quorvane.Foundation\n"
                      "Item { id: pair; property url iconSource; property string text: 'Galerie des salons'\n"
                      "  property int display; property bool mirrored; property int alignment: Qt.AlignCenter\n"
                      "  property real boxWidth: -1; property real boxHeight: -1\n"
                      "  property alias style: style; property alias own: own\n"
                      "  C.Button { id: button; visible: false; icon.source: pair.iconSource; icon.width: 18;\n"
                      "    icon.height: 18; icon.color: 'red'; font.pixelSize: 13 }\n"
                      "  CI.IconLabel { id: style; icon: button.icon; text: pair.text; font: button.font; color: 'blue';\n"
                      "    display: pair.display; mirrored: pair.mirrored; alignment: pair.alignment; spacing: 8\n"
                      "    width: pair.boxWidth < 0 ? implicitWidth : pair.boxWidth\n"
                      "    height: pair.boxHeight < 0 ? implicitHeight : pair.boxHeight }\n"
                      "  QvIconLabel { id: own; icon: button.icon; text: pair.text; font: button.font; color: 'blue';\n"
                      "    display: pair.display; mirrored: pair.mirrored; alignment: pair.alignment; spacing: 8\n"
                      "    width: pair.boxWidth < 0 ? implicitWidth : pair.boxWidth\n"
                      "    height: pair.boxHeight < 0 ? implicitHeight : pair.boxHeight } }",
                      QUrl(QStringLiteral("qrc:/foundation-test/Content.qml")));
    std::unique_ptr<QQuickItem> pair(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_TRUE(pair) << component.errorString().toStdString();
    pair->setProperty("iconSource", QUrl::fromLocalFile(svg.fileName()));
    auto* style = pair->property("style").value<QQuickItem*>();
    auto* own = pair->property("own").value<QQuickItem*>();
    ASSERT_TRUE(style && own);
    // The style makes its parts when they are needed: the one shown, or none.
    const auto part = [](QQuickItem* content, const char* kind) -> QQuickItem* {
        for (QQuickItem* child : content->childItems())
            if (child->inherits(kind) && child->isVisible())
                return child;
        return nullptr;
    };
    const auto placeOf = [](QQuickItem* item) {
        return item ? QStringLiteral("%1,%2 %3x%4").arg(item->x()).arg(item->y()).arg(item->width()).arg(item->height()).toStdString()
                    : std::string("none");
    };
    enum Display { IconOnly, TextOnly, TextBesideIcon, TextUnderIcon };
    struct Case {
        Display display;
        bool mirrored;
        int alignment;
        qreal width;
        qreal height;
        bool withIcon;
    };
    const int left = Qt::AlignLeft | Qt::AlignVCenter;
    const int centre = Qt::AlignCenter;
    static const Case cases[] = {
        {TextBesideIcon, false, centre, -1, -1, true},   {TextBesideIcon, false, centre, 300, 44, true},
        {TextBesideIcon, true, centre, 300, 44, true},   {TextBesideIcon, false, left, 300, 44, true},
        {TextBesideIcon, true, left, 300, 44, true},     {TextBesideIcon, false, centre, 70, 44, true},
        {TextBesideIcon, false, centre, 300, 44, false}, {TextBesideIcon, true, left, 70, 30, false},
        {IconOnly, false, centre, -1, -1, true},         {IconOnly, true, left, 300, 44, true},
        {TextOnly, false, centre, 300, 44, true},        {TextOnly, true, left, 60, 44, true},
        {TextUnderIcon, false, centre, -1, -1, true},    {TextUnderIcon, true, left, 300, 80, true},
        {TextUnderIcon, false, centre, 50, 40, true},
    };
    for (const Case& c : cases) {
        const std::string which = "display " + std::to_string(c.display) + (c.mirrored ? " mirrored" : "") +
                                  " alignment " + std::to_string(c.alignment) + " box " + std::to_string(int(c.width)) +
                                  "x" + std::to_string(int(c.height)) + (c.withIcon ? "" : " no icon");
        pair->setProperty("iconSource", c.withIcon ? QUrl::fromLocalFile(svg.fileName()) : QUrl());
        pair->setProperty("display", int(c.display));
        pair->setProperty("mirrored", c.mirrored);
        pair->setProperty("alignment", c.alignment);
        pair->setProperty("boxWidth", c.width);
        pair->setProperty("boxHeight", c.height);
        QCoreApplication::processEvents();
        EXPECT_EQ(own->implicitWidth(), style->implicitWidth()) << which;
        EXPECT_EQ(own->implicitHeight(), style->implicitHeight()) << which;
        EXPECT_EQ(own->size(), style->size()) << which;
        QQuickItem* styleText = part(style, "QQuickText");
        QQuickItem* ownText = part(own, "QQuickText");
        EXPECT_EQ(placeOf(ownText), placeOf(styleText)) << which;
        EXPECT_EQ(placeOf(part(own, "QQuickImage")), placeOf(part(style, "QQuickImage"))) << which;
        if (styleText && ownText) {
            EXPECT_EQ(ownText->property("truncated"), styleText->property("truncated")) << which;
            EXPECT_EQ(ownText->property("color"), styleText->property("color")) << which;
            EXPECT_EQ(ownText->property("textFormat").toInt(), 0) << which; // Text.PlainText
        }
        if (QQuickItem* image = part(own, "QQuickImage")) {
            EXPECT_EQ(image->property("sourceSize").toSize(), QSize(18, 18)) << which;
            EXPECT_EQ(image->property("color").value<QColor>(), QColor(Qt::red)) << which;
        }
        EXPECT_EQ(own->baselineOffset(), style->baselineOffset()) << which;
    }
}

TEST_F(ViewsTest, DialogInItsOwnPopupClosesOnEscapeAfterItsOpenDropDown)
{
    load();
    QQmlComponent* made = component("popupDialog");
    QObject* popup = made->beginCreate(qmlContext(root));
    ASSERT_TRUE(popup);
    popup->setParent(root);
    popup->setProperty("parent", QVariant::fromValue(page));
    made->completeCreate();
    QMetaObject::invokeMethod(popup, "open");
    driver.step(300);
    auto* loader = popup->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(loader);
    QPointer<QQuickItem> dialog = loader->property("item").value<QQuickItem*>();
    ASSERT_TRUE(dialog);
    auto* field = dialog->findChild<QQuickItem*>(QStringLiteral("field"));
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->hasActiveFocus()); // a field asking for focus keeps it

    // While the drop-down is open (a click gave it focus), Escape closes it alone.
    auto* combo = dialog->findChild<QQuickItem*>(QStringLiteral("combo"));
    ASSERT_TRUE(combo);
    combo->forceActiveFocus();
    auto* list = combo->property("popup").value<QObject*>();
    ASSERT_TRUE(list);
    QMetaObject::invokeMethod(list, "open");
    driver.step(300);
    ASSERT_TRUE(list->property("visible").toBool());
    QTest::keyClick(window.get(), Qt::Key_Escape);
    driver.step(300);
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(list->property("visible").toBool());
    EXPECT_EQ(dialog->property("closeRequests").toInt(), 0);

    // A dialog that may not be left ignores Escape; then Escape closes it as its close button does.
    dialog->setProperty("closable", false);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->property("closeRequests").toInt(), 0);
    dialog->setProperty("closable", true);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    driver.step(300);
    EXPECT_FALSE(popup->property("visible").toBool());
    delete popup;
}

// The shared text components show their text as written: a name from the server on a label, a translated
// text, a switch, a button.
TEST_F(ViewsTest, TheSharedTextComponentsShowMarkupAsWritten)
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Quorvane.Foundation\nimport Quorvane.L10n\n"
                      "Column { property string markup: '<b>gras</b>'\n"
                      "  QvLabel { text: parent.markup }\n"
                      "  QvText { source: parent.markup }\n"
                      "  QvSwitch { text: parent.markup }\n"
                      "  QvButton { text: parent.markup } }",
                      QUrl(QStringLiteral("qrc:/foundation-test/Texts.qml")));
    std::unique_ptr<QQuickItem> column(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_TRUE(column) << component.errorString().toStdString();
    QStringList formats;
    const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (item->inherits("QQuickText") && item->property("text").toString().contains(QStringLiteral("<b>")))
            formats << QString::number(item->property("textFormat").toInt());
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(column.get());
    // Text.PlainText for each, the button's measuring text too.
    EXPECT_EQ(formats, QStringList({"0", "0", "0", "0", "0"}));
}

// A text field's limit counts characters as the interface does, in code points, and never keeps half of one:
// 41 flags (two code points, four units each) pasted into an 80-character field keep 40 flags (the field's
// unit count kept 20), and what does not fit goes from what was just pasted or typed, before the cursor.
TEST_F(ViewsTest, TextLimitsCountCodePointsAndNeverSplitACharacter)
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport QtQuick.Controls.Basic as C\nimport Quorvane.Foundation\n"
                      "Column { property alias field: field; property alias area: area\n"
                      "  QvTextField { id: field }\n"
                      "  C.TextArea { id: area; property int limit: 0; onTextChanged: Qv.limitCodePoints(area, limit) } }",
                      QUrl(QStringLiteral("qrc:/foundation-test/Limits.qml")));
    std::unique_ptr<QQuickItem> column(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_TRUE(column) << component.errorString().toStdString();
    const QString flag = QStringLiteral("🇫🇷");
    const QString smile = QStringLiteral("😀");
    struct Case {
        const char* name;
        int limit;
        QString before;   // the field's text, the cursor at its end
        int cursor;       // where the paste goes
        QString pasted;
        QString kept;
    };
    const Case cases[] = {
        {"41 flags in 80", 80, QString(), 0, flag.repeated(41), flag.repeated(40)},
        {"a pair across the cut", 500, QString(), 0, QString(499, u'a') + smile + u'b', QString(499, u'a') + smile},
        {"a pair that does not fit", 3, QStringLiteral("ab"), 2, smile + smile, QStringLiteral("ab") + smile},
        {"full: a paste in the middle is refused", 4, QStringLiteral("abcd"), 2, smile, QStringLiteral("abcd")},
        {"room for one in the middle", 5, QStringLiteral("abcd"), 2, smile + u'x', QStringLiteral("ab") + smile + QStringLiteral("cd")},
    };
    for (const char* name : {"field", "area"}) {
        auto* input = column->property(name).value<QObject*>();
        ASSERT_TRUE(input) << name;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + ": " + c.name);
            input->setProperty(name == std::string("field") ? "maxCodePoints" : "limit", -1);
            input->setProperty("text", c.before);
            input->setProperty(name == std::string("field") ? "maxCodePoints" : "limit", c.limit);
            input->setProperty("cursorPosition", c.cursor);
            QMetaObject::invokeMethod(input, "insert", Q_ARG(int, c.cursor), Q_ARG(QString, c.pasted));
            EXPECT_EQ(input->property("text").toString(), c.kept);
        }
    }
}

// A dialog its host lays out itself (no route, no popup; it only says `dismissed`, as its cancel button does):
// Escape dismisses it unless it may not be left, and a click on its frame stays in it rather than reaching
// what lies under it (a host's dim closes the dialog on a click).
TEST_F(ViewsTest, ADialogItsHostShowsClosesOnEscapeAndKeepsItsClicks)
{
    QQuickWindow window;
    window.resize(600, 500);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Quorvane.Foundation\n"
                      "Item { id: host; width: 600; height: 500; property int below: 0; property int dismissals: 0\n"
                      "  property alias dialog: frame\n"
                      "  MouseArea { anchors.fill: parent; onClicked: host.below++ }\n"
                      "  QvDialog { id: frame; anchors.centerIn: parent; title: \"Titre\"; signal dismissed()\n"
                      "    onDismissed: host.dismissals++\n"
                      "    Text { text: \"Corps\" } } }",
                      QUrl(QStringLiteral("qrc:/foundation-test/Host.qml")));
    std::unique_ptr<QQuickItem> host(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_TRUE(host) << component.errorString().toStdString();
    host->setParentItem(window.contentItem());
    window.show();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    QQuickItem* title = findItem(host.get(), QStringLiteral("qvDialogTitle"));
    ASSERT_TRUE(title);
    QTest::mouseClick(&window, Qt::LeftButton, {}, sceneRect(title).center().toPoint());
    EXPECT_EQ(host->property("below").toInt(), 0);
    // Beside the dialog, the click reaches the host.
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(host->property("below").toInt(), 1);

    auto* dialog = host->property("dialog").value<QQuickItem*>();
    ASSERT_TRUE(dialog);
    dialog->setProperty("closable", false);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(host->property("dismissals").toInt(), 0);
    dialog->setProperty("closable", true);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(host->property("dismissals").toInt(), 1);
}

TEST_F(ViewsTest, MenuAtThePointerOpensUnderThePointer)
{
    load();
    const QvRelativeRect at = qvOverlayMenuPosition(page, QPointF(500, 400));
    EXPECT_EQ(at, (QvRelativeRect{400, 320, 400, 320}));

    QvRoute* menu = qvShowMenu(page, component("menu"), at);
    ASSERT_TRUE(menu);
    EXPECT_EQ(sceneRect(menu->content()).topLeft(), QPointF(500, 400));

    // Choosing an item closes the menu with its index.
    driver.step(200);
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(520, 400 + int(1.25 * (6 + 36 + 18))));
    ASSERT_TRUE(menu->finished());
    EXPECT_EQ(QCoro::waitFor(menu->result())->toInt(), 1);
}

TEST_F(ViewsTest, AComboBoxListOpensUnderItsBoxAtLeastAsWide)
{
    load();
    // A wide box gives its width to the list; a narrow one keeps the menu's least width (160).
    for (const auto& [boxWidth, listWidth] : {std::pair{320.0, 320.0}, std::pair{100.0, 160.0}}) {
        QQuickItem* combo = qobject_cast<QQuickItem*>(component("combo")->create(qmlContext(page)));
        ASSERT_TRUE(combo);
        combo->setParentItem(page);
        combo->setWidth(boxWidth);
        // Its arrow is drawn: the theme's family has no "▾" glyph.
        EXPECT_EQ(qv::test::charactersOutsideTheThemesFamily(combo).join(u", ").toStdString(), "");
        EXPECT_TRUE(qv::test::drawnItem(combo, QStringLiteral("qvComboArrow")));
        QMetaObject::invokeMethod(combo, "open");
        driver.step(200);
        auto* list = combo->findChild<QQuickItem*>(QStringLiteral("qvComboList"));
        ASSERT_TRUE(list);
        EXPECT_DOUBLE_EQ(list->width(), listWidth) << boxWidth;
        // Drawn at the box's scale, as the rest of the scaled interface.
        EXPECT_DOUBLE_EQ(sceneRect(list).width(), listWidth * 1.25) << boxWidth;
        const QRectF box = sceneRect(combo);
        EXPECT_DOUBLE_EQ(sceneRect(list).left(), box.left()) << boxWidth;
        EXPECT_DOUBLE_EQ(sceneRect(list).top(), box.bottom() + 4 * 1.25) << boxWidth; // a small gap, scaled too
        // Choosing a row sets the box's choice.
        QQuickItem* row = qv::test::drawnItem(list, QStringLiteral("qvMenuItem2"));
        ASSERT_TRUE(row);
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, sceneRect(row).center().toPoint());
        driver.step(200);
        EXPECT_EQ(combo->property("currentIndex").toInt(), 2);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(combo->findChild<QQuickItem*>(QStringLiteral("qvComboList")));
        delete combo;
    }
}

// A dialog in a popup of its own is not hosted by the navigator: the box's list opens there all the same,
// over the dialog, and is driven by the keyboard and by the mouse.
TEST_F(ViewsTest, AComboBoxInADialogOutsideTheNavigatorPicksByKeyboardAndMouse)
{
    load();
    QPointer<QQuickItem> dialog = openPopupDialog();
    ASSERT_TRUE(dialog);
    auto* choice = dialog->findChild<QQuickItem*>(QStringLiteral("choice"));
    ASSERT_TRUE(choice);
    QSignalSpy activated(choice, SIGNAL(activated(int)));
    // The list of the open box (a closed one is gone once deferred deletions ran).
    auto list = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return choice->findChild<QQuickItem*>(QStringLiteral("qvComboList"));
    };
    auto openWith = [&](Qt::Key key) {
        choice->forceActiveFocus();
        QTest::keyClick(window.get(), key);
        driver.step(300);
    };

    // Keyboard: the highlight starts on the first row, skips the disabled one, and Return chooses.
    openWith(Qt::Key_Space);
    ASSERT_TRUE(list());
    EXPECT_TRUE(list()->isVisible());
    EXPECT_DOUBLE_EQ(sceneRect(list()).top(), sceneRect(choice).bottom() + 4); // a small gap under the box
    EXPECT_DOUBLE_EQ(sceneRect(list()).left(), sceneRect(choice).left());
    QTest::keyClick(window.get(), Qt::Key_Down);
    QTest::keyClick(window.get(), Qt::Key_Down);
    EXPECT_EQ(list()->property("highlightedIndex").toInt(), 3);
    QTest::keyClick(window.get(), Qt::Key_Return);
    driver.step(300);
    EXPECT_EQ(choice->property("currentIndex").toInt(), 3);
    EXPECT_EQ(choice->property("currentText").toString(), "Italiano");
    EXPECT_EQ(choice->property("currentValue").toString(), "it");
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated.at(0).at(0).toInt(), 3);
    EXPECT_FALSE(choice->property("opened").toBool());
    EXPECT_TRUE(choice->hasActiveFocus()); // the keyboard goes back to the box

    // Escape closes the list alone; the dialog stays and the choice is kept. Up from the current row.
    openWith(Qt::Key_Return);
    EXPECT_EQ(list()->property("highlightedIndex").toInt(), 3);
    QTest::keyClick(window.get(), Qt::Key_Up);
    EXPECT_EQ(list()->property("highlightedIndex").toInt(), 1);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    driver.step(300);
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(choice->property("opened").toBool());
    EXPECT_EQ(dialog->property("closeRequests").toInt(), 0);
    EXPECT_EQ(choice->property("currentIndex").toInt(), 3);

    // Mouse: a disabled row does nothing, another row is chosen, a press off the list closes it unchosen.
    const QPoint box = sceneRect(choice).center().toPoint();
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, box);
    driver.step(300);
    ASSERT_TRUE(list());
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, sceneRect(findItem(list(), "qvMenuItem2")).center().toPoint());
    EXPECT_TRUE(choice->property("opened").toBool());
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, sceneRect(findItem(list(), "qvMenuItem1")).center().toPoint());
    driver.step(300);
    EXPECT_EQ(choice->property("currentValue").toString(), "en");
    EXPECT_EQ(activated.size(), 2);
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, box);
    driver.step(300);
    EXPECT_TRUE(choice->property("opened").toBool());
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(5, 5));
    driver.step(300);
    EXPECT_FALSE(choice->property("opened").toBool());
    EXPECT_EQ(activated.size(), 2);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->property("closeRequests").toInt(), 0);

    QVariant index;
    QMetaObject::invokeMethod(choice, "indexOfValue", Q_RETURN_ARG(QVariant, index), Q_ARG(QVariant, QStringLiteral("de")));
    EXPECT_EQ(index.toInt(), 2);
}

// A list longer than the window (a birth year's, a country's) stays inside the window: its rows scroll under the
// wheel, the last one is reached and chosen, and the keyboard's highlight is kept in view.
TEST_F(ViewsTest, AComboBoxListLongerThanTheWindowStaysInsideItAndScrollsToItsLastEntry)
{
    load();
    window->resize(1280, 720);
    root->setSize(QSizeF(1280, 720));
    driver.step(50);
    QQmlComponent made(&engine);
    made.setData("import QtQuick\nimport Quorvane.Foundation\n"
                 "QvComboBox { x: 40; y: 200; width: 240; currentIndex: 0\n"
                 "  model: { const years = []; for (let y = 2024; y > 1904; --y) years.push(String(y)); return years } }",
                 QUrl(QStringLiteral("qrc:/foundation-test/Years.qml")));
    std::unique_ptr<QQuickItem> combo(qobject_cast<QQuickItem*>(made.create(qmlContext(page))));
    ASSERT_TRUE(combo) << made.errorString().toStdString();
    combo->setParentItem(page);
    auto list = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return combo->findChild<QQuickItem*>(QStringLiteral("qvComboList"));
    };
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, sceneRect(combo.get()).center().toPoint());
    driver.step(300);
    ASSERT_TRUE(list());
    const QRectF inWindow(0, 0, 1280, 720);
    EXPECT_TRUE(inWindow.contains(sceneRect(list()))) << sceneRect(list()).bottom();
    QQuickItem* rows = findItem(list(), QStringLiteral("qvMenuRows"));
    ASSERT_TRUE(rows);
    const auto shown = [&](int index) {
        QQuickItem* row = findItem(list(), QStringLiteral("qvMenuItem%1").arg(index));
        return row && sceneRect(rows).adjusted(-1, -1, 1, 1).contains(sceneRect(row)) && inWindow.contains(sceneRect(row));
    };
    EXPECT_TRUE(shown(0));
    EXPECT_FALSE(shown(119));

    // The wheel over the list scrolls its rows down to the last year, which a click then chooses.
    const QPointF over = sceneRect(list()).center();
    for (int i = 0; i < 200 && !shown(119); ++i) {
        QWheelEvent wheel(over, window->mapToGlobal(over.toPoint()), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        wheel.setTimestamp(ulong(1000 + 100 * i));
        QCoreApplication::sendEvent(window.get(), &wheel);
        driver.step(100);
    }
    ASSERT_TRUE(shown(119)) << rows->property("contentY").toDouble();
    EXPECT_TRUE(inWindow.contains(sceneRect(list())));
    driver.step(1000); // the wheel's motion settles
    QTest::mouseClick(window.get(), Qt::LeftButton, {},
                      sceneRect(findItem(list(), QStringLiteral("qvMenuItem119"))).center().toPoint());
    driver.step(300);
    EXPECT_FALSE(combo->property("opened").toBool());
    EXPECT_EQ(combo->property("currentIndex").toInt(), 119);
    EXPECT_EQ(combo->property("currentText").toString(), "1905");

    // Opened again, the list shows the chosen year; Home brings the first back into view.
    combo->forceActiveFocus();
    QTest::keyClick(window.get(), Qt::Key_Space);
    driver.step(300);
    ASSERT_TRUE(list());
    rows = findItem(list(), QStringLiteral("qvMenuRows"));
    ASSERT_TRUE(rows);
    EXPECT_TRUE(shown(119));
    QTest::keyClick(window.get(), Qt::Key_Home);
    EXPECT_TRUE(shown(0));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    driver.step(300);
}

// A tooltip takes the palette of the item it belongs to, dark or light, whether the navigator draws it or,
// outside any navigator (a dialog in a popup of its own), a bubble of its own does.
TEST_F(ViewsTest, TooltipsTakeThePalettesColoursInDarkAndLightThemes)
{
    QCoro::waitFor(motion->setPreference(AppMotionPreference::off));
    load();
    QQuickItem* inNavigator = navigator->pushPage(component("tipped"))->content();
    QQuickItem* dialog = openPopupDialog();
    ASSERT_TRUE(inNavigator && dialog);
    QQuickItem* inPopup = dialog->findChild<QQuickItem*>(QStringLiteral("tipped"));
    ASSERT_TRUE(inPopup);
    auto tipOf = [](QQuickItem* owner) { return owner->findChild<QObject*>(QStringLiteral("tip")); };
    tipOf(inNavigator)->setProperty("pinned", true);
    tipOf(inPopup)->setProperty("pinned", true);
    driver.step(50);

    auto* navigatorTip = root->findChild<QQuickItem*>(QStringLiteral("qvToolTip"));
    ASSERT_TRUE(navigatorTip);
    EXPECT_TRUE(navigatorTip->isVisible());
    auto* bubble = inPopup->findChild<QObject*>(QStringLiteral("qvToolTipBubble"));
    ASSERT_TRUE(bubble);
    EXPECT_TRUE(bubble->property("visible").toBool());
    auto* bubbleBox = bubble->property("background").value<QQuickItem*>();
    auto* bubbleText = bubble->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(bubbleBox && bubbleText);
    EXPECT_EQ(bubbleText->property("text").toString(), "Fermer");
    EXPECT_NEAR(sceneRect(bubbleBox).top(), sceneRect(inPopup).bottom() + 6, 0.5); // under its item

    for (const char* name : {"midnight", "ivory"}) {
        SCOPED_TRACE(name);
        const QvPalette palette = QvPalette::fromName(QString::fromLatin1(name));
        root->setProperty("targetPalette", QVariant::fromValue(palette));
        EXPECT_EQ(navigatorTip->property("color").value<QColor>(), palette.raised());
        EXPECT_EQ(navigatorTip->findChild<QQuickItem*>(QStringLiteral("qvToolTipText"))->property("color").value<QColor>(),
                  palette.text());
        EXPECT_EQ(bubbleBox->property("color").value<QColor>(), palette.raised());
        EXPECT_EQ(bubbleBox->property("border").value<QObject*>()->property("color").value<QColor>(), palette.line());
        EXPECT_EQ(bubbleText->property("color").value<QColor>(), palette.text());
    }
    // Unpinned and not hovered: both go.
    tipOf(inNavigator)->setProperty("pinned", false);
    tipOf(inPopup)->setProperty("pinned", false);
    driver.step(50);
    EXPECT_FALSE(navigatorTip->isVisible());
    EXPECT_FALSE(bubble->property("visible").toBool());
    // Shown again, the bubble goes with its item hidden.
    tipOf(inPopup)->setProperty("pinned", true);
    EXPECT_TRUE(bubble->property("visible").toBool());
    inPopup->setVisible(false);
    EXPECT_FALSE(bubble->property("visible").toBool());
}

// Qt's own tooltip is drawn as an unthemed white box: every view of the client uses the shared one.
TEST(ViewSources, NoViewUsesQtsOwnTooltip)
{
    static const QRegularExpression qtToolTip(QStringLiteral(R"((^|[^A-Za-z])([CT]\.)?ToolTip\s*[.{])"));
    QStringList found;
    int files = 0;
    QDirIterator it(QStringLiteral(QUORVANE_SOURCE_DIR "/app/src"), {QStringLiteral("*.qml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        ++files;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i)
            if (qtToolTip.match(lines[i]).hasMatch())
                found << file.fileName() + QLatin1Char(':') + QString::number(i + 1);
    }
    EXPECT_GT(files, 100); // the views were found
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

namespace {

// A slash after one of these (or at the start) begins a regular expression, not a division.
bool regexMayStart(const QString& code, qsizetype at)
{
    qsizetype i = at - 1;
    while (i >= 0 && code[i].isSpace())
        --i;
    return i < 0 || QStringLiteral("(,=:[!&|?{};").contains(code[i]);
}

// The QML text with its comments blanked and its strings' characters replaced, offsets kept: braces and
// names inside them no longer count.
QString viewSourceCode(const QString& source)
{
    QString code = source;
    const qsizetype n = code.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = code[i];
        if (c == u'/' && i + 1 < n && code[i + 1] == u'/') {
            for (; i < n && code[i] != u'\n'; ++i)
                code[i] = u' ';
        } else if (c == u'/' && i + 1 < n && code[i + 1] == u'*') {
            const qsizetype end = std::min(n, code.indexOf(QStringLiteral("*/"), i + 2) < 0 ? n : code.indexOf(QStringLiteral("*/"), i + 2) + 2);
            for (; i < end; ++i)
                if (code[i] != u'\n')
                    code[i] = u' ';
        } else if (c == u'/' && regexMayStart(code, i)) {
            // A script's regular expression literal, which may hold quotes: up to its closing slash.
            bool inClass = false;
            for (++i; i < n && code[i] != u'\n' && (inClass || code[i] != u'/'); ++i) {
                if (code[i] == u'\\' && i + 1 < n)
                    code[i++] = u'_';
                else if (code[i] == u'[')
                    inClass = true;
                else if (code[i] == u']')
                    inClass = false;
                code[i] = u'_';
            }
            ++i;
        } else if (c == u'"' || c == u'\'' || c == u'`') {
            for (++i; i < n && code[i] != c; ++i) {
                if (code[i] == u'\\' && i + 1 < n) {
                    code[i] = u'_';
                    ++i;
                }
                if (code[i] != u'\n')
                    code[i] = u'_';
            }
            ++i;
        } else {
            ++i;
        }
    }
    return code;
}

// An element found in a view: its own properties (what stands at its first level, nested elements blanked),
// where it starts in the code and its line.
struct ViewElement {
    QString type;
    QString body;
    qsizetype bodyStart = 0;
    int line = 0;
};

QList<ViewElement> viewElements(const QString& code, const QString& types)
{
    QList<ViewElement> found;
    const QRegularExpression opening(QStringLiteral(R"((?<![\w.])(?:[A-Za-z]\w*\.)?(%1)\s*\{)").arg(types));
    for (auto it = opening.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        ViewElement element{match.captured(1), QString(), match.capturedEnd(), int(code.left(match.capturedStart()).count(u'\n')) + 1};
        int depth = 1;
        for (qsizetype i = match.capturedEnd(); i < code.size() && depth > 0; ++i) {
            const QChar c = code[i];
            if (c == u'{')
                ++depth;
            else if (c == u'}')
                --depth;
            element.body += depth == 1 || c == u'\n' ? c : QChar(u' ');
        }
        found << element;
    }
    return found;
}

} // namespace

// Qt draws a text item in its automatic format as HTML whenever the text looks like markup: a member's
// "<img src=…>" was drawn and its address fetched. Every text item of the views states its format; only the
// texts whose markup the client builds itself, around escaped outside text, are rich. Style controls that
// draw their `text` in the automatic format show only the client's own translated texts, or draw their own
// content item (a text item, checked as the others, or the client's plain icon-and-text content: the style's
// own one is refused).
TEST(ViewSources, EveryTextStatesItsFormatAndOnlyTheClientsOwnMarkupIsRich)
{
    struct Rich {
        const char* file;
        int count;
        const char* reason;
    };
    static const Rich richTexts[] = {
        {"app/src/ui/conversations/MessageCard.qml", 1, "the message body, made by the client from the escaped message"},
        {"app/src/ui/conversations/library/LibraryMessageDialog.qml", 1, "the same message body document"},
        {"app/src/ui/notifications/NotificationMessageDialog.qml", 1, "the notified message's body document, as the card's"},
        {"app/src/ui/calls/VoiceTextChatDialog.qml", 1, "the author's name escaped inside the client's bold and colour"},
        {"app/src/ui/calls/CallExpandedShare.qml", 1, "the sharer's name escaped inside the client's bold"},
        {"app/src/ui/communities/forum/ForumMessageBody.qml", 1, "a forum message's body document, as the card's"},
        {"app/src/ui/communities/listings/ServerPostDetailsDialog.qml", 1, "a listing's prerequisites, escaped, with links naming a segment"},
    };
    static const QRegularExpression format(QStringLiteral(R"((?:^|[\s;{])textFormat\s*:\s*(?:\w+\.)?(\w+))"));
    static const QRegularExpression ownText(QStringLiteral(R"((?:^|[\s;{])text\s*:\s*([^\n;]*))"));
    static const QRegularExpression contentItem(QStringLiteral(R"((?:^|[\s;{])contentItem\s*:)"));
    static const QRegularExpression translatedOrLiteral(QStringLiteral(R"(^\s*("[^"]*"|'[^']*')\s*$|QvTr\.tr\()"));
    const QString root = QStringLiteral(QUORVANE_SOURCE_DIR "/");
    QStringList faults;
    std::map<QString, int> rich;
    int files = 0;
    int texts = 0;
    QDirIterator it(root + QStringLiteral("app"), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        ++files;
        const QString name = file.fileName().mid(root.size());
        const QString source = QString::fromUtf8(file.readAll());
        const QString code = viewSourceCode(source);
        for (const ViewElement& element : viewElements(code, QStringLiteral("Text|Label|TextEdit|TextArea"))) {
            ++texts;
            const QRegularExpressionMatch stated = format.match(element.body);
            const QString where = name + QLatin1Char(':') + QString::number(element.line) + QLatin1Char(' ') + element.type;
            if (!stated.hasMatch())
                faults << where + QStringLiteral(" states no textFormat");
            else if (stated.captured(1) != QLatin1String("PlainText"))
                ++rich[name];
        }
        // The style's icon-and-text content draws its text in the automatic format, with no format to set:
        // a button draws its text through the client's own content (`QvIconLabel`).
        for (const ViewElement& element : viewElements(code, QStringLiteral("IconLabel")))
            faults << name + QLatin1Char(':') + QString::number(element.line) +
                          QStringLiteral(" IconLabel draws its text in the automatic format (use QvIconLabel)");
        static const QString styleControls = QStringLiteral(
            "Button|RoundButton|ToolButton|TabButton|DelayButton|MenuItem|MenuBarItem|CheckBox|RadioButton|Switch|"
            "ItemDelegate|CheckDelegate|RadioDelegate|SwitchDelegate|ToolTip");
        for (const ViewElement& element : viewElements(code, styleControls)) {
            const QRegularExpressionMatch text = ownText.match(element.body);
            if (!text.hasMatch() || contentItem.match(element.body).hasMatch())
                continue;
            // The expression as written, strings included.
            const QString expression = source.mid(element.bodyStart + text.capturedStart(1), text.capturedLength(1));
            if (!translatedOrLiteral.match(expression).hasMatch())
                faults << name + QLatin1Char(':') + QString::number(element.line) + QLatin1Char(' ') + element.type +
                              QStringLiteral(" draws outside text in the automatic format: ") + expression;
        }
    }
    for (const Rich& allowed : richTexts) {
        const auto found = rich.find(QString::fromLatin1(allowed.file));
        EXPECT_EQ(found == rich.end() ? 0 : found->second, allowed.count) << allowed.file << " (" << allowed.reason << ")";
        if (found != rich.end())
            rich.erase(found);
    }
    for (const auto& [file, count] : rich)
        faults << file + QStringLiteral(": %1 rich text(s) not among the client's own markup").arg(count);
    EXPECT_GT(files, 100); // the views were found
    EXPECT_GT(texts, 300);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

namespace {

// A view's elements as a tree: each element's type, id, the property it is the value of (none for a child
// item), its parent, the element its default property's alias names and the component a `delegate:` names.
struct QmlElement {
    QString type;
    QString id;
    QString property;
    int parent = -1;
    int line = 0;
    QString defaultAlias;
    QString delegateName;
};

struct QmlView {
    QString file;
    QList<QmlElement> elements; // the root first
};

QmlView qmlView(const QString& file, const QString& code)
{
    static const QRegularExpression token(QStringLiteral(R"([A-Za-z_][\w.]*|\n|\S)"));
    struct Token {
        QString text;
        int line;
    };
    QList<Token> tokens;
    int line = 1;
    for (auto it = token.globalMatch(code); it.hasNext();) {
        const QString text = it.next().captured();
        tokens.push_back({text, line});
        line += text == u'\n' ? 1 : 0;
    }
    const auto previous = [&](qsizetype i) {
        while (--i >= 0 && tokens[i].text == u'\n') {
        }
        return i;
    };
    const auto at = [&](qsizetype i) { return i >= 0 && i < tokens.size() ? tokens[i].text : QString(); };
    QmlView view{file, {}};
    QList<int> open; // the element each open brace belongs to, -1 for a script block or a property group
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const QString& t = tokens[i].text;
        const int top = open.isEmpty() ? -1 : open.last();
        if (t == u'{') {
            open << -1;
            continue;
        }
        if (t == u'}') {
            if (!open.isEmpty())
                open.removeLast();
            continue;
        }
        const qsizetype before = previous(i);
        const bool statementStart = before < 0 || at(i - 1) == u'\n' || QStringList{"{", "}", ";", ":"}.contains(at(before));
        if ((open.isEmpty() || top >= 0) && t[0].isUpper() && at(i + 1) == u'{' && statementStart) {
            QmlElement element{t.section(u'.', -1), {}, {}, top, tokens[i].line, {}, {}};
            if (at(before) == u':')
                element.property = at(previous(before));
            view.elements << element;
            open << int(view.elements.size() - 1);
            ++i;
            continue;
        }
        if (top < 0)
            continue;
        QmlElement& element = view.elements[top];
        if (t == QLatin1String("id") && at(i + 1) == u':')
            element.id = at(i + 2);
        else if (t == QLatin1String("delegate") && at(i + 1) == u':' && at(i + 3) == u'\n')
            element.delegateName = at(i + 2);
        else if (t == QLatin1String("default") && at(i + 1) == QLatin1String("property") && at(i + 2) == QLatin1String("alias"))
            element.defaultAlias = at(i + 5).section(u'.', 0, 0);
    }
    return view;
}

// Where the items of the client's views land: an element's item parent, through components' default
// property aliases, repeaters' delegates and the places a component is used.
class QmlViews {
public:
    using Place = std::pair<const QmlView*, int>;

    void add(const QString& type, QmlView view) { views[type] = std::move(view); }
    const std::map<QString, QmlView>& all() const { return views; }

    static const QmlElement& element(Place place) { return place.first->elements[place.second]; }

    // A component's type is the type of its root, down to the toolkit's own.
    QString baseType(QString type) const
    {
        for (int depth = 0; depth < 16; ++depth) {
            const auto found = views.find(type);
            if (found == views.end() || found->second.elements.isEmpty())
                break;
            type = found->second.elements.first().type;
        }
        return type;
    }
    bool isRepeater(const QString& type) const { return baseType(type) == QLatin1String("Repeater"); }

    // The item that receives the children written inside `place`: a component's default property may hand
    // them to an element of its own.
    Place receiver(Place place, int depth = 0) const
    {
        const auto component = views.find(element(place).type);
        if (component == views.end() || component->second.elements.isEmpty() || depth > 16)
            return place;
        const QmlView& view = component->second;
        const QString alias = view.elements.first().defaultAlias;
        for (int i = 0; !alias.isEmpty() && i < view.elements.size(); ++i)
            if (view.elements[i].id == alias)
                return receiver({&view, i}, depth + 1);
        // A component made of another component takes that one's default property.
        const Place inner = receiver({&view, 0}, depth + 1);
        return inner.second == 0 && inner.first == &view ? place : inner;
    }

    // The item an element's item is placed in, or none (the value of a property other than a repeater's delegate).
    Place placement(Place place, int depth = 0) const
    {
        const QmlElement& e = element(place);
        if (e.parent < 0 || depth > 16)
            return {};
        const Place parent{place.first, e.parent};
        const QmlElement& p = element(parent);
        if (!e.property.isEmpty())
            return e.property == QLatin1String("delegate") && isRepeater(p.type) ? placement(parent, depth + 1) : Place{};
        if (isRepeater(p.type))
            return placement(parent, depth + 1);
        if (p.type == QLatin1String("Component") && !p.id.isEmpty())
            for (int i = 0; i < place.first->elements.size(); ++i)
                if (place.first->elements[i].delegateName == p.id && isRepeater(place.first->elements[i].type))
                    return placement({place.first, i}, depth + 1);
        return receiver(parent);
    }

    // Every item an element's item may be placed in: a component's root goes wherever the component is used.
    QList<Place> placements(Place place) const
    {
        if (element(place).parent >= 0)
            return {placement(place)};
        QList<Place> found;
        const QString type = QFileInfo(place.first->file).baseName();
        for (const auto& [name, view] : views)
            for (int i = 0; i < view.elements.size(); ++i)
                if (view.elements[i].type == type)
                    found << placement({&view, i});
        return found;
    }

private:
    std::map<QString, QmlView> views;
};

} // namespace

// A layout lets go of the rows its repeater took out only at its next arranging pass, at the next frame, while
// the rows are freed as soon as the event loop runs again: a resize in between (the window's, or a layout around
// it asking for its size) reads the freed rows. Rows placed straight in a layout come from the repeater that makes
// the layout let them go at once; rows in a positioner (Column, Row, Flow) or a list view are not at risk.
TEST(ViewSources, RowsOfALayoutComeFromTheLayoutRepeater)
{
    static const QStringList layouts{QStringLiteral("RowLayout"), QStringLiteral("ColumnLayout"), QStringLiteral("GridLayout")};
    const QString root = QStringLiteral(QUORVANE_SOURCE_DIR "/");
    QmlViews views;
    QDirIterator it(root + QStringLiteral("app/src/ui"), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QString name = file.fileName().mid(root.size());
        views.add(QFileInfo(name).baseName(), qmlView(name, viewSourceCode(QString::fromUtf8(file.readAll()))));
    }
    QStringList faults;
    int guarded = 0;
    int repeaters = 0;
    int nested = 0;
    for (const auto& [type, view] : views.all()) {
        for (int i = 0; i < view.elements.size(); ++i) {
            const QmlElement& repeater = view.elements[i];
            if (!views.isRepeater(repeater.type) || !repeater.property.isEmpty())
                continue;
            ++repeaters;
            const QmlViews::Place layout = views.placement({&view, i});
            if (!layout.first || !layouts.contains(views.baseType(QmlViews::element(layout).type)))
                continue;
            for (const QmlViews::Place& outer : views.placements(layout))
                if (outer.first && (layouts + QStringList{QStringLiteral("StackLayout")}).contains(views.baseType(QmlViews::element(outer).type))) {
                    ++nested;
                    break;
                }
            if (repeater.type == QLatin1String("QvLayoutRepeater"))
                ++guarded;
            else
                faults << view.file + QLatin1Char(':') + QString::number(repeater.line) + QStringLiteral(": rows in the ") +
                              QmlViews::element(layout).type + QStringLiteral(" at line ") + QString::number(QmlViews::element(layout).line);
        }
    }
    EXPECT_GT(repeaters, 100); // the views' repeaters were found
    EXPECT_GT(guarded, 50);    // and the shape is recognised where it stands,
    EXPECT_GT(nested, 5);      // a layout inside a layout included (a component's root where it is used)
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

// Qt Quick clips to an item turned otherwise than by a multiple of 90°, or to one inside such a turn, with the
// window's stencil plane, which the engine leaves out of its GL window (under a software GL driver the plane and the
// depth that comes with it are 3.5 MiB at 1280 × 720, cleared at every frame): there such a clip cuts nothing. No
// view clips under a turn, but for a clip that holds only under the software renderer, which clips to any region
// without a stencil (a property of the same view bound to `GraphicsInfo.api === GraphicsInfo.Software`).
TEST(ViewSources, NoItemClipsUnderATurn)
{
    static const QRegularExpression clipValue(QStringLiteral(R"((?:^|[\s;])clip\s*:\s*([^\n;]+))"));
    static const QRegularExpression rotationValue(QStringLiteral(R"((?:^|[\s;])(?:rotation|angle)\s*:\s*([^\n;]+))"));
    static const QRegularExpression number(QStringLiteral(R"((?<![\w.])\d+(?:\.\d+)?)"));
    static const QRegularExpression softwareOnly(
        QStringLiteral(R"(property\s+bool\s+(\w+)\s*:\s*GraphicsInfo\.api\s*===\s*GraphicsInfo\.Software\s*(?:\n|$))"));
    const auto turnedBy = [](const QString& value) {
        // A rotation given only in multiples of 90° (a literal, or the choices of a condition) keeps the clip upright.
        bool numbers = false;
        for (auto it = number.globalMatch(value); it.hasNext();) {
            numbers = true;
            if (std::fmod(it.next().captured().toDouble(), 90.0) != 0)
                return true;
        }
        return !numbers;
    };
    const QString root = QStringLiteral(QUORVANE_SOURCE_DIR "/");
    QStringList faults;
    int files = 0;
    int clips = 0;
    int turns = 0;
    int softwareClips = 0;
    QDirIterator it(root + QStringLiteral("app/src"), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        ++files;
        const QString code = viewSourceCode(QString::fromUtf8(file.readAll()));
        QStringList softwareNames;
        for (auto m = softwareOnly.globalMatch(code); m.hasNext();)
            softwareNames << m.next().captured(1);
        const QList<ViewElement> elements = viewElements(code, QStringLiteral(R"([A-Z]\w*)"));
        // Where each element's braces close: the elements inside it start before that.
        const auto endOf = [&](const ViewElement& e) { return e.bodyStart + e.body.size(); };
        QList<bool> turned;
        for (const ViewElement& e : elements) {
            const QRegularExpressionMatch rotation = rotationValue.match(e.body);
            // `angle` turns only as a Rotation transform's.
            const bool turns = rotation.hasMatch() && (e.type == QLatin1String("Rotation") || !rotation.captured(0).contains(QLatin1String("angle"))) &&
                               turnedBy(rotation.captured(1));
            turned << turns;
        }
        for (qsizetype i = 0; i < elements.size(); ++i) {
            const ViewElement& e = elements[i];
            if (turned[i])
                ++turns;
            const QRegularExpressionMatch clip = clipValue.match(e.body);
            const QString value = clip.hasMatch() ? clip.captured(1).trimmed() : QString();
            if (value.isEmpty() || value == QLatin1String("false"))
                continue;
            ++clips;
            if (softwareNames.contains(value.section(u'.', -1))) {
                ++softwareClips;
                continue;
            }
            // Turned itself, by a Rotation among its own transforms, or inside a turned element of the same view.
            bool underTurn = turned[i];
            for (qsizetype j = 0; j < elements.size() && !underTurn; ++j)
                underTurn = j != i && turned[j] && elements[j].bodyStart <= e.bodyStart && e.bodyStart < endOf(elements[j]);
            if (underTurn)
                faults << file.fileName().mid(root.size()) + QLatin1Char(':') + QString::number(e.line) + QStringLiteral(": ") + e.type;
        }
    }
    EXPECT_GT(files, 100);      // the views were found,
    EXPECT_GT(clips, 50);       // their clips
    EXPECT_GT(turns, 3);        // and their turns (the spinner's dot, the story's gradient, a gallery's picture)
    EXPECT_GE(softwareClips, 1); // the camera inset's cut under the software renderer
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ViewsTest, NavigatorReportsEveryStackChange)
{
    struct Recorder : QvNavigatorObserver {
        QStringList events;
        void didPush(QvRoute* r, QvRoute*) override { events << "push " + QString::number(r->kind()); }
        void didPop(QvRoute* r, QvRoute*) override { events << "pop " + QString::number(r->kind()); }
        void didRemove(QvRoute* r, QvRoute*) override { events << "remove " + QString::number(r->kind()); }
        void didReplace(QvRoute* n, QvRoute* o) override
        {
            events << "replace " + QString::number(o->kind()) + ">" + QString::number(n->kind());
        }
    } recorder;
    load();
    navigator->addObserver(&recorder);
    QvRoute* second = navigator->pushPage(component("card"));
    QvRoute* sheet = qvShowBottomSheet(page, component("menu"));
    QvRoute* dialog = qvShowDialog(page, component("dialog"));
    EXPECT_EQ(navigator->depth(), 4);
    navigator->removeRoute(sheet);
    EXPECT_TRUE(sheet->finished());
    EXPECT_FALSE(QCoro::waitFor(sheet->result()));
    EXPECT_TRUE(navigator->pop(QStringLiteral("done")));
    EXPECT_EQ(QCoro::waitFor(dialog->result())->toString(), "done");
    QvRoute* third = navigator->replacePage(second, component("card"));
    ASSERT_TRUE(third);
    EXPECT_FALSE(QCoro::waitFor(second->result()));
    EXPECT_TRUE(navigator->pop());
    EXPECT_FALSE(navigator->pop()); // the first page stays
    EXPECT_EQ(recorder.events, QStringList({"push 0", "push 2", "push 1", "remove 2", "pop 1", "replace 0>0", "pop 0"}));
    navigator->removeObserver(&recorder);
}

TEST_F(ViewsTest, NoticeShowsForFourSeconds)
{
    load();
    QvFoundation().showNotice(page, QStringLiteral("Enregistré."));
    auto* notice = root->findChild<QQuickItem*>(QStringLiteral("qvNotice"));
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());
    // Inside the scaled space too.
    EXPECT_DOUBLE_EQ(sceneRect(notice).height(), notice->height() * 1.25);
    clock.advance(3999);
    EXPECT_TRUE(navigator->noticeVisible());
    clock.advance(1);
    EXPECT_FALSE(notice->isVisible());
}

// A button that goes away under the pointer gets no hover exit: its tooltip goes with it, whether its
// panel is hidden or destroyed, or when a dialog opens over it; another item hiding leaves the tooltip alone.
TEST_F(ViewsTest, ATooltipGoesWithItsOwnerHiddenOrDestroyed)
{
    load();
    auto* panel = new QQuickItem(page);
    auto* button = new QQuickItem(panel);
    auto* other = new QQuickItem(page);
    button->setSize(QSizeF(40, 40));

    navigator->showToolTip(button, QStringLiteral("Couper le micro"));
    ASSERT_TRUE(navigator->toolTipVisible());
    other->setVisible(false);
    EXPECT_TRUE(navigator->toolTipVisible());
    panel->setVisible(false);
    EXPECT_FALSE(navigator->toolTipVisible());

    panel->setVisible(true);
    navigator->showToolTip(button, QStringLiteral("Raccrocher"));
    ASSERT_TRUE(navigator->toolTipVisible());
    delete panel;
    EXPECT_FALSE(navigator->toolTipVisible());

    // Hidden once shown elsewhere: the first owner no longer hides the second one's tooltip.
    auto* first = new QQuickItem(page);
    navigator->showToolTip(first, QStringLiteral("Un"));
    navigator->showToolTip(other, QStringLiteral("Deux"));
    delete first;
    EXPECT_TRUE(navigator->toolTipVisible());

    // A dialog opening over it (one its button opened, say) takes it away.
    qvShowDialog(page, component("dialog"));
    EXPECT_FALSE(navigator->toolTipVisible());
}

// A menu opened by a click before the hover delay ran out: the delay ending under the open menu shows no
// tooltip over it for the page's button, while the menu itself still gets its own.
TEST_F(ViewsTest, NoTooltipOverAMenuForTheItemsItCovers)
{
    load();
    auto* button = new QQuickItem(page);
    button->setSize(QSizeF(40, 40));
    QvRoute* menu = qvShowMenu(page, component("menu"), qvOverlayMenuPosition(page, QPointF(20, 40)));
    ASSERT_TRUE(menu);
    navigator->showToolTip(button, QStringLiteral("Gérer la publication"));
    EXPECT_FALSE(navigator->toolTipVisible());
    navigator->showToolTip(menu->content(), QStringLiteral("Un"));
    EXPECT_TRUE(navigator->toolTipVisible());
}

TEST_F(ViewsTest, StreamerMaskingFollowsTheProtectedKinds)
{
    load();
    QvRoute* route = navigator->pushPage(component("card"));
    QQuickItem* card = route->content();
    auto masked = [card](const char* name) { return card->findChild<QQuickItem*>(name)->property("isMasked").toBool(); };
    auto* bar = root->findChild<QQuickItem*>(QStringLiteral("qvStreamerBar"));
    ASSERT_TRUE(bar);

    EXPECT_FALSE(masked("invite"));
    EXPECT_FALSE(bar->isVisible());

    QCoro::waitFor(streamer->update({.enabled = true, .hidePersonal = false}));
    EXPECT_TRUE(masked("invite"));
    EXPECT_FALSE(masked("personal"));
    EXPECT_FALSE(masked("box"));
    auto* mask = card->findChild<QQuickItem*>("invite")->findChild<QQuickItem*>(QStringLiteral("qvStreamerMask"));
    ASSERT_TRUE(mask);
    EXPECT_TRUE(mask->isVisible());
    EXPECT_EQ(mask->property("text").toString(), "Masqué — mode streamer");
    EXPECT_FALSE(card->findChild<QQuickItem*>("code")->isVisible());
    EXPECT_TRUE(bar->isVisible());

    // "Désactiver" switches streamer mode off and keeps the switches.
    QMetaObject::invokeMethod(root->findChild<QObject*>(QStringLiteral("qvStreamerDisable")), "clicked");
    EXPECT_FALSE(streamer->config().enabled);
    EXPECT_FALSE(streamer->config().hidePersonal);
    EXPECT_FALSE(masked("invite"));
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(ViewsTest, ThemeAnimatesTowardsTheNewPaletteAndScopesInherit)
{
    load();
    const QvPalette midnight = QvPalette::fromName(QStringLiteral("midnight"));
    const QvPalette ivory = QvPalette::fromName(QStringLiteral("ivory"));
    EXPECT_EQ(QvTheme::paletteOf(page), midnight);

    root->setProperty("targetPalette", QVariant::fromValue(ivory));
    driver.step(110);
    const QvPalette half = QvTheme::paletteOf(page);
    EXPECT_NEAR(half.background().redF(), midnight.lerp(ivory, 0.5).background().redF(), 0.03);
    driver.step(110);
    EXPECT_EQ(QvTheme::paletteOf(page), ivory);

    // A subtree with its own theme (a profile card) keeps it; the rest follows the window.
    QvRoute* route = navigator->pushPage(component("card"));
    QQuickItem* inner = route->content()->findChild<QQuickItem*>("code");
    QvTheme::attachedTo(route->content())->setPalette(midnight);
    EXPECT_EQ(QvTheme::paletteOf(inner), midnight);
    EXPECT_EQ(QvTheme::paletteOf(page), ivory);

    // Without motion the switch is immediate.
    QCoro::waitFor(motion->setPreference(AppMotionPreference::off));
    root->setProperty("targetPalette", QVariant::fromValue(QvPalette::fromName(QStringLiteral("ocean"))));
    EXPECT_EQ(QvTheme::paletteOf(page).name(), "ocean");
}

TEST_F(ViewsTest, EntranceReplaysOnlyForANewTriggerAndOnlyWithMotion)
{
    load();
    QQuickItem* entrance = navigator->pushPage(component("entrance"))->content();
    auto progress = [entrance] { return entrance->property("progress").toDouble(); };
    EXPECT_DOUBLE_EQ(progress(), 1.0); // the first build shows the end state

    entrance->setProperty("trigger", 1);
    driver.step(90);
    EXPECT_GT(progress(), 0.0);
    EXPECT_LT(progress(), 1.0);
    driver.step(100);
    EXPECT_DOUBLE_EQ(progress(), 1.0);

    entrance->setProperty("trigger", 1); // equal: no replay
    driver.step(10);
    EXPECT_DOUBLE_EQ(progress(), 1.0);

    // Motion switched off mid-entrance ends it at once, and later triggers do not move it.
    entrance->setProperty("trigger", 2);
    driver.step(40);
    EXPECT_LT(progress(), 1.0);
    QCoro::waitFor(motion->setPreference(AppMotionPreference::off));
    EXPECT_DOUBLE_EQ(progress(), 1.0);
    entrance->setProperty("trigger", 3);
    driver.step(10);
    EXPECT_DOUBLE_EQ(progress(), 1.0);
}

TEST_F(ViewsTest, AnimationSwitchHoldsEveryAnimationOfItsContentAndLetsThemGoOn)
{
    load();
    QQuickItem* held = navigator->pushPage(component("animationSwitch"))->content();
    auto* loop = held->findChild<QObject*>(QStringLiteral("loop"));
    auto* later = held->findChild<QObject*>(QStringLiteral("later"));
    ASSERT_TRUE(loop && later);
    auto* box = qobject_cast<QQuickItem*>(loop->parent());
    driver.step(100);
    const double x = box->x();
    EXPECT_GT(x, 0.0);

    held->setProperty("stopped", true);
    driver.step(200);
    EXPECT_DOUBLE_EQ(box->x(), x); // the loop holds where it was
    QMetaObject::invokeMethod(later, "start"); // started while held: held at once
    driver.step(200);
    EXPECT_DOUBLE_EQ(box->opacity(), 0.0);
    box->setProperty("y", 50); // through QML, where behaviours act: it jumps to its end
    driver.step(10);
    EXPECT_DOUBLE_EQ(box->y(), 50.0);

    held->setProperty("stopped", false);
    driver.step(100);
    EXPECT_GT(box->x(), x);
    EXPECT_GT(box->opacity(), 0.0);
    box->setProperty("y", 0); // behaviours animate again
    driver.step(100);
    EXPECT_GT(box->y(), 0.0);
    EXPECT_LT(box->y(), 50.0);
}

TEST_F(ViewsTest, ThemeMovingWhenMotionStopsJumpsToItsTarget)
{
    load();
    root->setProperty("targetPalette", QVariant::fromValue(QvPalette::fromName(QStringLiteral("jade"))));
    driver.step(50);
    EXPECT_EQ(QvTheme::paletteOf(page).name(), "midnight");
    QCoro::waitFor(motion->setPreference(AppMotionPreference::reduced));
    EXPECT_EQ(QvTheme::paletteOf(page), QvPalette::fromName(QStringLiteral("jade")));
}

} // namespace
