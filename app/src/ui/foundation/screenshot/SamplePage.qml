import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation

// A page that shows the control kit on the palette of the moment.
Rectangle {
    id: page
    color: QvTheme.palette.background

    RowLayout {
        anchors.fill: parent
        spacing: 0
        Rectangle {
            Layout.preferredWidth: 72
            Layout.fillHeight: true
            color: QvTheme.palette.rail
            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 16
                spacing: 12
                Repeater {
                    model: 4
                    Rectangle {
                        width: 44
                        height: 44
                        radius: 14
                        color: index === 0 ? QvTheme.palette.accentSoft : QvTheme.palette.raised
                        border.color: index === 0 ? QvTheme.palette.accent : QvTheme.palette.line
                    }
                }
            }
        }
        Rectangle {
            Layout.preferredWidth: 240
            Layout.fillHeight: true
            color: QvTheme.palette.sidebar
            Column {
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 6
                QvLabel { text: "Salons"; font.pixelSize: 15; font.weight: Font.ExtraBold }
                Repeater {
                    model: ["général", "annonces", "entraide", "musique"]
                    Rectangle {
                        width: parent.width
                        height: 34
                        radius: 8
                        color: index === 1 ? QvTheme.palette.accentSoft : "transparent"
                        QvLabel { x: 10; anchors.verticalCenter: parent.verticalCenter; text: "# " + modelData; secondary: index !== 1 }
                    }
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: QvTheme.palette.background
            Column {
                x: 24
                y: 24
                width: parent.width - 48
                spacing: 16
                QvLabel { text: "Paramètres d’apparence"; font.pixelSize: 20; font.weight: Font.ExtraBold }
                QvCard {
                    width: parent.width
                    Column {
                        spacing: 12
                        QvLabel { text: "Thème"; font.weight: Font.Bold }
                        Flow {
                            width: 420
                            spacing: 8
                            Repeater {
                                model: Qv.themeOptions().slice(0, 6)
                                QvThemeChoice { key: modelData.key; label: modelData.label; selected: modelData.key === QvTheme.palette.name }
                            }
                        }
                    }
                }
                Row {
                    spacing: 12
                    QvButton { text: "Enregistrer" }
                    QvButton { kind: "outlined"; text: "Annuler" }
                    QvButton { kind: "text"; text: "Réinitialiser" }
                }
                Row {
                    spacing: 16
                    QvTextField { width: 260; placeholderText: "Nom d’affichage" }
                    QvComboBox { width: 200; model: ["Suivre l’appareil", "Animations fluides", "Animations réduites", "Sans animations"]; currentIndex: 0 }
                }
                Row {
                    spacing: 24
                    QvSwitch { text: "Mode streamer"; checked: true }
                    QvSlider { width: 200; value: 0.6 }
                }
                StreamerSensitive {
                    kind: QvStreamerMode.Invites
                    width: 300
                    height: 20
                    QvLabel { text: "Code d’invitation : 7hQ2-xk"; secondary: true }
                }
            }
        }
    }
}
