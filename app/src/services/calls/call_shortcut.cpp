/*
 * Turns key presses into call shortcuts, stores them as text and shows them to the user. A toolkit
 * event passes through fromQtKey and heldFromQt, giving a 64-bit key id and four held flags, which
 * fromEvent combines into a CallShortcut. Character keys use their lower-case code point as id,
 * while named keys sit above namedBase, so the two ranges cannot collide. encoded writes the
 * "key:id:flags" form that parse reads back, and matches compares shortcuts through that same
 * text. The modifier and named-key tables serve both recognition and labels, so a new entry gains
 * both at once.
 */
#include "services/calls/call_shortcut.h"

#include "core/whole_match.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"

#include <QChar>
#include <QStringList>

#include <array>

namespace KeyboardKeys {

namespace {

// Named keys other than the modifiers keep the toolkit's key code in their low bits, above Unicode.
constexpr qint64 namedBase = 0x100000000;

struct NamedKey {
    int qtKey;
    const char16_t* label; // a French key, translated when the label is read (the keys' own marks as written)
};

// The keys a shortcut may use besides characters and the modifiers.
constexpr std::array namedKeys{
    NamedKey{Qt::Key_Escape, QV_TR_KEY(u"Échap")},
    NamedKey{Qt::Key_Tab, QV_AS_WRITTEN(u"Tab")},
    NamedKey{Qt::Key_Backspace, QV_TR_KEY(u"Retour arrière")},
    NamedKey{Qt::Key_Return, QV_TR_KEY(u"Entrée")},
    NamedKey{Qt::Key_Enter, QV_TR_KEY(u"Entrée (pavé numérique)")},
    NamedKey{Qt::Key_Insert, QV_TR_KEY(u"Inser")},
    NamedKey{Qt::Key_Delete, QV_TR_KEY(u"Suppr")},
    NamedKey{Qt::Key_Pause, QV_AS_WRITTEN(u"Pause")},
    NamedKey{Qt::Key_Print, QV_TR_KEY(u"Impr. écran")},
    NamedKey{Qt::Key_Home, QV_TR_KEY(u"Début")},
    NamedKey{Qt::Key_End, QV_TR_KEY(u"Fin")},
    NamedKey{Qt::Key_Left, QV_TR_KEY(u"Flèche gauche")},
    NamedKey{Qt::Key_Up, QV_TR_KEY(u"Flèche haut")},
    NamedKey{Qt::Key_Right, QV_TR_KEY(u"Flèche droite")},
    NamedKey{Qt::Key_Down, QV_TR_KEY(u"Flèche bas")},
    NamedKey{Qt::Key_PageUp, QV_TR_KEY(u"Page préc.")},
    NamedKey{Qt::Key_PageDown, QV_TR_KEY(u"Page suiv.")},
    NamedKey{Qt::Key_CapsLock, QV_TR_KEY(u"Verr. maj.")},
    NamedKey{Qt::Key_NumLock, QV_TR_KEY(u"Verr. num.")},
    NamedKey{Qt::Key_ScrollLock, QV_TR_KEY(u"Arrêt défil.")},
    NamedKey{Qt::Key_Menu, QV_AS_WRITTEN(u"Menu")},
};

struct Modifier {
    qint64 left;
    qint64 right;
    const char16_t* leftLabel;
    const char16_t* rightLabel;
};

constexpr std::array modifiers{
    Modifier{controlLeft, controlRight, QV_TR_KEY(u"Ctrl gauche"), QV_TR_KEY(u"Ctrl droit")},
    Modifier{shiftLeft, shiftRight, QV_TR_KEY(u"Maj gauche"), QV_TR_KEY(u"Maj droite")},
    Modifier{altLeft, altRight, QV_TR_KEY(u"Alt gauche"), QV_TR_KEY(u"Alt droit")},
    Modifier{metaLeft, metaRight, QV_TR_KEY(u"Win gauche"), QV_TR_KEY(u"Win droite")},
};

bool isFunctionKey(int qtKey)
{
    return qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24;
}

// X11/Wayland key symbols and Windows virtual keys of the left and right keys, and the Windows scan code
// of the right key (extended-key bit included where the key has it).
struct Sides {
    quint32 leftSymbol;
    quint32 rightSymbol;
    quint32 leftVirtualKey;
    quint32 rightVirtualKey;
    quint32 rightScanCode;
};

// The virtual key decides when it names a side; otherwise the scan code does, and anything
// unrecognised counts as left. For Control, a virtual key of 0x11 fits neither side, so scan code
// 0x11D gives the right key and 0x1D the left.
qint64 sided(qint64 left, qint64 right, const Sides& sides, quint32 scanCode, quint32 virtualKey)
{
    if (virtualKey == sides.rightSymbol || virtualKey == sides.rightVirtualKey)
        return right;
    if (virtualKey == sides.leftSymbol || virtualKey == sides.leftVirtualKey)
        return left;
    return scanCode == sides.rightScanCode ? right : left;
}

} // namespace

bool isNamedKey(qint64 id)
{
    for (const Modifier& modifier : modifiers) {
        if (id == modifier.left || id == modifier.right)
            return true;
    }
    if (id <= namedBase)
        return false;
    // The bound keeps the later casts to int from truncating a large id into a value that happens
    // to match a listed key.
    const qint64 qtKey = id - namedBase;
    if (qtKey > 0x1FFFFFF)
        return false;
    if (isFunctionKey(int(qtKey)))
        return true;
    for (const NamedKey& named : namedKeys) {
        if (named.qtKey == qtKey)
            return true;
    }
    return false;
}

// Returns an empty string when the id has nothing displayable; CallShortcut::label then falls back
// to a generic word.
QString label(qint64 id)
{
    const AppLanguage& language = AppLanguage::current();
    if (id == space)
        return language.text(QStringLiteral(QV_TR_KEY("Espace")));
    for (const Modifier& modifier : modifiers) {
        if (id == modifier.left)
            return language.text(QString::fromUtf16(modifier.leftLabel));
        if (id == modifier.right)
            return language.text(QString::fromUtf16(modifier.rightLabel));
    }
    if (id > namedBase && isNamedKey(id)) {
        const int qtKey = int(id - namedBase);
        // Function keys have consecutive codes, so the number is an offset: F5 is four past F1,
        // giving 4 + 1 = 5.
        if (isFunctionKey(qtKey))
            return QStringLiteral("F") + QString::number(qtKey - Qt::Key_F1 + 1);
        for (const NamedKey& named : namedKeys) {
            if (named.qtKey == qtKey)
                return language.text(QString::fromUtf16(named.label));
        }
    }
    // The range test must come before the casts to char32_t, which would drop the high bits of a
    // larger id and label it as some unrelated character.
    if (id > 0x20 && id <= 0x10FFFF && QChar::isPrint(char32_t(id)) && !QChar::isSpace(char32_t(id))) {
        const char32_t upper = QChar::toUpper(char32_t(id));
        // Built from UCS-4 because a code point above 0xFFFF takes two QChars.
        return QString::fromUcs4(&upper, 1);
    }
    return {};
}

// Returns 0 for a key that cannot be used, a value parse also refuses as an id.
qint64 fromQtKey(int qtKey, quint32 nativeScanCode, quint32 nativeVirtualKey)
{
    switch (qtKey) {
    case Qt::Key_Control:
        // The braces fill Sides by position: left and right symbol, left and right virtual key,
        // then right scan code.
        return sided(controlLeft, controlRight, {0xFFE3, 0xFFE4, 0xA2, 0xA3, 0x11D}, nativeScanCode, nativeVirtualKey);
    case Qt::Key_Shift:
        return sided(shiftLeft, shiftRight, {0xFFE1, 0xFFE2, 0xA0, 0xA1, 0x36}, nativeScanCode, nativeVirtualKey);
    case Qt::Key_Alt:
        return sided(altLeft, altRight, {0xFFE9, 0xFFEA, 0xA4, 0xA5, 0x138}, nativeScanCode, nativeVirtualKey);
    case Qt::Key_AltGr:
        return altRight;
    case Qt::Key_Meta:
        return sided(metaLeft, metaRight, {0xFFEB, 0xFFEC, 0x5B, 0x5C, 0x15C}, nativeScanCode, nativeVirtualKey);
    case Qt::Key_Super_L:
        return metaLeft;
    case Qt::Key_Super_R:
        return metaRight;
    default:
        break;
    }
    // Lower-casing gives each letter one id: Qt::Key_A is 0x41 and becomes 0x61, the same id parse
    // gets from "A" or "a".
    if (qtKey > 0 && qtKey <= 0x10FFFF) {
        const char32_t lower = QChar::toLower(char32_t(qtKey));
        return qint64(lower);
    }
    // Escape, 0x01000000 in Qt, becomes 0x101000000. Only codes that isNamedKey accepts get
    // through, so parse can read back what is encoded here.
    const qint64 named = namedBase + qtKey;
    return qtKey > 0 && isNamedKey(named) ? named : 0;
}

Held heldFromQt(Qt::KeyboardModifiers modifiers)
{
    // Control, alt, shift, meta is also the order of the CallShortcut arguments. All four are
    // booleans, so a swap would still compile. Other Qt modifiers, such as the keypad one, are
    // dropped.
    return {modifiers.testFlag(Qt::ControlModifier), modifiers.testFlag(Qt::AltModifier),
            modifiers.testFlag(Qt::ShiftModifier), modifiers.testFlag(Qt::MetaModifier)};
}

} // namespace KeyboardKeys

