import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation

// A confirmation dialog as the application opens them.
QvDialog {
    title: "Partager des informations personnelles ?"
    preferredWidth: 420
    QvLabel {
        width: parent.width
        wrapMode: Text.Wrap
        elide: Text.ElideNone
        secondary: true
        text: "Kestrive a détecté une adresse e-mail. Tous les membres autorisés dans ce salon pourront les lire. Voulez-vous envoyer ce message ?"
    }
    actions: [
        QvButton { kind: "text"; text: "Annuler"; onClicked: close(false) },
        QvButton { text: "Envoyer quand même"; onClicked: close(true) }
    ]
}
