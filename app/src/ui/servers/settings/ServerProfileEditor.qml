import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// "Mon profil sur ce serveur": a pseudo, a description and a photo for this server only; empty fields fall
// back to the account's own. Every control needs the editor to be loaded and still for its member.
QvDialog {
    id: dialog
    objectName: "_ServerProfileEditor"
    required property QtObject model
    signal dismissed()
    // Escape dismisses as "Annuler" does, and not while that button is disabled.
    closable: !dialog.model.busy
    title: QvTr.tr("Mon profil sur ce serveur")
    preferredWidth: 528

    Item {
        width: 480
        implicitHeight: dialog.model.loading ? 120 : Math.min(form.implicitHeight, 560)
        C.BusyIndicator { anchors.centerIn: parent; visible: dialog.model.loading; running: visible }
        C.ScrollView {
            anchors.fill: parent
            visible: !dialog.model.loading
            clip: true
            contentWidth: 480
            ColumnLayout {
                id: form
                width: 480
                spacing: 10
                QvLabel { text: dialog.model.serverName; font.weight: Font.Bold }
                QvLabel { objectName: "server-profile-account"; Layout.fillWidth: true; wrapMode: Text.Wrap; secondary: true; font.pixelSize: 12; text: dialog.model.accountLine }
                Rectangle {
                    objectName: "server-profile-preview"
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: 80
                    implicitHeight: 80
                    radius: 40
                    color: dialog.model.previewColor
                    Text {
                        objectName: "server-profile-initials"
                        anchors.centerIn: parent
                        textFormat: Text.PlainText
                        visible: picture.status !== Image.Ready
                        text: dialog.model.previewInitials
                        color: "white"
                        font.pixelSize: 26
                        font.weight: Font.ExtraBold
                        font.family: QvTheme.data.fontFamily
                    }
                    // The hidden image says when the photo is ready; the rounded picture draws it cut to the
                    // circle (a rectangle's clip is square).
                    Image {
                        id: picture
                        visible: false
                        source: dialog.model.previewSource
                        asynchronous: true
                        sourceSize: Qt.size(160, 160)
                    }
                    QvRoundedPicture {
                        anchors.fill: parent
                        visible: ready
                        source: picture.status === Image.Ready ? picture.source : ""
                        ready: source.toString() !== ""
                        pictureWidth: picture.implicitWidth
                        pictureHeight: picture.implicitHeight
                        radius: parent.radius
                    }
                }
                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 8
                    QvButton { objectName: "server-profile-photo"; kind: "outlined"; icon.source: "qrc:/quorvane/servers/icons/add-photo.svg"; text: QvTr.tr("Photo de ce serveur"); enabled: dialog.model.editable; onClicked: dialog.model.upload() }
                    QvButton { objectName: "server-profile-global-photo"; kind: "outlined"; visible: dialog.model.hasServerAvatar; text: QvTr.tr("Utiliser ma photo globale"); enabled: !dialog.model.busy; onClicked: dialog.model.useGlobalPhoto() }
                }
                QvLabel { text: QvTr.tr("Pseudo sur ce serveur"); secondary: true }
                QvTextField {
                    objectName: "server-profile-name"
                    Layout.fillWidth: true
                    maxCodePoints: 80
                    enabled: dialog.model.editable
                    placeholderText: dialog.model.globalUsername
                    text: dialog.model.displayName
                    onTextEdited: dialog.model.displayName = text
                }
                QvLabel { text: QvTr.tr("Vide : pseudo global"); secondary: true; font.pixelSize: 11 }
                QvLabel { text: QvTr.tr("Description sur ce serveur"); secondary: true }
                C.TextArea {
                    objectName: "server-profile-bio"
                    Layout.fillWidth: true
                    textFormat: TextEdit.PlainText
                    implicitHeight: Math.max(3 * 20 + 16, Math.min(contentHeight + 16, 6 * 20 + 16))
                    wrapMode: TextEdit.Wrap
                    enabled: dialog.model.editable
                    color: QvTheme.palette.text
                    text: dialog.model.bio
                    onTextChanged: {
                        Qv.limitCodePoints(this, 500)
                        if (text !== dialog.model.bio)
                            dialog.model.bio = text
                    }
                    background: Rectangle { radius: 10; color: QvTheme.palette.background; border.color: QvTheme.palette.line }
                }
                QvLabel { text: QvTr.tr("Vide : description globale"); secondary: true; font.pixelSize: 11 }
                QvLabel { objectName: "server-profile-error"; Layout.fillWidth: true; wrapMode: Text.Wrap; visible: dialog.model.errorText !== ""; text: dialog.model.errorText; color: QvTheme.data.error }
                QvButton { objectName: "server-profile-retry"; kind: "outlined"; visible: !dialog.model.loaded && dialog.model.current; enabled: !dialog.model.busy; icon.source: "qrc:/quorvane/servers/icons/refresh.svg"; text: QvTr.tr("Réessayer"); onClicked: dialog.model.reload() }
                QvButton { objectName: "server-profile-reset"; kind: "text"; icon.source: "qrc:/quorvane/servers/icons/restore.svg"; text: QvTr.tr("Revenir entièrement au profil global"); enabled: dialog.model.editable; onClicked: dialog.model.askReset() }
            }
        }
    }

    actions: [
        QvButton { kind: "text"; text: QvTr.tr("Annuler"); enabled: !dialog.model.busy; onClicked: dialog.dismissed() },
        QvButton { objectName: "server-profile-save"; text: dialog.model.busy ? QvTr.tr("Enregistrement…") : QvTr.tr("Enregistrer"); enabled: dialog.model.canSave; onClicked: dialog.model.save() }
    ]

    Rectangle {
        parent: dialog
        anchors.fill: parent
        radius: 14
        visible: dialog.model.resetAsked
        color: Qt.rgba(0, 0, 0, 0.45)
        // Once answered, the editor under it takes the keyboard back, so that Escape keeps closing it.
        onVisibleChanged: if (!visible && dialog.visible) Qt.callLater(dialog.takeKeyboard)
        MouseArea { anchors.fill: parent; onClicked: dialog.model.answerReset(false) }
        QvDialog {
            objectName: "server-profile-reset-question"
            // Escape answers no, as "Annuler" does.
            signal dismissed()
            onDismissed: dialog.model.answerReset(false)
            anchors.centerIn: parent
            title: QvTr.tr("Revenir au profil global ?")
            preferredWidth: 420
            QvLabel { width: parent.width; wrapMode: Text.Wrap; text: QvTr.tr("Le pseudo, la photo et la description de votre compte seront à nouveau utilisés dans ce serveur uniquement.") }
            actions: [
                QvButton { kind: "text"; text: QvTr.tr("Annuler"); onClicked: dialog.model.answerReset(false) },
                QvButton { objectName: "server-profile-reset-confirm"; text: QvTr.tr("Réinitialiser"); onClicked: dialog.model.answerReset(true) }
            ]
        }
    }
}
