import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Conversations

// Who reacted to a message, grouped by emoji; a row opens that member's profile.
PickerDialog {
    id: dialog
    property QtObject controller: null
    property var messageId: 0
    signal profileRequested(var userId)
    objectName: "reaction-details"
    title: QvTr.tr("Réactions")
    titleIcon: "qrc:/quorvane/conversations/room/icons/people.svg"
    preferredWidth: 478
    readonly property var colors: QvTheme.palette

    ReactionDetailsState {
        id: details
        controller: dialog.controller
        onProfileRequested: (userId) => { dialog.profileRequested(userId); dialog.close() }
    }
    Component.onCompleted: details.load(dialog.messageId)

    Item {
        width: 430
        height: 380
        C.BusyIndicator { anchors.centerIn: parent; running: details.loading; visible: details.loading }
        Text {
            objectName: "reaction-details-error"
            visible: !details.loading && details.error !== ""
            anchors.centerIn: parent
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: details.error
            color: dialog.colors.muted
        }
        QvText {
            objectName: "reaction-details-empty"
            visible: !details.loading && details.error === "" && details.groups.length === 0
            anchors.centerIn: parent
            source: "Aucune réaction."
            color: dialog.colors.muted
        }
        ListView {
            objectName: "reaction-details-list"
            visible: !details.loading && details.error === ""
            anchors.fill: parent
            clip: true
            spacing: 6
            model: details.groups
            delegate: Column {
                id: group
                required property var modelData
                width: ListView.view.width
                spacing: 2
                Text { textFormat: Text.PlainText; text: group.modelData.header; color: dialog.colors.accent; font.weight: 800; font.pixelSize: 14 }
                Repeater {
                    model: group.modelData.rows
                    delegate: C.ItemDelegate {
                        id: row
                        required property var modelData
                        objectName: "reaction-row-" + row.modelData.userId
                        width: group.width
                        height: 44
                        onClicked: details.openProfile(row.modelData.userId)
                        background: Rectangle { color: row.hovered ? dialog.colors.raised : "transparent"; radius: 8 }
                        contentItem: RowLayout {
                            spacing: 10
                            Rectangle {
                                Layout.preferredWidth: 31
                                Layout.preferredHeight: 31
                                radius: 15.5
                                color: row.modelData.color
                                clip: true
                                Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: row.modelData.name.substring(0, 1).toUpperCase(); color: "white"; font.weight: 700 }
                                Image { anchors.fill: parent; source: row.modelData.avatar; fillMode: Image.PreserveAspectCrop; asynchronous: true }
                            }
                            Column {
                                Layout.fillWidth: true
                                Text { textFormat: Text.PlainText; text: row.modelData.name; color: dialog.colors.text; font.pixelSize: 13 }
                                Text { textFormat: Text.PlainText; text: row.modelData.subtitle; color: dialog.colors.muted; font.pixelSize: 11 }
                            }
                        }
                    }
                }
            }
        }
    }
    actions: [
        QvButton { objectName: "reaction-details-close"; kind: "text"; text: QvTr.tr("Fermer"); onClicked: dialog.close() }
    ]
}
