import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.Rooms
import Quorvane.L10n
import Quorvane.Shell
import Quorvane.Calls as Calls

// The compact list of private conversations beside an open one (or in the narrow drawer), with the way
// back to the page.
Rectangle {
    id: pane
    property bool closeAfterSelect: false
    property QtObject model: null
    signal backRequested()
    signal closeRequested()
    objectName: "_PrivateConversationNavigation"
    color: QvTheme.palette.sidebar
    Component.onCompleted: {
        model = RoomScreens.directMessages(pane)
        // No current row: the view would keep it alive far off screen.
        rows.currentIndex = -1
    }
    Connections {
        target: pane.model
        function onOpened() { if (pane.closeAfterSelect) pane.closeRequested() }
    }

    StreamerSensitive {
        anchors.fill: parent
        kind: QvStreamerMode.Private
        message: QvTr.tr("Conversations privées masquées — mode streamer")
        ColumnLayout {
            anchors.fill: parent
            spacing: 4
            QvButton {
                objectName: "private-back"
                Layout.margins: 8
                kind: "text"
                icon.source: RoomLook.icon("back")
                text: QvTr.tr("Retour aux messages privés")
                onClicked: pane.backRequested()
            }
            ListView {
                id: rows
                objectName: "private-rows"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                spacing: 2
                model: pane.model ? pane.model.rows : null
                delegate: Rectangle {
                    id: row
                    required property var roomId
                    required property string name
                    required property string navigationSubtitle
                    required property var groupCall
                    required property string counter
                    required property bool selected
                    required property string profileColor
                    required property url avatar
                    required property string gameActivity
                    readonly property bool inCall: groupCall.conversation_id !== undefined
                    objectName: "private-row-" + roomId
                    x: 8
                    width: ListView.view.width - 16
                    height: 52
                    radius: 10
                    color: selected ? QvTheme.palette.accentSoft : area.containsMouse ? QvTheme.data.highlight : "transparent"
                    MouseArea { id: area; anchors.fill: parent; hoverEnabled: true; onClicked: pane.model.openConversation(row.roomId) }
                    RowLayout {
                        anchors { fill: parent; leftMargin: 8; rightMargin: 8 }
                        spacing: 10
                        Avatar { size: 34; userName: row.name; profileColor: row.profileColor; source: row.avatar }
                        Column {
                            Layout.fillWidth: true
                            Text {
                                textFormat: Text.PlainText
                                width: parent.width
                                text: row.name
                                color: QvTheme.palette.text
                                font.pixelSize: 14
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            Calls.GroupCallPresenceLabel {
                                visible: row.inCall
                                width: parent.width
                                presence: row.groupCall
                            }
                            Text {
                                objectName: "private-row-subtitle"
                                visible: !row.inCall
                                textFormat: Text.PlainText
                                width: parent.width
                                text: row.navigationSubtitle
                                color: QvTheme.palette.muted
                                font.pixelSize: 12
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            Loader {
                                active: row.gameActivity !== "" && !row.inCall
                                visible: active && status === Loader.Ready
                                width: parent.width
                                source: active ? "qrc:/qt/qml/Quorvane/Profile/GameActivityLabel.qml" : ""
                                onLoaded: {
                                    item.name = Qt.binding(() => row.gameActivity)
                                }
                            }
                        }
                        RoomCounter { text: row.counter }
                    }
                }
            }
        }
    }
    RoomsNoticeBar {}
}
