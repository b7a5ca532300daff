import QtQuick
import Quorvane.Foundation
import Quorvane.L10n

// A labelled text field of the sign-in card with the message of its rule under it (French key). Plain Qt
// Quick items, drawn as the controls' text field with the card's frame (its padding, placeholder, selection
// colours), so that the sign-in page's first frame loads no Quick Controls.
Column {
    id: root
    required property string label
    property string error: ""
    property alias text: input.text
    property alias echoMode: input.echoMode
    property alias inputMethodHints: input.inputMethodHints
    property alias field: input
    signal accepted()
    spacing: 4

    QvText {
        source: root.label
        color: ShellColors.muted
        font.pixelSize: 12
        width: parent.width
    }
    TextInput {
        id: input
        objectName: root.objectName + "-input"
        width: parent.width
        height: Math.max(44, implicitHeight)
        leftPadding: 10
        rightPadding: 6
        topPadding: 6
        bottomPadding: 6
        verticalAlignment: TextInput.AlignVCenter
        // A text longer than the field scrolls inside it, never drawn over the card beside it.
        clip: true
        color: ShellColors.text
        // The controls' own selection colours, as before.
        selectionColor: "#0066ff"
        selectedTextColor: "#090909"
        font.pixelSize: 15
        selectByMouse: true
        activeFocusOnTab: true
        onAccepted: root.accepted()
        Accessible.name: QvTr.tr(root.label)
        Accessible.description: QvTr.tr(root.label)

        QvDrawnBox {
            z: -1
            anchors.fill: parent
            radius: 10
            color: ShellColors.field
            borderColor: root.error.length > 0 ? ShellColors.error
                          : input.activeFocus ? ShellColors.accent : ShellColors.line
        }
        Text {
            objectName: root.objectName + "-placeholder"
            x: input.leftPadding
            y: input.topPadding
            width: input.width - input.leftPadding - input.rightPadding
            height: input.height - input.topPadding - input.bottomPadding
            text: QvTr.tr(root.label)
            textFormat: Text.PlainText
            font: input.font
            color: ShellColors.muted
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            visible: input.length === 0 && input.preeditText.length === 0
        }
    }
    Text {
        objectName: root.objectName + "-error"
        visible: root.error.length > 0
        text: root.error.length > 0 ? QvTr.tr(root.error) : ""
        color: ShellColors.error
        textFormat: Text.PlainText
        font.pixelSize: 12
        width: parent.width
    }
}
