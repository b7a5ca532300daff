import QtQuick
import QtQuick.Controls.impl
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Communities

// The community teams: the quiz that assigns a team (or, once in one, retaking it and leaving), one card per
// team with the member's own highlighted, the most active team and, for team managers, adding, editing and
// deleting teams. Until the server offers teams, only a notice.
ColumnLayout {
    id: panel
    objectName: "community-teams-panel"
    readonly property var colors: QvTheme.palette
    spacing: 12

    CommunityTeamsState {
        id: teams
        onNotice: (text) => Qv.showNotice(panel, text)
    }

    Text {
        objectName: "community-teams-unavailable"
        Layout.fillWidth: true
        visible: !teams.available
        text: QvTr.asWritten("Les équipes seront disponibles après l’import de migration-034-teams-event-media.sql.")
        textFormat: Text.PlainText
        color: panel.colors.muted
        font.pixelSize: 13
        wrapMode: Text.Wrap
    }
    Flow {
        Layout.fillWidth: true
        visible: teams.available
        spacing: 8
        QvButton {
            objectName: "community-team-add"
            visible: teams.canManage
            text: QvTr.asWritten("Ajouter une équipe")
            icon.source: "qrc:/quorvane/communities/listings/icons/plus.svg"
            onClicked: Qv.showDialog(panel, editor, { properties: { team: null } })
        }
        QvButton {
            objectName: "community-team-quiz"
            text: teams.hasTeam ? QvTr.asWritten("Refaire le test") : QvTr.asWritten("Passer le questionnaire")
            icon.source: "qrc:/quorvane/communities/listings/icons/" + (teams.hasTeam ? "replay" : "quiz") + ".svg"
            onClicked: Qv.showDialog(panel, quizDialog, {})
        }
        QvButton {
            objectName: "community-team-leave"
            visible: teams.hasTeam
            kind: "outlined"
            text: QvTr.asWritten("Quitter mon équipe")
            icon.source: "qrc:/quorvane/communities/listings/icons/exit.svg"
            onClicked: teams.leave()
        }
    }
    Flow {
        Layout.fillWidth: true
        visible: teams.available
        spacing: 10
        Repeater {
            model: teams.teams
            Rectangle {
                id: card
                required property var model
                objectName: "community-team-card-" + model.teamId
                width: 255
                height: cardColumn.implicitHeight + 28
                radius: 12
                color: model.own ? Qt.rgba(model.color.r, model.color.g, model.color.b, 0.15) : panel.colors.raised
                border.color: model.own ? model.color : panel.colors.line
                border.width: model.own ? 2 : 1
                ColumnLayout {
                    id: cardColumn
                    x: 14
                    y: 14
                    width: parent.width - 28
                    spacing: 8
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Rectangle {
                            Layout.preferredWidth: 32
                            Layout.preferredHeight: 32
                            radius: 9
                            color: Qt.rgba(card.model.color.r, card.model.color.g, card.model.color.b, 0.22)
                            clip: true
                            Image {
                                id: logo
                                anchors.fill: parent
                                visible: card.model.logo !== ""
                                source: card.model.logo
                                fillMode: Image.PreserveAspectCrop
                                asynchronous: true
                            }
                            IconImage {
                                objectName: "community-team-icon"
                                anchors.centerIn: parent
                                visible: card.model.logo === ""
                                source: "qrc:/quorvane/communities/listings/icons/" + card.model.icon + ".svg"
                                sourceSize: Qt.size(18, 18)
                                color: card.model.color
                            }
                        }
                        Text {
                            Layout.fillWidth: true
                            text: card.model.name
                            textFormat: Text.PlainText
                            color: panel.colors.text
                            font.pixelSize: 14
                            font.weight: Font.Black
                            elide: Text.ElideRight
                        }
                        IconImage {
                            objectName: "community-team-own"
                            visible: card.model.own
                            source: "qrc:/quorvane/communities/listings/icons/verified.svg"
                            sourceSize: Qt.size(18, 18)
                            color: card.model.color
                        }
                        QvIconButton {
                            id: menuButton
                            objectName: "community-team-menu"
                            visible: teams.canManage
                            icon.source: "qrc:/quorvane/communities/listings/icons/more-horiz.svg"
                            icon.width: 18
                            icon.height: 18
                            onClicked: {
                                const route = Qv.showMenuBelow(menuButton, menu, { items: [QvTr.asWritten("Modifier"), QvTr.asWritten("Supprimer")] })
                                if (route) {
                                    const entry = card.model.entry
                                    const id = card.model.teamId
                                    route.then(index => {
                                        if (index === 0)
                                            Qv.showDialog(panel, editor, { properties: { team: entry } })
                                        else if (index === 1)
                                            teams.deleteTeam(id)
                                    })
                                }
                            }
                        }
                    }
                    Text {
                        Layout.fillWidth: true
                        visible: text !== ""
                        text: card.model.description
                        textFormat: Text.PlainText
                        color: panel.colors.muted
                        font.pixelSize: 12
                        lineHeight: 1.35
                        wrapMode: Text.Wrap
                    }
                    Text {
                        Layout.fillWidth: true
                        text: card.model.counts + "\n" + card.model.activity
                        textFormat: Text.PlainText
                        color: panel.colors.faint
                        font.pixelSize: 11
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }
    Text {
        objectName: "community-teams-most-active"
        Layout.fillWidth: true
        visible: teams.available && teams.mostActiveLine !== ""
        text: teams.mostActiveLine
        textFormat: Text.PlainText
        color: panel.colors.accent
        font.pixelSize: 13
        font.weight: Font.Bold
        wrapMode: Text.Wrap
    }
    Component { id: menu; QvMenu {} }
    Component { id: editor; CommunityTeamEditorDialog {} }
    Component { id: quizDialog; CommunityTeamQuizDialog {} }
}
