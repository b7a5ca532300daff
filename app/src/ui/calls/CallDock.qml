import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Templates as T
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Calls

// The panel of the active call or voice channel: header, quality chip, the participant tiles and the
// control bar (reduced when collapsed). `view` is the overlays' dock map for the window's size; the dock
// only lays it out and reports the buttons pressed.
Rectangle {
    id: dock
    property var view: ({})
    property bool canCollapse: true
    property string notice: ""
    // The call quality chip (another can be given, or none).
    property Component qualityChip: Component { CallQualityIndicator {} }
    signal buttonPressed(string key)
    signal toggleCollapsed()
    signal tileMenuChosen(var userId, string value)
    signal tileScreenToggled(var userId)
    signal tileEnlarged(var userId, string username)

    // The room the window leaves the dock (its column beside the page, the window's height): the dock is
    // never wider or taller than that, and its tiles shrink to it.
    property real widthLimit: Number.POSITIVE_INFINITY
    property real heightLimit: Number.POSITIVE_INFINITY

    objectName: "_CallDock"
    readonly property bool collapsed: view.collapsed === true
    readonly property real padding: 12
    width: Math.min(view.width || 470, widthLimit)
    height: Math.min(column.implicitHeight + 2 * padding, view.maxHeight || 365, heightLimit)
    radius: 18
    color: QvTheme.palette.raised
    border.color: QvTheme.palette.line

    ColumnLayout {
        id: column
        x: dock.padding; y: dock.padding
        width: dock.width - 2 * dock.padding
        height: dock.height - 2 * dock.padding
        spacing: 8

        RowLayout {
            objectName: "dock-header"
            Layout.fillWidth: true
            spacing: 8
            CallIcon { symbol: dock.view.video ? "videocam" : "call"; size: 18; color: QvTheme.palette.text }
            Text {
                objectName: "dock-title"
                text: dock.view.title ? QvTr.tr(dock.view.title) : ""
                color: QvTheme.palette.text
                textFormat: Text.PlainText
                font.pixelSize: 15
                font.weight: Font.Black
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Text {
                objectName: "dock-count"
                text: String(dock.view.count || 0)
                color: QvTheme.palette.muted
                textFormat: Text.PlainText
                font.pixelSize: 13
            }
            CallRoundButton {
                objectName: "dock-collapse"
                visible: dock.canCollapse
                diameter: 32
                iconName: dock.collapsed ? "chevron-up" : "chevron-down"
                toolTip: dock.collapsed ? QvTr.tr("Déployer l’appel") : QvTr.tr("Rétracter l’appel")
                onClicked: dock.toggleCollapsed()
            }
        }
        Loader {
            objectName: "dock-quality"
            visible: !dock.collapsed && item !== null
            active: !dock.collapsed && dock.qualityChip !== null
            sourceComponent: dock.qualityChip
            Layout.alignment: Qt.AlignLeft
        }
        RowLayout {
            objectName: "dock-waiting"
            visible: !dock.collapsed && dock.view.waiting === true
            spacing: 10
            C.BusyIndicator { implicitWidth: 17; implicitHeight: 17; running: parent.visible }
            Text {
                text: QvTr.tr("En attente de la réponse des autres membres…")
                color: QvTheme.palette.muted
                textFormat: Text.PlainText
                font.pixelSize: 13
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        Flickable {
            id: grid
            objectName: "dock-tiles"
            readonly property var tiles: dock.view.tiles || []
            readonly property int columns: dock.view.columns || 1
            readonly property real tileWidth: width / columns
            readonly property int rows: Math.ceil(tiles.length / columns)
            readonly property real tileHeight: tiles.length <= 1 ? (dock.view.singleTileHeight || 220)
                                                                  : tileWidth / (dock.view.tileAspect || 1.32)
            // The tiles take the height the dock's maximum leaves them rather than their ratio's, so that
            // every row and every name stays in view (a row cut at the box's edge lost its name under the
            // bar). Only when they would get shorter than a useful minimum does the grid scroll.
            readonly property real minimumTileHeight: 96
            readonly property real shownTileHeight: tiles.length <= 1
                ? Math.min(tileHeight, height)
                : Math.min(tileHeight, Math.max(minimumTileHeight, height / Math.max(1, rows)))
            visible: !dock.collapsed && tiles.length > 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: rows * tileHeight
            interactive: tiles.length > 1 && contentHeight > height
            clip: true
            contentHeight: flow.height
            Flow {
                id: flow
                width: grid.width
                Repeater {
                    model: grid.tiles
                    delegate: CallParticipantTile {
                        required property var modelData
                        tile: modelData
                        width: grid.tileWidth
                        height: grid.shownTileHeight
                        surround: dock.color
                        onMenuChosen: (value) => dock.tileMenuChosen(modelData.userId, value)
                        onToggleScreen: dock.tileScreenToggled(modelData.userId)
                        onEnlarge: dock.tileEnlarged(modelData.userId, modelData.username)
                    }
                }
            }
        }
        Rectangle { visible: !dock.collapsed; Layout.fillWidth: true; height: 1; color: QvTheme.palette.line }
        Flow {
            objectName: dock.collapsed ? "dock-reduced-bar" : "dock-full-bar"
            Layout.alignment: Qt.AlignHCenter
            spacing: 8
            // Centred rows: the flow is as wide as its buttons need, up to the dock.
            Layout.maximumWidth: column.width
            Layout.preferredWidth: Math.min(column.width, bar.count * 48)
            Repeater {
                id: bar
                model: dock.collapsed ? (dock.view.reducedBar || []) : (dock.view.fullBar || [])
                delegate: CallRoundButton {
                    required property var modelData
                    objectName: "dock-button-" + modelData.key
                    iconName: modelData.icon
                    crossed: modelData.crossed
                    danger: modelData.danger
                    enabled: modelData.enabled
                    toolTip: QvTr.tr(modelData.tooltip)
                    onClicked: dock.buttonPressed(modelData.key)
                }
            }
        }
    }
    Rectangle {
        objectName: "dock-notice"
        visible: dock.notice !== ""
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 64 }
        width: Math.min(dock.width - 24, noticeText.implicitWidth + 24)
        height: noticeText.implicitHeight + 16
        radius: 8
        color: QvTheme.palette.panel
        border.color: QvTheme.palette.line
        Text {
            textFormat: Text.PlainText
            id: noticeText
            anchors.centerIn: parent
            width: Math.min(implicitWidth, dock.width - 48)
            text: dock.notice
            wrapMode: Text.Wrap
            color: QvTheme.palette.text
            font.pixelSize: 13
        }
    }

    // ---- call video: hiding a member's share, the enlarged share and the screen-share picker ----
    onTileScreenToggled: (userId) => CallOverlays.toggleScreenVisibility(userId)
    onTileEnlarged: (userId, username) => {
        expandedShare.userId = userId
        expandedShare.username = username
        const entry = (dock.view.tiles || []).find(t => t.userId === userId)
        expandedShare.screen = entry ? entry.mainIsScreen === true : true
        expandedShare.open()
    }
    CallExpandedShare { id: expandedShare }
    C.Popup {
        objectName: "call-screen-picker-popup"
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        // Only the picker closes it: its buttons, and Escape as its "Annuler" does (the popup has the keyboard).
        closePolicy: C.Popup.NoAutoClose
        focus: true
        padding: 0
        background: null
        visible: CallOverlays.screenPicker !== null
        contentItem: Loader {
            active: CallOverlays.screenPicker !== null
            sourceComponent: ScreenSharePickerDialog {
                model: CallOverlays.screenPicker
                windowWidth: T.Overlay.overlay ? T.Overlay.overlay.width : 1000
                windowHeight: T.Overlay.overlay ? T.Overlay.overlay.height : 700
                onFinished: (sourceId) => CallOverlays.finishScreenPicker(sourceId)
            }
        }
    }
    // ---- end call video ----

    // The conference speakers and the voice channel chat, opened from the control bar; they stay open when
    // the channel is left, with nothing left to list.
    C.Popup {
        objectName: "call-speakers-popup"
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        padding: 0
        background: null
        visible: CallOverlays.speakersDialog !== null
        onClosed: CallOverlays.closeCallDialog("speakers")
        contentItem: Loader {
            active: CallOverlays.speakersDialog !== null
            sourceComponent: ConferenceSpeakersDialog {
                model: CallOverlays.speakersDialog
                onCloseRequested: CallOverlays.closeCallDialog("speakers")
            }
        }
    }
    C.Popup {
        objectName: "call-voice-chat-popup"
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        padding: 0
        background: null
        visible: CallOverlays.voiceChatDialog !== null
        onClosed: CallOverlays.closeCallDialog("voiceChat")
        contentItem: Loader {
            active: CallOverlays.voiceChatDialog !== null
            sourceComponent: VoiceTextChatDialog {
                model: CallOverlays.voiceChatDialog
                onCloseRequested: CallOverlays.closeCallDialog("voiceChat")
            }
        }
    }
}
