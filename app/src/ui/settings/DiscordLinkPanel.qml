import QtQuick
import QtQuick.Controls.impl
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// The Discord link: the badge, the link's state, then the progress while linking, else "Retirer" or
// "Lier Discord".
Flow {
    id: panel
    required property QtObject model
    spacing: 12

    Rectangle {
        width: 40
        height: 40
        radius: 10
        color: "#5865F2"
        IconImage { anchors.centerIn: parent; source: "icons/chat.svg"; sourceSize: Qt.size(20, 20); color: "white" }
    }
    QvLabel {
        objectName: "discord-state"
        height: 40
        verticalAlignment: Text.AlignVCenter
        text: QvTr.tr(panel.model.state)
        font.bold: true
    }
    C.BusyIndicator {
        objectName: "discord-linking"
        visible: panel.model.linking
        running: visible
        width: 28
        height: 40
    }
    PanelButton {
        objectName: "discord-unlink"
        visible: !panel.model.linking && panel.model.linked
        text: QvTr.tr("Retirer")
        onClicked: panel.model.unlink()
    }
    PanelButton {
        objectName: "discord-link"
        visible: !panel.model.linking && !panel.model.linked
        filled: true
        text: QvTr.tr("Lier Discord")
        icon.source: "icons/link.svg"
        onClicked: panel.model.link()
    }
}
