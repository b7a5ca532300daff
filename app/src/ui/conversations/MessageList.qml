import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Conversations

// The open room's messages, oldest at the top. The list is laid out from the room's end: its rows are the
// messages newest first, stacked from the bottom up, so a room opens on its last message in its first layout
// (the cards made are the newest ones; the top of a long room is laid out only when the member scrolls there),
// and a card that grows once laid out (a picture, a preview) pushes the older cards up instead of pushing the
// end out of view. The list is placed by its top and sets its own height (see fit). The view's jumps to the end
// and the member's scroll gestures go through the conversation state; the cards' requests go out as this list's
// signals.
ListView {
    id: list
    objectName: "message-list"
    // The conversation state (the cards' view, the jumps, the scroll metrics); none in the bench.
    property QtObject conversation: null
    // The messages, oldest first: the conversation state's model.
    property alias messages: rows.source
    property Component avatar: null
    // The extent of the list under its viewport: how far the room's end is.
    readonly property real extentAfter: Math.max(0, contentHeight + originY - contentY - height)
    signal actionRequested(string action, var messageId, var card)
    signal translationConsent(QtObject translation, string provider, string language)
    signal translationNotice(string text)

    clip: true
    verticalLayoutDirection: ListView.BottomToTop
    model: NewestFirstRows { id: rows }
    // A card scrolled out of view is given to the next row coming in rather than made anew (see MessageCard's
    // `kept`): scrolling a long room makes no cards once the screen's worth exists.
    reuseItems: true
    // No cards kept beyond the viewport: under it, a card laid out ahead of time (a message arriving while the
    // member reads higher up) would push the cards read up as it takes its height; above it, cards are made as
    // they come into view and grow upwards, moving nothing read.
    cacheBuffer: 0
    boundsBehavior: Flickable.StopAtBounds
    // No current message: a view's current row keeps its card made wherever the list is scrolled, and brings an
    // empty highlight that glides to that card whenever it changes place or size. After each room's rows came,
    // that glide drew about 180 ms of frames showing nothing new, each a whole window under a GL driver without
    // a GPU, on the core the next cards are made on.
    currentIndex: -1
    ScrollBar.vertical: ScrollBar {}
    delegate: MessageCard {
        view: list.conversation
        avatar: list.avatar
        onActionRequested: (action, messageId) => list.actionRequested(action, messageId, this)
        onTranslationConsent: (translation, provider, language) => list.translationConsent(translation, provider, language)
        onTranslationNotice: (text) => list.translationNotice(text)
    }

    // The room's end, the newest message, is the start of the list.
    function jumpToEnd() { positionViewAtBeginning() }
    // Brings the message at `row` of the room (oldest first) into view; `mode` is positionViewAtIndex's, read
    // on screen: ListView.Beginning puts the message at the top.
    function showMessage(row, mode) {
        const mirrored = mode === ListView.Beginning ? ListView.End : mode === ListView.End ? ListView.Beginning : mode
        positionViewAtIndex(rows.sourceRow(row), mirrored)
    }

    // Stacked from the bottom, a room shorter than the space given would show at its foot: the list is placed by
    // its top and takes the height of its cards, at most its parent's, so a short room shows under the header.
    // The height is set as the cards are laid out (a binding would read the height its own layout is changing).
    // Made shorter at the room's end (the reply bar opening under it, a lower window), it stays at the end: cut
    // from its foot, it would hide the newest message.
    function fit() {
        const atEnd = extentAfter < 0.5
        height = Math.min(parent ? parent.height : 0, contentHeight)
        if (atEnd && extentAfter >= 0.5)
            positionViewAtBeginning()
    }
    onContentHeightChanged: fit()
    onParentChanged: fit()
    Connections {
        target: list.parent
        function onHeightChanged() { list.fit() }
    }

    onExtentAfterChanged: if (conversation) conversation.listMetricsChanged(extentAfter)
    onMovementStarted: if (conversation) conversation.userScrolled()
    // Only watches: the wheel event goes on to the list, which scrolls.
    WheelHandler {
        onWheel: if (list.conversation) list.conversation.userScrolled()
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        target: null
        blocking: false
    }
    Connections {
        target: list.conversation
        function onJumpToEnd() { list.jumpToEnd() }
    }
}
