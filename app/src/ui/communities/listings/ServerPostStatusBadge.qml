import QtQuick
import QtQuick.Controls.impl
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// The status the author declared, in its colour for the palette in force.
Rectangle {
    id: badge
    property string label: ""
    property string statusIcon: "unknown"
    property color lightColor: "#4b5563"
    property color darkColor: "#a9b3c5"
    property real maximumLabelWidth: 180
    readonly property color tint: QvTheme.palette.isLight ? lightColor : darkColor
    readonly property var icons: ({ online: "check-circle", offline: "cancel-circle", maintenance: "wrench",
                                     custom: "information", unknown: "help" })

    objectName: "server-post-status"
    implicitWidth: row.implicitWidth + 20
    implicitHeight: row.implicitHeight + 12
    radius: 12
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.13)
    border.color: Qt.rgba(tint.r, tint.g, tint.b, 0.5)
    RowLayout {
        id: row
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 10; rightMargin: 10 }
        spacing: 6
        Rectangle { Layout.preferredWidth: 7; Layout.preferredHeight: 7; radius: 3.5; color: badge.tint }
        IconImage {
            source: "qrc:/quorvane/communities/listings/icons/" + (badge.icons[badge.statusIcon] || "help") + ".svg"
            sourceSize: Qt.size(17, 17)
            color: badge.tint
        }
        Text {
            objectName: "server-post-status-label"
            // Wraps only past the room the header leaves the badge.
            Layout.maximumWidth: badge.maximumLabelWidth
            text: badge.label
            textFormat: Text.PlainText
            color: badge.tint
            font.pixelSize: 12
            font.weight: Font.ExtraBold
            font.family: QvTheme.data.fontFamily
            lineHeight: 1.4
            wrapMode: Text.Wrap
        }
    }
    QvToolTip { text: QvTr.asWritten("État indiqué par l’auteur ; pas de surveillance en temps réel.") }
}
