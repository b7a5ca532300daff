import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Controls.impl as CI
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// "Créer un serveur": name, description, template picker (when the server offers templates), icon and
// banner, and the create action.
QvDialog {
    id: dialog
    objectName: "_CreateServerDialog"
    required property QtObject model
    signal dismissed()
    // Escape dismisses as "Annuler" does, and not while that button is disabled.
    closable: !dialog.model.creating
    title: QvTr.tr("Créer un serveur")
    preferredWidth: 608

    C.ScrollView {
        width: 560
        implicitHeight: Math.min(form.implicitHeight, 620)
        contentWidth: 560
        clip: true
        ColumnLayout {
            id: form
            width: 560
            spacing: 10
            QvLabel { text: QvTr.tr("Nom du serveur"); secondary: true }
            QvTextField {
                objectName: "create-server-name"
                Layout.fillWidth: true
                maxCodePoints: 80
                focus: true
                text: dialog.model.name
                onTextEdited: dialog.model.name = text
            }
            QvLabel { text: Qv.codePointCount(dialog.model.name) + " / 80"; secondary: true; font.pixelSize: 11; Layout.alignment: Qt.AlignRight }
            QvLabel { text: QvTr.tr("Description (facultative)"); secondary: true }
            C.TextArea {
                objectName: "create-server-description"
                Layout.fillWidth: true
                textFormat: TextEdit.PlainText
                implicitHeight: 72
                wrapMode: TextEdit.Wrap
                color: QvTheme.palette.text
                text: dialog.model.description
                onTextChanged: if (text !== dialog.model.description) dialog.model.description = text
                background: Rectangle { radius: 10; color: QvTheme.palette.background; border.color: QvTheme.palette.line }
            }
            ColumnLayout {
                objectName: "server-template-picker"
                visible: dialog.model.showTemplates
                Layout.fillWidth: true
                Layout.topMargin: 16
                Layout.bottomMargin: 16
                spacing: 8
                QvLabel { text: QvTr.tr("Choisir un modèle"); font.weight: Font.Bold }
                QvLabel {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    secondary: true
                    text: QvTr.tr("Facultatif : le modèle prépare seulement ce nouveau serveur. Vous pourrez ensuite tout personnaliser.")
                }
                Flow {
                    id: flow
                    Layout.fillWidth: true
                    spacing: 10
                    Repeater {
                        model: dialog.model.templates
                        delegate: Rectangle {
                            required property var modelData
                            objectName: "server-template-" + modelData.id
                            width: dialog.model.templateCardWidth(flow.width)
                            height: 96
                            radius: 12
                            color: modelData.selected ? Qt.rgba(QvTheme.palette.accent.r, QvTheme.palette.accent.g, QvTheme.palette.accent.b, 0.10) : "transparent"
                            border.color: modelData.selected ? QvTheme.palette.accent : QvTheme.palette.line
                            Accessible.role: Accessible.Button
                            Accessible.checked: modelData.selected
                            ColumnLayout {
                                anchors { fill: parent; margins: 10; rightMargin: 30 }
                                spacing: 3
                                RowLayout {
                                    spacing: 8
                                    CI.ColorImage {
                                        objectName: "server-template-icon-" + modelData.icon
                                        Layout.preferredWidth: 18
                                        Layout.preferredHeight: 18
                                        sourceSize: Qt.size(18, 18)
                                        source: "qrc:/quorvane/servers/icons/" + modelData.icon + ".svg"
                                        color: modelData.selected ? QvTheme.palette.accent : QvTheme.palette.muted
                                    }
                                    Text { textFormat: Text.PlainText; text: QvTr.tr(modelData.name); color: QvTheme.palette.text; font.weight: Font.Bold; font.pixelSize: 13 }
                                }
                                Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: QvTr.tr(modelData.description); wrapMode: Text.Wrap; maximumLineCount: 3; elide: Text.ElideRight; color: QvTheme.palette.muted; font.pixelSize: 11 }
                            }
                            ServerIcon {
                                objectName: "create-server-template-chosen"
                                visible: modelData.selected
                                anchors { right: parent.right; top: parent.top; margins: 10 }
                                iconName: "check"
                                color: QvTheme.palette.accent
                            }
                            MouseArea { anchors.fill: parent; enabled: !dialog.model.creating; onClicked: dialog.model.chooseTemplate(modelData.id) }
                        }
                    }
                }
                Rectangle {
                    objectName: "server-template-preview"
                    Layout.fillWidth: true
                    implicitHeight: previewColumn.implicitHeight + 20
                    radius: 12
                    color: QvTheme.palette.background
                    border.color: QvTheme.palette.line
                    ColumnLayout {
                        id: previewColumn
                        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 10 }
                        spacing: 4
                        QvLabel { text: QvTr.tr("Aperçu : {name}", { name: QvTr.tr(dialog.model.preview.name) }); font.weight: Font.Bold }
                        QvLabel { Layout.fillWidth: true; wrapMode: Text.Wrap; secondary: true; text: QvTr.tr(dialog.model.preview.note) }
                        QvLayoutRepeater {
                            model: dialog.model.preview.categories
                            delegate: ColumnLayout {
                                required property var modelData
                                spacing: 1
                                QvLabel { text: QvTr.tr(modelData.name); font.weight: Font.Bold; font.pixelSize: 12 }
                                QvLayoutRepeater {
                                    model: modelData.channels
                                    delegate: RowLayout {
                                        required property var modelData
                                        readonly property bool textKind: modelData.kind !== "voice" && modelData.kind !== "forum"
                                                                         && modelData.kind !== "announcement"
                                        spacing: 4
                                        CI.IconImage {
                                            objectName: "server-template-channel-icon"
                                            visible: !parent.textKind
                                            source: parent.textKind ? ""
                                                    : "qrc:/quorvane/servers/icons/" + (modelData.kind === "voice" ? "voice"
                                                       : modelData.kind === "forum" ? "forum" : "megaphone") + ".svg"
                                            sourceSize: Qt.size(14, 14)
                                            color: QvTheme.palette.muted
                                        }
                                        QvLabel { font.pixelSize: 12; text: (parent.textKind ? "# " : "") + QvTr.tr(modelData.name) }
                                    }
                                }
                            }
                        }
                        Rectangle { visible: dialog.model.preview.roles !== ""; Layout.fillWidth: true; implicitHeight: 1; color: QvTheme.palette.line }
                        QvLabel {
                            objectName: "server-template-roles"
                            visible: dialog.model.preview.roles !== ""
                            text: QvTr.tr("Rôles : {roles}", { roles: dialog.model.preview.roles })
                        }
                    }
                }
            }
            Flow {
                Layout.fillWidth: true
                spacing: 8
                QvButton { objectName: "create-server-icon"; kind: "outlined"; icon.source: "qrc:/quorvane/servers/icons/photo.svg"; text: QvTr.tr(dialog.model.iconLabel); enabled: !dialog.model.creating; onClicked: dialog.model.pickIcon() }
                QvButton { objectName: "create-server-banner"; kind: "outlined"; icon.source: "qrc:/quorvane/servers/icons/landscape.svg"; text: QvTr.tr(dialog.model.bannerLabel); enabled: !dialog.model.creating; onClicked: dialog.model.pickBanner() }
            }
        }
    }

    actions: [
        QvButton { kind: "text"; text: QvTr.tr("Annuler"); enabled: !dialog.model.creating; onClicked: dialog.dismissed() },
        QvButton { objectName: "create-server-submit"; text: QvTr.tr(dialog.model.submitLabel); enabled: !dialog.model.creating; onClicked: dialog.model.submitNow() }
    ]
}
