import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.Servers
import Quorvane.L10n

// The roles of a server: the list from the highest to the lowest beside the editor of one role (its name,
// colour and permissions). The model holds the edited copy; leaving unsaved edits asks first.
QvDialog {
    id: dialog
    property var model: null
    property var pendingRole: null
    property bool confirmingDelete: false
    signal dismissed()
    objectName: "_ServerRolesDialog"
    title: "Rôles et permissions"

    function pick(roleId) {
        if (!dialog.model.choose(roleId))
            dialog.pendingRole = roleId
    }

    C.BusyIndicator { visible: dialog.model.state === "loading"; running: visible; anchors.horizontalCenter: parent.horizontalCenter }
    ColumnLayout {
        visible: dialog.model.state === "failed"
        width: parent.width
        QvLabel { text: "Impossible de charger les rôles." }
        QvButton { text: "Réessayer"; onClicked: dialog.model.reload() }
    }
    RowLayout {
        visible: dialog.model.state === "loaded"
        width: parent.width
        height: 520
        spacing: 12
        ColumnLayout {
            Layout.preferredWidth: 205
            Layout.fillHeight: true
            spacing: 6
            QvButton { objectName: "role-create"; text: "Créer un rôle"; enabled: !dialog.model.busy; Layout.fillWidth: true; onClicked: dialog.pick(0) }
            QvLabel { text: "Du plus haut au plus bas · glissez les rôles"; secondary: true; font.pixelSize: 11; Layout.fillWidth: true; wrapMode: Text.Wrap }
            QvLabel { visible: dialog.model.errorText !== ""; text: dialog.model.errorText; color: "#EF8C87"; Layout.fillWidth: true; wrapMode: Text.Wrap }
            Repeater {
                model: dialog.model.roles
                delegate: Rectangle {
                    id: roleRow
                    required property var modelData
                    required property int index
                    objectName: "role-" + modelData.id
                    Layout.fillWidth: true
                    implicitHeight: 40
                    radius: 8
                    color: modelData.selected ? QvTheme.palette.accentSoft : "transparent"
                    opacity: roleDrag.active ? 0.35 : 1
                    transform: Translate { y: roleDrag.active ? roleDrag.translation.y : 0 }
                    z: roleDrag.active ? 10 : 0
                    // A movable role drags vertically; where it is let go decides its place among the movable
                    // roles (the drop position counts the dragged row, as the model expects).
                    DragHandler {
                        id: roleDrag
                        target: null
                        xAxis.enabled: false
                        enabled: roleRow.modelData.movable && !dialog.model.busy
                        onActiveChanged: {
                            if (active)
                                return
                            const pitch = roleRow.height + 6
                            const movable = dialog.model.roles.filter(role => !role.isDefault).length
                            const slot = Math.max(0, Math.min(movable - 1, roleRow.index + Math.round(translation.y / pitch)))
                            if (slot !== roleRow.index)
                                dialog.model.reorder(roleRow.index, slot > roleRow.index ? slot + 1 : slot)
                        }
                    }
                    RowLayout {
                        anchors { fill: parent; leftMargin: 10; rightMargin: 10 }
                        Rectangle { implicitWidth: 10; implicitHeight: 10; radius: 5; color: modelData.color }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            QvLabel { text: modelData.name; elide: Text.ElideRight; Layout.fillWidth: true }
                            QvLabel { visible: modelData.isDefault; text: "Tous les membres"; secondary: true; font.pixelSize: 11 }
                        }
                        QvLabel { text: modelData.movable ? "⠿" : "🔒"; secondary: true }
                    }
                    TapHandler { onTapped: dialog.pick(modelData.id) }
                }
            }
            Item { Layout.fillHeight: true }
        }
        Rectangle { Layout.fillHeight: true; implicitWidth: 1; color: QvTheme.palette.line }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 8
            QvLabel { text: dialog.model.title; font.pixelSize: 16; font.weight: Font.ExtraBold }
            C.TabBar {
                id: tabs
                Layout.fillWidth: true
                C.TabButton { text: "Affichage" }
                C.TabButton { text: "Permissions" }
                C.TabButton { objectName: "role-tab-members"; text: "Membres" }
            }
            Flickable {
                Layout.fillWidth: true
                Layout.fillHeight: true
                contentHeight: tabs.currentIndex === 0 ? display.implicitHeight
                               : tabs.currentIndex === 1 ? permissions.implicitHeight : members.implicitHeight
                clip: true
                ColumnLayout {
                    id: display
                    visible: tabs.currentIndex === 0
                    width: parent.width
                    QvLabel { visible: !dialog.model.editable; text: "Rôle protégé par la hiérarchie · consultation uniquement."; secondary: true }
                    QvLabel { text: "Nom du rôle"; secondary: true }
                    QvTextField {
                        objectName: "role-name"
                        Layout.fillWidth: true
                        maximumLength: 50
                        enabled: dialog.model.editable && !dialog.model.busy
                        text: dialog.model.name
                        onTextEdited: dialog.model.name = text
                    }
                    QvLabel { visible: dialog.model.editable; text: "Couleur du rôle"; secondary: true }
                    RowLayout {
                        visible: dialog.model.editable
                        Rectangle { implicitWidth: 28; implicitHeight: 28; radius: 6; color: dialog.model.color }
                        QvTextField {
                            objectName: "role-color"
                            implicitWidth: 120
                            text: dialog.model.color
                            onTextEdited: dialog.model.color = text
                        }
                    }
                    QvLabel {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        secondary: true
                        text: "L’ordre de la liste définit l’affichage et la hiérarchie. Glissez les rôles pour les réorganiser."
                    }
                }
                ColumnLayout {
                    id: members
                    visible: tabs.currentIndex === 2
                    width: parent.width
                    spacing: 6
                    QvLabel { visible: dialog.model.membersNote !== ""; text: dialog.model.membersNote; secondary: true; Layout.fillWidth: true; wrapMode: Text.Wrap }
                    QvTextField {
                        objectName: "role-member-search"
                        visible: dialog.model.membersNote === ""
                        Layout.fillWidth: true
                        placeholderText: "Rechercher un membre"
                        text: dialog.model.memberQuery
                        onTextEdited: dialog.model.memberQuery = text
                    }
                    Repeater {
                        model: dialog.model.memberRows
                        delegate: Rectangle {
                            required property var modelData
                            objectName: "role-member-" + modelData.index
                            Layout.fillWidth: true
                            implicitHeight: 44
                            radius: 8
                            color: memberTap.pressed ? QvTheme.palette.accentSoft : "transparent"
                            opacity: modelData.canAssign ? 1 : 0.6
                            RowLayout {
                                anchors { fill: parent; leftMargin: 10; rightMargin: 10 }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 0
                                    QvLabel { text: modelData.username }
                                    QvLabel { text: modelData.holds ? "Possède ce rôle" : "Ne possède pas ce rôle"; secondary: true; font.pixelSize: 11 }
                                }
                                QvLabel { text: modelData.canAssign ? "✎" : "🔒"; secondary: true }
                            }
                            TapHandler { id: memberTap; enabled: modelData.canAssign; onTapped: dialog.model.assign(modelData.index) }
                        }
                    }
                }
                ColumnLayout {
                    id: permissions
                    visible: tabs.currentIndex === 1
                    width: parent.width
                    spacing: 10
                    Repeater {
                        model: dialog.model.permissionCards
                        delegate: Rectangle {
                            required property var modelData
                            Layout.fillWidth: true
                            implicitHeight: card.implicitHeight + 20
                            radius: 10
                            color: "transparent"
                            border.color: modelData.alert ? Qt.rgba(0.94, 0.33, 0.31, 0.5) : QvTheme.palette.line
                            ColumnLayout {
                                id: card
                                x: 10; y: 10
                                width: parent.width - 20
                                QvLabel { text: modelData.title; font.weight: Font.Bold }
                                Repeater {
                                    model: modelData.rows
                                    delegate: RowLayout {
                                        required property var modelData
                                        Layout.fillWidth: true
                                        ColumnLayout {
                                            Layout.fillWidth: true
                                            spacing: 0
                                            QvLabel { text: modelData.label }
                                            QvLabel { text: modelData.hint; secondary: true; font.pixelSize: 11; Layout.fillWidth: true; wrapMode: Text.Wrap }
                                        }
                                        QvSwitch {
                                            objectName: "role-permission-" + modelData.key
                                            checked: modelData.value
                                            enabled: modelData.enabled
                                            onToggled: dialog.model.setPermission(modelData.key, checked)
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                QvButton {
                    objectName: "role-preview"
                    visible: dialog.model.previewLabel !== ""
                    kind: "text"
                    text: dialog.model.previewLabel
                    enabled: !dialog.model.busy
                    onClicked: dialog.model.previewRole()
                }
                QvButton {
                    visible: dialog.model.selectedRoleId !== 0 && dialog.model.editable
                    kind: "text"
                    text: "Supprimer le rôle"
                    enabled: !dialog.model.busy
                    onClicked: dialog.confirmingDelete = true
                }
                QvButton { kind: "outlined"; text: "Annuler les changements"; enabled: !dialog.model.busy; onClicked: dialog.model.revert() }
                QvButton {
                    objectName: "role-save"
                    text: dialog.model.busy ? "Enregistrement…" : "Enregistrer les changements"
                    enabled: !dialog.model.busy && dialog.model.editable
                    onClicked: dialog.model.save()
                }
            }
        }
    }
    // Unsaved edits: the question before another role opens.
    Rectangle {
        visible: dialog.pendingRole !== null
        anchors.centerIn: parent
        width: 380
        height: question.implicitHeight + 32
        radius: 12
        color: QvTheme.palette.raised
        border.color: QvTheme.palette.line
        ColumnLayout {
            id: question
            x: 16; y: 16
            width: parent.width - 32
            QvLabel { text: "Abandonner les modifications ?"; font.weight: Font.Bold }
            QvLabel { Layout.fillWidth: true; wrapMode: Text.Wrap; text: "Les changements de ce rôle ne sont pas encore enregistrés." }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                QvButton { kind: "text"; text: "Continuer la modification"; onClicked: dialog.pendingRole = null }
                QvButton {
                    objectName: "role-discard"
                    text: "Abandonner"
                    onClicked: { dialog.model.choose(dialog.pendingRole, true); dialog.pendingRole = null }
                }
            }
        }
    }
    Rectangle {
        visible: dialog.confirmingDelete
        anchors.centerIn: parent
        width: 380
        height: deleteQuestion.implicitHeight + 32
        radius: 12
        color: QvTheme.palette.raised
        border.color: QvTheme.palette.line
        ColumnLayout {
            id: deleteQuestion
            x: 16; y: 16
            width: parent.width - 32
            QvLabel { text: "Supprimer " + dialog.model.title + " ?"; font.weight: Font.Bold }
            QvLabel { Layout.fillWidth: true; wrapMode: Text.Wrap; text: "Ce rôle sera retiré à tous ses membres." }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                QvButton { kind: "text"; text: QvTr.tr("Annuler"); onClicked: dialog.confirmingDelete = false }
                QvButton {
                    objectName: "role-delete-confirm"
                    text: QvTr.tr("Supprimer")
                    onClicked: { dialog.confirmingDelete = false; dialog.model.remove() }
                }
            }
        }
    }
    actions: [
        QvButton { kind: "text"; text: "Fermer"; enabled: !dialog.model.busy; onClicked: dialog.dismissed() }
    ]
}
