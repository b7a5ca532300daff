import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// "Accueil et inactivité": the arrivals' role, the welcome and departure channels, the inactivity channel
// and delay. Nothing is sent before "Enregistrer les réglages".
ColumnLayout {
    id: root
    property QtObject model: null
    spacing: 10

    component Choice: ColumnLayout {
        id: choice
        property string label
        property var choices: []
        property var shown: 0
        property bool editable: true
        signal chosen(var value)
        Layout.fillWidth: true
        spacing: 4
        QvLabel { text: choice.label; secondary: true }
        QvComboBox {
            objectName: "membership-" + choice.label
            Layout.fillWidth: true
            enabled: choice.editable
            model: choice.choices.map(function (c) { return c.label })
            currentIndex: {
                for (let i = 0; i < choice.choices.length; ++i)
                    if (choice.choices[i].value == choice.shown)
                        return i
                return 0
            }
            onActivated: function (index) { choice.chosen(choice.choices[index].value) }
        }
    }

    Text { textFormat: Text.PlainText; text: QvTr.tr("Accueil et inactivité"); color: QvTheme.palette.text; font.pixelSize: 22; font.weight: Font.Black; font.family: QvTheme.data.fontFamily }
    C.BusyIndicator { visible: root.model && root.model.state === "loading"; running: visible; Layout.alignment: Qt.AlignHCenter }
    QvLabel { visible: root.model && root.model.state === "failed"; text: root.model ? root.model.failureText : ""; Layout.alignment: Qt.AlignHCenter }
    ColumnLayout {
        visible: root.model && root.model.state === "loaded"
        Layout.fillWidth: true
        spacing: 10
        QvLabel { Layout.fillWidth: true; wrapMode: Text.Wrap; secondary: true; text: QvTr.tr("Un nouveau serveur ne contient aucun rôle créé automatiquement. Le rôle choisi ici est attribué uniquement aux prochains arrivants.") }
        Choice {
            label: QvTr.tr("Rôle des nouveaux arrivants")
            choices: root.model ? root.model.roleChoices : []
            shown: root.model ? root.model.defaultRoleShown : 0
            editable: root.model ? root.model.roleEditable : false
            onChosen: function (value) { root.model.chooseDefaultRole(value) }
        }
        Choice {
            label: QvTr.tr("Messages de bienvenue")
            choices: root.model ? root.model.textChannelChoices : []
            shown: root.model ? root.model.welcomeShown : 0
            editable: root.model && !root.model.saving
            onChosen: function (value) { root.model.chooseWelcome(value) }
        }
        Choice {
            label: QvTr.tr("Messages de départ")
            choices: root.model ? root.model.textChannelChoices : []
            shown: root.model ? root.model.departureShown : 0
            editable: root.model && !root.model.saving
            onChosen: function (value) { root.model.chooseDeparture(value) }
        }
        Choice {
            label: QvTr.tr("Salon vocal d’inactivité")
            choices: root.model ? root.model.voiceChannelChoices : []
            shown: root.model ? root.model.inactiveShown : 0
            editable: root.model && !root.model.saving
            onChosen: function (value) { root.model.chooseInactive(value) }
        }
        Choice {
            label: QvTr.tr("Délai d’inactivité vocale")
            choices: root.model ? root.model.delayChoices : []
            shown: root.model ? root.model.timeout : 15
            editable: root.model ? root.model.delayEditable : false
            onChosen: function (value) { root.model.chooseTimeout(value) }
        }
        QvLabel { Layout.fillWidth: true; wrapMode: Text.Wrap; secondary: true; font.pixelSize: 12; text: QvTr.tr("Le microphone est indisponible uniquement dans le salon d’inactivité. Quitter ce salon restaure vos réglages habituels.") }
        QvLabel { objectName: "membership-error"; Layout.fillWidth: true; wrapMode: Text.Wrap; visible: root.model && root.model.errorText !== ""; text: root.model ? root.model.errorText : ""; color: QvTheme.data.error }
        QvButton {
            objectName: "membership-save"
            icon.source: "qrc:/quorvane/servers/icons/save.svg"
            text: (root.model && root.model.saving ? QvTr.tr("Enregistrement…") : QvTr.tr("Enregistrer les réglages"))
            enabled: root.model !== null && !root.model.saving
            onClicked: root.model.save()
        }
    }
}
