import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.impl as CI
import Quorvane.Foundation

// The frame of a dialog: title, content and a row of actions at the end. Opened through Qv.showDialog,
// which sets `route`; close(value) ends the dialog with that value. Escape dismisses it as its close button
// does: the route closes without a value, or, for a dialog shown in its own popup, its closeRequested signal is
// emitted, or, for one its host lays out and closes, its dismissed signal (what its cancel button says), or else
// the popup around it closes. A menu or drop-down open inside the dialog takes Escape first and
// closes alone.
Rectangle {
    id: dialog
    property QvRoute route
    property string title: ""
    // An icon before the title, tinted by the palette; none by default.
    property url titleIcon: ""
    default property alias content: body.data
    property alias actions: actionRow.data
    property real preferredWidth: 400
    // False while the dialog must not be left (a save in flight, say): Escape then does nothing.
    property bool closable: true

    function close(value) {
        if (route)
            route.close(value)
    }
    // Answers whether the dialog took the dismissal. A dialog with neither a route nor a closeRequested or
    // dismissed signal (one laid in a popup by a view that closes the popup itself) leaves Escape to that popup.
    function dismiss() {
        if (!closable)
            return true
        // One whose barrier does not close it (only its own buttons do) closes as its cancel button does.
        if (route && !route.barrierDismissible && typeof dialog.dismissed === "function")
            dialog.dismissed()
        else if (route)
            route.dismiss()
        else if (typeof dialog.closeRequested === "function")
            dialog.closeRequested()
        else if (typeof dialog.dismissed === "function")
            dialog.dismissed()
        else
            return false
        return true
    }

    // Gives the dialog the keyboard again (one kept made and shown again, as a question over another dialog).
    function takeKeyboard() {
        keys.forceActiveFocus()
    }

    implicitWidth: preferredWidth
    implicitHeight: layout.implicitHeight + 48
    color: QvTheme.palette.raised
    radius: 14
    border.color: QvTheme.palette.line

    // A press on the frame stays in the dialog: what lies under it (a host's dim that closes the dialog on a
    // click, a list) never gets it.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onPressed: keys.forceActiveFocus()
    }

    // The dialog takes the keyboard when it is shown, so that Escape reaches it wherever it is shown; a field
    // inside that asks for focus keeps it, as the scope hands focus on. One made but hidden (a question held
    // ready over a workspace) leaves the keyboard where it is until it shows.
    function takeKeyboardIfShown() {
        if (dialog.visible)
            keys.forceActiveFocus()
    }
    onVisibleChanged: if (visible) Qt.callLater(dialog.takeKeyboardIfShown)
    FocusScope {
        id: keys
        anchors.fill: parent
        focus: true
        Keys.onEscapePressed: event => {
            event.accepted = dialog.dismiss()
        }
        Component.onCompleted: Qt.callLater(dialog.takeKeyboardIfShown)

        ColumnLayout {
            id: layout
            anchors.fill: parent
            anchors.margins: 24
            spacing: 16
            RowLayout {
                Layout.fillWidth: true
                visible: dialog.title !== ""
                spacing: 10
                CI.IconImage {
                    objectName: "qvDialogTitleIcon"
                    visible: dialog.titleIcon.toString() !== ""
                    source: dialog.titleIcon
                    sourceSize: Qt.size(20, 20)
                    color: QvTheme.palette.muted
                    Layout.alignment: Qt.AlignVCenter
                }
                Text {
                    objectName: "qvDialogTitle"
                    Layout.fillWidth: true
                    text: dialog.title
                    color: QvTheme.palette.text
                    textFormat: Text.PlainText
                    font.pixelSize: 18
                    font.weight: Font.ExtraBold
                    font.family: QvTheme.data.fontFamily
                    wrapMode: Text.Wrap
                }
            }
            Item {
                id: body
                Layout.fillWidth: true
                Layout.fillHeight: true
                implicitHeight: childrenRect.height
            }
            RowLayout {
                id: actionRow
                Layout.alignment: Qt.AlignRight
                spacing: 8
            }
        }
    }
}
