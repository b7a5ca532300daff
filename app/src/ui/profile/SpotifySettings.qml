import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Profile

// The "Spotify" panel of the settings: connect a Spotify account in the browser, share what is playing,
// preview it, disconnect. Bound to the account and session of its first build; afterwards only the
// account-changed line shows.
ColumnLayout {
    id: panel
    property QtObject controller: ProfileEditing.controller
    objectName: "spotify-settings"
    spacing: 10

    function icon(name) { return "qrc:/qt/qml/Quorvane/Profile/icons/" + name + ".svg" }
    function askDisconnect() {
        if (!spotify.mayDisconnect())
            return
        const route = Qv.showDialog(panel, confirmDialog, {})
        if (route)
            // The answer comes while the dialog still covers the panel: it is acted on once the panel is on top.
            route.then(answer => {
                if (answer === true)
                    Qt.callLater(spotify.disconnectConfirmed)
            })
    }

    SpotifySettingsState {
        id: spotify
        controller: panel.controller
        item: panel
    }

    component Line: Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: QvTheme.palette.text
        font.pixelSize: 13
        font.family: QvTheme.data.fontFamily
    }

    Line {
        objectName: "spotify-settings-account-changed"
        visible: !spotify.current
        text: QvTr.tr("Le compte actif a changé. Rouvrez les paramètres Spotify.")
    }
    ColumnLayout {
        Layout.fillWidth: true
        visible: spotify.current
        spacing: 10
        Line { text: QvTr.tr("Associez Spotify pour afficher le morceau écouté sur votre profil. Un lien de profil ajouté manuellement ne donne pas cet accès.") }
        C.ProgressBar {
            objectName: "spotify-settings-progress"
            Layout.fillWidth: true
            visible: spotify.loading && !spotify.hasStatus
            indeterminate: true
        }
        Line {
            objectName: "spotify-settings-migration"
            visible: spotify.hasStatus && !spotify.schemaAvailable
            text: QvTr.tr("L’intégration Spotify nécessite la migration SQL du serveur.")
        }
        Line {
            objectName: "spotify-settings-unconfigured"
            visible: spotify.hasStatus && !spotify.configured
            text: QvTr.tr("Spotify n’est pas encore configuré par l’administrateur.")
        }
        ColumnLayout {
            objectName: "spotify-settings-account"
            Layout.fillWidth: true
            visible: spotify.accountBlock
            spacing: 10
            Line {
                objectName: "spotify-settings-account-title"
                text: spotify.connected ? QvTr.tr("Compte Spotify associé") : QvTr.tr("Aucun compte Spotify associé")
                font.bold: true
            }
            RowLayout {
                Layout.fillWidth: true
                visible: spotify.connected
                spacing: 12
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Line { text: QvTr.tr("Partager mon écoute Spotify"); font.bold: true }
                    Line { text: QvTr.tr("Désactivé par défaut. Masqué lorsque vous êtes hors ligne ou invisible."); color: QvTheme.palette.muted; font.pixelSize: 12 }
                }
                QvSwitch {
                    id: sharing
                    objectName: "spotify-settings-sharing"
                    checked: spotify.sharingEnabled
                    enabled: spotify.switchEnabled
                    Accessible.name: QvTr.tr("Partager mon écoute Spotify")
                    onToggled: {
                        const value = checked
                        checked = Qt.binding(() => spotify.sharingEnabled)
                        spotify.setSharing(value)
                    }
                }
            }
            QvButton {
                objectName: "spotify-settings-disconnect"
                visible: spotify.connected
                kind: "outlined"
                icon.source: panel.icon("link-off")
                text: QvTr.tr("Déconnecter Spotify")
                enabled: !spotify.loading && !spotify.busy
                onClicked: panel.askDisconnect()
            }
            Loader {
                objectName: "spotify-settings-preview"
                Layout.fillWidth: true
                active: spotify.connected && spotify.sharingEnabled
                // Once the observation expires the card goes, and so does its place in the column.
                visible: active && item !== null && item.shown
                sourceComponent: SpotifyActivityCard {
                    activity: spotify.activity
                    hostVisible: spotify.shownNow
                }
            }
            QvButton {
                objectName: "spotify-settings-connect"
                visible: !spotify.connected
                kind: "filled"
                icon.source: panel.icon("link")
                text: QvTr.tr("Connecter Spotify")
                enabled: !spotify.loading && !spotify.busy
                onClicked: spotify.connectAccount()
            }
        }
        Line {
            text: QvTr.tr("Déconnecter Spotify retire les jetons conservés par Quorvane, pas l’autorisation sur votre compte Spotify.")
            font.pixelSize: 11
            color: QvTheme.palette.muted
        }
        QvButton {
            objectName: "spotify-settings-manage"
            Layout.alignment: Qt.AlignLeft
            kind: "text"
            icon.source: panel.icon("open-new")
            text: QvTr.tr("Gérer les autorisations Spotify")
            enabled: !spotify.loading && !spotify.busy
            onClicked: spotify.manageAuthorizations()
        }
        Line {
            text: QvTr.tr("En mode Développement Spotify, seuls 5 comptes autorisés par l’administrateur peuvent utiliser cette intégration. L’autorisation se fait dans votre navigateur ; vos identifiants Spotify ne sont jamais saisis dans Quorvane.")
            font.pixelSize: 11
            color: QvTheme.palette.muted
        }
        Line {
            objectName: "spotify-settings-error"
            visible: spotify.error !== ""
            text: QvTr.tr(spotify.error)
            color: QvTheme.data.error
        }
        QvButton {
            objectName: "spotify-settings-refresh"
            Layout.alignment: Qt.AlignLeft
            kind: "text"
            icon.source: panel.icon("refresh")
            text: spotify.loading || spotify.busy ? QvTr.tr("Vérification…") : QvTr.tr("Actualiser Spotify")
            enabled: !spotify.loading && !spotify.busy
            onClicked: spotify.load()
        }
    }

    Component {
        id: confirmDialog
        QvDialog {
            id: confirm
            objectName: "spotify-disconnect-dialog"
            title: QvTr.tr("Déconnecter Spotify ?")
            preferredWidth: 440
            Text {
                width: parent.width
                text: spotify.current
                      ? QvTr.tr("Votre activité musicale ne sera plus partagée et les jetons enregistrés sur Quorvane seront supprimés. Pour retirer aussi l’autorisation chez Spotify, ouvrez « Gérer les autorisations Spotify ».")
                      : QvTr.tr("Le compte actif a changé. Fermez cette fenêtre.")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: QvTheme.palette.text
                font.pixelSize: 13
            }
            actions: [
                QvButton { objectName: "spotify-disconnect-cancel"; kind: "text"; text: QvTr.tr("Annuler"); onClicked: confirm.close(false) },
                QvButton {
                    objectName: "spotify-disconnect-confirm"
                    kind: "filled"
                    text: QvTr.tr("Déconnecter Spotify")
                    enabled: spotify.current
                    onClicked: confirm.close(true)
                }
            ]
        }
    }
}