namespace {

// Accepts code points from space upwards, leaving out delete and the C1 controls (0x7F to 0x9F)
// and the surrogates, which are not characters by themselves.
bool acceptedUnknownId(qint64 id)
{
    return id >= 32 && id <= 0x10FFFF && !(id >= 0x7F && id <= 0x9F) && !(id >= 0xD800 && id <= 0xDFFF);
}

} // namespace

// Reads the plain words, a single character, or the encoded form; absent, empty or malformed text
// gives nullopt. The first two kinds carry no held modifiers.
std::optional<CallShortcut> CallShortcut::parse(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    if (*text == QLatin1String("space"))
        return CallShortcut(KeyboardKeys::space);
    if (*text == QLatin1String("control"))
        return CallShortcut(KeyboardKeys::controlLeft);
    if (*text == QLatin1String("alt"))
        return CallShortcut(KeyboardKeys::altLeft);
    if (text->size() == 1)
        return CallShortcut(qint64(text->at(0).toLower().unicode()));

    // Eighteen digits always fit in a qint64, so the conversion below cannot overflow. Two digits
    // allow flags up to 99, hence the separate check against 15.
    static const QRegularExpression encoded = qv::wholeRegex(QStringLiteral("key:([0-9]{1,18}):([0-9]{1,2})"));
    const QRegularExpressionMatch match = qv::wholeMatchResult(encoded, *text);
    if (!match.hasMatch())
        return std::nullopt;
    const qint64 id = match.captured(1).toLongLong();
    const int flags = match.captured(2).toInt();
    if (id <= 0 || flags > 15)
        return std::nullopt;
    if (!KeyboardKeys::isNamedKey(id) && !acceptedUnknownId(id))
        return std::nullopt;
    // The bits mirror encoded: "key:107:5" is K with control (1) and shift (4).
    return CallShortcut(id, flags & 1, flags & 2, flags & 4, flags & 8);
}

