import QtQuick
import Quorvane.Foundation
import Quorvane.Conversations

// A thread's first message or a reply with the conversations' markup: written into a read-only field's
// document (never HTML, no resource loaded), selectable, spoilers revealed by a tap; no mention is lit.
// A new content hides the spoilers again.
TextEdit {
    id: body
    property string content: ""
    property bool spoilersRevealed: false
    onContentChanged: spoilersRevealed = false
    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.Wrap
    textFormat: TextEdit.RichText
    color: QvTheme.palette.text
    selectionColor: QvTheme.palette.accentSoft
    onLinkActivated: (link) => formatter.activate(link)
    Component.onCompleted: formatter.document = body.textDocument
    HoverHandler { cursorShape: body.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor }
    MessageBodyDocument {
        id: formatter
        body: body.content
        mentions: []
        spoilersRevealed: body.spoilersRevealed
        fontSize: 14
        fontFamily: QvTheme.data.fontFamily
        palette: QvTheme.palette
        onSpoilerTapped: body.spoilersRevealed = !body.spoilersRevealed
    }
}
