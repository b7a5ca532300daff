import QtQuick
import Quorvane.L10n
import QtQuick.Controls.Basic as C
import Quorvane.Foundation
import Quorvane.Conversations

// The stories strip of the private messages page: "Ajouter" first, then one button per author of the
// stories the server offers (the member's own included), in the order of their first story in the list. A
// button opens the author's first story not seen yet in the viewer (closed when the account changes), which
// steps on through their stories; "Ajouter" opens the creation dialog.
Rectangle {
    id: strip
    // The home's avatar (`Avatar` of the shell), used for story authors and viewers.
    property Component avatar: null
    objectName: "_StoriesStrip"
    height: 92
    color: QvTheme.palette.background
    readonly property var colors: QvTheme.palette

    StoriesStripState { id: stories }

    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: strip.colors.line }
    ListView {
        id: row
        objectName: "stories-row"
        anchors { fill: parent; leftMargin: 8; rightMargin: 8; topMargin: 8; bottomMargin: 8 }
        orientation: ListView.Horizontal
        spacing: 8
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        header: Item {
            width: 66
            height: 69
            StoryButton {
                objectName: "story-add"
                label: QvTr.tr("Ajouter")
                add: true
                onTapped: strip.create()
            }
        }
        headerPositioning: ListView.InlineHeader
        model: stories.buttons
        delegate: StoryButton {
            required property var modelData
            objectName: "story-" + modelData.id
            label: modelData.label
            seen: modelData.seen
            avatar: modelData.avatar
            profileColor: modelData.profileColor
            avatarDelegate: strip.avatar
            onTapped: strip.open(modelData.entry)
        }
    }

    function open(entry) {
        return AccountDialog.show(strip, viewer, { barrierColor: "#FF000000", properties: { entry: entry } })
    }
    function create() {
        return Qv.showDialog(strip, creation, {})
    }
    Component { id: viewer; StoryViewer { avatar: strip.avatar } }
    Component { id: creation; StoryCreationDialog {} }
}
