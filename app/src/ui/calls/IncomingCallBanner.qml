import QtQuick
import Quorvane.L10n
import QtQuick.Layouts
import Quorvane.Foundation

// A private call ringing for the member: its kind and caller, refuse and answer. `view` is the overlays'
// `incoming` map ({title, subtitle, video, busy}); both buttons wait while an answer is under way.
Rectangle {
    id: banner
    property var view: ({})
    signal answer()
    signal decline()

    objectName: "_IncomingCallBanner"
    implicitWidth: Math.min(560, row.implicitWidth + 28)
    implicitHeight: row.implicitHeight + 28
    radius: 18
    color: QvTheme.palette.raised
    border.color: Qt.rgba(QvTheme.palette.accent.r, QvTheme.palette.accent.g, QvTheme.palette.accent.b, 0.68)

    RowLayout {
        id: row
        anchors { fill: parent; margins: 14 }
        spacing: 12
        Rectangle {
            width: 40; height: 40; radius: 20
            color: QvTheme.palette.accent
            CallIcon {
                anchors.centerIn: parent
                size: 22
                symbol: banner.view.video ? "videocam" : "call"
                color: "#111521"
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "incoming-title"
                text: banner.view.title || ""
                font.pixelSize: 15
                font.weight: Font.Black
                color: QvTheme.palette.text
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Text {
                objectName: "incoming-subtitle"
                text: banner.view.subtitle || ""
                font.pixelSize: 13
                color: QvTheme.palette.muted
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
        CallRoundButton {
            objectName: "incoming-decline"
            iconName: "call-end"
            toolTip: QvTr.tr("Refuser")
            tonal: true
            enabled: !banner.view.busy
            onClicked: banner.decline()
        }
        CallRoundButton {
            objectName: "incoming-answer"
            iconName: "call"
            toolTip: QvTr.tr("Répondre")
            filled: true
            enabled: !banner.view.busy
            onClicked: banner.answer()
        }
    }
}
