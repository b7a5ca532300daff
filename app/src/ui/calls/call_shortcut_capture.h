#pragma once
// The key-taking part of the call shortcut field's capture dialog: it takes every key event that reaches it
// (so Escape, the function keys and the arrows can be chosen, and nothing else acts on them), reads the native
// key codes so that the left and right modifiers differ, and answers the first shortcut that is neither
// reserved nor the other action's.
#include "services/calls/call_shortcut.h"

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace qv::calls {

enum class CaptureKeyKind { down, repeat, up };

struct CaptureStep {
    // The event was one the capture acts on (a first key-down of a key that is not a modifier, or the key-up of
    // a modifier).
    bool acted = false;
    std::optional<CallShortcut> accepted;
    // Why an acted-on key was refused, as it stands.
    QString error;
};

bool isModifierKey(qint64 key);
// One key event of the capture; `otherStored` is the other action's stored shortcut.
CaptureStep captureShortcutKey(CaptureKeyKind kind, qint64 key, const KeyboardKeys::Held& held, const QString& otherStored);

} // namespace qv::calls

class CallShortcutCapture : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString otherShortcut READ otherShortcut WRITE setOtherShortcut NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)

public:
    explicit CallShortcutCapture(QQuickItem* parent = nullptr);

    QString otherShortcut() const { return _other; }
    void setOtherShortcut(const QString& other);
    QString error() const { return _error; }

signals:
    void changed();
    // The chosen shortcut in its stored form.
    void captured(const QString& encoded);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void take(QKeyEvent* event, qv::calls::CaptureKeyKind kind);

    QString _other;
    QString _error;
    bool _done = false;
};
