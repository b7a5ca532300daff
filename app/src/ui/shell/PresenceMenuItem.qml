import QtQuick
import Quorvane.Shell
import QtQuick.Controls.Basic as C
import Quorvane.L10n

// One presence status as a menu row: its icon in its colour and its translated label.
Row {
    id: row
    property string status: "online"
    spacing: 11
    C.Button {
        anchors.verticalCenter: parent.verticalCenter
        enabled: false
        flat: true
        padding: 0
        background: null
        display: C.AbstractButton.IconOnly
        icon.source: HomeLook.icon(HomeLook.presenceIcon(row.status))
        icon.width: 18
        icon.height: 18
        icon.color: HomeLook.presenceColor(row.status)
    }
    Text {
        textFormat: Text.PlainText
        anchors.verticalCenter: parent.verticalCenter
        text: QvTr.tr(HomeLook.presenceLabel(row.status))
        color: ShellColors.text
        font.pixelSize: 14
        elide: Text.ElideRight
    }
}
