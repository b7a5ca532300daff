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
    // The width the content is laid out at. Inside a layout, give the width the layout will hand the card, from
    // something no layout sets: a layout does not take an implicit height that follows from a width it has just
    // set, and the card would keep the height of an earlier width (as the game card does).
    property real layoutWidth: card.width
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

    // Each line is placed under the one above by a binding, so the card's height follows its lines at once:
    // layouts and positioners measure during the frame's polish, after the profile's column has taken the
    // card's height, and it would keep the one of an earlier width or activity.
    Item {
        id: content
        x: 12
        y: 12
        width: card.layoutWidth - 24
        height: openButton.y + openButton.height
        Item {
            id: header
            width: content.width
            height: Math.max(platformIcon.height, heading.height)
            Image {
                id: platformIcon
                y: (header.height - height) / 2
                width: 28
                height: 28
                source: cardState.icon !== "" ? "qrc:/qt/qml/Quorvane/Profile/" + cardState.icon : ""
                sourceSize: Qt.size(28, 28)
                fillMode: Image.PreserveAspectFit
                Accessible.name: cardState.label
            }
            Item {
                id: heading
                x: platformIcon.width + 10
                y: (header.height - height) / 2
                width: header.width - x
                height: streamTitle.y + streamTitle.height
                Text {
                    id: platform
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
                    id: streamTitle
                    objectName: "live-activity-title"
                    y: platform.height + 2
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
            id: elapsed
            objectName: "live-activity-elapsed"
            readonly property bool shown: cardState.elapsed !== ""
            y: header.height + 8
            width: content.width
            visible: shown
            text: QvTr.tr("En direct depuis ") + cardState.elapsed
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: card.colors.text
            font.pixelSize: 12
        }
        Text {
            id: unverified
            y: elapsed.shown ? elapsed.y + elapsed.height + 8 : elapsed.y
            width: content.width
            text: QvTr.tr("Chaîne déclarée par le membre · propriété non vérifiée")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: card.colors.faint
            font.pixelSize: 11
        }
        QvButton {
            id: openButton
            objectName: "live-activity-open"
            y: unverified.y + unverified.height + 8
            kind: "outlined"
            icon.source: "qrc:/qt/qml/Quorvane/Profile/icons/open-new.svg"
            text: QvTr.tr("Regarder le direct")
            onClicked: cardState.open()
        }
    }
}
