import QtQuick
import Quorvane.L10n
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.Calls

// The band above a conversation's messages while a group call goes on in it: the count, the join button
// and one chip per participant. `presence` is the server's map of the call; the builder decides whether a
// join is possible (`canJoin`) and handles `joinRequested`.
Rectangle {
    id: banner
    property var presence: ({})
    property bool inCall: false
    property bool canJoin: false
    readonly property var view: CallOverlays.presenceBanner(banner.presence, banner.inCall, banner.canJoin)
    signal joinRequested()

    objectName: "group-call-presence"
    implicitHeight: column.implicitHeight + 16
    color: Qt.rgba(QvTheme.data.primary.r, QvTheme.data.primary.g, QvTheme.data.primary.b, 0.08)
    Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 1; color: QvTheme.palette.line }

    ColumnLayout {
        id: column
        x: 12; y: 8
        width: banner.width - 24
        spacing: 6
        RowLayout {
            Layout.fillWidth: true
            Text {
                objectName: "presence-label"
                text: banner.view.label || ""
                font.bold: true
                font.pixelSize: 13
                color: QvTheme.palette.text
                Layout.fillWidth: true
            }
            QvButton {
                objectName: "presence-join"
                kind: "text"
                icon.source: "qrc:/quorvane/calls/icons/" + (banner.view.inCall ? "check" : "call") + ".svg"
                text: banner.view.inCall ? QvTr.tr("Vous êtes en appel") : QvTr.tr("Rejoindre l’appel")
                enabled: banner.view.joinEnabled === true
                onClicked: banner.joinRequested()
            }
        }
        Flickable {
            Layout.fillWidth: true
            implicitHeight: 32
            contentWidth: chips.implicitWidth
            flickableDirection: Flickable.HorizontalFlick
            clip: true
            Row {
                id: chips
                spacing: 8
                Repeater {
                    model: banner.view.chips || []
                    delegate: Rectangle {
                        required property var modelData
                        height: 32
                        width: chipRow.implicitWidth + 12
                        radius: 16
                        color: QvTheme.palette.raised
                        Row {
                            id: chipRow
                            x: 2; anchors.verticalCenter: parent.verticalCenter
                            spacing: 6
                            CallMemberPicture {
                                id: chipPicture
                                width: 28; height: 28
                                color: QvTheme.palette.accentSoft
                                source: modelData.avatar
                                initials: modelData.avatar === "" ? modelData.initial : ""
                                initialsColor: QvTheme.palette.text
                                initialsSize: 13
                                CallIcon {
                                    anchors.centerIn: parent
                                    visible: modelData.avatar !== "" && chipPicture.failed
                                    symbol: "person"; size: 16; color: QvTheme.palette.text
                                }
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: modelData.name
                                width: Math.min(150, implicitWidth)
                                elide: Text.ElideRight
                                color: QvTheme.palette.text
                                font.pixelSize: 12
                            }
                            CallIcon { anchors.verticalCenter: parent.verticalCenter; visible: modelData.muted; symbol: "mic-off"; size: 14; color: QvTheme.palette.muted }
                            CallIcon { anchors.verticalCenter: parent.verticalCenter; visible: modelData.sharing; symbol: "screen"; size: 14; color: QvTheme.palette.muted }
                        }
                        QvToolTip { text: modelData.tooltip }
                    }
                }
            }
        }
    }
}
