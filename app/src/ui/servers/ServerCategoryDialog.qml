import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.Servers
import Quorvane.L10n

// Creating or renaming a category; Enter saves like the button, once while a request is on its way.
QvDialog {
    id: dialog
    property var model: null
    signal dismissed()
    // Escape dismisses as "Annuler" does, and not while that button is disabled.
    closable: !dialog.model.busy
    objectName: "_ServerCategoryDialog"
    title: model ? model.title : ""
    preferredWidth: 420
    ColumnLayout {
        width: parent.width
        QvLabel { text: QvTr.tr("Nom de la catégorie"); secondary: true }
        QvTextField {
            objectName: "category-name"
            Layout.fillWidth: true
            maxCodePoints: 60
            focus: true
            text: dialog.model.name
            onTextEdited: dialog.model.name = text
            onAccepted: dialog.model.save()
        }
    }
    actions: [
        QvButton { kind: "text"; text: QvTr.tr("Annuler"); enabled: !dialog.model.busy; onClicked: dialog.dismissed() },
        QvButton { objectName: "category-save"; text: dialog.model.saveLabel; enabled: !dialog.model.busy; onClicked: dialog.model.save() }
    ]
}
