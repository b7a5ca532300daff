import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Study

// The class's members and their rights; only the creator changes a member between reading and writing.
QvDialog {
    id: dialog
    property QtObject dialogState
    property QtObject panel
    readonly property QtObject members: dialogState
    objectName: "study-members"
    title: QvTr.tr("Membres et permissions")
    preferredWidth: 560

    C.ScrollView {
        width: parent.width
        height: Math.min(membersColumn.implicitHeight, 440)
        contentWidth: availableWidth
        clip: true
        ColumnLayout {
            id: membersColumn
            width: parent.width
            spacing: 10
            Text {
                Layout.fillWidth: true
                text: QvTr.tr("Lecture : consulter et réviser. Écriture : gérer les contenus. Seul le créateur attribue ces droits.")
                textFormat: Text.PlainText
                color: QvTheme.palette.muted
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "study-members-error"
                visible: text !== ""
                Layout.fillWidth: true
                text: dialog.members.error
                textFormat: Text.PlainText
                color: QvTheme.data.error
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
            QvLayoutRepeater {
                model: dialog.members.members
                delegate: RowLayout {
                    id: memberRow
                    required property var modelData
                    objectName: "study-member-" + modelData.userId
                    Layout.fillWidth: true
                    spacing: 12
                    Text {
                        Layout.preferredWidth: 220
                        text: memberRow.modelData.name !== "" ? memberRow.modelData.name : QvTr.tr("Membre")
                        textFormat: Text.PlainText
                        color: QvTheme.palette.text
                        font.pixelSize: 14
                        wrapMode: Text.Wrap
                    }
                    Item { Layout.fillWidth: true }
                    QvComboBox {
                        objectName: "study-member-role-" + memberRow.modelData.userId
                        visible: memberRow.modelData.editable
                        Layout.preferredWidth: 180
                        enabled: !dialog.members.busy
                        model: [QvTr.tr("Lecture"), QvTr.tr("Écriture")]
                        currentIndex: memberRow.modelData.role === "write" ? 1 : 0
                        onActivated: index => dialog.members.setRole(memberRow.modelData.userId, index === 1 ? "write" : "read")
                    }
                    Text {
                        objectName: "study-member-label-" + memberRow.modelData.userId
                        visible: !memberRow.modelData.editable
                        text: QvTr.tr(memberRow.modelData.label)
                        textFormat: Text.PlainText
                        color: QvTheme.palette.muted
                        font.pixelSize: 13
                    }
                }
            }
        }
    }
    actions: [
        QvButton { objectName: "study-members-close"; kind: "text"; text: QvTr.tr("Fermer"); enabled: !dialog.members.busy; onClicked: dialog.close() }
    ]
}
