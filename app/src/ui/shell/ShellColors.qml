pragma Singleton
import QtQuick

// The shell's colours until the palette engine drives them.
QtObject {
    readonly property color background: "#0b0d12"
    readonly property color panel: "#151823"
    readonly property color field: "#1d2130"
    readonly property color line: "#2a3042"
    readonly property color text: "#e8eaf2"
    readonly property color muted: "#a9aec0"
    readonly property color accent: "#5b7cfa"
    readonly property color textOnAccent: "#ffffff"
    readonly property color error: "#ff8a80"
}
