/*
 * Lets a screen find the nearest enclosing scope item and, through it, ask one shared object to
 * show a dialog. QML uses the attached object, which walks up the parents when created and again
 * when a watched item is re-parented. C++ uses maybeOf, a single walk that tracks nothing.
 */
#include "ui/shell/whats_new_scope.h"

#include <QMetaObject>

namespace qv::shell {

WhatsNewScopeAttached::WhatsNewScopeAttached(QObject* attachee) : QObject(attachee), _item(qobject_cast<QQuickItem*>(attachee))
{
    resolve();
}

void WhatsNewScopeAttached::watch(QQuickItem* item)
{
    // A screen is often made before it is put in its place: follow every re-parenting up the chain.
    _watching.push_back(connect(item, &QQuickItem::parentChanged, this, &WhatsNewScopeAttached::resolve));
}

void WhatsNewScopeAttached::resolve()
{
    // Old connections go first; otherwise items that left the chain would still trigger a walk.
    for (const auto& connection : _watching) {
        disconnect(connection);
    }
    _watching.clear();
    WhatsNewScope* found = nullptr;
    for (QQuickItem* item = _item; item; item = item->parentItem()) {
        // The attached item itself is skipped, so a scope does not find itself, as in maybeOf.
        if (item != _item.data()) {
            if (auto* scope = qobject_cast<WhatsNewScope*>(item)) {
                found = scope;
                // Stopping before watch() is enough: moves above the found scope cannot change
                // which one is nearest.
                break;
            }
        }
        watch(item);
    }
    if (found != _scope) {
        _scope = found;
        emit scopeChanged();
    }
}

WhatsNewScope::WhatsNewScope(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, false);
}

WhatsNewScope* WhatsNewScope::maybeOf(QObject* context)
{
    auto* item = qobject_cast<QQuickItem*>(context);
    for (QQuickItem* above = item ? item->parentItem() : nullptr; above; above = above->parentItem()) {
        if (auto* scope = qobject_cast<WhatsNewScope*>(above)) {
            return scope;
        }
    }
    return nullptr;
}

WhatsNewScopeAttached* WhatsNewScope::qmlAttachedProperties(QObject* object)
{
    return new WhatsNewScopeAttached(object);
}

void WhatsNewScope::setOpener(QObject* opener)
{
    if (opener == _opener) {
        return;
    }
    _opener = opener;
    emit openerChanged();
}

void WhatsNewScope::open()
{
    if (_opener) {
        QMetaObject::invokeMethod(_opener, "openWhatsNew");
    }
}

} // namespace qv::shell
