/*
 * Walks the object tree below the item and stills what moves, remembering just what it changed
 * itself so that release undoes no one else's pause or disabling. Objects are recognised through
 * the meta-object system, by property and class names. Once seen, an animation stays connected, so
 * a later start during a hold is caught through its change signal. The lists hold guarded
 * pointers, as content may be destroyed while held.
 */
#include "ui/foundation/qv_animation_switch.h"

#include <QMetaMethod>
#include <QMetaProperty>

#include <algorithm>
#include <utility>

namespace {

// The property telling whether an animation or a moving picture is under way: "running" for animations
// and sprites, "playing" for animated pictures. Only objects that can also be paused count.
QMetaProperty goingProperty(const QObject* object)
{
    // Without a writable "paused" the object could not be held, and without a notify signal a
    // later start would go unnoticed; either way an invalid property is returned, meaning "leave
    // alone".
    const QMetaObject* meta = object->metaObject();
    const int paused = meta->indexOfProperty("paused");
    if (paused < 0 || !meta->property(paused).isWritable())
        return {};
    for (const char* name : {"running", "playing"}) {
        const int index = meta->indexOfProperty(name);
        if (index >= 0 && meta->property(index).hasNotifySignal())
            return meta->property(index);
    }
    return {};
}

bool inherits(const QObject* object, const char* className)
{
    // Climbs the base classes, since a type derived in QML reports a class name of its own.
    for (const QMetaObject* meta = object->metaObject(); meta; meta = meta->superClass()) {
        if (qstrcmp(meta->className(), className) == 0)
            return true;
    }
    return false;
}

// A behaviour or a transition: switched off, not paused.
bool isSwitchable(const QObject* object)
{
    return inherits(object, "QQuickBehavior") || inherits(object, "QQuickTransition");
}

// Animations owned by a group, a behaviour or a transition refuse to be paused alone.
bool isRootAnimation(const QObject* object)
{
    const QObject* owner = object->parent();
    // A NumberAnimation in a SequentialAnimation has an owner with "running" and "paused", so it
    // is no root; the same animation directly under an item is.
    return !owner || qobject_cast<const QQuickItem*>(owner) || (!goingProperty(owner).isValid() && !isSwitchable(owner));
}

template <typename T>
bool holds(const QList<QPointer<T>>& list, const T* object)
{
    return std::any_of(list.begin(), list.end(), [object](const QPointer<T>& p) { return p.data() == object; });
}

} // namespace

QvAnimationSwitch::QvAnimationSwitch(QQuickItem* parent) : QQuickItem(parent) {}

void QvAnimationSwitch::setStopped(bool stopped)
{
    if (_stopped == stopped)
        return;
    // Set before the sweep or release, because sweep() and _onGoingChanged() both act on this
    // flag.
    _stopped = stopped;
    if (_stopped)
        sweep();
    else
        _release();
    emit stoppedChanged();
}

void QvAnimationSwitch::componentComplete()
{
    QQuickItem::componentComplete();
    // `stopped` may have been set while the content was still being created, when a sweep could
    // miss part of it.
    if (_stopped)
        sweep();
}

void QvAnimationSwitch::itemChange(ItemChange change, const ItemChangeData& data)
{
    QQuickItem::itemChange(change, data);
    // Covers items added later, with their subtree; before completion the sweep in
    // componentComplete() does this.
    if (change == ItemChildAddedChange && _stopped && isComponentComplete())
        _visit(data.item);
}

void QvAnimationSwitch::sweep()
{
    if (!_stopped)
        return;
    // Iterates over a copy of the list, since writing properties can run handlers that add or
    // remove children.
    const auto children = this->children();
    for (QObject* child : children)
        _visit(child);
}

void QvAnimationSwitch::_visit(QObject* object)
{
    if (!object)
        return;
    _hold(object);
    const auto children = object->children();
    for (QObject* child : children)
        _visit(child);
}

void QvAnimationSwitch::_hold(QObject* object)
{
    if (isSwitchable(object)) {
        // One that was already disabled is not recorded, so release does not switch it on.
        if (object->property("enabled").toBool() && !holds(_disabled, object)) {
            object->setProperty("enabled", false);
            _disabled.append(object);
        }
        return;
    }
    const QMetaProperty going = goingProperty(object);
    if (!going.isValid() || !isRootAnimation(object))
        return;
    // Watched even when idle now, and once only: repeated sweeps must not stack up connections.
    if (!holds(_watched, object)) {
        // An animation that starts while held is held at once.
        static const QMetaMethod slot =
            staticMetaObject.method(staticMetaObject.indexOfSlot("_onGoingChanged()"));
        connect(object, going.notifySignal(), this, slot);
        _watched.append(object);
    }
    // An animation someone else paused is left out of _paused and so stays paused after release.
    if (going.read(object).toBool() && !object->property("paused").toBool()) {
        object->setProperty("paused", true);
        if (!holds(_paused, object))
            _paused.append(object);
    }
}

void QvAnimationSwitch::_onGoingChanged()
{
    // The connection outlives the hold, so starts outside one are ignored here.
    if (_stopped)
        _hold(sender());
}

void QvAnimationSwitch::_release()
{
    // The list is emptied before any property is written: should a handler stop the switch again,
    // new holds go into a fresh list.
    const auto paused = std::exchange(_paused, {});
    for (const QPointer<QObject>& object : paused) {
        // One stopped meanwhile stays stopped: only what is still held goes on.
        if (object && object->property("paused").toBool() && goingProperty(object).read(object).toBool())
            object->setProperty("paused", false);
    }
    const auto disabled = std::exchange(_disabled, {});
    for (const QPointer<QObject>& object : disabled) {
        if (object)
            object->setProperty("enabled", true);
    }
}
