import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Controls.impl
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Communities

// One community event: banner, icon and title (with the organisers' menu), server, date, description, place,
// the chips (participants, voice channel, reminder) and the main button. One action at a time.
Rectangle {
    id: card
    property var session: null
    property var event: ({})
    objectName: "community-event-card-" + cardState.eventId
    implicitHeight: column.implicitHeight + 28
    color: QvTheme.palette.raised
    border.color: QvTheme.palette.line
    radius: 12
    clip: true

    CommunityEventCardState {
        id: cardState
        session: card.session
        event: card.event || ({})
        onNotice: (text) => Qv.showNotice(card, QvTr.tr(text))
    }
    Component.onDestruction: cardState.dismiss()
    Component { id: menu; QvMenu { objectName: "community-event-menu" } }

    function openOptions() {
        const route = Qv.showMenuBelow(options, menu, { items: [QvTr.tr("Modifier"), QvTr.tr("Supprimer")] })
        if (route)
            route.then(index => {
                if (index === 0)
                    CommunityEvents.showEditor(card, card.session, card.event, 0)
                else if (index === 1)
                    cardState.remove()
            })
    }
    function openReminders() {
        const rows = cardState.reminderMenu
        const route = Qv.showMenuBelow(reminderChip, menu, { items: rows.map(r => QvTr.tr(r.text)) })
        if (route)
            route.then(index => { if (index >= 0 && index < rows.length) cardState.setReminder(rows[index].value) })
    }

    ColumnLayout {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 14 }
        spacing: 8
        Image {
            objectName: "community-event-banner"
            visible: cardState.bannerSource !== "" && status === Image.Ready
            Layout.fillWidth: true
            Layout.preferredHeight: 104
            source: cardState.bannerSource
            fillMode: Image.PreserveAspectCrop
            clip: true
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Rectangle {
                Layout.preferredWidth: 32
                Layout.preferredHeight: 32
                radius: 9
                color: QvTheme.palette.accentSoft
                clip: true
                Image {
                    id: icon
                    anchors.fill: parent
                    visible: status === Image.Ready
                    source: cardState.iconSource
                    fillMode: Image.PreserveAspectCrop
                }
                IconImage { anchors.centerIn: parent; visible: !icon.visible; source: "qrc:/quorvane/communities/listings/icons/event.svg"; sourceSize: Qt.size(18, 18); color: QvTheme.palette.accent }
            }
            QvLabel {
                objectName: "community-event-title"
                Layout.fillWidth: true
                // One line, cut with an ellipsis: a wrapped title in this row kept the height it had before the
                // card got its width and pushed the icon and the lines below out of place.
                elide: Text.ElideRight
                text: cardState.title
                font.weight: Font.ExtraBold
                font.pixelSize: 15
            }
            QvButton {
                id: options
                objectName: "community-event-options"
                visible: cardState.canManage
                kind: "text"
                enabled: !cardState.busy
                display: C.AbstractButton.IconOnly
                icon.source: "qrc:/quorvane/communities/listings/icons/more-horiz.svg"
                Accessible.name: QvTr.tr("Options")
                onClicked: card.openOptions()
            }
        }
        QvLabel { visible: text !== ""; text: cardState.serverName; color: QvTheme.palette.muted; font.pixelSize: 12 }
        QvLabel { objectName: "community-event-date"; text: cardState.dateLabel; color: QvTheme.palette.accent; font.weight: Font.Bold }
        QvLabel { Layout.fillWidth: true; visible: text !== ""; wrapMode: Text.Wrap; text: cardState.description; color: QvTheme.palette.muted }
        RowLayout {
            Layout.fillWidth: true
            visible: cardState.location !== ""
            spacing: 4
            IconImage { Layout.alignment: Qt.AlignTop; source: "qrc:/quorvane/communities/listings/icons/location.svg"; sourceSize: Qt.size(14, 14); color: QvTheme.palette.muted }
            QvLabel {
                objectName: "community-event-location"
                Layout.fillWidth: true
                text: cardState.location
                color: QvTheme.palette.muted
                font.pixelSize: 12
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
        Flow {
            Layout.fillWidth: true
            spacing: 8
            Rectangle {
                objectName: "community-event-participants"
                radius: 10; height: 24; width: participants.implicitWidth + 16
                color: QvTheme.palette.background; border.color: QvTheme.palette.line
                QvLabel { id: participants; anchors.centerIn: parent; text: cardState.participantsText; font.pixelSize: 12 }
            }
            QvButton {
                objectName: "community-event-voice"
                visible: cardState.hasVoice
                kind: "outlined"
                enabled: !cardState.busy
                icon.source: "qrc:/quorvane/communities/listings/icons/voice.svg"
                text: cardState.voiceName
                onClicked: cardState.joinVoice()
            }
            QvButton {
                id: reminderChip
                objectName: "community-event-reminder"
                visible: cardState.joined
                kind: "outlined"
                enabled: !cardState.busy
                text: cardState.reminderText
                QvToolTip { text: QvTr.tr("Modifier le rappel") }
                onClicked: card.openReminders()
            }
        }
        QvButton {
            objectName: "community-event-main"
            kind: cardState.joined ? "outlined" : "filled"
            enabled: !cardState.busy
            text: cardState.joined ? QvTr.tr("Ne plus participer") : QvTr.tr("Participer · rappel 15 min")
            onClicked: cardState.joined ? cardState.leave() : cardState.join()
        }
    }
}
