import QtQuick
import Quorvane.Foundation
import Quorvane.Servers

// The member's profile on one server, edited over their profile: it closes after a save or on "Annuler", and
// framing a picked photo opens over it; its notices show on the profile's window.
ServerProfileEditor {
    id: editor
    onDismissed: editor.close()
    property QvRoute cropRoute: null
    readonly property QtObject crop: editor.model ? editor.model.crop : null
    onCropChanged: {
        if (crop && !cropRoute) {
            // Only its own buttons close it; a route removed otherwise (the account changed) drops the framing.
            const shown = Qv.showDialog(editor, cropDialog, { barrierDismissible: false, properties: { model: crop } })
            cropRoute = shown
            if (shown)
                shown.then(() => {
                    if (editor.cropRoute === shown)
                        editor.cropRoute = null
                    if (editor.model && editor.model.crop)
                        editor.model.crop.cancel()
                })
        } else if (!crop && cropRoute) {
            const shown = cropRoute
            cropRoute = null
            shown.close()
        }
    }
    Component { id: cropDialog; ProfileCropDialog {} }
    Connections {
        target: editor.model
        function onFinished() { editor.close() }
        function onNotice(text) { Qv.showNotice(editor, text) }
    }
}
