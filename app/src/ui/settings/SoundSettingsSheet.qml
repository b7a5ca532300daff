import QtQuick
import Quorvane.L10n
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation

// The sound settings panel on a card of its own, with a way to close it (until the settings page hosts it).
// Like a dialog it takes the keyboard when it opens, and Escape closes it as "Fermer" does.
Rectangle {
    id: sheet
    required property QtObject model
    signal closeRequested()
    function close() {
        sheet.model.close()
        sheet.closeRequested()
    }
    focus: true
    Keys.onEscapePressed: sheet.close()
    Component.onCompleted: Qt.callLater(() => sheet.forceActiveFocus())
    color: QvTheme.palette.raised
    radius: 14
    border.color: QvTheme.palette.line

    C.ScrollView {
        id: scroll
        anchors { fill: parent; margins: 20; bottomMargin: 64 }
        contentWidth: availableWidth
        CustomSoundSettingsPanel { width: scroll.availableWidth; model: sheet.model }
    }
    QvButton {
        objectName: "sounds-close"
        text: QvTr.tr("Fermer")
        anchors { right: parent.right; bottom: parent.bottom; margins: 16 }
        onClicked: sheet.close()
    }
}
