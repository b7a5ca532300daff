import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// Who saw the member's own story: the first reply's count, one row per viewer, and "Voir plus de vues"
// while the server has more pages.
Rectangle {
    id: sheet
    property QvRoute route
    property QtObject viewers: null
    property Component avatar: null
    objectName: "story-viewers-sheet"
    implicitHeight: 340
    color: QvTheme.palette.raised
    radius: 16
    readonly property var colors: QvTheme.palette
    // The sheet's pages live as long as the sheet.
    Component.onDestruction: if (sheet.viewers) sheet.viewers.release()

    Rectangle { anchors.horizontalCenter: parent.horizontalCenter; y: 8; width: 36; height: 4; radius: 2; color: sheet.colors.faint }
    ColumnLayout {
        anchors { fill: parent; leftMargin: 18; rightMargin: 18; topMargin: 22; bottomMargin: 12 }
        spacing: 8
        Text {
            objectName: "story-viewers-title"
            text: sheet.viewers ? sheet.viewers.title : ""
            color: sheet.colors.text
            textFormat: Text.PlainText
            font.pixelSize: 18
            font.weight: Font.ExtraBold
        }
        Text {
            objectName: "story-viewers-empty"
            visible: sheet.viewers !== null && sheet.viewers.rows.length === 0
            textFormat: Text.PlainText
            Layout.fillWidth: true
            Layout.fillHeight: true
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: QvTr.tr("Personne n’a encore vu cette story.")
            color: sheet.colors.muted
        }
        ListView {
            visible: sheet.viewers !== null && sheet.viewers.rows.length > 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 6
            model: sheet.viewers ? sheet.viewers.rows : []
            delegate: RowLayout {
                id: row
                required property var modelData
                width: ListView.view.width
                spacing: 10
                Loader {
                    Layout.preferredWidth: 35
                    Layout.preferredHeight: 35
                    sourceComponent: sheet.avatar
                    onLoaded: {
                        item.size = 35
                        item.userName = row.modelData.name
                        item.profileColor = row.modelData.profileColor
                        item.source = row.modelData.avatar
                    }
                }
                Column {
                    Layout.fillWidth: true
                    Text { textFormat: Text.PlainText; text: row.modelData.name; color: sheet.colors.text; font.weight: Font.Bold; font.pixelSize: 14 }
                    Text { textFormat: Text.PlainText; text: row.modelData.viewedAt; color: sheet.colors.muted; font.pixelSize: 12 }
                }
            }
            footer: QvButton {
                objectName: "story-viewers-more"
                visible: sheet.viewers !== null && sheet.viewers.hasMore
                height: visible ? implicitHeight : 0
                kind: "text"
                icon.source: "qrc:/quorvane/conversations/stories/icons/chevron-down.svg"
                text: sheet.viewers ? QvTr.tr(sheet.viewers.moreText) : ""
                enabled: sheet.viewers !== null && !sheet.viewers.loading
                onClicked: sheet.viewers.loadMore()
            }
        }
    }
}
