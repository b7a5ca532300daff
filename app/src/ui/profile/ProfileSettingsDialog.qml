import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Servers
import Quorvane.Shell
import Quorvane.Profile

// The member's own profile, in the "Votre profil" panel of the settings page under the header: the picture and
// banner buttons, the form's fields, the colour with its picker, and "Enregistrer le profil". Pointer input
// stops reaching the fields while a save or an upload runs.
ColumnLayout {
    id: editor
    property QtObject controller: ProfileEditing.controller
    objectName: "profile-settings-form"
    spacing: 8

    ProfileSettingsDialogState {
        id: form
        controller: editor.controller
        onNotice: (text, ms) => Qv.showNotice(editor, text)
    }
    // Framing a picked picture opens over the form; only its own buttons close it.
    property QvRoute cropRoute: null
    readonly property QtObject crop: form.crop
    onCropChanged: {
        if (crop && !cropRoute) {
            const shown = Qv.showDialog(editor, cropDialog, { barrierDismissible: false, properties: { model: crop } })
            cropRoute = shown
            if (shown)
                shown.then(() => {
                    if (editor.cropRoute === shown)
                        editor.cropRoute = null
                    if (form.crop)
                        form.crop.cancel()
                })
        } else if (!crop && cropRoute) {
            const shown = cropRoute
            cropRoute = null
            shown.close()
        }
    }
    Component { id: cropDialog; ProfileCropDialog {} }
    Component { id: colorDialog; ProfileColorDialog {} }

    component FieldLabel: QvLabel { Layout.fillWidth: true; font.pixelSize: 12; font.weight: Font.DemiBold }
    component Help: Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: QvTheme.palette.muted
        font.pixelSize: 11
        font.family: QvTheme.data.fontFamily
    }
    ColumnLayout {
        id: fields
        Layout.fillWidth: true
        spacing: 8
        enabled: !form.busy

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            QvButton {
                objectName: "profile-settings-avatar"
                Layout.fillWidth: true
                kind: "outlined"
                icon.source: "qrc:/qt/qml/Quorvane/Profile/icons/person.svg"
                text: QvTr.tr("Photo de profil")
                enabled: !form.busy
                onClicked: form.chooseProfileImage(true)
            }
            QvButton {
                objectName: "profile-settings-banner"
                Layout.fillWidth: true
                kind: "outlined"
                icon.source: "qrc:/qt/qml/Quorvane/Profile/icons/image.svg"
                text: QvTr.tr("Bannière")
                enabled: !form.busy
                onClicked: form.chooseProfileImage(false)
            }
        }
        FieldLabel { text: QvTr.tr("Pseudo") }
        QvTextField {
            objectName: "profile-settings-username"
            Layout.fillWidth: true
            maxCodePoints: 40
            text: form.username
            onTextEdited: form.username = text
        }
        FieldLabel { text: QvTr.tr("Adresse e-mail") }
        StreamerSensitive {
            objectName: "profile-settings-email-mask"
            Layout.fillWidth: true
            message: QvTr.asWritten("Masqué — mode streamer")
            QvTextField {
                objectName: "profile-settings-email"
                width: parent.width
                inputMethodHints: Qt.ImhEmailCharactersOnly
                text: form.email
                onTextEdited: form.email = text
            }
        }
        FieldLabel { text: QvTr.tr("Mot de passe actuel (si e-mail modifié)") }
        StreamerSensitive {
            Layout.fillWidth: true
            message: QvTr.asWritten("Masqué — mode streamer")
            QvTextField {
                objectName: "profile-settings-password"
                width: parent.width
                echoMode: TextInput.Password
                inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                text: form.password
                onTextEdited: form.password = text
            }
        }
        FieldLabel { text: QvTr.tr("Description") }
        ProfileTextArea {
            name: "profile-settings-bio"
            minLines: 2
            maxLines: 4
            maxCodePoints: 280
            text: form.bio
            onTextChanged: if (text !== form.bio) form.bio = text
        }
        FieldLabel { text: QvTr.tr("Pronoms") }
        QvTextField {
            objectName: "profile-settings-pronouns"
            Layout.fillWidth: true
            maxCodePoints: 64
            text: form.pronouns
            onTextEdited: form.pronouns = text
        }
        FieldLabel { text: QvTr.tr("Statut personnalisé") }
        QvTextField {
            objectName: "profile-settings-status"
            Layout.fillWidth: true
            maxCodePoints: 120
            placeholderText: QvTr.asWritten("Ex. En pleine construction")
            text: form.customStatus
            onTextEdited: form.customStatus = text
        }
        FieldLabel { text: QvTr.tr("Liens publics") }
        StreamerSensitive {
            Layout.fillWidth: true
            implicitHeight: isMasked ? implicitHeight : linksArea.Layout.preferredHeight
            message: QvTr.asWritten("Masqué — mode streamer")
            ProfileTextArea {
                id: linksArea
                width: parent.width
                height: Layout.preferredHeight
                name: "profile-settings-links"
                minLines: 2
                maxLines: 5
                maxCodePoints: 1300
                placeholderText: QvTr.asWritten("https://mon-site.example\nhttps://github.com/moi")
                text: form.links
                onTextChanged: if (text !== form.links) form.links = text
            }
        }
        Help { text: QvTr.asWritten("Un lien http(s) par ligne, cinq maximum.") }
        FieldLabel { text: QvTr.tr("Police de vos messages") }
        QvComboBox {
            objectName: "profile-settings-font"
            Layout.fillWidth: true
            model: form.fonts.map(font => ({ value: font.value, text: QvTr.tr(font.text) }))
            currentIndex: form.fontIndex
            onActivated: index => form.messageFontFamily = valueAt(index)
        }
        Help { maximumLineCount: 3; text: QvTr.asWritten("Elle est affichée sur vos messages pour tous les membres.") }
        FieldLabel { text: QvTr.tr("Pseudo Stoat") }
        StreamerSensitive {
            Layout.fillWidth: true
            message: QvTr.asWritten("Masqué — mode streamer")
            QvTextField {
                objectName: "profile-settings-stoat"
                width: parent.width
                maxCodePoints: 64
                text: form.stoat
                onTextEdited: form.stoat = text
            }
        }
        FieldLabel { text: QvTr.tr("Couleur de profil") }
        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            QvTextField {
                objectName: "profile-settings-color"
                Layout.fillWidth: true
                maxCodePoints: 7
                placeholderText: QvTr.asWritten("#94a5ff")
                text: form.color
                onTextEdited: form.color = text
            }
            QvIconButton {
                objectName: "profile-settings-color-picker"
                icon.source: "qrc:/qt/qml/Quorvane/Profile/icons/palette.svg"
                toolTip: QvTr.asWritten("Choisir la couleur")
                enabled: !form.busy
                onClicked: {
                    const route = Qv.showDialog(editor, colorDialog, { properties: { start: HomeLook.hexColor(form.color) } })
                    if (route)
                        route.then(value => { if (value !== undefined) form.color = String(value) })
                }
            }
        }
        Help { text: QvTr.tr("Le mot de passe actuel est requis uniquement lorsque l’adresse e-mail change.") }
    }
    QvButton {
        objectName: "profile-settings-save"
        Layout.alignment: Qt.AlignRight
        enabled: !form.busy
        busy: form.busy
        icon.source: "qrc:/qt/qml/Quorvane/Profile/icons/save.svg"
        text: QvTr.tr("Enregistrer le profil")
        onClicked: form.save()
    }
}
