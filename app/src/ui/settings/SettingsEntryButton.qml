import QtQuick
import Quorvane.Foundation
import Quorvane.L10n

// The button of a settings entry: `entry` names the view it opens (the entry later work plugs into).
PanelButton {
    property string entry: ""
    property color foreground: QvTheme.data.outlinedButtonForeground
    objectName: "settings-entry-" + entry
    text: QvTr.tr("Configurer")
    icon.color: foreground
    palette.buttonText: foreground
}
