import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation

// The frame of a dialog: title, content and a row of actions at the end. Opened through Qv.showDialog,
// which sets `route`; close(value) ends the dialog with that value.
Rectangle {
    id: dialog
    property QvRoute route
    property string title: ""
    default property alias content: body.data
    property alias actions: actionRow.data
    property real preferredWidth: 400

    function close(value) {
        if (route)
            route.close(value)
    }

    implicitWidth: preferredWidth
    implicitHeight: layout.implicitHeight + 48
    color: QvTheme.palette.raised
    radius: 14
    border.color: QvTheme.palette.line

    ColumnLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16
        Text {
            objectName: "qvDialogTitle"
            Layout.fillWidth: true
            visible: dialog.title !== ""
            text: dialog.title
            color: QvTheme.palette.text
            font.pixelSize: 18
            font.weight: Font.ExtraBold
            font.family: QvTheme.data.fontFamily
            wrapMode: Text.Wrap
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
