import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.Servers
import Quorvane.L10n

// The custom roles of one member: tick the roles to keep, then save the whole set.
QvDialog {
    id: dialog
    property var model: null
    signal dismissed()
    // Escape dismisses as "Annuler" does, and not while that button is disabled.
    closable: !dialog.model.busy
    objectName: "_ServerMemberRolesDialog"
    title: dialog.model.title
    preferredWidth: 508

    Flickable {
        width: 460
        height: Math.min(420, column.implicitHeight)
        contentHeight: column.implicitHeight
        clip: true
        ColumnLayout {
            id: column
            width: parent.width
            spacing: 6
            QvLabel {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                secondary: true
                text: QvTr.tr("Cochez les rôles à conserver puis enregistrez. @everyone est automatique. Les rôles protégés restent inchangés.")
            }
            QvLayoutRepeater {
                model: dialog.model.rows
                delegate: QvCheckBox {
                    required property var modelData
                    objectName: "member-role-" + modelData.id
                    text: modelData.name
                    checked: modelData.ticked
                    enabled: modelData.enabled
                    onToggled: dialog.model.toggle(modelData.id, checked)
                }
            }
            QvLabel {
                visible: dialog.model.errorText !== ""
                text: dialog.model.errorText
                color: "#EF8C87"
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
    }
    actions: [
        QvButton { kind: "text"; text: QvTr.tr("Annuler"); enabled: !dialog.model.busy; onClicked: dialog.dismissed() },
        QvButton {
            objectName: "member-roles-save"
            text: dialog.model.busy ? QvTr.tr("Enregistrement…") : QvTr.tr("Enregistrer les rôles")
            enabled: dialog.model.canSave
            onClicked: dialog.model.save()
        }
    ]
}
