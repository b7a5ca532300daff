import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Controls.impl
import QtQuick.Layouts
import Quorvane.Foundation

// The frame of list pages: a title bar with the page's actions and a refresh button, then the list, or the
// empty-state text when there are no items. Pages that always have content pass itemCount 1 and no text.
ColumnLayout {
    id: page
    property string title: ""
    property string emptyText: ""
    property int itemCount: 0
    // The list view; it fills the space below the title bar.
    property Item listView: null
    property alias actions: actionRow.data
    signal refresh()

    spacing: 0

    onListViewChanged: {
        if (listView) {
            listView.parent = listArea
            listView.anchors.fill = listArea
        }
    }

    Rectangle {
        objectName: "data-page-bar"
        Layout.fillWidth: true
        Layout.minimumHeight: 66
        implicitHeight: Math.max(66, barRow.implicitHeight + 20)
        color: QvTheme.palette.panel
        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: 1
            color: QvTheme.palette.line
        }
        RowLayout {
            id: barRow
            anchors { fill: parent; leftMargin: 20; rightMargin: 12 }
            spacing: 8
            Text {
                objectName: "data-page-title"
                Layout.fillWidth: true
                text: page.title
                color: QvTheme.palette.text
                textFormat: Text.PlainText
                font.pixelSize: 19
                font.weight: Font.ExtraBold
                font.family: QvTheme.data.fontFamily
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
            }
            Row {
                id: actionRow
                spacing: 4
                Layout.alignment: Qt.AlignVCenter
            }
            C.Button {
                id: refreshButton
                objectName: "data-page-refresh"
                Layout.alignment: Qt.AlignVCenter
                padding: 0
                onClicked: page.refresh()
                contentItem: Item {
                    IconImage {
                        anchors.centerIn: parent
                        source: "qrc:/qt/qml/Quorvane/Settings/icons/refresh.svg"
                        sourceSize: Qt.size(20, 20)
                        color: QvTheme.data.iconButtonForeground
                    }
                }
                background: Rectangle {
                    implicitWidth: 44
                    implicitHeight: 44
                    radius: 22
                    color: refreshButton.hovered || refreshButton.down || refreshButton.visualFocus
                           ? QvTheme.data.highlight : "transparent"
                }
            }
        }
    }
    Item {
        id: listArea
        objectName: "data-page-list"
        Layout.fillWidth: true
        Layout.fillHeight: true
        visible: page.itemCount !== 0
    }
    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true
        visible: page.itemCount === 0
        Text {
            objectName: "data-page-empty"
            anchors.centerIn: parent
            textFormat: Text.PlainText
            width: Math.min(implicitWidth, parent.width - 48)
            text: page.emptyText
            color: QvTheme.palette.muted
            font.pixelSize: 14
            font.family: QvTheme.data.fontFamily
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
