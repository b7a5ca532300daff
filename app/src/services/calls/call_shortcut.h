#pragma once
// The mute and deafen shortcuts of a call: a logical key plus the four modifiers, with the text form kept in
// "call-preferences.json", a label in the interface language, and the rules that turn a key event into a
// shortcut.
//
// Logical keys are identified by a 64-bit id of the application's keyboard layer: a character key is the
// code point of its lower-case character (space 32, "m" 109); other keys have fixed ids above the Unicode
// range. Everything that turns a toolkit key event into such an id lives in `KeyboardKeys`.
#include <QString>
#include <QtCore/qnamespace.h>

#include <optional>

namespace KeyboardKeys {

inline constexpr qint64 space = 0x20;
inline constexpr qint64 controlLeft = 0x200000100;
inline constexpr qint64 controlRight = 0x200000101;
inline constexpr qint64 shiftLeft = 0x200000102;
inline constexpr qint64 shiftRight = 0x200000103;
inline constexpr qint64 altLeft = 0x200000104;
inline constexpr qint64 altRight = 0x200000105;
inline constexpr qint64 metaLeft = 0x200000106;
inline constexpr qint64 metaRight = 0x200000107;

// The modifier keys held while a key event happens.
struct Held {
    bool control = false;
    bool alt = false;
    bool shift = false;
    bool meta = false;
};

// True for the named (non-character) keys the layer defines.
bool isNamedKey(qint64 id);
// The display label of a key: its upper-case character, or the name of a named key in the interface language;
// empty when the layer has none.
QString label(qint64 id);
// The logical key of a toolkit key event. The toolkit's key code does not tell left from right, so the
// side of Control, Shift, Alt and Meta comes from the native codes: the X11/Wayland key symbol
// (`nativeVirtualKey`), else the Windows virtual key or the scan code with its extended-key bit
// (`nativeScanCode`); left when none tells. 0 for a key the layer does not know.
qint64 fromQtKey(int qtKey, quint32 nativeScanCode, quint32 nativeVirtualKey);
Held heldFromQt(Qt::KeyboardModifiers modifiers);

} // namespace KeyboardKeys

class CallShortcut
{
public:
    explicit CallShortcut(qint64 key, bool control = false, bool alt = false, bool shift = false, bool meta = false)
        : _key(key), _control(control), _alt(alt), _shift(shift), _meta(meta)
    {
    }

    // "space", "control", "alt", a single character, or "key:<id>:<flags>"; none for anything else.
    static std::optional<CallShortcut> parse(const std::optional<QString>& text);
    // A modifier key does not count as its own modifier (left Control alone is that key without Ctrl).
    static CallShortcut fromEvent(qint64 key, const KeyboardKeys::Held& held);

    qint64 key() const { return _key; }
    bool control() const { return _control; }
    bool alt() const { return _alt; }
    bool shift() const { return _shift; }
    bool meta() const { return _meta; }

    // "key:" id ":" flags (Ctrl 1, Alt 2, Shift 4, Meta 8); two shortcuts are the same when these are equal.
    QString encoded() const;
    // Ctrl or Meta with K or R: kept for global search and restart.
    bool reserved() const;
    // "Ctrl + Maj + M" in the interface language; "Touche" stands for a key without a label.
    QString label() const;
    bool matches(qint64 key, const KeyboardKeys::Held& held) const;

private:
    qint64 _key;
    bool _control;
    bool _alt;
    bool _shift;
    bool _meta;
};
