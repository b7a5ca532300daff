import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Settings

// One settings section shown as a dialog: its title, subtitle and panel ("personal": the personal theme
// panel; "profile": the profile theme editor).
QvDialog {
    id: section
    property string kind: "personal"
    readonly property Item panel: loader.item
    // The height left to the scrolling panel in a dialog host (the dialog's slot inside it) of the window's
    // height: the host's height less its margins and this dialog's title, subtitle, actions and spacing. A
    // panel taller than that scrolls instead of running past the dialog's foot.
    readonly property real roomForPanel: parent && parent.parent ? parent.parent.height - 300 : 620

    objectName: kind === "profile" ? "settings-section-profile-theme" : "settings-section-theme-editor"
    preferredWidth: 600
    title: kind === "profile" ? QvTr.tr("Thème du profil") : QvTr.tr("Éditeur de thème")

    ColumnLayout {
        width: parent.width
        spacing: 12
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: section.kind === "profile" ? QvTr.tr("Votre fiche, distincte du thème de l’application.")
                                             : QvTr.tr("Un thème personnel enregistré sur cet appareil.")
            color: QvTheme.palette.muted
            wrapMode: Text.Wrap
        }
        Flickable {
            objectName: "settings-section-scroll"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(loader.implicitHeight, 620,
                                             Math.max(120, section.roomForPanel - (footer.visible ? footer.height + 12 : 0)))
            contentHeight: loader.implicitHeight
            clip: true
            C.ScrollBar.vertical: C.ScrollBar { policy: C.ScrollBar.AsNeeded }
            Loader {
                id: loader
                width: parent.width - 12
                sourceComponent: section.kind === "profile" ? profileEditor : personalPanel
            }
        }
        // The profile editor's buttons stay under the scrolling editor, always in view.
        Loader {
            id: footer
            objectName: "settings-section-footer"
            Layout.fillWidth: true
            active: section.kind === "profile" && loader.item !== null
            visible: active
            sourceComponent: ProfileThemeEditorActions { editorState: loader.item.editorState }
        }
    }
    Component { id: personalPanel; PersonalThemeSettings {} }
    Component { id: profileEditor; ProfileThemeEditor { inlineActions: false } }
    actions: [ QvButton { objectName: "settings-section-close"; kind: "text"; text: QvTr.tr("Fermer"); onClicked: section.close() } ]
}
