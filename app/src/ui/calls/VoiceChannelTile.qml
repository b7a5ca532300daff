import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.Calls
import Quorvane.L10n

// The row of one voice channel wherever channels are listed: its mark, title, who is in it with what
// media, the counter, and for its managers the edit and delete menu. `channel` is the channel record as
// the server lists it; the row keeps no state. A tap joins the channel (the joined row is inert).
Rectangle {
    id: row
    property var channel: ({})
    // In a list the member reorders (the chat section's voice rooms), a long press starts a drag instead of
    // the pointer menu; that list only holds channels of no server, which have no pointer menu.
    property bool reorderable: false
    property bool dragging: false
    signal dragStarted()
    signal dragMoved(real sceneY)
    signal dragFinished()
    readonly property var view: CallOverlays.voiceTile(row.channel, CallOverlays.revision)
    readonly property color markColor: view.warning ? "#EF8C87" : QvTheme.palette.accent

    objectName: "voice-tile-" + (view.id || 0)
    implicitWidth: 280
    implicitHeight: content.implicitHeight + 12
    radius: 8
    color: view.joined ? QvTheme.palette.accentSoft : hover.hovered ? QvTheme.data.highlight : "transparent"

    HoverHandler { id: hover }
    MouseArea {
        id: area
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        pressAndHoldInterval: 450
        preventStealing: row.dragging
        onPressed: function(mouse) {
            if (mouse.button === Qt.RightButton && row.view.pointerMenu)
                row.openMenu(row.pointerEntries, null, area.mapToItem(null, mouse.x, mouse.y))
        }
        onClicked: function(mouse) {
            if (mouse.button === Qt.LeftButton && !row.view.joined)
                CallOverlays.joinVoice(row.channel)
        }
        onPressAndHold: function(mouse) {
            if (mouse.button !== Qt.LeftButton)
                return
            if (row.reorderable) {
                row.dragging = true
                row.dragStarted()
            } else if (row.view.pointerMenu) {
                row.openMenu(row.pointerEntries, null, area.mapToItem(null, mouse.x, mouse.y))
            }
        }
        onPositionChanged: function(mouse) {
            if (row.dragging)
                row.dragMoved(mapToItem(null, mouse.x, mouse.y).y)
        }
        onReleased: {
            if (row.dragging) {
                row.dragging = false
                row.dragFinished()
            }
        }
        onCanceled: row.dragging = false
    }

    // The mark's box and the gaps are the room rows' (RoomTile), so that a voice row's mark and title line up
    // with the text channels' listed above and below it.
    RowLayout {
        id: content
        x: 10; y: 6
        width: row.width - 20
        spacing: 10
        Item {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 31; implicitHeight: 22
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                visible: row.view.mark === "icon"
                text: row.view.icon || ""
                font.pixelSize: 16
            }
            CallIcon {
                objectName: "voice-tile-mark"
                anchors.centerIn: parent
                visible: row.view.mark !== "icon"
                symbol: row.view.mark === "moon" ? "moon" : row.view.mark === "conference" ? "conference" : "speaker"
                size: 18
                color: row.markColor
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "voice-tile-title"
                Layout.fillWidth: true
                text: row.view.title || ""
                color: row.view.joined ? QvTheme.palette.text : QvTheme.palette.muted
                font.pixelSize: 14
                textFormat: Text.PlainText
                font.bold: row.view.joined
                elide: Text.ElideRight
            }
            Text {
                objectName: "voice-tile-second-line"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                elide: Text.ElideRight
                visible: (row.view.secondLine || "") !== ""
                text: row.view.secondLine ? QvTr.tr(row.view.secondLine) : ""
                color: row.view.warning ? QvTheme.palette.faint : QvTheme.palette.muted
                font.pixelSize: 11
            }
            Text {
                textFormat: Text.PlainText
                visible: row.view.inactiveLine === true
                text: QvTr.tr("Micro coupé automatiquement")
                color: QvTheme.palette.faint
                font.pixelSize: 11
            }
            QvLayoutRepeater {
                model: row.view.members || []
                delegate: RowLayout {
                    required property var modelData
                    spacing: 6
                    CallMemberPicture {
                        width: 22; height: 22
                        color: modelData.color
                        source: modelData.avatar
                        initials: modelData.initials
                        initialsSize: 9
                    }
                    Text {
                        text: modelData.name
                        color: QvTheme.palette.text
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        elide: Text.ElideRight
                        Layout.maximumWidth: 150
                    }
                    QvLayoutRepeater {
                        model: modelData.badges
                        delegate: CallIcon {
                            required property string modelData
                            symbol: modelData === "camera" ? "videocam" : modelData === "screen" ? "screen"
                                : modelData === "muted" ? "mic-off" : "hand"
                            size: 13
                            color: QvTheme.palette.muted
                            QvToolTip {
                                text: modelData === "camera" ? QvTr.tr("Webcam active") : modelData === "screen" ? QvTr.tr("Partage d’écran actif")
                                    : modelData === "hand" ? QvTr.tr("Demande la parole") : ""
                            }
                        }
                    }
                }
            }
            Text {
                objectName: "voice-tile-overflow"
                visible: (row.view.overflow || "") !== ""
                text: row.view.overflow || ""
                color: QvTheme.palette.muted
                textFormat: Text.PlainText
                font.pixelSize: 11
            }
        }
        Text {
            objectName: "voice-tile-counter"
            Layout.alignment: Qt.AlignTop
            visible: (row.view.counter || "") !== ""
            text: row.view.counter || ""
            color: QvTheme.palette.muted
            textFormat: Text.PlainText
            font.pixelSize: 12
        }
        CallRoundButton {
            id: moreButton
            objectName: "voice-tile-more"
            Layout.alignment: Qt.AlignTop
            visible: row.view.canManage === true
            diameter: 28
            iconName: "more"
            onClicked: row.openMenu(row.moreEntries, moreButton, null)
        }
    }
    // The client's menu look (below the button, or at the pointer); a chosen row's index maps back to its value.
    readonly property var moreEntries: [["edit", QvTr.key("Modifier")], ["delete", QvTr.key("Supprimer")]]
    readonly property var pointerEntries: [["edit", QvTr.key("Modifier le salon")], ["permissions", QvTr.key("Permissions")],
                                           ["delete", QvTr.key("Supprimer le salon")]]
    function openMenu(entries, anchor, windowPoint) {
        const properties = { items: entries.map(entry => QvTr.tr(entry[1])) }
        const route = anchor ? Qv.showMenuBelow(anchor, menuComponent, properties)
                             : Qv.showMenuAt(row, menuComponent, windowPoint, properties)
        if (route)
            route.then(index => {
                if (typeof index === "number" && entries[index])
                    CallOverlays.voiceMenu(row.channel, entries[index][0])
            })
    }
    Component { id: menuComponent; QvMenu { objectName: "voice-tile-menu" } }
}
