import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Controls.impl
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// The game activity panel: the sharing switch, what is shared now, and every known application with its
// own switch and artwork button. The model reads everything from the game-activity service.
ColumnLayout {
    id: panel
    property QtObject model: null
    // Opens the artwork dialog for one row ({executable, title}).
    signal editArtwork(var row)
    objectName: "game-activity-settings"
    spacing: 10

    function iconOf(key) { return "qrc:/qt/qml/Quorvane/Settings/icons/" + key + ".svg" }

    component Notice: Rectangle {
        property string icon: ""
        property string text: ""
        Layout.fillWidth: true
        implicitHeight: noticeRow.implicitHeight + 20
        radius: 10
        color: QvTheme.palette.panel
        border.color: QvTheme.palette.line
        RowLayout {
            id: noticeRow
            anchors.fill: parent
            anchors.margins: 10
            spacing: 10
            IconImage { source: panel.iconOf(parent.parent.icon); sourceSize: Qt.size(20, 20); color: QvTheme.palette.accent }
            QvLabel { Layout.fillWidth: true; text: parent.parent.text; secondary: true; wrapMode: Text.Wrap }
        }
    }

    SettingsSwitchRow {
        objectName: "game-activity-enabled"
        Layout.fillWidth: true
        title: QvTr.tr("Afficher mon jeu ou mon application")
        line: QvTr.tr("Seuls le nom, l’association de jeu et les visuels choisis sont partagés. Les titres de fenêtres, documents et chemins de fichiers restent privés.")
        checked: panel.model ? panel.model.enabled : false
        switchEnabled: panel.model ? !panel.model.busy : false
        onToggled: value => panel.model.setEnabled(value)
    }
    Notice {
        objectName: "game-activity-invisible"
        visible: panel.model ? panel.model.invisible : false
        icon: "eye-off"
        text: QvTr.tr("Le mode Invisible suspend le partage de votre activité.")
    }
    Notice {
        objectName: "game-activity-status"
        visible: panel.model ? panel.model.notice.text !== undefined : false
        icon: panel.model && panel.model.notice.icon === "lock" ? "shield" : "gamepad"
        text: panel.model && panel.model.notice.text !== undefined ? QvTr.tr(panel.model.notice.text) : ""
    }
    // The activity card of the shared application (the member profile's card).
    Loader {
        id: localCard
        objectName: "game-activity-local-card"
        Layout.fillWidth: true
        readonly property var card: panel.model ? panel.model.card : ({})
        active: card.key !== undefined
        visible: active
        source: "qrc:/qt/qml/Quorvane/Profile/GameActivityCard.qml"
        onLoaded: {
            item.name = Qt.binding(() => localCard.card.name || "")
            item.artwork = Qt.binding(() => localCard.card.artwork || "")
            item.iconLoader = Qt.binding(() => panel.model ? panel.model.iconLoader : null)
        }
    }
    QvLabel { Layout.topMargin: 6; text: QvTr.tr("Applications visibles par les membres"); font.bold: true; font.pixelSize: 14 }
    QvLabel {
        Layout.fillWidth: true
        secondary: true
        wrapMode: Text.Wrap
        text: QvTr.tr("Désactivez une application ci-dessous pour la masquer. Ce choix reste enregistré sur ce PC, même après sa fermeture.")
    }
    QvButton {
        objectName: "game-activity-discover"
        kind: "outlined"
        icon.source: panel.iconOf("refresh")
        text: panel.model && panel.model.scanning ? QvTr.tr("Détection en cours…") : QvTr.tr("Détecter les applications ouvertes")
        enabled: panel.model ? !panel.model.busy && !panel.model.scanning : false
        onClicked: panel.model.discover()
    }
    QvLabel {
        objectName: "game-activity-empty"
        Layout.fillWidth: true
        visible: panel.model ? panel.model.empty : true
        secondary: true
        wrapMode: Text.Wrap
        text: QvTr.tr("Ouvrez le jeu ou l’application à gérer, puis lancez la détection. La liste reste uniquement sur votre ordinateur.")
    }
    QvTextField {
        objectName: "game-activity-filter"
        Layout.fillWidth: true
        visible: panel.model ? !panel.model.empty : false
        placeholderText: QvTr.tr("Rechercher une application")
        onTextChanged: panel.model.setFilter(text)
    }
    QvLabel {
        objectName: "game-activity-no-match"
        visible: panel.model ? !panel.model.empty && panel.model.rows.count === 0 : false
        secondary: true
        text: QvTr.tr("Aucune application ne correspond à la recherche.")
    }
    ListView {
        id: list
        objectName: "game-activity-applications"
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(contentHeight, 320)
        visible: panel.model ? !panel.model.empty && panel.model.rows.count > 0 : false
        clip: true
        spacing: 4
        // Kept across a change: a switch moved changes that row's roles (and its place), the others stay.
        model: panel.model ? panel.model.rows : null
        delegate: ColumnLayout {
            id: appRow
            required property string executable
            required property string title
            required property string subtitle
            required property bool allowed
            required property string editText
            objectName: "game-activity-app-" + appRow.executable
            width: list.width
            spacing: 2
            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                IconImage {
                    source: panel.iconOf(appRow.allowed ? "gamepad" : "eye-off")
                    sourceSize: Qt.size(20, 20)
                    color: appRow.allowed ? QvTheme.palette.accent : QvTheme.palette.faint
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Text {
                        Layout.fillWidth: true
                        text: appRow.title
                        textFormat: Text.PlainText
                        maximumLineCount: 2
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                        color: QvTheme.palette.text
                        font.pixelSize: 13
                        font.family: QvTheme.data.fontFamily
                    }
                    Text {
                        objectName: "game-activity-subtitle"
                        Layout.fillWidth: true
                        text: appRow.subtitle
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: QvTheme.palette.muted
                        font.pixelSize: 12
                        font.family: QvTheme.data.fontFamily
                    }
                }
                QvSwitch {
                    objectName: "game-activity-switch-" + appRow.executable
                    checked: appRow.allowed
                    enabled: !panel.model.busy
                    Accessible.name: appRow.title
                    onToggled: {
                        const value = checked
                        checked = Qt.binding(() => appRow.allowed)
                        panel.model.setAllowed(appRow.executable, value)
                    }
                }
            }
            QvButton {
                objectName: "game-artwork-edit-" + appRow.executable
                Layout.alignment: Qt.AlignRight
                kind: "text"
                text: QvTr.tr(appRow.editText)
                enabled: !panel.model.busy
                onClicked: panel.editArtwork({ executable: appRow.executable, title: appRow.title,
                                               subtitle: appRow.subtitle, allowed: appRow.allowed,
                                               editText: appRow.editText })
            }
        }
    }
    QvLabel {
        objectName: "game-activity-error"
        Layout.fillWidth: true
        visible: text !== ""
        text: panel.model ? QvTr.tr(panel.model.errorLine) : ""
        color: QvTheme.palette.danger
        wrapMode: Text.Wrap
    }
    QvLabel {
        Layout.fillWidth: true
        font.pixelSize: 12
        color: QvTheme.palette.faint
        wrapMode: Text.Wrap
        text: QvTr.tr("L’activité est contrôlée régulièrement et retirée lorsque l’application se ferme. Les navigateurs, outils système et outils sensibles connus sont exclus automatiquement.")
    }
}
