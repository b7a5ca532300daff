import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Controls.impl
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// The artwork of one application of this PC: a game of the catalogue or the member's own images, checked in
// the preview card and confirmed; or back to automatic detection. The model does every step; the view shows
// its state and passes the member's taps.
QvDialog {
    id: dialog
    property QtObject model: null
    readonly property bool busy: model ? model.busy : false
    readonly property bool stale: model ? model.stale : true
    objectName: "game-artwork-dialog"
    title: QvTr.tr("Visuels de l’activité")
    preferredWidth: 560
    closable: !busy

    function iconOf(key) { return "qrc:/qt/qml/Quorvane/Settings/icons/" + key + ".svg" }
    function askDelete(entry) {
        if (!dialog.model || !dialog.model.mayDelete())
            return
        const route = Qv.showDialog(dialog, confirmDelete, {})
        if (route)
            route.then(value => { if (value === true && dialog.model) dialog.model.deleteArtwork(entry.artworkKey) })
    }

    Component.onCompleted: if (model) Qt.callLater(() => { if (dialog.model) dialog.model.load() })
    Component.onDestruction: if (model) model.close()
    Connections {
        target: dialog.model
        function onCloseRequested() { dialog.close() }
    }

    Component {
        id: confirmDelete
        QvDialog {
            id: question
            objectName: "game-artwork-delete-question"
            title: QvTr.tr("Supprimer ces visuels ?")
            preferredWidth: 420
            QvLabel {
                width: parent.width
                secondary: true
                wrapMode: Text.Wrap
                text: QvTr.tr("Ils seront retirés des applications associées sur ce PC. Les autres membres ne pourront plus les voir.")
            }
            actions: [
                QvButton { objectName: "game-artwork-delete-cancel"; kind: "text"; text: QvTr.tr("Annuler"); onClicked: question.close(false) },
                QvButton { objectName: "game-artwork-delete-confirm"; text: QvTr.tr("Supprimer"); foreground: QvTheme.data.error; kind: "text"; onClicked: question.close(true) }
            ]
        }
    }

    ColumnLayout {
    width: parent.width
    spacing: 8
    C.ScrollView {
        id: scroll
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(content.implicitHeight, 470)
        // The dialog fits a 720 px high window with its title and actions.
        contentWidth: availableWidth
        clip: true
        ColumnLayout {
            id: content
            width: scroll.availableWidth
            spacing: 10

            Text {
                objectName: "game-artwork-application"
                Layout.fillWidth: true
                text: dialog.model ? dialog.model.applicationName : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: QvTheme.palette.text
                font.pixelSize: 16
                font.weight: Font.Bold
                font.family: QvTheme.data.fontFamily
            }
            QvLabel {
                Layout.fillWidth: true
                secondary: true
                wrapMode: Text.Wrap
                text: QvTr.tr("Associez cette application à un jeu du catalogue, ou ajoutez vos images. L’association reste sur ce PC. Seuls le titre et les visuels choisis sont partagés.")
            }
            QvLabel { text: QvTr.tr("Nom du jeu"); font.pixelSize: 12 }
            QvTextField {
                id: query
                objectName: "game-artwork-query"
                Layout.fillWidth: true
                leftPadding: 34
                maxCodePoints: 100
                enabled: !dialog.stale
                text: dialog.model ? dialog.model.initialText : ""
                onTextChanged: if (dialog.model) dialog.model.setQuery(text)
                onAccepted: if (dialog.model) dialog.model.search()
                IconImage {
                    anchors.left: parent.left
                    anchors.leftMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    source: dialog.iconOf("search")
                    sourceSize: Qt.size(16, 16)
                    color: QvTheme.palette.muted
                }
            }
            QvButton {
                objectName: "game-artwork-search"
                Layout.alignment: Qt.AlignRight
                kind: "outlined"
                icon.source: dialog.iconOf("search")
                text: QvTr.tr("Rechercher")
                enabled: !dialog.busy && !dialog.stale
                onClicked: dialog.model.search()
            }
            QvLabel {
                objectName: "game-artwork-no-results"
                visible: dialog.model ? dialog.model.noResults : false
                secondary: true
                text: QvTr.tr("Aucun jeu trouvé. Essayez un autre titre.")
            }
            ListView {
                id: results
                objectName: "game-artwork-results"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(contentHeight, 200)
                visible: count > 0
                clip: true
                model: dialog.model ? dialog.model.results : []
                delegate: ItemDelegateRow {
                    required property var modelData
                    objectName: "game-artwork-result-" + modelData.artworkKey
                    width: results.width
                    label: modelData.name
                    enabled: !dialog.busy && !dialog.stale
                    onTapped: dialog.model.select(modelData.artworkKey)
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                visible: dialog.model ? dialog.model.hasSelection : false
                spacing: 6
                Loader {
                    id: preview
                    objectName: "game-artwork-preview"
                    Layout.fillWidth: true
                    active: parent.visible
                    source: "qrc:/qt/qml/Quorvane/Profile/GameActivityCard.qml"
                    onLoaded: {
                        item.name = Qt.binding(() => dialog.model ? dialog.model.previewName : "")
                        item.artwork = Qt.binding(() => dialog.model ? dialog.model.previewArtwork : "")
                    }
                }
                QvLabel {
                    Layout.fillWidth: true
                    secondary: true
                    wrapMode: Text.Wrap
                    text: QvTr.tr("Vérifiez le titre et les images avant de confirmer.")
                }
            }

            // The member's own images, folded at first.
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: customColumn.implicitHeight + 20
                radius: 10
                color: QvTheme.palette.panel
                border.color: QvTheme.palette.line
                ColumnLayout {
                    id: customColumn
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 10
                    spacing: 8
                    MouseArea {
                        objectName: "game-artwork-custom-toggle"
                        Layout.fillWidth: true
                        implicitHeight: header.implicitHeight
                        property bool expanded: false
                        id: toggle
                        onClicked: expanded = !expanded
                        RowLayout {
                            id: header
                            anchors.left: parent.left
                            anchors.right: parent.right
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 0
                                QvLabel { text: QvTr.tr("Mes images personnelles"); font.bold: true }
                                QvLabel { text: QvTr.tr("5 jeux maximum · 3 Mio par image"); secondary: true; font.pixelSize: 12 }
                            }
                            IconImage {
                                source: dialog.iconOf(toggle.expanded ? "chevron-down" : "chevron-right")
                                sourceSize: Qt.size(18, 18)
                                color: QvTheme.palette.muted
                            }
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        visible: toggle.expanded
                        spacing: 8
                        QvLabel { text: QvTr.tr("Titre à afficher"); font.pixelSize: 12 }
                        QvTextField {
                            objectName: "game-artwork-title"
                            Layout.fillWidth: true
                            maxCodePoints: 80
                            enabled: !dialog.busy && !dialog.stale
                            text: dialog.model ? dialog.model.initialText : ""
                            onTextChanged: if (dialog.model) dialog.model.setTitle(text)
                        }
                        Flow {
                            Layout.fillWidth: true
                            spacing: 8
                            QvButton {
                                objectName: "game-artwork-pick-icon"
                                kind: "outlined"
                                text: dialog.model && dialog.model.iconReady ? QvTr.tr("Icône prête") : QvTr.tr("Choisir une icône")
                                enabled: !dialog.busy && !dialog.stale
                                onClicked: dialog.model.pickIcon()
                            }
                            QvButton {
                                objectName: "game-artwork-pick-banner"
                                kind: "outlined"
                                text: dialog.model && dialog.model.bannerReady ? QvTr.tr("Bannière prête") : QvTr.tr("Choisir une bannière")
                                enabled: !dialog.busy && !dialog.stale
                                onClicked: dialog.model.pickBanner()
                            }
                            QvButton {
                                objectName: "game-artwork-upload"
                                icon.source: dialog.iconOf("upload")
                                text: QvTr.tr("Enregistrer les images")
                                enabled: !dialog.busy && !dialog.stale && !!dialog.model
                                         && (dialog.model.iconReady || dialog.model.bannerReady)
                                onClicked: dialog.model.upload()
                            }
                        }
                        QvLayoutRepeater {
                            model: dialog.model ? dialog.model.customArtworks : []
                            delegate: RowLayout {
                                required property var modelData
                                objectName: "game-artwork-custom-" + modelData.artworkKey
                                Layout.fillWidth: true
                                ItemDelegateRow {
                                    Layout.fillWidth: true
                                    label: modelData.name !== "" ? modelData.name : QvTr.tr("Visuels personnels")
                                    chevron: false
                                    enabled: !dialog.busy && !dialog.stale
                                    onTapped: dialog.model.selectCustom(modelData.artworkKey)
                                }
                                QvIconButton {
                                    objectName: "game-artwork-delete-" + modelData.artworkKey
                                    icon.source: dialog.iconOf("delete")
                                    enabled: !dialog.busy && !dialog.stale
                                    toolTip: QvTr.tr("Supprimer ces visuels")
                                    onClicked: dialog.askDelete(modelData)
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // Below the content, outside the scrolling area: the progress bar and the error line.
    C.ProgressBar {
        objectName: "game-artwork-progress"
        Layout.fillWidth: true
        Layout.preferredHeight: 3
        visible: dialog.busy
        indeterminate: true
    }
    QvLabel {
        objectName: "game-artwork-error"
        Layout.fillWidth: true
        visible: text !== ""
        text: dialog.model && dialog.model.error !== "" ? QvTr.tr(dialog.model.error) : ""
        color: QvTheme.data.error
        wrapMode: Text.Wrap
    }
    }

    component ItemDelegateRow: MouseArea {
        id: row
        property string label: ""
        property bool chevron: true
        signal tapped()
        implicitHeight: Math.max(36, rowText.implicitHeight + 12)
        hoverEnabled: true
        onClicked: row.tapped()
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: row.containsMouse && row.enabled ? QvTheme.data.highlight : "transparent"
        }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            Text {
                id: rowText
                Layout.fillWidth: true
                text: row.label
                textFormat: Text.PlainText
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                color: row.enabled ? QvTheme.palette.text : QvTheme.palette.faint
                font.pixelSize: 13
                font.family: QvTheme.data.fontFamily
            }
            IconImage {
                visible: row.chevron
                source: dialog.iconOf("chevron-right")
                sourceSize: Qt.size(16, 16)
                color: QvTheme.palette.muted
            }
        }
    }

    actions: [
        QvButton {
            objectName: "game-artwork-reset"
            kind: "text"
            text: QvTr.tr("Détection automatique")
            enabled: !dialog.busy && !dialog.stale
            onClicked: dialog.model.apply(true)
        },
        QvButton {
            objectName: "game-artwork-close"
            kind: "text"
            text: QvTr.tr("Fermer")
            enabled: !dialog.busy
            onClicked: dialog.close()
        },
        QvButton {
            objectName: "game-artwork-confirm"
            text: QvTr.tr("Utiliser ces visuels")
            enabled: !dialog.busy && !dialog.stale && !!dialog.model && dialog.model.hasSelection
            onClicked: dialog.model.apply(false)
        }
    ]
}
