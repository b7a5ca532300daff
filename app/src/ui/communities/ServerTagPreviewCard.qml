import QtQuick
import QtQuick.Controls.impl
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// The server behind a tag: banner, icon and name, description, counts, and whether an invitation is needed.
Flickable {
    id: card
    property var card: ({})
    implicitWidth: 420
    implicitHeight: Math.min(column.implicitHeight, (Window.window ? Window.window.height : 800) * 0.65)
    contentHeight: column.implicitHeight
    clip: true
    ColumnLayout {
        id: column
        width: card.width
        spacing: 0
        Rectangle {
            visible: (card.card.bannerSource || "") !== "" && banner.status !== Image.Error
            Layout.fillWidth: true
            Layout.preferredHeight: 140
            Layout.bottomMargin: 14
            radius: 12
            clip: true
            color: "transparent"
            Image { id: banner; objectName: "server-tag-preview-banner"; anchors.fill: parent; source: card.card.bannerSource || ""; fillMode: Image.PreserveAspectCrop }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Rectangle {
                visible: card.card.hasIcon === true
                Layout.preferredWidth: 64
                Layout.preferredHeight: 64
                radius: 16
                color: "transparent"
                // The hidden image says when the icon is ready; the rounded picture draws it cut to the corners
                // (a rectangle's clip is square).
                Image { id: icon; visible: false; source: card.card.iconSource || ""; asynchronous: true }
                QvRoundedPicture {
                    anchors.fill: parent
                    visible: ready
                    source: icon.status === Image.Ready ? icon.source : ""
                    ready: source.toString() !== ""
                    pictureWidth: icon.implicitWidth
                    pictureHeight: icon.implicitHeight
                    radius: parent.radius
                }
                IconImage { anchors.centerIn: parent; visible: icon.status === Image.Error; source: "qrc:/quorvane/communities/listings/icons/group.svg"; sourceSize: Qt.size(40, 40); color: QvTheme.palette.text }
            }
            Text {
                objectName: "server-tag-preview-name"
                Layout.fillWidth: true
                text: card.card.name || ""
                color: QvTheme.palette.text
                textFormat: Text.PlainText
                font.pixelSize: 22
                font.weight: Font.Bold
                font.family: QvTheme.data.fontFamily
                wrapMode: Text.Wrap
            }
        }
        QvLabel {
            visible: (card.card.description || "") !== ""
            Layout.fillWidth: true
            Layout.topMargin: 14
            wrapMode: Text.Wrap
            text: card.card.description || ""
        }
        Flow {
            visible: card.card.showCounts === true
            Layout.fillWidth: true
            Layout.topMargin: 14
            spacing: 16
            QvLabel { objectName: "server-tag-preview-members"; text: card.card.membersText || "" }
            QvLabel { objectName: "server-tag-preview-online"; text: card.card.onlineText || "" }
        }
        QvLabel {
            objectName: "server-tag-preview-invitation"
            visible: card.card.needsInvitation === true
            Layout.fillWidth: true
            Layout.topMargin: 14
            wrapMode: Text.Wrap
            text: QvTr.tr("Une invitation est nécessaire pour rejoindre ce serveur.")
        }
    }
}
