import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// A failed load: the message, centred and scrollable, and "Réessayer".
Flickable {
    id: view
    property string message: ""
    signal retry()
    contentHeight: Math.max(height, column.implicitHeight)
    clip: true
    C.ScrollBar.vertical: C.ScrollBar {}
    ColumnLayout {
        id: column
        width: view.width
        height: Math.max(view.height, implicitHeight)
        spacing: 12
        Item { Layout.fillHeight: true }
        Text {
            objectName: "forum-load-error"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: QvTr.tr(view.message)
            textFormat: Text.PlainText
            color: QvTheme.palette.muted
            font.family: QvTheme.data.fontFamily
        }
        QvButton {
            objectName: "forum-load-retry"
            Layout.alignment: Qt.AlignHCenter
            kind: "outlined"
            text: QvTr.tr("Réessayer")
            onClicked: view.retry()
        }
        Item { Layout.fillHeight: true }
    }
}
