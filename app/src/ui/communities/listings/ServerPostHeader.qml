import QtQuick
import QtQuick.Controls.impl
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// The listing's logo, title, author and status. Wide (540 and more): the badge at the end of the row, with
// the hint that the card opens on the compact card; narrow: the badge under the title block.
GridLayout {
    id: header
    required property var post
    property bool large: false
    readonly property bool wide: width >= 540
    readonly property var colors: QvTheme.palette

    columns: wide ? 2 : 1
    columnSpacing: 16
    rowSpacing: 10

    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        ServerPostLogo {
            Layout.alignment: Qt.AlignTop
            source: header.post.logo
            title: header.post.title
            large: header.large
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            Text {
                objectName: "server-post-title"
                Layout.fillWidth: true
                text: header.post.title
                textFormat: Text.PlainText
                color: header.colors.text
                font.pixelSize: header.large ? 22 : 16
                font.weight: Font.ExtraBold
                font.family: QvTheme.data.fontFamily
                wrapMode: Text.Wrap
                maximumLineCount: header.large ? 1000 : 2
                elide: Text.ElideRight
            }
            Text {
                Layout.fillWidth: true
                text: QvTr.asWritten("Publié par ") + header.post.author
                textFormat: Text.PlainText
                color: header.colors.muted
                font.pixelSize: 12
                font.family: QvTheme.data.fontFamily
                wrapMode: Text.Wrap
                maximumLineCount: header.large ? 1000 : 1
                elide: Text.ElideRight
            }
        }
    }
    ColumnLayout {
        Layout.alignment: header.wide ? Qt.AlignTop | Qt.AlignRight : Qt.AlignLeft
        Layout.maximumWidth: header.wide ? Math.min(0.34 * header.width, 240) : header.width
        spacing: 6
        ServerPostStatusBadge {
            Layout.alignment: header.wide ? Qt.AlignRight : Qt.AlignLeft
            Layout.maximumWidth: parent.Layout.maximumWidth
            maximumLabelWidth: Math.max(60, parent.Layout.maximumWidth - 60)
            label: header.post.statusLabel
            statusIcon: header.post.statusIcon
            lightColor: header.post.statusLight
            darkColor: header.post.statusDark
        }
        IconImage {
            Layout.alignment: Qt.AlignRight
            visible: header.wide && !header.large
            source: "qrc:/quorvane/communities/listings/icons/expand.svg"
            sourceSize: Qt.size(18, 18)
            color: header.colors.muted
        }
    }
}
