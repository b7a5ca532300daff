#pragma once
// Drives a view's rows that a repeater places straight in a layout. A change of the repeater's model takes rows
// out; the layout may still hold them while they are freed, and a resize before its next arranging pass (of the
// layout, or of a layout around it, which asks it for its size) reads them. rowsAfterAResizeRightAfter runs the
// change, frees what it took out at once, widens the outermost layout around each such layout (as a resize of
// the window would) before any arranging pass, then draws a frame, and checks that each such layout shows its
// repeater's rows one after the other. Run under poisoned freed memory (freed_memory_poisoned.h), a layout
// still holding a freed row crashes.
#include <QCoreApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include <functional>

namespace qv::test {

inline bool isQuickLayout(const QQuickItem* item)
{
    return item && item->inherits("QQuickLayout");
}

// The repeaters under `from` whose rows sit straight in a layout.
inline QList<QQuickItem*> layoutRepeaters(QQuickItem* from)
{
    QList<QQuickItem*> found;
    if (from->inherits("QQuickRepeater") && isQuickLayout(from->parentItem()))
        found << from;
    for (QQuickItem* child : from->childItems())
        found << layoutRepeaters(child);
    return found;
}

// The number of rows those repeaters hold after the change (each layout's shown rows checked in order).
inline int rowsAfterAResizeRightAfter(QQuickWindow& window, QQuickItem* view, const std::function<void()>& change)
{
    QList<QPointer<QQuickItem>> outermost;
    for (QQuickItem* repeater : layoutRepeaters(view)) {
        QQuickItem* layout = repeater->parentItem();
        while (isQuickLayout(layout->parentItem()))
            layout = layout->parentItem();
        if (!outermost.contains(layout))
            outermost << layout;
    }
    EXPECT_FALSE(outermost.isEmpty()) << "no rows in a layout";
    change();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QPointer<QQuickItem>& layout : outermost)
        if (layout)
            layout->setWidth(layout->width() + 1);
    // Drawing a frame arranges what the change left to arrange.
    EXPECT_FALSE(window.grabWindow().isNull());
    int rows = 0;
    for (QQuickItem* repeater : layoutRepeaters(view)) {
        const bool vertical = repeater->parentItem()->inherits("QQuickColumnLayout");
        const int count = repeater->property("count").toInt();
        qreal end = -1;
        for (int i = 0; i < count; ++i) {
            QQuickItem* row = nullptr;
            QMetaObject::invokeMethod(repeater, "itemAt", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, i));
            if (!row || !row->isVisible())
                continue;
            const qreal start = vertical ? row->y() : row->x();
            EXPECT_GE(start, end - 0.5) << "row " << i << " of " << count << " overlaps the one before";
            end = start + (vertical ? row->height() : row->width());
        }
        rows += count;
    }
    return rows;
}

} // namespace qv::test
