import QtQuick
import Quorvane.L10n
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation

// The soundboard: the member's own sounds with play, cut and delete, the received-clips volume, and the
// add action. Everything it shows comes from the model; the clip editor opens over it.
Item {
    id: root
    required property QtObject model
    signal closeRequested()
    implicitWidth: 460
    implicitHeight: frame.implicitHeight

    QvDialog {
        id: frame
        width: 460
        title: QvTr.tr("Soundboard")
        preferredWidth: 460
        // Its holder lays it out and closes it: Escape asks for that as the close button does.
        signal dismissed()
        onDismissed: root.closeRequested()

        ColumnLayout {
        width: parent.width
        spacing: 0
        Item {
            visible: root.model.loading
            Layout.fillWidth: true
            implicitHeight: 130
            C.BusyIndicator { anchors.centerIn: parent; running: root.model.loading }
        }
        ColumnLayout {
            visible: !root.model.loading
            Layout.fillWidth: true
            spacing: 10
            QvLabel {
                objectName: "soundboard-intro"
                text: QvTr.tr("Cinq sons personnels maximum, limités à 7 secondes. Les membres de l’appel les entendent tous.")
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            QvLabel {
                objectName: "soundboard-received-volume"
                text: root.model.receivedVolumeText
                Layout.fillWidth: true
            }
            QvSlider {
                objectName: "soundboard-received-slider"
                from: 0; to: 1; stepSize: 0.05
                value: root.model.receivedVolume
                Layout.fillWidth: true
                onMoved: root.model.setReceivedVolume(value)
            }
            QvLabel {
                objectName: "soundboard-empty"
                visible: root.model.empty
                text: QvTr.tr("Aucun son enregistré.")
                secondary: true
            }
            ListView {
                id: list
                objectName: "soundboard-list"
                visible: !root.model.empty
                model: root.model.rows
                clip: true
                interactive: contentHeight > height
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(contentHeight, 270)
                delegate: ColumnLayout {
                    required property var modelData
                    required property int index
                    width: list.width
                    spacing: 0
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.topMargin: 4
                        Layout.bottomMargin: 4
                        spacing: 8
                        QvButton {
                            objectName: "soundboard-play-" + index
                            display: C.AbstractButton.IconOnly
                            icon.source: "qrc:/quorvane/calls/icons/play.svg"
                            kind: "outlined"
                            enabled: !root.model.busy
                            implicitWidth: 40
                            QvToolTip { text: QvTr.tr("Jouer pour l’appel") }
                            onClicked: root.model.play(index)
                        }
                        ColumnLayout {
                            spacing: 2
                            Layout.fillWidth: true
                            Text {
                                text: modelData.title
                                color: QvTheme.palette.text
                                textFormat: Text.PlainText
                                font.family: QvTheme.data.fontFamily
                                font.pixelSize: 14
                                font.bold: true
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                            }
                            QvLabel { text: modelData.subtitle; secondary: true }
                        }
                        QvButton {
                            objectName: "soundboard-cut-" + index
                            display: C.AbstractButton.IconOnly
                            icon.source: "qrc:/quorvane/calls/icons/tune.svg"
                            kind: "text"
                            enabled: !root.model.busy
                            implicitWidth: 40
                            QvToolTip { text: QvTr.tr("Découper et régler le volume") }
                            onClicked: root.model.edit(index)
                        }
                        QvButton {
                            objectName: "soundboard-delete-" + index
                            display: C.AbstractButton.IconOnly
                            icon.source: "qrc:/quorvane/calls/icons/delete.svg"
                            kind: "text"
                            enabled: !root.model.busy
                            implicitWidth: 40
                            QvToolTip { text: QvTr.tr("Supprimer") }
                            onClicked: root.model.remove(index)
                        }
                    }
                    Rectangle { Layout.fillWidth: true; height: 1; color: QvTheme.palette.line }
                }
            }
            QvLabel {
                objectName: "soundboard-notice"
                visible: root.model.notice !== ""
                text: root.model.notice
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        }

        actions: [
            QvButton {
                objectName: "soundboard-add"
                // The plus, or while a sound is being added the ellipsis of work in progress.
                icon.source: root.model.busy ? "" : "qrc:/quorvane/calls/icons/plus.svg"
                text: (root.model.busy ? "… " : "") + root.model.addLabel
                kind: "text"
                enabled: root.model.addEnabled
                onClicked: root.model.add()
            },
            QvButton {
                objectName: "soundboard-close"
                text: QvTr.tr("Fermer")
                onClicked: { root.model.close(); root.closeRequested() }
            }
        ]
    }

    Rectangle {
        visible: root.model.editor !== null
        anchors.fill: parent
        color: "#80000000"
        radius: 14
    }
    Loader {
        active: root.model.editor !== null
        anchors.centerIn: parent
        sourceComponent: SoundboardClipEditor { model: root.model.editor }
    }
}
