// Call shortcuts: the stored text forms, the reserved combinations, labels, and keys from toolkit events.
#include "services/calls/call_shortcut.h"

#include <gtest/gtest.h>

namespace {

using namespace KeyboardKeys;

// Runs each stored text through parse and checks what comes back. Refusal is an empty optional, so
// a missing text, an empty one and a malformed one all end the same way.
TEST(CallShortcut, ParsesStoredForms)
{
    // One row of the table. The reserved flag is compared for accepted texts alone, so it stays
    // false on refused rows.
    struct Case {
        std::optional<QString> text;
        std::optional<QString> encoded; // none: refused
        bool reserved = false;
    };
    // The number after the second colon adds up the held keys: 1 Ctrl, 2 Alt, 4 Shift, 8 Meta.
    // Ctrl + Shift + R is thus 5, 15 is the highest sum and 16 is refused. A single character is
    // folded to lower case, so "M" and "m" both give 109, while names such as "space" must match
    // exactly.
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"m", "key:109:0"},
        {"M", "key:109:0"},
        {"space", "key:32:0"},
        {"control", "key:8589934848:0"},
        {"alt", "key:8589934852:0"},
        {"Space", std::nullopt},
        {"key:109:3", "key:109:3"},                 // Ctrl + Alt + M
        {"key:107:1", "key:107:1", true},           // Ctrl + K
        {"key:114:8", "key:114:8", true},           // Meta + R
        {"key:107:2", "key:107:2"},                 // Alt + K
        {"key:114:5", "key:114:5", true},           // Ctrl + Shift + R
        {"key:8589934849:0", "key:8589934849:0"},   // right Control, a known key
        {"key:109:16", std::nullopt},
        {"key:0:0", std::nullopt},
        {"key:109", std::nullopt},
        {"key:109:0:0", std::nullopt},
        {"Key:109:0", std::nullopt},
        {"key:-109:0", std::nullopt},
        {"key: 109:0", std::nullopt},
        {"key:109:0\n", std::nullopt},
        {"key:99999999999999999999:0", std::nullopt},
        // Ids the keyboard layer does not know: characters only.
        {"key:31:0", std::nullopt},
        {"key:159:0", std::nullopt},
        {"key:160:0", "key:160:0"},
        {"key:55296:0", std::nullopt},
        {"key:1114111:0", "key:1114111:0"},
        {"key:1114112:0", std::nullopt},
        {"key:4294967296:0", std::nullopt}, // just above Unicode, not a named key
    };
    for (const Case& c : cases) {
        const std::optional<CallShortcut> shortcut = CallShortcut::parse(c.text);
        const QString name = c.text.value_or("<none>");
        // Stops the whole test on a mismatch, because the lines below dereference c.encoded
        // whenever the shortcut exists.
        ASSERT_EQ(shortcut.has_value(), c.encoded.has_value()) << name.toStdString();
        if (shortcut) {
            EXPECT_EQ(shortcut->encoded(), *c.encoded) << name.toStdString();
            // Reserved combinations still parse; the flag is a separate answer, so a caller has to
            // ask for it.
            EXPECT_EQ(shortcut->reserved(), c.reserved) << name.toStdString();
            // The encoded form reads back as itself.
            EXPECT_EQ(CallShortcut::parse(shortcut->encoded())->encoded(), *c.encoded) << name.toStdString();
        }
    }
}

TEST(CallShortcut, Labels)
{
    // 15 sets all four modifiers, and the label lists them in a fixed order before the key: Ctrl,
    // Alt, Maj, Win.
    EXPECT_EQ(CallShortcut::parse(QStringLiteral("key:109:15"))->label(), "Ctrl + Alt + Maj + Win + M");
    EXPECT_EQ(CallShortcut::parse(QStringLiteral("space"))->label(), "Espace");
    EXPECT_EQ(CallShortcut::parse(QStringLiteral("control"))->label(), "Ctrl gauche");
    // The capital appears in the label alone, and the folding also covers letters outside ASCII.
    EXPECT_EQ(CallShortcut::parse(QStringLiteral("é"))->label(), "É");
    EXPECT_EQ(CallShortcut(fromQtKey(Qt::Key_F5, 0, 0), true).label(), "Ctrl + F5");
    // No label of its own (a non-breaking space).
    EXPECT_EQ(CallShortcut::parse(QStringLiteral("key:160:4"))->label(), "Maj + Touche");
}

