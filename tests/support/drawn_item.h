#pragma once
// The item of that object name drawn under `from`, searched through the visual tree: delegates of repeaters
// and views, and items of loaders, are not QObject children of what holds them, so `findChild` misses them.
#include <QQuickItem>
#include <QUrl>

namespace qv::test {

inline QQuickItem* drawnItem(QQuickItem* from, const QString& name)
{
    if (!from)
        return nullptr;
    if (from->objectName() == name)
        return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* found = drawnItem(child, name))
            return found;
    return nullptr;
}

// The object of that name under `from`, items and their non-visual parts alike (a dialog's model, a timer): the
// visual tree first, then the QObject children that are not items.
inline QObject* namedObject(QObject* from, const QString& name)
{
    if (from->objectName() == name)
        return from;
    if (auto* fromItem = qobject_cast<QQuickItem*>(from))
        for (QQuickItem* child : fromItem->childItems())
            if (QObject* found = namedObject(child, name))
                return found;
    for (QObject* child : from->children())
        if (!qobject_cast<QQuickItem*>(child))
            if (QObject* found = namedObject(child, name))
                return found;
    return nullptr;
}

// Whether `item` or an item drawn under it is a shown, loaded SVG picture (the project's tinted icons).
inline bool drawsSvgPicture(QQuickItem* item)
{
    if (!item)
        return false;
    if (item->inherits("QQuickImage") && item->isVisible() && item->property("status").toInt() == 1
        && item->property("source").toUrl().toString().endsWith(u".svg"))
        return true;
    for (QQuickItem* child : item->childItems())
        if (drawsSvgPicture(child))
            return true;
    return false;
}

// The characters of symbol blocks (arrows, shapes, dingbats, emoji: U+2000 and above) in the texts of `item`
// and the items under it: an icon written as a character instead of a picture.
inline QString symbolsIn(QQuickItem* item)
{
    QString found;
    if (!item)
        return found;
    for (const char32_t codePoint : item->property("text").toString().toUcs4())
        if (codePoint >= 0x2000 && codePoint != 0x2019 && codePoint != 0x2026 && codePoint != 0x202F)
            found += QString::fromUcs4(&codePoint, 1);
    for (QQuickItem* child : item->childItems())
        found += symbolsIn(child);
    return found;
}

} // namespace qv::test