// A modifier pressed as the key itself is not also counted as held. Left Control therefore encodes
// with flags 0 whether or not the event reports control as held, and equals the shortcut parsed
// from "control".
CallShortcut CallShortcut::fromEvent(qint64 key, const KeyboardKeys::Held& held)
{
    using namespace KeyboardKeys;
    const bool isControl = key == controlLeft || key == controlRight;
    const bool isAlt = key == altLeft || key == altRight;
    const bool isShift = key == shiftLeft || key == shiftRight;
    const bool isMeta = key == metaLeft || key == metaRight;
    return CallShortcut(key, held.control && !isControl, held.alt && !isAlt, held.shift && !isShift,
                        held.meta && !isMeta);
}

QString CallShortcut::encoded() const
{
    const int flags = (_control ? 1 : 0) + (_alt ? 2 : 0) + (_shift ? 4 : 0) + (_meta ? 8 : 0);
    return QStringLiteral("key:%1:%2").arg(_key).arg(flags);
}

bool CallShortcut::reserved() const
{
    // Alt and shift are not looked at, so Ctrl+Shift+K is reserved too. Comparing with lower-case
    // letters relies on fromQtKey and on the single-character branch of parse lower-casing.
    return (_control || _meta) && (_key == 'k' || _key == 'r');
}

QString CallShortcut::label() const
{
    const AppLanguage& language = AppLanguage::current();
    QStringList parts;
    if (_control)
        parts << language.text(QStringLiteral(QV_TR_KEY("Ctrl")));
    if (_alt)
        parts << QStringLiteral(QV_AS_WRITTEN("Alt"));
    if (_shift)
        parts << language.text(QStringLiteral(QV_TR_KEY("Maj")));
    if (_meta)
        parts << QStringLiteral(QV_AS_WRITTEN("Win"));
    const QString keyLabel = KeyboardKeys::label(_key);
    parts << (keyLabel.isEmpty() ? language.text(QStringLiteral(QV_TR_KEY("Touche"))) : keyLabel);
    return parts.join(QStringLiteral(" + "));
}

bool CallShortcut::matches(qint64 key, const KeyboardKeys::Held& held) const
{
    // Going through fromEvent applies the same modifier rule to the pressed key. The held flags
    // must agree exactly: a Ctrl+K shortcut gives "key:107:1" and does not match Ctrl+Shift+K,
    // "key:107:5".
    return fromEvent(key, held).encoded() == encoded();
}
