import QtQuick

// The Repeater for rows placed straight in a layout (RowLayout, ColumnLayout, GridLayout). A change of the model
// takes the former rows out of the layout and frees them when the event loop next runs, but the layout lets go
// of them only at its next arranging pass, at the next frame. A resize in between (the window's, or the layout
// around it asking this one for its size) has the layout read the freed rows. Here the layout lets the former
// rows go as soon as the change is over, before they can be freed: once per change, whatever its number of rows.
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
