import QtQuick
import QtQuick.Controls.impl
import QtQuick.Layouts
import Quorvane.Foundation

// A collapsible card of the community page: icon, title and subtitle in its header, the content under it
// when open. The content stays alive while the section is closed; the open state is kept by the page.
Rectangle {
    id: section
    required property string sectionId
    required property QtObject sections
    property string title: ""
    property string subtitle: ""
    property url icon: ""
    default property alias content: body.data
    property bool open: sections.expanded(sectionId)
    readonly property var colors: QvTheme.palette

    objectName: "server-section-" + sectionId
    Layout.fillWidth: true
    Layout.bottomMargin: 14
    implicitHeight: header.height + (open ? body.childrenRect.height + 16 : 0)
    radius: 14
    color: colors.panel
    border.color: colors.line
    clip: true

    Item {
        id: header
        width: parent.width
        height: headerRow.implicitHeight + 24
        RowLayout {
            id: headerRow
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 16; rightMargin: 16 }
            spacing: 14
            IconImage {
                source: section.icon
                sourceSize: Qt.size(22, 22)
                color: section.colors.accent
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    Layout.fillWidth: true
                    text: section.title
                    textFormat: Text.PlainText
                    color: section.colors.text
                    font.pixelSize: 15
                    font.weight: Font.Bold
                    font.family: QvTheme.data.fontFamily
                    wrapMode: Text.Wrap
                }
                Text {
                    Layout.fillWidth: true
                    text: section.subtitle
                    textFormat: Text.PlainText
                    color: section.colors.muted
                    font.pixelSize: 12
                    font.family: QvTheme.data.fontFamily
                    wrapMode: Text.Wrap
                }
            }
            IconImage {
                source: "qrc:/quorvane/communities/listings/icons/chevron-down.svg"
                sourceSize: Qt.size(20, 20)
                color: section.colors.muted
                rotation: section.open ? 180 : 0
            }
        }
        MouseArea {
            objectName: "server-section-toggle-" + section.sectionId
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                section.open = !section.open
                section.sections.setExpanded(section.sectionId, section.open)
            }
        }
    }
    Item {
        id: body
        visible: section.open
        anchors { left: parent.left; right: parent.right; top: header.bottom; leftMargin: 16; rightMargin: 16 }
        height: childrenRect.height
    }
}
