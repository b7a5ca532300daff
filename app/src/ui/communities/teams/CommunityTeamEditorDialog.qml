import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Communities

// The team editor: identifier (a new team only), name, description, colour typed or set with three
// sliders, an icon or an uploaded logo.
QvDialog {
    id: dialog
    // The team to edit, or null for a new one.
    property var team: null
    objectName: "community-team-editor"
    title: editor.isNew ? QvTr.asWritten("Ajouter une équipe") : QvTr.asWritten("Modifier l’équipe")
    preferredWidth: 460 + 48
    closable: !editor.busy
    readonly property var colors: QvTheme.palette

    CommunityTeamEditorState {
        id: editor
        onCloseRequested: dialog.close()
        onNotice: (text) => Qv.showNotice(dialog, text)
    }
    Component.onCompleted: {
        editor.start(dialog.team)
        idField.text = editor.initialTexts.id
        nameField.text = editor.initialTexts.name
        descriptionField.text = editor.initialTexts.description
        colorField.text = editor.colorText
    }
    Component.onDestruction: editor.dismiss()

    C.ScrollView {
        id: scroll
        width: parent.width
        height: Math.min(contentHeight, 720 - 48 - 150)
        contentWidth: availableWidth
        clip: true
        ColumnLayout {
            width: scroll.availableWidth
            spacing: 8
            QvLabel { text: QvTr.asWritten("Identifiant (ex. phoenix)"); secondary: true }
            QvTextField {
                id: idField
                objectName: "community-team-id"
                Layout.fillWidth: true
                enabled: editor.isNew
                maxCodePoints: 32
            }
            Text { Layout.alignment: Qt.AlignRight; text: Qv.codePointCount(idField.text) + "/32"; textFormat: Text.PlainText; color: dialog.colors.faint; font.pixelSize: 11 }
            QvLabel { text: QvTr.asWritten("Nom"); secondary: true }
            QvTextField {
                id: nameField
                objectName: "community-team-name"
                Layout.fillWidth: true
                maxCodePoints: 80
            }
            Text { Layout.alignment: Qt.AlignRight; text: Qv.codePointCount(nameField.text) + "/80"; textFormat: Text.PlainText; color: dialog.colors.faint; font.pixelSize: 11 }
            QvLabel { text: QvTr.asWritten("Description"); secondary: true }
            C.TextArea {
                id: descriptionField
                objectName: "community-team-description"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(4 * 18 + 28, Math.max(2 * 18 + 28, implicitHeight))
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                color: dialog.colors.text
                font.pixelSize: 13
                onTextChanged: Qv.limitCodePoints(descriptionField, 2000)
                background: Rectangle { radius: 10; color: dialog.colors.background; border.color: descriptionField.activeFocus ? dialog.colors.accent : dialog.colors.line }
            }
            Text { Layout.alignment: Qt.AlignRight; text: Qv.codePointCount(descriptionField.text) + "/2000"; textFormat: Text.PlainText; color: dialog.colors.faint; font.pixelSize: 11 }
            Text {
                text: QvTr.asWritten("Couleur de l’équipe")
                textFormat: Text.PlainText
                color: dialog.colors.text
                font.pixelSize: 13
                font.weight: Font.Bold
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: colorColumn.implicitHeight + 20
                radius: 10
                color: "transparent"
                border.color: dialog.colors.line
                ColumnLayout {
                    id: colorColumn
                    x: 10
                    y: 10
                    width: parent.width - 20
                    spacing: 6
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        Rectangle {
                            objectName: "community-team-swatch"
                            Layout.preferredWidth: 32
                            Layout.preferredHeight: 32
                            radius: 8
                            color: editor.selectedColor
                            border.color: dialog.colors.line
                        }
                        QvTextField {
                            id: colorField
                            objectName: "community-team-color"
                            Layout.fillWidth: true
                            placeholderText: QvTr.asWritten("Code hexadécimal")
                            maxCodePoints: 7
                            onTextEdited: editor.colorText = text
                            Connections {
                                target: editor
                                function onChanged() { if (colorField.text !== editor.colorText) colorField.text = editor.colorText }
                            }
                        }
                    }
                    QvLayoutRepeater {
                        model: [QvTr.asWritten("Rouge"), QvTr.asWritten("Vert"), QvTr.asWritten("Bleu")]
                        RowLayout {
                            id: channel
                            required property string modelData
                            required property int index
                            readonly property int value: index === 0 ? editor.red : index === 1 ? editor.green : editor.blue
                            Layout.fillWidth: true
                            spacing: 6
                            Text { Layout.preferredWidth: 54; text: channel.modelData; textFormat: Text.PlainText; color: dialog.colors.text; font.pixelSize: 11 }
                            QvSlider {
                                objectName: "community-team-channel-" + channel.index
                                Layout.fillWidth: true
                                from: 0
                                to: 255
                                stepSize: 1
                                enabled: !editor.busy
                                value: channel.value
                                onMoved: editor.setChannel(channel.index, value)
                            }
                            Text {
                                Layout.preferredWidth: 31
                                horizontalAlignment: Text.AlignRight
                                text: String(channel.value)
                                textFormat: Text.PlainText
                                color: dialog.colors.text
                                font.pixelSize: 11
                            }
                        }
                    }
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                visible: editor.iconPath === ""
                spacing: 4
                QvLabel { text: QvTr.asWritten("Icône"); secondary: true }
                QvComboBox {
                    objectName: "community-team-icon-choice"
                    Layout.fillWidth: true
                    model: editor.iconChoices.map(choice => ({ value: choice.value, text: choice.label }))
                    textRole: "text"
                    valueRole: "value"
                    currentIndex: editor.iconIndex
                    onActivated: index => editor.chooseIcon(editor.iconChoices[index].value)
                }
            }
            RowLayout {
                Layout.fillWidth: true
                visible: editor.iconPath !== ""
                spacing: 10
                Rectangle {
                    Layout.preferredWidth: 42
                    Layout.preferredHeight: 42
                    radius: 9
                    clip: true
                    color: dialog.colors.raised
                    Image { anchors.fill: parent; source: editor.iconImage; fillMode: Image.PreserveAspectCrop; asynchronous: true }
                }
                Text {
                    Layout.fillWidth: true
                    text: QvTr.asWritten("Ce logo sera l’icône de l’équipe.")
                    textFormat: Text.PlainText
                    color: dialog.colors.text
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                }
                QvIconButton {
                    objectName: "community-team-remove-logo"
                    enabled: !editor.busy
                    icon.source: "qrc:/quorvane/communities/listings/icons/close.svg"
                    toolTip: QvTr.asWritten("Retirer le logo")
                    onClicked: editor.removeLogo()
                }
            }
            QvButton {
                objectName: "community-team-logo"
                kind: "outlined"
                enabled: !editor.busy
                text: editor.iconPath !== "" ? QvTr.asWritten("Remplacer le logo") : QvTr.asWritten("Ajouter un logo")
                icon.source: "qrc:/quorvane/communities/listings/icons/add-photo.svg"
                onClicked: editor.pickIcon()
            }
        }
    }
    actions: [
        QvButton { kind: "text"; text: QvTr.asWritten("Annuler"); enabled: !editor.busy; onClicked: dialog.close() },
        QvButton {
            objectName: "community-team-save"
            text: editor.busy ? QvTr.asWritten("Enregistrement…") : QvTr.asWritten("Enregistrer")
            enabled: !editor.busy
            onClicked: editor.save({ id: idField.text, name: nameField.text, description: descriptionField.text })
        }
    ]
}
