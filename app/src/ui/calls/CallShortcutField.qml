import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Calls

// The settings row of one call shortcut (mute or deafen): its title and a button with the current shortcut,
// which opens the capture dialog. The texts are shown as they stand.
RowLayout {
    id: field
    property CallSettingsModel model
    property bool forMute: true
    spacing: 12

    function capture() {
        field.model.beginShortcutCapture()
        const route = Qv.showDialog(field, captureDialog, { properties: { other: field.model.storedShortcut(!field.forMute) } })
        field.model.followShortcutCapture(field.forMute, route)
    }

    QvLabel {
        Layout.fillWidth: true
        text: field.forMute ? QvTr.asWritten("Couper / activer le micro") : QvTr.asWritten("Activer / désactiver la sourdine")
        wrapMode: Text.Wrap
    }
    QvButton {
        objectName: field.objectName + "-button"
        kind: "outlined"
        icon.source: "qrc:/quorvane/calls/icons/keyboard.svg"
        text: QvTr.asWritten(field.forMute ? field.model.muteShortcutLabel : field.model.deafenShortcutLabel)
        onClicked: field.capture()
    }

    Component {
        id: captureDialog
        QvDialog {
            id: dialog
            objectName: "call-shortcut-capture"
            property string other: ""
            title: QvTr.asWritten("Choisir un raccourci")
            preferredWidth: 440
            ColumnLayout {
                width: parent.width
                spacing: 0
                CallShortcutCapture {
                    id: keys
                    objectName: "call-shortcut-keys"
                    Layout.fillWidth: true
                    implicitHeight: texts.implicitHeight
                    focus: true
                    otherShortcut: dialog.other
                    onCaptured: encoded => dialog.close(encoded)
                    Component.onCompleted: forceActiveFocus()
                    onVisibleChanged: if (visible) forceActiveFocus()
                    ColumnLayout {
                        id: texts
                        width: parent.width
                        spacing: 0
                        QvLabel {
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            text: QvTr.asWritten("Appuyez sur une touche ou une combinaison. Les touches de fonction, flèches, Échap et pavé numérique sont acceptés. Utilisez Annuler pour fermer.")
                        }
                        QvLabel {
                            Layout.fillWidth: true
                            Layout.topMargin: 12
                            wrapMode: Text.Wrap
                            secondary: true
                            text: QvTr.asWritten("Actif lorsque Quorvane a le focus, hors des zones de saisie.")
                        }
                        QvLabel {
                            objectName: "call-shortcut-error"
                            Layout.fillWidth: true
                            Layout.topMargin: 12
                            visible: keys.error !== ""
                            wrapMode: Text.Wrap
                            text: QvTr.asWritten(keys.error)
                            color: QvTheme.data.error
                        }
                    }
                }
            }
            actions: [
                QvButton { objectName: "call-shortcut-cancel"; kind: "text"; text: QvTr.asWritten("Annuler"); onClicked: dialog.close() }
            ]
        }
    }
}
