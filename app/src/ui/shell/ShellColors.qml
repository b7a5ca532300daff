pragma Singleton
import QtQuick

// The shell's colours, from the palette of the main window (set by the root view).
QtObject {
    property var palette: null
    readonly property color background: palette ? palette.background : "#0b0d12"
    readonly property color panel: palette ? palette.panel : "#151823"
    readonly property color field: palette ? palette.raised : "#1d2130"
    readonly property color rail: palette ? palette.rail : "#10131b"
    readonly property color sidebar: palette ? palette.sidebar : "#121521"
    readonly property color raised: palette ? palette.raised : "#1d2130"
    readonly property color accentSoft: palette ? palette.accentSoft : "#27325a"
    readonly property color line: palette ? palette.line : "#2a3042"
    readonly property color text: palette ? palette.text : "#e8eaf2"
    readonly property color muted: palette ? palette.muted : "#a9aec0"
    readonly property color accent: palette ? palette.accent : "#5b7cfa"
    // Text on accent-coloured surfaces: the theme's on-accent colour, set by the root view with the palette.
    property color textOnAccent: "#111521"
    readonly property color error: "#ef7777"
}
