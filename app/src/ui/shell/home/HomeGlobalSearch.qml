import QtQuick
import Quorvane.Conversations

// The global search's dialog, inside the home's search popup.
GlobalSearchDialog {
    id: part
    required property Item shell
    maxHeight: shell.height - 48
    onCloseRequested: part.shell.closeSearch()
}
