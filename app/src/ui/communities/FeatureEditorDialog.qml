import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Communities

// The community feature editor: the member's entrance sound ("entrance"), a server's own tag (with `server`)
// or the member's choice of tag. Opened
// through Qv.showDialog; closes with true after a save, and goes without a result when the account changes.
QvDialog {
    id: dialog
    property string feature: "tag"
    property var server: ({})
    objectName: "feature-editor"
    title: QvTr.tr(editor.title)
    preferredWidth: 500

    FeatureEditorState {
        id: editor
        feature: dialog.feature
        server: dialog.server || ({})
        onSaved: dialog.close(true)
        onRemoveRequested: if (dialog.route) dialog.route.dismiss()
    }
    Component.onCompleted: editor.open()
    Component.onDestruction: editor.dismiss()

    Flickable {
        width: parent.width
        implicitHeight: Math.min(content.implicitHeight, 420)
        height: implicitHeight
        contentHeight: content.implicitHeight
        clip: true
        ColumnLayout {
            id: content
            width: parent.width
            spacing: 10
            C.ProgressBar { objectName: "feature-editor-busy"; Layout.fillWidth: true; visible: editor.busy; indeterminate: true }
            QvLabel {
                objectName: "feature-editor-error"
                Layout.fillWidth: true
                Layout.topMargin: 12
                Layout.bottomMargin: 12
                visible: editor.errorText !== ""
                wrapMode: Text.Wrap
                text: QvTr.tr(editor.errorText)
                color: QvTheme.data.error
            }
            // The entrance sound.
            ColumnLayout {
                visible: editor.mode === "entrance"
                Layout.fillWidth: true
                spacing: 10
                QvLabel {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: QvTr.tr("Les personnes déjà présentes entendront votre son. Maximum 7 secondes et 2 Mo. Le mode sourd est respecté.")
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    QvLabel { Layout.fillWidth: true; text: QvTr.tr("Activer mon son d’entrée"); font.weight: Font.Bold }
                    QvSwitch {
                        objectName: "feature-editor-entrance-enabled"
                        enabled: !editor.busy
                        checked: editor.enabled
                        onToggled: editor.enabled = checked
                    }
                }
                QvButton {
                    objectName: "feature-editor-sound"
                    kind: "outlined"
                    enabled: !editor.busy
                    icon.source: "qrc:/quorvane/communities/listings/icons/music.svg"
                    text: QvTr.tr(editor.soundButtonText)
                    onClicked: editor.pick()
                }
                QvLabel { objectName: "feature-editor-volume-text"; text: editor.volumeText }
                QvSlider {
                    id: volumeSlider
                    objectName: "feature-editor-volume"
                    Layout.fillWidth: true
                    enabled: !editor.busy
                    from: 0
                    to: 100
                    stepSize: 1
                    snapMode: C.Slider.SnapAlways
                    value: editor.volume
                    onMoved: editor.volume = value
                    QvToolTip { pinned: volumeSlider.pressed; text: Math.round(volumeSlider.value) + " %" }
                }
                RowLayout {
                    visible: editor.mediaPath !== ""
                    spacing: 8
                    QvButton {
                        objectName: "feature-editor-listen"
                        kind: "text"
                        enabled: !editor.busy
                        text: QvTr.tr("Écouter")
                        onClicked: editor.listen()
                    }
                    QvButton {
                        objectName: "feature-editor-remove-sound"
                        kind: "text"
                        enabled: !editor.busy
                        text: QvTr.tr("Retirer le son")
                        onClicked: editor.removeSound()
                    }
                }
            }
            // The server's own tag.
            ColumnLayout {
                visible: editor.mode === "serverTag"
                Layout.fillWidth: true
                spacing: 10
                QvLabel { text: QvTr.tr("Tag · 2 à 8 lettres ou chiffres"); secondary: true }
                QvTextField {
                    objectName: "feature-editor-label"
                    Layout.fillWidth: true
                    maxCodePoints: 8
                    enabled: !editor.busy
                    text: editor.label
                    onTextEdited: editor.label = text
                }
                QvLabel { text: QvTr.tr("Laissez vide pour désactiver le tag."); secondary: true; font.pixelSize: 12 }
                RowLayout {
                    spacing: 8
                    QvButton {
                        objectName: "feature-editor-icon"
                        kind: "outlined"
                        enabled: !editor.busy
                        icon.source: "qrc:/quorvane/communities/listings/icons/image.svg"
                        text: QvTr.tr(editor.iconButtonText)
                        onClicked: editor.pick()
                    }
                    QvButton {
                        objectName: "feature-editor-remove-icon"
                        kind: "text"
                        visible: editor.mediaPath !== ""
                        enabled: !editor.busy
                        text: QvTr.tr("Retirer l’icône")
                        onClicked: editor.removeIcon()
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        QvLabel { text: QvTr.tr("Autoriser à rejoindre via le tag"); font.weight: Font.Bold }
                        QvLabel {
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            secondary: true
                            font.pixelSize: 12
                            text: QvTr.tr("Sans cette option, une invitation reste nécessaire. Les bannissements restent respectés.")
                        }
                    }
                    QvSwitch {
                        objectName: "feature-editor-allow-join"
                        enabled: !editor.busy
                        checked: editor.allowJoin
                        onToggled: editor.allowJoin = checked
                    }
                }
            }
            // The member's choice among their servers' tags.
            ColumnLayout {
                visible: editor.mode === "tagChoice"
                Layout.fillWidth: true
                spacing: 10
                QvLabel {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: QvTr.tr("Affichez un tag à côté de votre pseudo. Le nom, la description, l’icône, la bannière et les compteurs du serveur seront visibles depuis ce tag. L’adhésion reste contrôlée séparément.")
                }
                QvComboBox {
                    objectName: "feature-editor-choice"
                    Layout.fillWidth: true
                    enabled: !editor.busy
                    model: editor.choices.map(function (c, i) { return i === 0 ? QvTr.tr(c.text) : c.text })
                    currentIndex: editor.choiceIndex
                    onActivated: function (index) { editor.selectedServerId = editor.choices[index].value }
                }
            }
        }
    }
    actions: [
        QvButton { objectName: "feature-editor-close"; kind: "text"; enabled: !editor.busy; text: QvTr.tr("Fermer"); onClicked: dialog.close(undefined) },
        QvButton { objectName: "feature-editor-save"; enabled: !editor.busy; text: QvTr.tr(editor.saveText); onClicked: editor.save() }
    ]
}
