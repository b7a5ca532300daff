/*
 * Turns key events into one call shortcut, refusing reserved combinations and the one the other
 * action already holds. Each press or release goes through take(), which swallows it, translates
 * it to a key code and lets captureShortcutKey() judge it without touching the item's state. A
 * refusal only updates the error text and capture goes on; the first accepted shortcut is emitted
 * encoded and ends it.
 */
#include "ui/calls/call_shortcut_capture.h"

#include "l10n/translation_key.h"

#include <QKeyEvent>

namespace qv::calls {

bool isModifierKey(qint64 key)
{
    using namespace KeyboardKeys;
    return key == controlLeft || key == controlRight || key == shiftLeft || key == shiftRight || key == altLeft ||
           key == altRight || key == metaLeft || key == metaRight;
}

CaptureStep captureShortcutKey(CaptureKeyKind kind, qint64 key, const KeyboardKeys::Held& held, const QString& otherStored)
{
    CaptureStep step;
    // A plain key counts on press, a modifier only on release, so a modifier can be held for a
    // combination or chosen alone. For Ctrl+M, Ctrl down gives true == true and is skipped, then M
    // down gives true == false and is judged with Ctrl held.
    const bool modifier = isModifierKey(key);
    // A key the keyboard layer does not know cannot be stored: it is not acted on.
    if (key == 0 || kind == CaptureKeyKind::repeat || (kind == CaptureKeyKind::down) == modifier)
        return step;
    step.acted = true;
    const CallShortcut candidate = CallShortcut::fromEvent(key, held);
    // A stored text that does not parse gives no value, so it conflicts with nothing.
    const std::optional<CallShortcut> other = CallShortcut::parse(otherStored);
    if (candidate.reserved())
        step.error = QStringLiteral(QV_AS_WRITTEN("Ctrl+K et Ctrl+R sont réservés."));
    else if (other && other->encoded() == candidate.encoded())
        step.error = QStringLiteral(QV_AS_WRITTEN("Cette touche est déjà utilisée pour l’autre action."));
    else
        step.accepted = candidate;
    return step;
}

} // namespace qv::calls

CallShortcutCapture::CallShortcutCapture(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemIsFocusScope, false);
    setActiveFocusOnTab(true);
}

void CallShortcutCapture::setOtherShortcut(const QString& other)
{
    if (other == _other)
        return;
    _other = other;
    emit changed();
}

void CallShortcutCapture::keyPressEvent(QKeyEvent* event)
{
    take(event, event->isAutoRepeat() ? qv::calls::CaptureKeyKind::repeat : qv::calls::CaptureKeyKind::down);
}

void CallShortcutCapture::keyReleaseEvent(QKeyEvent* event)
{
    take(event, event->isAutoRepeat() ? qv::calls::CaptureKeyKind::repeat : qv::calls::CaptureKeyKind::up);
}

void CallShortcutCapture::take(QKeyEvent* event, qv::calls::CaptureKeyKind kind)
{
    // Every key is the capture's: none reaches the dialog, the window or the global call keys.
    event->accept();
    if (_done)
        return;
    const qint64 key = KeyboardKeys::fromQtKey(event->key(), event->nativeScanCode(), event->nativeVirtualKey());
    const qv::calls::CaptureStep step =
        qv::calls::captureShortcutKey(kind, key, KeyboardKeys::heldFromQt(event->modifiers()), _other);
    if (!step.acted)
        return;
    if (step.accepted) {
        // Set before the signal, so later events, such as the held Ctrl's release, cannot emit a
        // second shortcut.
        _done = true;
        emit captured(step.accepted->encoded());
        return;
    }
    if (step.error != _error) {
        _error = step.error;
        emit changed();
    }
}
