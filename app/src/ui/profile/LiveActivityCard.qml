import QtQuick
import QtQuick.Layouts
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
    implicitHeight: visible ? content.implicitHeight + 24 : 0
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

    ColumnLayout {
        id: content
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
        spacing: 8
        RowLayout {
            spacing: 10
            Image {
                Layout.preferredWidth: 28
                Layout.preferredHeight: 28
                source: cardState.icon !== "" ? "qrc:/qt/qml/Quorvane/Profile/" + cardState.icon : ""
                sourceSize: Qt.size(28, 28)
                fillMode: Image.PreserveAspectFit
                Accessible.name: cardState.label
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    objectName: "live-activity-platform"
                    text: QvTr.tr("En direct sur ") + cardState.label
                    textFormat: Text.PlainText
                    color: card.colors.muted
                    font.pixelSize: 12
                    font.weight: Font.Bold
                }
                Text {
                    objectName: "live-activity-title"
                    Layout.fillWidth: true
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
            visible: cardState.elapsed !== ""
            text: QvTr.tr("En direct depuis ") + cardState.elapsed
            textFormat: Text.PlainText
            color: card.colors.text
            font.pixelSize: 12
        }
        Text {
            Layout.fillWidth: true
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
