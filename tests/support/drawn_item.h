#pragma once
// The item of that object name drawn under `from`, searched through the visual tree: delegates of repeaters
// and views, and items of loaders, are not QObject children of what holds them, so `findChild` misses them.
#include <QQuickItem>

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

} // namespace qv::test
