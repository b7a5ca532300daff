import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.Servers
import Quorvane.L10n

// The permission exceptions of a channel or category: a role or member, then one inherit / allow / deny
// choice per key the place may override.
QvDialog {
    id: dialog
    property var model: null
    signal dismissed()
    // Escape dismisses as "Annuler" does, and not while that button is disabled.
    closable: !dialog.model.saving
    objectName: "_ServerScopePermissionsDialog"
    title: model ? model.title : ""
    preferredWidth: 520
    readonly property var choices: [
        { value: "inherit", text: QvTr.tr("Hériter") },
        { value: "allow", text: QvTr.tr("Autoriser") },
        { value: "deny", text: QvTr.tr("Refuser") }
    ]

    C.BusyIndicator { visible: dialog.model.state === "loading"; running: visible; anchors.horizontalCenter: parent.horizontalCenter }
    QvLabel {
        visible: dialog.model.state === "failed"
        width: parent.width
        wrapMode: Text.Wrap
        text: QvTr.tr("Impossible de charger les permissions. Fermez cette fenêtre et réessayez.")
    }
    Flickable {
        visible: dialog.model.state === "loaded"
        width: parent.width
        height: Math.min(form.implicitHeight, 480)
        contentHeight: form.implicitHeight
        clip: true
        ColumnLayout {
            id: form
            width: parent.width
            spacing: 8
            QvLabel {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                secondary: true
                text: QvTr.tr("Hériter conserve les droits du niveau précédent. Une exception de salon remplace celle de sa catégorie. Les permissions sont aussi contrôlées par le serveur.")
            }
            QvLabel { text: QvTr.tr("Rôle ou membre"); secondary: true }
            QvComboBox {
                objectName: "permissions-target"
                Layout.fillWidth: true
                enabled: !dialog.model.saving
                model: dialog.model.targets
                currentIndex: dialog.model.targetIndex
                onActivated: (index) => dialog.model.select(dialog.model.targets[index].value)
            }
            QvLayoutRepeater {
                model: dialog.model.rows
                delegate: RowLayout {
                    required property var modelData
                    Layout.fillWidth: true
                    QvLabel { Layout.fillWidth: true; text: modelData.label; elide: Text.ElideRight }
                    QvComboBox {
                        objectName: "permission-" + modelData.key
                        implicitWidth: 150
                        enabled: !dialog.model.saving
                        model: dialog.choices
                        currentIndex: dialog.choices.findIndex(c => c.value === modelData.choice)
                        onActivated: (index) => dialog.model.choose(modelData.key, dialog.choices[index].value)
                    }
                }
            }
        }
    }
    actions: [
        QvButton { kind: "text"; text: QvTr.tr("Annuler"); enabled: !dialog.model.saving; onClicked: dialog.dismissed() },
        QvButton {
            objectName: "permissions-save"
            text: QvTr.tr("Enregistrer")
            enabled: !dialog.model.saving && dialog.model.selectedTarget !== ""
            onClicked: dialog.model.save()
        }
    ]
}
