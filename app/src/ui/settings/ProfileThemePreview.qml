import QtQuick
import Quorvane.L10n
import QtQuick.Layouts
import Quorvane.Foundation

// A profile card drawn in a profile theme (`themePalette`, a profile card palette) or, without one, in the
// surrounding palette.
Rectangle {
    id: card
    property var themePalette: undefined
    property string name: ""
    readonly property bool themed: themePalette !== undefined && themePalette !== null
    readonly property var colors: themed ? themePalette.colors : QvTheme.palette

    objectName: "profile-theme-preview-surface"
    implicitHeight: column.implicitHeight + 48 + 24
    radius: 12
    color: colors.raised
    border.color: colors.line
    clip: true
    gradient: themed ? themeGradient : null
    Gradient {
        id: themeGradient
        GradientStop { position: 0; color: card.themed ? card.themePalette.gradientPrimary : "transparent" }
        GradientStop { position: 1; color: card.themed ? card.themePalette.gradientSecondary : "transparent" }
    }
    Rectangle {
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 48
        radius: 12
        visible: !card.themed
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: card.colors.panel }
            GradientStop { position: 1; color: card.colors.raised }
        }
    }
    ColumnLayout {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top; topMargin: 60; leftMargin: 16; rightMargin: 16 }
        spacing: 4
        Text { objectName: "profile-preview-name"; text: card.name; color: card.colors.text; font.pixelSize: 16; font.weight: 700 }
        Text { text: QvTr.tr("Pronoms · elle / il / iel"); color: card.colors.accent; font.pixelSize: 13 }
        Text { text: QvTr.tr("En ligne"); color: card.colors.muted; font.pixelSize: 12 }
        Text {
            Layout.fillWidth: true
            text: QvTr.tr("Le dégradé habille toute votre fiche, même avec une bannière. Le contraste du texte reste adapté.")
            color: card.colors.text
            font.pixelSize: 12
            wrapMode: Text.Wrap
        }
        Rectangle {
            Layout.topMargin: 6
            implicitWidth: sample.implicitWidth + 28
            implicitHeight: 34
            radius: 8
            color: card.themed ? card.themePalette.accent : card.colors.accent
            Text {
                id: sample
                anchors.centerIn: parent
                text: QvTr.tr("Exemple de bouton")
                color: card.themed ? card.themePalette.onAccent : QvTheme.data.filledButtonForeground
                font.pixelSize: 13
            }
        }
    }
}
