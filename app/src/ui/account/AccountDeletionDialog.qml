import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Account

// "Supprimer mon compte": what goes, the fate of each owned server, the identity, the typed word and a last
// question. Closes with the server's reply once the deletion is accepted; the opener signs out. Every text
// is shown as written.
QvDialog {
    id: dialog
    property var memberId: 0
    objectName: "account-deletion-dialog"
    title: QvTr.asWritten("Supprimer mon compte")
    preferredWidth: 608
    closable: !deletion.busy

    AccountDeletionModel {
        id: deletion
        memberId: dialog.memberId
        onCompleted: reply => dialog.close(reply)
    }
    Component.onDestruction: deletion.close()

    function deleteAccount() {
        if (!deletion.prepareDeletion())
            return
        const route = Qv.showDialog(dialog, lastQuestion, { properties: {
            title: QvTr.asWritten("Suppression irréversible"),
            text: QvTr.asWritten("Supprimer ce compte, tous ses messages et les serveurs dont vous avez choisi la suppression ? Cette action ne peut pas être annulée."),
            confirmText: QvTr.asWritten("Supprimer définitivement") } })
        if (!route) {
            deletion.confirmDeletion(false)
            return
        }
        route.then(value => deletion.confirmDeletion(value === true))
    }
    Component { id: lastQuestion; AccountConfirmDialog {} }

    StreamerSensitive {
        id: mask
        width: 560
        height: Math.min(form.implicitHeight, 470)
        message: QvTr.asWritten("Masqué — mode streamer")
        C.ScrollView {
            anchors.fill: parent
            contentWidth: availableWidth
            clip: true
            ColumnLayout {
                id: form
                width: parent.width
                spacing: 10
                C.ProgressBar { Layout.fillWidth: true; visible: !deletion.loaded && deletion.error === ""; indeterminate: true }
                Text {
                    objectName: "account-deletion-warning"
                    Layout.fillWidth: true
                    visible: deletion.loaded
                    text: deletion.warning
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: QvTheme.data.error
                    font.pixelSize: 14
                    font.weight: Font.Bold
                    font.family: QvTheme.data.fontFamily
                }
                QvLayoutRepeater {
                    model: deletion.effects
                    delegate: Text {
                        required property string modelData
                        Layout.fillWidth: true
                        text: modelData
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: QvTheme.palette.text
                        font.pixelSize: 13
                        font.family: QvTheme.data.fontFamily
                    }
                }
                QvLayoutRepeater {
                    model: deletion.servers
                    delegate: ColumnLayout {
                        required property var modelData
                        required property int index
                        Layout.fillWidth: true
                        spacing: 4
                        QvLabel { text: modelData.label; secondary: true }
                        QvComboBox {
                            objectName: "account-deletion-server-" + index
                            Layout.fillWidth: true
                            enabled: !deletion.busy
                            model: modelData.options
                            textRole: "label"
                            valueRole: "value"
                            placeholder: QvTr.asWritten("Choisir une action")
                            currentIndex: {
                                for (let i = 0; i < modelData.options.length; ++i)
                                    if (modelData.options[i].value === modelData.choice)
                                        return i
                                return -1
                            }
                            onActivated: i => deletion.chooseServer(modelData.id, modelData.options[i].value)
                        }
                        Text {
                            Layout.fillWidth: true
                            text: modelData.explanation
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: QvTheme.palette.muted
                            font.pixelSize: 12
                            font.family: QvTheme.data.fontFamily
                        }
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    visible: deletion.loaded && deletion.methods.length >= 2
                    spacing: 4
                    QvLabel { text: QvTr.asWritten("Vérification d’identité"); secondary: true }
                    QvComboBox {
                        objectName: "account-deletion-method"
                        Layout.fillWidth: true
                        enabled: !deletion.busy
                        model: deletion.methods
                        textRole: "label"
                        valueRole: "value"
                        currentIndex: {
                            for (let i = 0; i < deletion.methods.length; ++i)
                                if (deletion.methods[i].value === deletion.method)
                                    return i
                            return -1
                        }
                        onActivated: i => deletion.method = deletion.methods[i].value
                    }
                }
                QvTextField {
                    objectName: "account-deletion-password"
                    Layout.fillWidth: true
                    visible: deletion.loaded && deletion.method === "password"
                    enabled: !deletion.busy
                    echoMode: TextInput.Password
                    inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    placeholderText: QvTr.asWritten("Mot de passe actuel")
                    text: deletion.password
                    onTextEdited: deletion.password = text
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    visible: deletion.loaded && deletion.method === "email"
                    spacing: 6
                    Text {
                        Layout.fillWidth: true
                        text: deletion.emailLine
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: QvTheme.palette.text
                        font.pixelSize: 13
                        font.family: QvTheme.data.fontFamily
                    }
                    QvButton {
                        objectName: "account-deletion-send-code"
                        kind: "outlined"
                        enabled: !deletion.busy
                        text: QvTr.asWritten("Envoyer le code par e-mail")
                        onClicked: deletion.requestCode()
                    }
                    QvTextField {
                        objectName: "account-deletion-code"
                        Layout.fillWidth: true
                        enabled: !deletion.busy
                        maxCodePoints: 32
                        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                        placeholderText: QvTr.asWritten("Code reçu par e-mail")
                        text: deletion.code
                        onTextEdited: deletion.code = text
                    }
                }
                QvTextField {
                    objectName: "account-deletion-confirmation"
                    Layout.fillWidth: true
                    visible: deletion.loaded
                    enabled: !deletion.busy
                    inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    placeholderText: QvTr.asWritten("Saisissez SUPPRIMER pour confirmer")
                    text: deletion.confirmation
                    onTextEdited: deletion.confirmation = text
                }
                Text {
                    objectName: "account-deletion-message"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: deletion.message
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: QvTheme.palette.text
                    font.pixelSize: 13
                    font.family: QvTheme.data.fontFamily
                }
                Text {
                    objectName: "account-deletion-error"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: deletion.error
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: QvTheme.data.error
                    font.pixelSize: 13
                    font.family: QvTheme.data.fontFamily
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
                C.ProgressBar { Layout.fillWidth: true; visible: deletion.busy; indeterminate: true }
            }
        }
    }

    actions: [
        QvButton {
            objectName: "account-deletion-cancel"
            kind: "text"
            enabled: !deletion.busy
            text: QvTr.asWritten("Annuler")
            onClicked: dialog.close()
        },
        StreamerSensitive {
            implicitWidth: deleteButton.implicitWidth
            implicitHeight: deleteButton.implicitHeight
            message: QvTr.asWritten("Masqué — mode streamer")
            QvButton {
                id: deleteButton
                objectName: "account-deletion-delete"
                kind: "outlined"
                foreground: QvTheme.data.error
                enabled: !deletion.busy && deletion.loaded
                text: QvTr.asWritten("Supprimer mon compte et mes messages")
                onClicked: dialog.deleteAccount()
            }
        }
    ]
}
