import QtQuick
import QtQuick.Controls.Basic as C
import Quorvane.Foundation

// Qt's drop-down drawn in the palette's colours, for dialogs that the page navigator does not host (the
// shared QvComboBox opens its list as one of the navigator's menus, so it would not open there). Its list
// opens in Qt's own overlay, whose current row takes its colour here, not Qt's white.
C.ComboBox {
    palette.button: QvTheme.palette.background
    palette.buttonText: QvTheme.palette.text
    palette.window: QvTheme.palette.panel
    palette.windowText: QvTheme.palette.text
    palette.text: QvTheme.palette.text
    palette.base: QvTheme.palette.background
    palette.highlight: QvTheme.palette.accentSoft
    palette.highlightedText: QvTheme.palette.text
    palette.mid: QvTheme.palette.line
    palette.dark: QvTheme.palette.line
    popup.palette.light: QvTheme.palette.accentSoft
    popup.palette.midlight: QvTheme.palette.accentSoft
}
