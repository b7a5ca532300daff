import QtQuick
import Quorvane.Shell
import QtQuick.Controls.Basic as C
import Quorvane.Foundation
import Quorvane.L10n

// One section of the rail: a 40 × 40 box with the outlined icon, filled and on the soft accent while selected.
Item {
    id: button
    property string icon: ""
    property string label: ""
    property bool selected: false
    signal activated()
    width: 40
    height: 48

    C.AbstractButton {
        id: box
        objectName: "rail-" + button.label
        width: 40
        height: 40
        onClicked: button.activated()
        Accessible.name: QvTr.tr(button.label)
        background: Rectangle {
            radius: 13
            color: button.selected ? ShellColors.accentSoft
                                   : box.hovered ? Qt.rgba(ShellColors.text.r, ShellColors.text.g, ShellColors.text.b, 0.06)
                                                 : "transparent"
        }
        contentItem: Item {
            C.Button {
                anchors.centerIn: parent
                enabled: false
                flat: true
                padding: 0
                background: null
                display: C.AbstractButton.IconOnly
                icon.source: HomeLook.icon(button.selected ? button.icon + "-filled" : button.icon)
                icon.width: 19
                icon.height: 19
                icon.color: button.selected ? ShellColors.text : ShellColors.muted
            }
        }
        QvToolTip { text: QvTr.tr(button.label) }
    }
}
