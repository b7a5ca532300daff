import QtQuick
import QtQuick.Controls.impl
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// A listing on the community page: banner, header, description, prerequisites, facts and a footer with the
// connection address and the public link. A click elsewhere on the card opens its details.
Rectangle {
    id: card
    required property QtObject page
    // The listing row: the roles of the page's listing model.
    required property var post
    readonly property var colors: QvTheme.palette

    // The details keep the listing as it was opened, whatever later refreshes do to this card.
    function snapshot() {
        const kept = {}
        for (const role of ["postId", "entry", "title", "author", "description", "prerequisites", "address", "addressIsLink",
                            "schedule", "whitelist", "statusLabel", "statusIcon", "statusLight", "statusDark", "logo",
                            "banner", "canManage"])
            kept[role] = card.post[role]
        return kept
    }

    objectName: "server-post-card-" + post.postId
    implicitHeight: column.implicitHeight
    radius: 16
    color: colors.raised
    border.color: colors.line
    clip: true

    MouseArea {
        objectName: "server-post-card-open"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: Qv.showDialog(card, details, { properties: { page: card.page, post: card.snapshot() } })
    }
    ColumnLayout {
        id: column
        width: parent.width
        spacing: 0
        ServerPostBanner {
            Layout.fillWidth: true
            source: card.post.banner
            title: card.post.title
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 12
            ServerPostHeader { Layout.fillWidth: true; post: card.post }
            Text {
                Layout.fillWidth: true
                visible: card.post.description !== ""
                text: card.post.description
                textFormat: Text.PlainText
                color: card.colors.muted
                font.pixelSize: 13
                font.family: QvTheme.data.fontFamily
                lineHeight: 1.35
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Rectangle {
                Layout.fillWidth: true
                visible: card.post.prerequisites !== ""
                implicitHeight: prerequisites.implicitHeight + 20
                color: card.colors.panel
                radius: 9
                Rectangle {
                    // Square on the leading side, under the accent bar.
                    width: 12; height: parent.height; color: card.colors.panel
                }
                Rectangle { width: 3; height: parent.height; color: card.colors.accent }
                ColumnLayout {
                    id: prerequisites
                    anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 14; rightMargin: 12 }
                    spacing: 4
                    Text {
                        text: QvTr.asWritten("PRÉREQUIS")
                        textFormat: Text.PlainText
                        color: card.colors.text
                        font.pixelSize: 10
                        font.weight: Font.ExtraBold
                        font.letterSpacing: 0.7
                        font.family: QvTheme.data.fontFamily
                    }
                    Text {
                        Layout.fillWidth: true
                        text: card.post.prerequisites
                        textFormat: Text.PlainText
                        color: card.colors.muted
                        font.pixelSize: 12
                        font.family: QvTheme.data.fontFamily
                        lineHeight: 1.4
                        wrapMode: Text.Wrap
                        maximumLineCount: 3
                        elide: Text.ElideRight
                    }
                }
            }
            ServerPostOperations {
                Layout.fillWidth: true
                visible: card.post.schedule !== "" || card.post.whitelist
                schedule: card.post.schedule
                whitelist: card.post.whitelist
            }
            Rectangle { Layout.fillWidth: true; height: 1; color: card.colors.line }
            Flow {
                Layout.fillWidth: true
                spacing: 8
                Rectangle {
                    id: chip
                    objectName: "server-post-address"
                    visible: card.post.address !== ""
                    width: chipRow.implicitWidth + 20
                    height: 38
                    radius: 10
                    color: chipArea.containsMouse ? card.colors.accentSoft : card.colors.panel
                    border.color: card.colors.line
                    Row {
                        id: chipRow
                        anchors.centerIn: parent
                        spacing: 8
                        IconImage {
                            anchors.verticalCenter: parent.verticalCenter
                            source: "qrc:/quorvane/communities/listings/icons/" + (card.post.addressIsLink ? "link" : "rack") + ".svg"
                            sourceSize: Qt.size(16, 16)
                            color: card.colors.accent
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, 240)
                            text: card.post.address
                            textFormat: Text.PlainText
                            color: card.colors.text
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            font.family: QvTheme.data.fontFamily
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }
                    MouseArea {
                        id: chipArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: card.page.useAddress(card.post.address)
                    }
                }
                QvButton {
                    objectName: "server-post-public-link"
                    kind: "outlined"
                    text: QvTr.asWritten("Lien réservé aux membres")
                    icon.source: "qrc:/quorvane/communities/listings/icons/globe.svg"
                    onClicked: card.page.openPublicLink(card.post.entry)
                }
            }
        }
    }
    Component { id: details; ServerPostDetailsDialog {} }
}
