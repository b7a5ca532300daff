import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as C
import Quorvane.Foundation
import Quorvane.Rooms
import Quorvane.L10n

// A site administrator bans an account from the whole service: for a chosen time or for good, with an
// optional reason.
Item {
    id: root
    property var member: ({})
    property bool permanent: false
    property QtObject model: null
    signal closeRequested()
    implicitWidth: frame.implicitWidth
    implicitHeight: frame.implicitHeight
    Component.onCompleted: model = RoomScreens.banDialog(root, root.member, root.permanent)
    Connections {
        target: root.model
        function onClosed() { root.closeRequested() }
    }
    QvDialog {
        id: frame
        objectName: "_MemberBanDialog"
        anchors.fill: parent
        preferredWidth: 420
        closable: root.model === null || !root.model.saving
        title: root.permanent ? QvTr.tr("Bannir définitivement") : QvTr.tr("Bannir temporairement")
        ColumnLayout {
            width: parent.width
            spacing: 0
            QvLabel {
                objectName: "ban-member-name"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.Wrap
                text: root.model ? (root.model.memberName === "ce membre" ? QvTr.tr("ce membre") : root.model.memberName) : ""
            }
            QvLabel { visible: !root.permanent; Layout.topMargin: 14; secondary: true; text: QvTr.tr("Durée") }
            QvComboBox {
                objectName: "ban-duration"
                visible: !root.permanent
                Layout.fillWidth: true
                Layout.topMargin: 4
                enabled: root.model !== null && !root.model.saving
                model: root.model ? root.model.durations.map(d => QvTr.tr(d.label)) : []
                currentIndex: root.model ? root.model.durations.findIndex(d => d.hours === root.model.hours) : -1
                onActivated: index => root.model.hours = root.model.durations[index].hours
            }
            C.TextArea {
                id: reason
                objectName: "ban-reason"
                Layout.fillWidth: true
                Layout.topMargin: 14
                // One line at first, growing up to three.
                padding: 10
                Layout.preferredHeight: Math.min(implicitHeight, 3 * font.pixelSize * 1.4 + topPadding + bottomPadding)
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                placeholderText: QvTr.tr("Raison optionnelle")
                color: QvTheme.palette.text
                placeholderTextColor: QvTheme.palette.muted
                enabled: root.model !== null && !root.model.saving
                background: Rectangle { radius: 8; color: QvTheme.palette.background; border.color: QvTheme.palette.line }
                // 255 characters (code points).
                onTextChanged: { const chars = [...text]; if (chars.length > 255) text = chars.slice(0, 255).join("") }
            }
            Text {
                objectName: "ban-reason-counter"
                Layout.alignment: Qt.AlignRight
                textFormat: Text.PlainText
                text: [...reason.text].length + "/255"
                color: QvTheme.palette.muted
                font.pixelSize: 12
            }
        }
        actions: [
            QvButton {
                objectName: "ban-cancel"
                kind: "text"
                text: QvTr.tr("Annuler")
                enabled: root.model !== null && !root.model.saving
                onClicked: root.closeRequested()
            },
            QvButton {
                objectName: "ban-confirm"
                text: root.permanent ? QvTr.tr("Permaban") : QvTr.tr("Tempban")
                enabled: root.model !== null && !root.model.saving
                onClicked: root.model.confirm(reason.text)
            }
        ]
    }
}
