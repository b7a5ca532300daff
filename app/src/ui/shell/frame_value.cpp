#include "ui/shell/frame_value.h"

namespace qv::shell {

FrameValue::FrameValue(QQuickItem* parent) : QQuickItem(parent) {}

void FrameValue::setValue(const QVariant& value)
{
    if (value == _value) {
        return;
    }
    _value = value;
    emit valueChanged();
    // Polished items are laid out before each frame is drawn; an item that leaves its window is no longer
    // polished, so a value given to a page dropped in the same turn is never taken up.
    if (isComponentComplete() && window()) {
        polish();
    } else {
        takeUp();
    }
}

void FrameValue::componentComplete()
{
    QQuickItem::componentComplete();
    takeUp();
}

void FrameValue::updatePolish()
{
    takeUp();
}

void FrameValue::takeUp()
{
    if (_shown == _value) {
        return;
    }
    _shown = _value;
    emit shownChanged();
}

} // namespace qv::shell
