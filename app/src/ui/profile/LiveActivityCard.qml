import QtQuick
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Profile

// "En direct sur Twitch": the member's live stream while the server's observation holds, with the time since
// it started. It takes no space when there is nothing to show.
Rectangle {
    id: card
    // The raw "live_activity" value.
    property var activity: undefined
    property var colors: QvTheme.palette
    objectName: "live-activity-card"
    visible: cardState.shown
    implicitHeight: visible ? content.height + 24 : 0
    radius: 12
    color: Qt.alpha(cardState.color !== "" ? cardState.color : card.colors.accent, 0.10)
    border.color: Qt.alpha(cardState.color !== "" ? cardState.color : card.colors.accent, 0.6)

    LiveActivityCardState {
        id: cardState
        activity: card.activity
        onNotice: (text, ms) => {
            const navigator = Qv.navigatorOf(card)
            if (navigator)
                navigator.showNotice(QvTr.tr(text), ms)
        }
    }

    // Positioners rather than layouts: a positioner's height follows its children's as they change, where a
    // layout keeps the height it measured before the card had its width or its activity.
    Column {
        id: content
        x: 12
        y: 12
        width: card.width - 24
        spacing: 8
        Item {
            width: content.width
            height: Math.max(platformIcon.height, heading.height)
            Image {
                id: platformIcon
                y: (parent.height - height) / 2
                width: 28
                height: 28
                source: cardState.icon !== "" ? "qrc:/qt/qml/Quorvane/Profile/" + cardState.icon : ""
                sourceSize: Qt.size(28, 28)
                fillMode: Image.PreserveAspectFit
                Accessible.name: cardState.label
            }
            Column {
                id: heading
                x: platformIcon.width + 10
                y: (parent.height - height) / 2
                width: parent.width - x
                spacing: 2
                Text {
                    objectName: "live-activity-platform"
                    width: heading.width
                    text: QvTr.tr("En direct sur ") + cardState.label
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: card.colors.muted
                    font.pixelSize: 12
                    font.weight: Font.Bold
                }
                Text {
                    objectName: "live-activity-title"
                    width: heading.width
                    text: cardState.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: card.colors.text
                    font.pixelSize: 14
                    font.weight: Font.Bold
                }
            }
        }
        Text {
            objectName: "live-activity-elapsed"
            width: content.width
            visible: cardState.elapsed !== ""
            text: QvTr.tr("En direct depuis ") + cardState.elapsed
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: card.colors.text
            font.pixelSize: 12
        }
        Text {
            width: content.width
            text: QvTr.tr("Chaîne déclarée par le membre · propriété non vérifiée")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: card.colors.faint
            font.pixelSize: 11
        }
        QvButton {
            objectName: "live-activity-open"
            kind: "outlined"
            icon.source: "qrc:/qt/qml/Quorvane/Profile/icons/open-new.svg"
            text: QvTr.tr("Regarder le direct")
            onClicked: cardState.open()
        }
    }
}
