import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Profile

// "Anniversaire et localisation", in its settings panel: a private birth date with its decoration switch, and a
// country, region and municipality each shown on the profile only when allowed. Everything stops while a save
// runs.
ColumnLayout {
    id: panel
    property QtObject controller: ProfileEditing.controller
    objectName: "profile-personalization-editor"
    spacing: 8

    ProfilePersonalizationEditorState {
        id: editor
        controller: panel.controller
        onNotice: (text, ms) => Qv.showNotice(panel, text)
    }
    Component { id: birthDateDialog; BirthDateDialog {} }

    C.ProgressBar { objectName: "profile-personalization-loading"; Layout.fillWidth: true; visible: editor.loading; indeterminate: true }
    QvText {
        Layout.fillWidth: true
        visible: !editor.loading
        wrapMode: Text.Wrap
        color: QvTheme.palette.muted
        source: "Facultatif. Votre date de naissance reste privée : ni âge ni année ne seront affichés. Autorisez séparément chaque champ de localisation."
    }
    Text {
        objectName: "profile-personalization-error"
        Layout.fillWidth: true
        visible: text !== ""
        text: editor.error
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: QvTheme.data.error
        font.pixelSize: 13
        font.family: QvTheme.data.fontFamily
    }
    Text {
        objectName: "profile-personalization-unavailable"
        Layout.fillWidth: true
        visible: !editor.loading && !editor.available
        text: QvTr.asWritten("Disponible après import de migration-072-profile-personalization.sql.")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: QvTheme.palette.muted
        font.pixelSize: 13
    }
    ColumnLayout {
        Layout.fillWidth: true
        visible: !editor.loading && editor.available
        enabled: !editor.saving
        spacing: 8
        RowLayout {
            spacing: 8
            QvButton {
                objectName: "profile-personalization-birth-date"
                kind: "outlined"
                icon.source: "qrc:/qt/qml/Quorvane/Profile/icons/cake.svg"
                text: editor.hasBirthDate ? editor.birthDateLabel : QvTr.tr("Date de naissance (privée)")
                onClicked: {
                    const route = Qv.showDialog(panel, birthDateDialog, { properties: {
                        title: QvTr.tr("Date de naissance privée"), first: editor.pickerFirst(),
                        last: editor.pickerLast(), start: editor.pickerStart() } })
                    if (route)
                        route.then(value => { if (value !== undefined) editor.chooseBirthDate(value) })
                }
            }
            QvButton {
                objectName: "profile-personalization-clear-date"
                visible: editor.hasBirthDate
                kind: "text"
                text: QvTr.tr("Effacer la date")
                onClicked: editor.clearBirthDate()
            }
        }
        QvSwitch {
            objectName: "profile-personalization-birthday"
            Layout.fillWidth: true
            enabled: editor.hasBirthDate
            checked: editor.birthdayEnabled
            text: QvTr.tr("Décorer mon profil le jour de mon anniversaire")
            onToggled: editor.birthdayEnabled = checked
        }
        QvLabel {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            secondary: true
            font.pixelSize: 12
            text: QvTr.tr("Seule la décoration du jour est visible, pas votre date de naissance.")
        }
        QvLabel { text: QvTr.tr("Pays"); font.pixelSize: 12; font.weight: Font.DemiBold }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            ProfileCountryFlag { code: editor.countryCode }
            QvComboBox {
                id: country
                objectName: "profile-personalization-country"
                Layout.fillWidth: true
                model: ProfilePersonalization.countries(QvTr.tr("Non renseigné"))
                currentIndex: Math.max(0, indexOfValue(editor.countryCode))
                onActivated: index => editor.countryCode = valueAt(index)
            }
        }
        QvSwitch {
            objectName: "profile-personalization-show-country"
            Layout.fillWidth: true
            checked: editor.showCountry
            text: QvTr.tr("Afficher mon pays")
            onToggled: editor.showCountry = checked
        }
        QvLabel { text: QvTr.tr("Région / canton"); font.pixelSize: 12; font.weight: Font.DemiBold }
        QvTextField {
            objectName: "profile-personalization-region"
            Layout.fillWidth: true
            maxCodePoints: 80
            text: editor.region
            onTextEdited: editor.region = text
        }
        QvSwitch {
            objectName: "profile-personalization-show-region"
            Layout.fillWidth: true
            checked: editor.showRegion
            text: QvTr.tr("Afficher ma région")
            onToggled: editor.showRegion = checked
        }
        QvLabel { text: QvTr.tr("Commune"); font.pixelSize: 12; font.weight: Font.DemiBold }
        QvTextField {
            objectName: "profile-personalization-municipality"
            Layout.fillWidth: true
            maxCodePoints: 80
            text: editor.municipality
            onTextEdited: editor.municipality = text
        }
        QvSwitch {
            objectName: "profile-personalization-show-municipality"
            Layout.fillWidth: true
            checked: editor.showMunicipality
            text: QvTr.tr("Afficher ma commune")
            onToggled: editor.showMunicipality = checked
        }
    }
    QvButton {
        objectName: "profile-personalization-save"
        Layout.alignment: Qt.AlignRight
        visible: !editor.loading && editor.available
        enabled: editor.canSave
        icon.source: "qrc:/qt/qml/Quorvane/Profile/icons/save.svg"
        text: editor.saving ? QvTr.tr("Enregistrement…") : QvTr.tr("Enregistrer")
        onClicked: editor.save()
    }
}
