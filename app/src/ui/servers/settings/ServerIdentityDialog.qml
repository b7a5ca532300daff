import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// "Paramètres du serveur": the server's name, description, icon and banner, saved together; the owner of a
// server that is not official can delete it from here, after a question.
QvDialog {
    id: dialog
    objectName: "_ServerIdentityDialog"
    required property QtObject model
    signal dismissed()
    // Escape dismisses as "Annuler" does, and not while that button is disabled.
    closable: !dialog.model.saving
    title: QvTr.tr("Paramètres du serveur")
    preferredWidth: 508

    ColumnLayout {
        width: 460
        spacing: 10
        QvLabel { text: QvTr.tr("Nom du serveur"); secondary: true }
        QvTextField {
            objectName: "server-identity-name"
            Layout.fillWidth: true
            maxCodePoints: 80
            text: dialog.model.name
            onTextEdited: dialog.model.name = text
        }
        QvLabel { text: Qv.codePointCount(dialog.model.name) + " / 80"; secondary: true; font.pixelSize: 11; Layout.alignment: Qt.AlignRight }
        QvLabel { text: QvTr.tr("Description"); secondary: true }
        C.TextArea {
            objectName: "server-identity-description"
            Layout.fillWidth: true
            textFormat: TextEdit.PlainText
            implicitHeight: 72
            wrapMode: TextEdit.Wrap
            color: QvTheme.palette.text
            text: dialog.model.description
            onTextChanged: {
                Qv.limitCodePoints(this, 500)
                if (text !== dialog.model.description)
                    dialog.model.description = text
            }
            background: Rectangle { radius: 10; color: QvTheme.palette.background; border.color: QvTheme.palette.line }
        }
        QvLabel { text: Qv.codePointCount(dialog.model.description) + " / 500"; secondary: true; font.pixelSize: 11; Layout.alignment: Qt.AlignRight }
        Flow {
            Layout.fillWidth: true
            spacing: 8
            QvButton { objectName: "server-identity-icon"; kind: "outlined"; icon.source: "qrc:/quorvane/servers/icons/photo.svg"; text: QvTr.tr(dialog.model.iconLabel); enabled: !dialog.model.saving; onClicked: dialog.model.pick(false) }
            QvButton { objectName: "server-identity-banner"; kind: "outlined"; icon.source: "qrc:/quorvane/servers/icons/landscape.svg"; text: QvTr.tr(dialog.model.bannerLabel); enabled: !dialog.model.saving; onClicked: dialog.model.pick(true) }
        }
        RowLayout {
            spacing: 10
            visible: dialog.model.iconSource.toString() !== "" || dialog.model.bannerSource.toString() !== ""
            Image { objectName: "server-identity-icon-preview"; source: dialog.model.iconSource; Layout.preferredWidth: 48; Layout.preferredHeight: 48; fillMode: Image.PreserveAspectCrop; asynchronous: true; visible: status === Image.Ready }
            Image { objectName: "server-identity-banner-preview"; source: dialog.model.bannerSource; Layout.preferredWidth: 160; Layout.preferredHeight: 48; fillMode: Image.PreserveAspectCrop; asynchronous: true; visible: status === Image.Ready }
        }
        QvButton {
            id: deleteButton
            objectName: "server-identity-delete"
            visible: dialog.model.canDelete
            kind: "outlined"
            enabled: !dialog.model.saving
            icon.source: "qrc:/quorvane/servers/icons/delete-forever.svg"
            icon.color: QvTheme.data.error
            text: QvTr.tr("Supprimer le serveur")
            // The red of the danger zone for both the picture and the label.
            contentItem: QvIconLabel {
                spacing: deleteButton.spacing
                icon: deleteButton.icon
                text: deleteButton.text
                font: deleteButton.font
                color: QvTheme.data.error
                opacity: deleteButton.enabled ? 1 : 0.45
            }
            onClicked: dialog.model.askDelete()
        }
    }

    actions: [
        QvButton { kind: "text"; text: QvTr.tr("Annuler"); enabled: !dialog.model.saving; onClicked: dialog.dismissed() },
        QvButton { objectName: "server-identity-save"; text: dialog.model.saving ? QvTr.tr("Enregistrement…") : QvTr.tr("Enregistrer"); enabled: !dialog.model.saving; onClicked: dialog.model.save() }
    ]

    Rectangle {
        parent: dialog
        anchors.fill: parent
        radius: 14
        visible: dialog.model.deleteAsked
        color: Qt.rgba(0, 0, 0, 0.45)
        // Once answered, the dialog under it takes the keyboard back, so that Escape keeps closing it.
        onVisibleChanged: if (!visible && dialog.visible) Qt.callLater(dialog.takeKeyboard)
        MouseArea { anchors.fill: parent; onClicked: dialog.model.answerDelete(false) }
        QvDialog {
            objectName: "server-identity-delete-question"
            // Escape answers no, as "Annuler" does.
            signal dismissed()
            onDismissed: dialog.model.answerDelete(false)
            anchors.centerIn: parent
            title: QvTr.tr("Supprimer ce serveur ?")
            preferredWidth: 420
            QvLabel { width: parent.width; wrapMode: Text.Wrap; text: QvTr.tr("Cette action supprime définitivement ses salons, invitations et messages.") }
            actions: [
                QvButton { kind: "text"; text: QvTr.tr("Annuler"); onClicked: dialog.model.answerDelete(false) },
                QvButton { objectName: "server-identity-delete-confirm"; text: QvTr.tr("Supprimer"); onClicked: dialog.model.answerDelete(true) }
            ]
        }
    }
}
