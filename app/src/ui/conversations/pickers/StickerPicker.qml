import QtQuick
import Quorvane.L10n
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.Conversations

// The member's private sticker packs. With a pick action (the composer's sticker button) a tapped sticker
// goes into the draft; without one the picker only manages packs and stickers. Every text is shown as written.
// It belongs to the signed-in member: opened through AccountDialog.show, it closes by itself when another
// member signs in or the member signs out.
QvDialog {
    id: dialog
    property QtObject controller: null
    // function(path): adds the sticker to the draft; throws (or answers a text) when it cannot.
    property var pickAction: null
    objectName: "sticker-picker"
    title: QvTr.tr("Mes stickers")
    preferredWidth: 600
    readonly property var colors: QvTheme.palette

    StickerPickerState {
        id: stickers
        controller: dialog.controller
        canPick: dialog.pickAction !== null
        onCloseRequested: dialog.close()
        onPickRequested: (path) => {
            let failure = ""
            try {
                const answer = dialog.pickAction(path)
                if (typeof answer === "string")
                    failure = answer
            } catch (error) {
                failure = error && error.message ? error.message : String(error)
            }
            stickers.pickFinished(failure)
        }
        onNameRequested: (title) => names.ask(QvTr.tr(title), "", (name) => stickers.stickerNamed(name), () => stickers.stickerNameCancelled())
    }
    Component.onCompleted: stickers.load()

    C.ScrollView {
        width: 552
        height: Math.min(contentHeight, 560)
        contentWidth: availableWidth
        ColumnLayout {
            width: parent.width
            spacing: 10
            C.ProgressBar { Layout.fillWidth: true; visible: stickers.loading || stickers.busy; indeterminate: true }
            Text { textFormat: Text.PlainText; objectName: "sticker-error"; visible: stickers.error !== ""; Layout.fillWidth: true; wrapMode: Text.Wrap; text: QvTr.tr(stickers.error); color: QvTheme.data.error; Accessible.role: Accessible.AlertMessage; Accessible.name: text }
            Text { textFormat: Text.PlainText; objectName: "sticker-notice"; visible: stickers.notice !== ""; Layout.fillWidth: true; wrapMode: Text.Wrap; text: QvTr.tr(stickers.notice); color: dialog.colors.muted; Accessible.role: Accessible.AlertMessage; Accessible.name: text }
            QvButton {
                objectName: "sticker-retry"
                visible: stickers.error !== "" && stickers.packs.length === 0
                kind: "outlined"
                text: QvTr.tr("Réessayer")
                enabled: !stickers.busy && !stickers.loading
                onClicked: stickers.load()
            }
            Text {
                objectName: "sticker-no-packs"
                visible: !stickers.loading && stickers.packs.length === 0
                textFormat: Text.PlainText
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: QvTr.tr("Vous n’avez pas encore de pack. Créez votre premier pack privé.")
                color: dialog.colors.muted
            }
            ColumnLayout {
                visible: stickers.packs.length > 0
                Layout.fillWidth: true
                spacing: 4
                QvLabel { text: QvTr.tr("Mes packs privés"); secondary: true }
                QvComboBox {
                    objectName: "sticker-packs"
                    Layout.fillWidth: true
                    enabled: !stickers.busy
                    model: stickers.packs
                    textRole: "name"
                    currentIndex: stickers.selectedIndex
                    onActivated: (index) => stickers.selectIndex(index)
                }
            }
            QvButton {
                objectName: "sticker-mode"
                visible: stickers.canPick
                kind: "text"
                enabled: !stickers.busy
                icon.source: "qrc:/quorvane/conversations/room/icons/" + (stickers.managingMode ? "emoji.svg" : "gear.svg")
                text: stickers.managingMode ? QvTr.tr("Choisir un sticker") : QvTr.tr("Gérer mes packs")
                onClicked: stickers.toggleManaging()
            }
            Text { textFormat: Text.PlainText; objectName: "sticker-pack-line"; visible: stickers.hasSelection; text: stickers.packLine; color: dialog.colors.muted; font.pixelSize: 12 }
            Text {
                objectName: "sticker-empty-pack"
                visible: stickers.hasSelection && stickers.stickers.length === 0
                textFormat: Text.PlainText
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: QvTr.tr("Ce pack est vide. Ajoutez son premier sticker dans la gestion des packs.")
                color: dialog.colors.muted
            }
            // A plain grid of fixed cells: a pack of fewer stickers than columns keeps small tiles.
            Grid {
                id: grid
                objectName: "sticker-grid"
                visible: stickers.hasSelection && stickers.stickers.length > 0
                Layout.fillWidth: true
                columns: width >= 380 ? 5 : 3
                columnSpacing: 10
                rowSpacing: 10
                readonly property real cellWidth: Math.max(0, (width - (columns - 1) * columnSpacing) / columns)
                Repeater {
                    model: stickers.stickers
                    delegate: ColumnLayout {
                        id: tile
                        required property var modelData
                        width: grid.cellWidth
                        height: stickers.managingMode ? 150 : 120
                        spacing: 4
                        C.Button {
                            objectName: "sticker-tile"
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            padding: 5
                            enabled: !stickers.busy && !stickers.managingMode && tile.modelData.valid
                            Accessible.name: QvTr.tr("Ajouter {name} au brouillon", { name: tile.modelData.name })
                            onClicked: stickers.pick(tile.modelData.path)
                            background: Rectangle { radius: 10; color: "transparent"; border.color: dialog.colors.line }
                            contentItem: Item {
                                Image { id: picture; anchors.fill: parent; source: tile.modelData.source; fillMode: Image.PreserveAspectFit; asynchronous: true }
                                MediaIcon {
                                    visible: picture.status !== Image.Ready
                                    anchors.centerIn: parent
                                    iconName: "broken-image"
                                    size: 20
                                    color: dialog.colors.muted
                                }
                            }
                        }
                        Text { textFormat: Text.PlainText; Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter; text: tile.modelData.name; maximumLineCount: 2; wrapMode: Text.Wrap; elide: Text.ElideRight; color: dialog.colors.text; font.pixelSize: 12 }
                        C.Button {
                            visible: stickers.managingMode
                            Layout.alignment: Qt.AlignHCenter
                            enabled: !stickers.busy
                            objectName: "sticker-delete"
                            Accessible.name: QvTr.tr("Supprimer {name}", { name: tile.modelData.name })
                            QvToolTip { text: QvTr.tr("Supprimer {name}", { name: tile.modelData.name }) }
                            onClicked: confirm.ask(QvTr.tr("Supprimer ce sticker ?"), () => stickers.deleteSticker(tile.modelData.id))
                            background: Item { implicitWidth: 28; implicitHeight: 24 }
                            contentItem: Item {
                                RoomIcon {
                                    anchors.centerIn: parent
                                    iconName: "delete"
                                    size: 16
                                    color: dialog.colors.muted
                                    opacity: parent.parent.enabled ? 1 : 0.4
                                }
                            }
                        }
                    }
                }
            }
            Text {
                textFormat: Text.PlainText
                visible: stickers.hasSelection && stickers.managingMode
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: QvTr.tr("PNG, WebP ou GIF réels · 1 Mio maximum · 512 × 512 pixels maximum. Aucun SVG.")
                color: dialog.colors.muted
                font.pixelSize: 12
            }
            Flow {
                visible: stickers.hasSelection && stickers.managingMode
                Layout.fillWidth: true
                spacing: 8
                QvButton { objectName: "sticker-add"; kind: "outlined"; icon.source: "qrc:/quorvane/conversations/room/icons/add-photo.svg"; text: QvTr.tr("Ajouter un sticker"); enabled: stickers.canAddSticker; onClicked: stickers.addSticker() }
                QvButton {
                    objectName: "sticker-rename"
                    kind: "outlined"
                    text: QvTr.tr("Renommer le pack")
                    enabled: !stickers.busy
                    onClicked: names.ask(QvTr.tr("Renommer le pack"), stickers.packs[stickers.selectedIndex].name, (name) => stickers.renamePack(name), () => {})
                }
                QvButton {
                    objectName: "sticker-delete-pack"
                    kind: "outlined"
                    text: QvTr.tr("Supprimer ce pack")
                    enabled: !stickers.busy
                    onClicked: confirm.ask(QvTr.tr("Supprimer ce pack et tous ses stickers ?"), () => stickers.deletePack())
                }
            }
            QvButton {
                objectName: "sticker-create"
                Layout.topMargin: 14
                kind: "outlined"
                icon.source: "qrc:/quorvane/conversations/room/icons/folder-add.svg"
                text: stickers.createLabel
                enabled: stickers.canCreate
                onClicked: names.ask(QvTr.tr("Créer un pack"), "", (name) => stickers.createPack(name), () => {})
            }
        }
    }
    actions: [
        QvButton { objectName: "sticker-close"; kind: "text"; text: QvTr.tr("Fermer"); onClicked: dialog.close() }
    ]

    // The name of a pack or a sticker: 1 to 60 characters, checked when saved.
    C.Popup {
        id: names
        objectName: "sticker-name-dialog"
        property string title: ""
        property var accepted: null
        property var cancelled: null
        property bool answered: false
        anchors.centerIn: parent
        modal: true
        padding: 0
        background: null
        function ask(title, initial, onAccepted, onCancelled) {
            names.title = title
            nameField.text = initial
            nameError.text = ""
            names.accepted = onAccepted
            names.cancelled = onCancelled
            names.answered = false
            names.open()
            nameField.forceActiveFocus()
        }
        function finish(name) {
            if (names.answered)
                return
            names.answered = true
            if (name === null)
                names.cancelled()
            else
                names.accepted(name.trim())
            names.close()
        }
        onClosed: finish(null)
        contentItem: QvDialog {
            title: names.title
            preferredWidth: 380
            ColumnLayout {
                width: parent.width
                spacing: 4
                QvLabel { text: QvTr.tr("Nom"); secondary: true }
                QvTextField { id: nameField; objectName: "sticker-name"; Layout.fillWidth: true; maxCodePoints: 60; error: nameError.text !== "" }
                RowLayout {
                    Layout.fillWidth: true
                    Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: QvTr.tr("De 1 à 60 caractères."); color: dialog.colors.muted; font.pixelSize: 11 }
                    Text { textFormat: Text.PlainText; text: Qv.codePointCount(nameField.text) + "/60"; color: dialog.colors.faint; font.pixelSize: 11 }
                }
                Text { textFormat: Text.PlainText; id: nameError; objectName: "sticker-name-error"; visible: text !== ""; Layout.fillWidth: true; wrapMode: Text.Wrap; color: QvTheme.data.error; font.pixelSize: 12 }
            }
            actions: [
                QvButton { kind: "text"; text: QvTr.tr("Annuler"); onClicked: names.finish(null) },
                QvButton {
                    objectName: "sticker-name-save"
                    text: QvTr.tr("Enregistrer")
                    onClicked: {
                        nameError.text = QvTr.tr(stickers.nameError(nameField.text))
                        if (nameError.text === "")
                            names.finish(nameField.text)
                    }
                }
            ]
        }
    }
    // Deleting asks first; only "Supprimer" answers yes.
    C.Popup {
        id: confirm
        objectName: "sticker-confirm"
        property string question: ""
        property var confirmed: null
        anchors.centerIn: parent
        modal: true
        padding: 0
        background: null
        function ask(question, onConfirmed) {
            confirm.question = question
            confirm.confirmed = onConfirmed
            confirm.open()
        }
        contentItem: QvDialog {
            title: QvTr.tr("Confirmer la suppression")
            preferredWidth: 380
            Text { textFormat: Text.PlainText; width: parent.width; wrapMode: Text.Wrap; color: dialog.colors.text; text: confirm.question + " " + QvTr.tr("Les images déjà envoyées resteront dans les discussions.") }
            actions: [
                QvButton { kind: "text"; text: QvTr.tr("Annuler"); onClicked: confirm.close() },
                QvButton { objectName: "sticker-confirm-delete"; text: QvTr.tr("Supprimer"); onClicked: { const yes = confirm.confirmed; confirm.close(); if (yes) yes() } }
            ]
        }
    }
}