TEST(CallShortcut, KeysFromToolkitEvents)
{
    // One key press as the toolkit reports it, with the id it has to become.
    struct Case {
        const char* name;
        int qtKey;
        // Tells left from right on Windows, where both Control keys report virtual key 0x11: 0x1D
        // is the left one, 0x11D the right. On X11 the virtual key already differs, 0xFFE3 against
        // 0xFFE4.
        quint32 scanCode;
        quint32 virtualKey;
        // 0 stands for a key that has no id, the same id that parse refuses in "key:0:0".
        qint64 id;
    };
    // A modifier whose side can't be told counts as the left one. Function keys sit at 0x100000000
    // plus their Qt code, which keeps them clear of the character range.
    const std::vector<Case> cases{
        {"letter", Qt::Key_M, 58, 0x6D, 'm'},
        {"accented letter", Qt::Key_Eacute, 0, 0xC9, 0xE9},
        {"space", Qt::Key_Space, 65, 0x20, space},
        {"left Control, X11", Qt::Key_Control, 37, 0xFFE3, controlLeft},
        {"right Control, X11", Qt::Key_Control, 105, 0xFFE4, controlRight},
        {"left Control, Windows", Qt::Key_Control, 0x1D, 0x11, controlLeft},
        {"right Control, Windows", Qt::Key_Control, 0x11D, 0x11, controlRight},
        {"right Alt, X11", Qt::Key_Alt, 108, 0xFFEA, altRight},
        {"AltGr", Qt::Key_AltGr, 108, 0xFE03, altRight},
        {"left Alt, Windows", Qt::Key_Alt, 0x38, 0x12, altLeft},
        {"right Shift, Windows", Qt::Key_Shift, 0x36, 0x10, shiftRight},
        {"right Windows key", Qt::Key_Meta, 0x15C, 0x5C, metaRight},
        {"unknown side", Qt::Key_Control, 0, 0, controlLeft},
        {"F5", Qt::Key_F5, 71, 0xFFC2, 0x100000000 + Qt::Key_F5},
        {"a key the layer does not know", Qt::Key_LaunchMail, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fromQtKey(c.qtKey, c.scanCode, c.virtualKey), c.id) << c.name;
}

TEST(CallShortcut, EventsAndMatching)
{
    // Pressing the left Control key alone: that key, without the Ctrl flag.
    const Held control{true, false, false, false};
    EXPECT_EQ(CallShortcut::fromEvent(controlLeft, control).encoded(), "key:8589934848:0");
    // The stored form has no Ctrl flag although Ctrl is reported as held, so matching has to drop
    // the pressed key's own modifier just as fromEvent does.
    EXPECT_TRUE(CallShortcut::parse(QStringLiteral("control"))->matches(controlLeft, control));
    // Right Control while left Control is held is still only the right key; Shift held still counts.
    EXPECT_EQ(CallShortcut::fromEvent(controlRight, {true, false, true, false}).encoded(), "key:8589934849:4");

    // 3 is Ctrl (1) plus Alt (2).
    const CallShortcut ctrlAltM = *CallShortcut::parse(QStringLiteral("key:109:3"));
    EXPECT_TRUE(ctrlAltM.matches('m', heldFromQt(Qt::ControlModifier | Qt::AltModifier)));
    EXPECT_FALSE(ctrlAltM.matches('m', heldFromQt(Qt::ControlModifier)));
    // Held modifiers must be equal, not merely include the wanted ones: the extra Shift makes 7
    // instead of 3.
    EXPECT_FALSE(ctrlAltM.matches('m', heldFromQt(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier)));
    EXPECT_FALSE(CallShortcut::parse(QStringLiteral("m"))->matches('m', heldFromQt(Qt::ShiftModifier)));
}

} // namespace
