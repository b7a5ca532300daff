#pragma once
// What a shown window's scene holds for its next frame: the items changed since its last frame and the items
// waiting to be laid out, as the engine reads them before it asks for a frame. Empty: nothing asks the window
// for a frame, and one asked for would draw the same picture again. Each item is named by its object name (or
// its type) and its nearest named parents, so that a failure says what changed.
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QtQuick/private/qquickitem_p.h>
#include <QtQuick/private/qquickwindow_p.h>

namespace qv::test {

inline QString sceneItemName(QQuickItem* item)
{
    QString name = item->objectName().isEmpty() ? QString::fromLatin1(item->metaObject()->className()) : item->objectName();
    for (QQuickItem* parent = item->parentItem(); parent; parent = parent->parentItem())
        if (!parent->objectName().isEmpty())
            name += QLatin1Char('<') + parent->objectName();
    return name;
}

inline QStringList sceneChanges(QQuickWindow& window)
{
    QStringList changes;
    QQuickWindowPrivate* scene = QQuickWindowPrivate::get(&window);
    for (QQuickItem* item = scene->dirtyItemList; item; item = QQuickItemPrivate::get(item)->nextDirtyItem)
        changes << QStringLiteral("changed: ") + sceneItemName(item);
    for (QQuickItem* item : scene->itemsToPolish)
        changes << QStringLiteral("to lay out: ") + sceneItemName(item);
    return changes;
}

// Draws frames until the scene holds nothing more (pictures loaded, lists laid out); false when it never settles.
// At least one frame is drawn: a window not drawn yet (its first exposure's frame still to come) holds no changed
// item, and would draw that frame later, in what the caller measures.
inline bool drawUntilStill(QQuickWindow& window, int frames = 50)
{
    for (int i = 0; i < frames; ++i) {
        if (i > 0 && sceneChanges(window).isEmpty())
            return true;
        QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
        window.update();
        if (!swapped.wait(5000))
            return false;
    }
    return sceneChanges(window).isEmpty();
}

// Draws the frames the window still owes until nothing waits to be laid out, so that every item stands where the
// member sees it. Positioners and layouts place what changed only in the next frame: a list built again keeps its
// rows stacked at its top until then, and a click sent at an item's place before that frame reaches another item,
// or none, depending on whether the frame came in time. False when the window draws no frame (not shown).
inline bool drawPendingLayout(QQuickWindow& window, int frames = 10)
{
    QQuickWindowPrivate* scene = QQuickWindowPrivate::get(&window);
    for (int i = 0; i < frames && !scene->itemsToPolish.isEmpty(); ++i) {
        QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
        window.update();
        if (!swapped.wait(5000))
            return false;
    }
    return scene->itemsToPolish.isEmpty();
}

// A click at the middle of `item` where the window draws it, as a member makes it: on the window laid out.
inline bool clickWhereDrawn(QQuickWindow& window, QQuickItem* item, Qt::MouseButton button = Qt::LeftButton,
                            Qt::KeyboardModifiers modifiers = {})
{
    if (!item || !drawPendingLayout(window))
        return false;
    QTest::mouseClick(&window, button, modifiers, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    return true;
}

} // namespace qv::test
