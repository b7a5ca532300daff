import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation

// A section's header: the toggle (arrow and upper-case title) and, when the section offers one, the create
// button with its tooltip.
Item {
    id: header
    property string title: ""
    property bool expanded: false
    property string createTooltip: ""
    signal toggled()
    signal createRequested()
    implicitHeight: 32

    RowLayout {
        anchors.fill: parent
        spacing: 2
        Item {
            objectName: "section-toggle"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    source: RoomLook.icon(header.expanded ? "chevron-down" : "chevron-right")
                    sourceSize: Qt.size(14, 14)
                    opacity: 0.6
                }
                Text {
                    objectName: "section-title"
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    width: header.width - 60
                    text: header.title
                    font.pixelSize: 11
                    font.weight: Font.ExtraBold
                    font.letterSpacing: 1
                    color: QvTheme.palette.faint
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            TapHandler { onTapped: header.toggled() }
        }
        QvIconButton {
            objectName: "section-create"
            visible: header.createTooltip !== ""
            icon.source: RoomLook.icon("plus")
            icon.width: 18
            icon.height: 18
            padding: 6
            toolTip: header.createTooltip
            onClicked: header.createRequested()
        }
    }
}
