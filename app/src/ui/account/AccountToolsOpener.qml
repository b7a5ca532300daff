import QtQuick
import Quorvane.Account

// The entry that other modules reach by address (the settings do not link this one): opens an account
// feature ("stickers", "devices", "bugs") or the account deletion over `context`.
QtObject {
    function open(context, feature) {
        if (feature === "deletion")
            AccountTools.openDeletion(context)
        else
            AccountTools.openFeature(context, feature, context.Window.width, context.Window.height)
    }
}
