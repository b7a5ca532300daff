// The message media views drawn offscreen: the image grid's four tiles and veil, a tap opening the viewer
// on that image with every address, the viewer's arrows and zoom limits, the attachment card's labels.
#include "support/drawn_item.h"
#include "ui/conversations/media/message_media_access.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <gtest/gtest.h>

namespace qv::conversations::media {
namespace {

const char* kMediaRoot = R"(
import QtQuick
import Quorvane.Foundation
import Quorvane.Conversations

QvWindowRoot {
    width: 1000
    height: 700
    initialPage: Component {
        Column {
            spacing: 10
            MessageImageGrid {
                objectName: "grid"
                addresses: ["https://cdn.example.org/1.png", "https://cdn.example.org/2.png", "https://cdn.example.org/3.png",
                            "https://cdn.example.org/4.png", "https://cdn.example.org/5.png"]
            }
            AttachmentCard { objectName: "file"; name: "compte.rendu.PDF"; size: 1536; address: "" }
        }
    }
}
)";

QQuickItem* findItem(QQuickItem* from, const QString& name)
{
    return qv::test::drawnItem(from, name);
}

class MessageMediaViews : public testing::Test
{
protected:
    void SetUp() override
    {
        MessageMediaAccess access;
        access.imageSource = [](const QString&) { return QUrl(); };   // nothing is loaded
        MessageMediaAccess::setDefault(access);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(kMediaRoot, QUrl(QStringLiteral("qrc:/media-test/Root.qml")));
        root.reset(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_TRUE(root) << qPrintable(component.errorString());
        root->setParentItem(window.contentItem());
        window.resize(1000, 700);
        window.show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        root.reset();
        MessageMediaAccess::setDefault({});
    }
    QQuickItem* item(const QString& name) { return findItem(window.contentItem(), name); }
    QString textIn(const QString& name)
    {
        QQuickItem* holder = item(name);
        if (!holder)
            return {};
        for (QQuickItem* child : holder->childItems())
            if (child->property("text").isValid())
                return child->property("text").toString();
        return holder->property("text").toString();
    }
    void tap(QQuickItem* target)
    {
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
        QCoreApplication::processEvents();
    }

    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
};

TEST_F(MessageMediaViews, FiveImagesShowFourTilesAndTheViewerReachesTheFifth)
{
    ASSERT_TRUE(item(QStringLiteral("image-tile-3")));
    EXPECT_FALSE(item(QStringLiteral("image-tile-4")));
    QQuickItem* fourth = item(QStringLiteral("image-tile-3"));
    QQuickItem* veil = findItem(fourth, QStringLiteral("image-veil"));
    ASSERT_TRUE(veil);
    EXPECT_TRUE(veil->isVisible());
    EXPECT_EQ(veil->childItems().value(0)->property("text").toString(), QStringLiteral("+1"));
    EXPECT_FALSE(findItem(item(QStringLiteral("image-tile-0")), QStringLiteral("image-veil"))->isVisible());

    tap(fourth);
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("media-viewer")) != nullptr; }));
    EXPECT_EQ(textIn(QStringLiteral("viewer-counter")), QStringLiteral("4 / 5"));
    EXPECT_TRUE(item(QStringLiteral("viewer-previous"))->isVisible());
    EXPECT_TRUE(item(QStringLiteral("viewer-next"))->isVisible());

    tap(item(QStringLiteral("viewer-next")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return textIn(QStringLiteral("viewer-counter")) == QStringLiteral("5 / 5"); }));
    EXPECT_TRUE(item(QStringLiteral("viewer-previous"))->isVisible());
    EXPECT_FALSE(item(QStringLiteral("viewer-next"))->isVisible());

    // Zoom stays between the fitted size and four times it.
    QObject* dialog = item(QStringLiteral("media-viewer"))->parentItem();
    QQuickItem* pager = item(QStringLiteral("media-pager"));
    ASSERT_TRUE(pager);
    // The slide ends with the last page filling the pager, wherever the list's origin lies.
    QQuickItem* last = item(QStringLiteral("viewer-image-4"));
    ASSERT_TRUE(last);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return std::abs(last->mapToScene(QPointF()).x() - pager->mapToScene(QPointF()).x()) < 0.5
            && !pager->property("moving").toBool();
    })) << last->mapToScene(QPointF()).x();
    QObject* viewer = nullptr;
    for (QObject* candidate = pager; candidate && !viewer; candidate = candidate->parent())
        if (candidate->metaObject()->indexOfMethod("zoomTo(QVariant)") >= 0)
            viewer = candidate;
    ASSERT_TRUE(viewer) << (dialog ? qPrintable(dialog->objectName()) : "");
    QMetaObject::invokeMethod(viewer, "zoomTo", Q_ARG(QVariant, 2.0));
    QQuickItem* page = pager->property("currentItem").value<QQuickItem*>();
    EXPECT_DOUBLE_EQ(page->property("zoom").toDouble(), 2.0);
    QMetaObject::invokeMethod(viewer, "zoomTo", Q_ARG(QVariant, 9.0));
    EXPECT_DOUBLE_EQ(page->property("zoom").toDouble(), 4.0);
    QMetaObject::invokeMethod(viewer, "zoomTo", Q_ARG(QVariant, 0.2));
    EXPECT_DOUBLE_EQ(page->property("zoom").toDouble(), 1.0);

    // A plain wheel zooms, and the point under the pointer stays where it is from one step to the next.
    QQuickItem* flick = item(QStringLiteral("viewer-image-4"))->parentItem()->parentItem();
    ASSERT_TRUE(flick && flick->property("contentX").isValid());
    const QPointF at(700, 300);
    const auto wheel = [&](Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(at, window.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&window, &event);
        QCoreApplication::processEvents();
    };
    const auto fractionUnder = [&] {
        const QPointF local = flick->mapFromScene(at);
        return QPointF((flick->property("contentX").toDouble() + local.x()) / flick->property("contentWidth").toDouble(),
                       (flick->property("contentY").toDouble() + local.y()) / flick->property("contentHeight").toDouble());
    };
    wheel(Qt::NoModifier);
    EXPECT_NEAR(page->property("zoom").toDouble(), 1.2, 1e-9);
    const QPointF before = fractionUnder();
    wheel(Qt::ControlModifier);
    EXPECT_NEAR(page->property("zoom").toDouble(), 1.44, 1e-9);
    EXPECT_NEAR(fractionUnder().x(), before.x(), 1e-6);
    EXPECT_NEAR(fractionUnder().y(), before.y(), 1e-6);
    QMetaObject::invokeMethod(viewer, "zoomTo", Q_ARG(QVariant, 1.0));

    tap(item(QStringLiteral("viewer-close")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("media-viewer")) == nullptr; }));
}

