import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// "Rejoindre un serveur": a pasted invitation link or a typed code opens the invitation's preview.
QvDialog {
    id: dialog
    objectName: "_JoinServerDialog"
    required property QtObject model
    signal dismissed()
    title: QvTr.tr("Rejoindre un serveur")
    preferredWidth: 420
    closable: !dialog.model.busy
    function closeRequested() { if (!dialog.model.busy) dialog.dismissed() }

    ColumnLayout {
        width: parent.width
        spacing: 6
        QvLabel { text: QvTr.tr("Lien ou code d’invitation"); secondary: true }
        QvTextField {
            id: input
            objectName: "join-server-input"
            Layout.fillWidth: true
            focus: true
            enabled: !dialog.model.busy
            onAccepted: dialog.model.submit(text)
        }
    }
    actions: [
        QvButton { objectName: "join-server-cancel"; kind: "text"; text: QvTr.tr("Annuler"); enabled: !dialog.model.busy; onClicked: dialog.dismissed() },
        QvButton {
            objectName: "join-server-submit"
            text: QvTr.tr(dialog.model.submitLabel)
            enabled: !dialog.model.busy
            onClicked: dialog.model.submit(input.text)
        }
    ]
}
