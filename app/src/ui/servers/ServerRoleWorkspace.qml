import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.Servers
import Quorvane.L10n
import Quorvane.Settings as Settings

// The roles of a server: the list from the highest to the lowest beside the editor of one role (its name,
// colour and permissions); below 680 wide, one column where a drop-down picks the role and a button swaps
// the editor for the list to reorder it. The model holds the edited copy; leaving unsaved edits asks first.
// Shown alone in the roles dialog and, without a frame of its own, in the server settings.
Item {
    id: workspace
    property var model: null
    property var pendingRole: null
    property bool confirmingDelete: false
    // Narrow layout: the role list in place of the editor.
    property bool showOrder: false
    readonly property bool wide: width >= 680
    objectName: "_ServerRoleWorkspace"
    implicitWidth: 960
    implicitHeight: 540

    // A tab of the editor, in the palette's colours (the selected one on the accent's soft tint).
    component RoleTab: C.TabButton {
        id: tab
        font.pixelSize: 13
        font.weight: Font.Bold
        font.family: QvTheme.data.fontFamily
        contentItem: Text {
            text: tab.text
            font: tab.font
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: tab.checked ? QvTheme.palette.text : QvTheme.palette.muted
        }
        background: Rectangle {
            implicitHeight: 38
            radius: 8
            // The theme's highlight for the chosen tab too: a personal theme's accentSoft is the surface itself.
            color: tab.checked || tab.hovered ? QvTheme.data.highlight : "transparent"
        }
    }

    // A question takes the keyboard as it shows, so that Escape answers it as its first button does rather
    // than passing up to the dialog around the workspace; once answered, the workspace has it again.
    function questionShown(question) {
        if (question.visible)
            question.forceActiveFocus()
        else if (workspace.visible)
            workspace.forceActiveFocus()
    }

    function pick(roleId) {
        if (!workspace.model.choose(roleId)) {
            workspace.pendingRole = roleId
            return
        }
        workspace.showOrder = false
    }

    C.BusyIndicator {
        visible: workspace.model.state === "loading"
        running: visible
        anchors.horizontalCenter: parent.horizontalCenter
    }
    ColumnLayout {
        visible: workspace.model.state === "failed"
        width: parent.width
        QvLabel { text: QvTr.tr("Impossible de charger les rôles.") }
        QvButton { text: QvTr.tr("Réessayer"); onClicked: workspace.model.reload() }
    }

    // Two panes side by side.
    RowLayout {
        visible: workspace.model.state === "loaded" && workspace.wide
        anchors.fill: parent
        spacing: 12
        Loader {
            Layout.preferredWidth: 205
            Layout.maximumWidth: 205
            Layout.fillHeight: true
            active: parent.visible
            sourceComponent: roleList
        }
        Rectangle { Layout.fillHeight: true; implicitWidth: 1; color: QvTheme.palette.line }
        Loader {
            Layout.fillWidth: true
            Layout.fillHeight: true
            active: parent.visible
            sourceComponent: editor
        }
    }
    // One column.
    ColumnLayout {
        visible: workspace.model.state === "loaded" && !workspace.wide
        anchors.fill: parent
        spacing: 10
        RowLayout {
            visible: !workspace.showOrder
            Layout.fillWidth: true
            QvComboBox {
                id: rolePicker
                objectName: "role-picker"
                Layout.fillWidth: true
                enabled: !workspace.model.busy
                readonly property var ids: [0].concat(workspace.model.roles.map(role => role.id))
                model: [QvTr.tr("Nouveau rôle")].concat(workspace.model.roles.map(role => role.name))
                currentIndex: Math.max(0, ids.indexOf(workspace.model.selectedRoleId))
                onActivated: function (index) { workspace.pick(rolePicker.ids[index]) }
            }
            QvButton {
                objectName: "role-show-order"
                kind: "outlined"
                display: C.AbstractButton.IconOnly
                icon.source: "qrc:/quorvane/servers/icons/swap-vert.svg"
                enabled: !workspace.model.busy
                Accessible.name: QvTr.tr("Réorganiser les rôles")
                QvToolTip { text: QvTr.tr("Réorganiser les rôles") }
                onClicked: workspace.showOrder = true
            }
        }
        QvButton {
            visible: workspace.showOrder
            objectName: "role-hide-order"
            kind: "outlined"
            text: QvTr.tr("Retour à l’éditeur du rôle")
            enabled: !workspace.model.busy
            onClicked: workspace.showOrder = false
        }
        Loader {
            Layout.fillWidth: true
            Layout.fillHeight: true
            active: parent.visible
            sourceComponent: workspace.showOrder ? roleList : editor
        }
    }

    Component {
        id: roleList
        ColumnLayout {
            spacing: 6
            QvButton { objectName: "role-create"; text: QvTr.tr("Créer un rôle"); enabled: !workspace.model.busy; Layout.fillWidth: true; onClicked: workspace.pick(0) }
            QvLabel { text: QvTr.tr("Du plus haut au plus bas · glissez les rôles"); secondary: true; font.pixelSize: 11; Layout.fillWidth: true; wrapMode: Text.Wrap }
            QvLabel { visible: workspace.model.errorText !== ""; text: workspace.model.errorText; color: QvTheme.data.error; Layout.fillWidth: true; wrapMode: Text.Wrap }
            QvLayoutRepeater {
                model: workspace.model.roles
                delegate: Rectangle {
                    id: roleRow
                    required property var modelData
                    required property int index
                    objectName: "role-" + modelData.id
                    Layout.fillWidth: true
                    implicitHeight: 40
                    radius: 8
                    color: modelData.selected ? QvTheme.data.highlight : "transparent"
                    opacity: roleDrag.active ? 0.35 : 1
                    transform: Translate { y: roleDrag.active ? roleDrag.translation.y : 0 }
                    z: roleDrag.active ? 10 : 0
                    // A movable role drags vertically; where it is let go decides its place among the movable
                    // roles (the drop position counts the dragged row, as the model expects).
                    DragHandler {
                        id: roleDrag
                        target: null
                        xAxis.enabled: false
                        enabled: roleRow.modelData.movable && !workspace.model.busy
                        onActiveChanged: {
                            if (active)
                                return
                            const pitch = roleRow.height + 6
                            const movable = workspace.model.roles.filter(role => !role.isDefault).length
                            const slot = Math.max(0, Math.min(movable - 1, roleRow.index + Math.round(translation.y / pitch)))
                            if (slot !== roleRow.index)
                                workspace.model.reorder(roleRow.index, slot > roleRow.index ? slot + 1 : slot)
                        }
                    }
                    RowLayout {
                        anchors { fill: parent; leftMargin: 10; rightMargin: 10 }
                        Rectangle { implicitWidth: 10; implicitHeight: 10; radius: 5; color: modelData.color }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            QvLabel { text: modelData.name; elide: Text.ElideRight; Layout.fillWidth: true }
                            QvLabel { visible: modelData.isDefault; text: QvTr.tr("Tous les membres"); secondary: true; font.pixelSize: 11 }
                        }
                        ServerIcon {
                            objectName: "role-drag-handle"
                            visible: modelData.movable
                            iconName: "drag-handle"
                            color: QvTheme.palette.muted
                            QvToolTip { text: QvTr.tr("Glisser pour réorganiser") }
                        }
                        ServerIcon {
                            objectName: "role-locked-icon"
                            visible: !modelData.movable
                            iconName: "lock"
                            color: QvTheme.palette.muted
                        }
                    }
                    TapHandler { onTapped: workspace.pick(modelData.id) }
                }
            }
            Item { Layout.fillHeight: true }
        }
    }

    Component {
        id: editor
        ColumnLayout {
            spacing: 8
            QvLabel { text: workspace.model.title; font.pixelSize: 16; font.weight: Font.ExtraBold }
            C.TabBar {
                id: tabs
                Layout.fillWidth: true
                spacing: 4
                background: Rectangle { color: "transparent"; Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: QvTheme.palette.line } }
                RoleTab { objectName: "role-tab-display"; text: QvTr.tr("Affichage") }
                RoleTab { text: QvTr.tr("Permissions") }
                RoleTab { objectName: "role-tab-members"; text: QvTr.tr("Membres") }
            }
            Flickable {
                Layout.fillWidth: true
                Layout.fillHeight: true
                contentHeight: tabs.currentIndex === 0 ? display.implicitHeight
                               : tabs.currentIndex === 1 ? permissions.implicitHeight : members.implicitHeight
                clip: true
                C.ScrollBar.vertical: C.ScrollBar {}
                ColumnLayout {
                    id: display
                    visible: tabs.currentIndex === 0
                    width: parent.width
                    QvLabel { visible: !workspace.model.editable; text: QvTr.tr("Rôle protégé par la hiérarchie · consultation uniquement."); secondary: true }
                    QvLabel { text: QvTr.tr("Nom du rôle"); secondary: true }
                    QvTextField {
                        objectName: "role-name"
                        Layout.fillWidth: true
                        maxCodePoints: 50
                        enabled: workspace.model.editable && !workspace.model.busy
                        text: workspace.model.name
                        onTextEdited: workspace.model.name = text
                    }
                    // The shared colour field: the text, its swatch and the picker the swatch opens.
                    Settings.ThemeColorField {
                        objectName: "role-color"
                        visible: workspace.model.editable
                        Layout.fillWidth: true
                        label: QvTr.key("Couleur du rôle")
                        value: workspace.model.color
                        onEdited: text => workspace.model.color = text
                    }
                    QvLabel {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        secondary: true
                        text: QvTr.tr("L’ordre de la liste définit l’affichage et la hiérarchie. Glissez les rôles pour les réorganiser.")
                    }
                    QvLabel { objectName: "role-note"; Layout.fillWidth: true; wrapMode: Text.Wrap; secondary: true; text: QvTr.tr(workspace.model.roleNote) }
                }
                ColumnLayout {
                    id: members
                    visible: tabs.currentIndex === 2
                    width: parent.width
                    spacing: 6
                    QvLabel { visible: workspace.model.membersNote !== ""; text: workspace.model.membersNote; secondary: true; Layout.fillWidth: true; wrapMode: Text.Wrap }
                    QvTextField {
                        objectName: "role-member-search"
                        visible: workspace.model.membersNote === ""
                        Layout.fillWidth: true
                        placeholderText: QvTr.tr("Rechercher un membre")
                        text: workspace.model.memberQuery
                        onTextEdited: workspace.model.memberQuery = text
                    }
                    QvLayoutRepeater {
                        model: workspace.model.memberRows
                        delegate: Rectangle {
                            required property var modelData
                            objectName: "role-member-" + modelData.index
                            Layout.fillWidth: true
                            implicitHeight: 44
                            radius: 8
                            color: memberTap.pressed ? QvTheme.data.highlight : "transparent"
                            opacity: modelData.canAssign ? 1 : 0.6
                            RowLayout {
                                anchors { fill: parent; leftMargin: 10; rightMargin: 10 }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 0
                                    QvLabel { text: modelData.username }
                                    QvLabel { text: modelData.holds ? QvTr.tr("Possède ce rôle") : QvTr.tr("Ne possède pas ce rôle"); secondary: true; font.pixelSize: 11 }
                                }
                                ServerIcon {
                                    objectName: "role-member-edit-icon"
                                    visible: modelData.canAssign
                                    iconName: "edit"
                                    color: QvTheme.palette.muted
                                }
                                ServerIcon {
                                    objectName: "role-member-locked-icon"
                                    visible: !modelData.canAssign
                                    iconName: "lock"
                                    color: QvTheme.palette.muted
                                }
                            }
                            TapHandler { id: memberTap; enabled: modelData.canAssign; onTapped: workspace.model.assign(modelData.index) }
                        }
                    }
                }
                ColumnLayout {
                    id: permissions
                    visible: tabs.currentIndex === 1
                    width: parent.width
                    spacing: 10
                    QvLayoutRepeater {
                        model: workspace.model.permissionCards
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
                                QvLayoutRepeater {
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
                                            onToggled: workspace.model.setPermission(modelData.key, checked)
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
            Flow {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignRight
                layoutDirection: Qt.RightToLeft
                spacing: 8
                // Right to left: the save button ends the row.
                QvButton {
                    objectName: "role-save"
                    text: workspace.model.busy ? QvTr.tr("Enregistrement…") : QvTr.tr("Enregistrer les changements")
                    enabled: !workspace.model.busy && workspace.model.editable
                    onClicked: workspace.model.save()
                }
                QvButton { kind: "outlined"; text: QvTr.tr("Annuler les changements"); enabled: !workspace.model.busy; onClicked: workspace.model.revert() }
                QvButton {
                    id: roleDelete
                    objectName: "role-delete"
                    visible: workspace.model.deletable
                    kind: "text"
                    text: QvTr.tr("Supprimer le rôle")
                    enabled: !workspace.model.busy
                    // Destructive: drawn in the palette's danger colour, as the other removals.
                    contentItem: Text {
                        text: roleDelete.text
                        font: roleDelete.font
                        textFormat: Text.PlainText
                        color: QvTheme.data.error
                        opacity: roleDelete.enabled ? 1 : 0.45
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: workspace.confirmingDelete = true
                }
                QvButton {
                    objectName: "role-preview"
                    visible: workspace.model.previewLabel !== ""
                    kind: "text"
                    text: workspace.model.previewLabel
                    enabled: !workspace.model.busy
                    onClicked: workspace.model.previewRole()
                }
            }
        }
    }

    // The questions over the workspace; a click beside them answers no.
    Rectangle {
        anchors.fill: parent
        visible: workspace.pendingRole !== null || workspace.confirmingDelete
        color: "transparent"
        MouseArea {
            anchors.fill: parent
            onClicked: { workspace.pendingRole = null; workspace.confirmingDelete = false }
        }
    }
    // Unsaved edits: the question before another role opens.
    Rectangle {
        id: discardBox
        objectName: "role-discard-question"
        visible: workspace.pendingRole !== null
        onVisibleChanged: workspace.questionShown(discardBox)
        Keys.onEscapePressed: workspace.pendingRole = null
        anchors.centerIn: parent
        width: Math.min(380, workspace.width)
        height: question.implicitHeight + 32
        radius: 12
        color: QvTheme.palette.raised
        border.color: QvTheme.palette.line
        ColumnLayout {
            id: question
            x: 16; y: 16
            width: parent.width - 32
            QvLabel { text: QvTr.tr("Abandonner les modifications ?"); font.weight: Font.Bold }
            QvLabel { Layout.fillWidth: true; wrapMode: Text.Wrap; text: QvTr.tr("Les changements de ce rôle ne sont pas encore enregistrés.") }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                QvButton { kind: "text"; text: QvTr.tr("Continuer la modification"); onClicked: workspace.pendingRole = null }
                QvButton {
                    objectName: "role-discard"
                    text: QvTr.tr("Abandonner")
                    onClicked: {
                        workspace.model.choose(workspace.pendingRole, true)
                        workspace.pendingRole = null
                        workspace.showOrder = false
                    }
                }
            }
        }
    }
    Rectangle {
        id: deleteBox
        objectName: "role-delete-question"
        visible: workspace.confirmingDelete
        onVisibleChanged: workspace.questionShown(deleteBox)
        Keys.onEscapePressed: workspace.confirmingDelete = false
        anchors.centerIn: parent
        width: Math.min(380, workspace.width)
        height: deleteQuestion.implicitHeight + 32
        radius: 12
        color: QvTheme.palette.raised
        border.color: QvTheme.palette.line
        ColumnLayout {
            id: deleteQuestion
            x: 16; y: 16
            width: parent.width - 32
            QvLabel { text: QvTr.tr("Supprimer {name} ?", { name: workspace.model.title }); font.weight: Font.Bold }
            QvLabel { Layout.fillWidth: true; wrapMode: Text.Wrap; text: QvTr.tr("Ce rôle sera retiré à tous ses membres.") }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                QvButton { kind: "text"; text: QvTr.tr("Annuler"); onClicked: workspace.confirmingDelete = false }
                QvButton {
                    objectName: "role-delete-confirm"
                    text: QvTr.tr("Supprimer")
                    onClicked: { workspace.confirmingDelete = false; workspace.model.remove() }
                }
            }
        }
    }
}
