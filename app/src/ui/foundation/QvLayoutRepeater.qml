import QtQuick

// A Repeater for rows placed straight in a layout that sits in another layout (a column of rows inside a
// RowLayout, a row of badges inside a ColumnLayout). A change of the model takes the former rows out of the
// layout and frees them when the event loop next runs; the layout lets go of them only at its next arranging
// pass, and in a nested layout that pass can come after the layout around it has asked it for its size (a
// resize right after the change), which then read the freed rows. Here the layout lets the former rows go as
// soon as the change is over, before they can be freed: once per change, whatever its number of rows.
Repeater {
    id: repeater

    // Set by a row taken out; the first row added or the new count that follows in the same change ends it.
    property bool formerRowsHeld: false

    function letFormerRowsGo() {
        if (!formerRowsHeld)
            return
        formerRowsHeld = false
        // A layout arranges itself on the spot when asked, taking its children as they are now.
        if (repeater.parent)
            repeater.parent.ensurePolished()
    }

    onItemRemoved: formerRowsHeld = true
    onItemAdded: letFormerRowsGo()
    onCountChanged: letFormerRowsGo()
}