TEST_F(MessageMediaViews, AttachmentCardShowsKindSizeAndIcon)
{
    QQuickItem* card = item(QStringLiteral("file"));
    ASSERT_TRUE(card);
    EXPECT_EQ(findItem(card, QStringLiteral("attachment-detail"))->property("text").toString(), QStringLiteral("PDF · 1.5 Ko"));
    EXPECT_TRUE(findItem(card, QStringLiteral("attachment-icon-pdf")));
    EXPECT_LE(card->width(), 280);
}


// A tile's picture is cut to its rounded corners (a plain clip is square): the corner shows what is behind
// the tile, the middle the picture.
TEST(MessageImageTileLook, ThePictureIsCutToTheRoundedCorners)
{
    QTemporaryDir folder;
    QImage red(200, 200, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString file = folder.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(red.save(file));
    MessageMediaAccess access;
    access.imageSource = [file](const QString&) { return QUrl::fromLocalFile(file); };
    MessageMediaAccess::setDefault(access);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import Quorvane.Conversations
Rectangle {
    width: 400; height: 400; color: "black"
    MessageImageTile { objectName: "tile"; x: 20; y: 20; width: 300; tileHeight: 292; height: 292; address: "https://cdn.example.org/red.png" }
}
)", QUrl(QStringLiteral("qrc:/media-test/Tile.qml")));
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_TRUE(root) << qPrintable(component.errorString());
    QQuickWindow window;
    root->setParentItem(window.contentItem());
    window.resize(400, 400);
    window.show();
    QImage shot;
    // The canvas paints on a later frame than the one that shows it.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        shot = window.grabWindow();
        return shot.pixelColor(20 + 150, 20 + 146) == QColor(Qt::red);
    }, 5000));
    EXPECT_NE(shot.pixelColor(20 + 1, 20 + 1), QColor(Qt::red));
    EXPECT_NE(shot.pixelColor(20 + 298, 20 + 290), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(20 + 150, 20 + 1), QColor(Qt::red));
    MessageMediaAccess::setDefault({});
}

} // namespace
} // namespace qv::conversations::media
