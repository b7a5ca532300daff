import QtQuick
import Quorvane.L10n
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.Conversations

// Asks the member before a message's text leaves for the translation service; answers the chosen language
// through the card's translation state, or an empty text when cancelled or dismissed.
PickerDialog {
    id: dialog
    property QtObject translation: null
    property string provider: ""
    property string language: "fr"
    property bool answered: false
    objectName: "translation-consent"
    title: QvTr.tr("Traduire ce message")
    preferredWidth: 460
    readonly property var colors: QvTheme.palette

    function answer(code) {
        if (answered)
            return
        answered = true
        if (translation)
            translation.answerConsent(code)
        close()
    }
    onClosed: answer("")

    C.ScrollView {
        width: 412
        height: Math.min(contentHeight, 300)
        contentWidth: availableWidth
        ColumnLayout {
            width: parent.width
            spacing: 18
            Text {
                objectName: "translation-consent-text"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: dialog.colors.text
                text: QvTr.tr("Le texte visible de ce message sera transmis à {provider}. Aucun historique ni pièce jointe ne sera envoyé. Les passages masqués ne sont pas traduits.", { provider: dialog.provider })
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                QvLabel { text: QvTr.tr("Langue de traduction"); secondary: true }
                QvComboBox {
                    objectName: "translation-language"
                    Layout.fillWidth: true
                    model: dialog.translation ? dialog.translation.languages() : []
                    textRole: "label"
                    valueRole: "code"
                    Component.onCompleted: currentIndex = indexOfValue(dialog.language)
                    onActivated: dialog.language = currentValue
                }
            }
        }
    }
    actions: [
        QvButton { objectName: "translation-cancel"; kind: "text"; text: QvTr.tr("Annuler"); onClicked: dialog.answer("") },
        QvButton { objectName: "translation-accept"; text: QvTr.tr("Traduire avec {provider}", { provider: dialog.provider }); onClicked: dialog.answer(dialog.language) }
    ]
}
