import QtQuick
import QtQuick.Controls.Basic as C
import Quorvane.Foundation

// A themed button: "filled" (accent), "outlined" or "text", with an optional icon (18 px) before its text,
// drawn in the text's colour.
C.Button {
    id: control
    property string kind: "filled"
    // An action of this button is under way: a spinner shows (see the content); the screen disables it.
    property bool busy: false
    readonly property var theme: QvTheme.data
    // The label's and icon's colour; a screen may give its own (an accent-coloured action).
    property color foreground: kind === "filled" ? theme.filledButtonForeground
                                      : kind === "outlined" ? theme.outlinedButtonForeground
                                      : theme.textButtonForeground

    leftPadding: kind === "filled" ? 16 : kind === "outlined" ? 15 : 12
    rightPadding: leftPadding
    topPadding: kind === "filled" ? 11 : 10
    bottomPadding: topPadding
    font.pixelSize: 13
    font.weight: Font.ExtraBold
    font.family: theme.fontFamily
    focusPolicy: Qt.StrongFocus
    icon.width: 18
    icon.height: 18
    icon.color: foreground
    spacing: 8
    // Disabled and drawn: a hidden button (an error banner's retry, say) takes its look as it shows, so that a
    // refresh that disables and enables it again while nobody sees it draws no frame.
    readonly property bool _faded: !enabled && visible

    contentItem: QvIconLabel {
        id: label
        spacing: control.spacing
        mirrored: control.mirrored
        display: control.display
        icon: control.icon
        text: control.text
        font: control.font
        color: control.foreground
        opacity: control._faded ? 0.45 : 1
        // Busy: a small spinner in the label's colour takes the icon's place, the text staying where it was,
        // or the text's place when there is no icon; the button keeps its size. Made only while busy.
        iconDrawn: !control.busy
        textDrawn: !control.busy || _iconShown
        Loader {
            readonly property rect slot: label._iconShown ? label._iconRect : Qt.rect(0, 0, label.width, label.height)
            active: control.busy
            x: slot.x + (slot.width - control.icon.width) / 2
            y: slot.y + (slot.height - control.icon.height) / 2
            sourceComponent: C.BusyIndicator {
                objectName: "qvButtonBusy"
                running: true
                padding: 0
                width: control.icon.width
                height: control.icon.height
                palette.dark: control.foreground
            }
        }
    }
    background: QvButtonBackground {
        kind: control.kind
        lit: control.hovered || control.down || control.visualFocus
        faded: control._faded
    }
}
