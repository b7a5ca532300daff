import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Shell
import Quorvane.Communities

// Home section "Communauté": the heading, the member's figures, the service listings, the community events,
// the teams and, for those who manage a server or a listing, the listings' administration. Everything is
// read from the signed-in state and follows each refresh; the sections keep their open state and the page
// its scroll position across rebuilds.
DataPage {
    id: page
    objectName: "_PostsPage"
    // The signed-in state as the events panel takes it.
    property QtObject session: null
    title: QvTr.asWritten("Communauté")
    emptyText: ""
    itemCount: 1
    onRefresh: community.refresh()
    readonly property var colors: QvTheme.palette

    CommunityPageState {
        id: community
        onNotice: (text) => Qv.showNotice(page, text)
    }

    listView: Flickable {
        id: flick
        objectName: "community-page-list"
        clip: true
        contentWidth: width
        contentHeight: content.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds
        C.ScrollBar.vertical: C.ScrollBar {}
        // The kept position comes back once the content is laid out; only then are moves recorded.
        property bool restored: false
        Component.onCompleted: Qt.callLater(() => {
            flick.contentY = Math.max(0, Math.min(community.scrollY, flick.contentHeight - flick.height))
            flick.restored = true
        })
        onContentYChanged: if (restored) community.scrollY = contentY

        ColumnLayout {
            id: content
            x: 20
            y: 20
            width: flick.width - 40
            spacing: 0

            Text {
                text: QvTr.asWritten("Communauté")
                textFormat: Text.PlainText
                color: page.colors.accent
                font.pixelSize: 13
                font.weight: Font.Bold
                font.family: QvTheme.data.fontFamily
            }
            Text {
                text: QvTr.asWritten("Quorvane")
                textFormat: Text.PlainText
                color: page.colors.text
                font.pixelSize: 26
                font.weight: Font.ExtraBold
                font.family: QvTheme.data.fontFamily
            }
            Text {
                Layout.fillWidth: true
                Layout.topMargin: 6
                Layout.bottomMargin: 18
                text: QvTr.asWritten("Suivez les services, les événements et les squads de la communauté. Les discussions privées se créent avec le pseudo exact d’un ami.")
                textFormat: Text.PlainText
                color: page.colors.muted
                font.pixelSize: 13
                font.family: QvTheme.data.fontFamily
                wrapMode: Text.Wrap
            }

            ServerSection {
                sectionId: "statistics"
                sections: community
                title: QvTr.asWritten("Statistiques")
                subtitle: QvTr.asWritten("Uniquement les serveurs et salons auxquels vous avez accès.")
                icon: "qrc:/quorvane/communities/listings/icons/bar-chart.svg"
                Flow {
                    width: parent.width
                    spacing: 12
                    Repeater {
                        model: community.statistics
                        Rectangle {
                            required property var modelData
                            width: 200
                            height: figure.implicitHeight + 32
                            radius: 12
                            color: page.colors.raised
                            Column {
                                id: figure
                                x: 16
                                y: 16
                                width: parent.width - 32
                                spacing: 2
                                Text {
                                    objectName: "stat-" + modelData.label
                                    text: String(modelData.value)
                                    textFormat: Text.PlainText
                                    color: page.colors.text
                                    font.pixelSize: 26
                                    font.weight: Font.ExtraBold
                                    font.family: QvTheme.data.fontFamily
                                }
                                Text {
                                    width: parent.width
                                    text: modelData.label
                                    textFormat: Text.PlainText
                                    color: page.colors.muted
                                    font.pixelSize: 12
                                    font.family: QvTheme.data.fontFamily
                                    wrapMode: Text.Wrap
                                }
                            }
                        }
                    }
                }
            }

            ServerSection {
                sectionId: "services"
                sections: community
                title: QvTr.asWritten("Services et annonces")
                subtitle: QvTr.asWritten("État, informations de connexion et actualités de la communauté.")
                icon: "qrc:/quorvane/communities/listings/icons/rack.svg"
                Column {
                    width: parent.width
                    spacing: 14
                    Text {
                        objectName: "server-posts-empty"
                        visible: community.postCount === 0
                        width: parent.width
                        text: QvTr.asWritten("Aucun service ou annonce n’a encore été publié.")
                        textFormat: Text.PlainText
                        color: page.colors.muted
                        font.pixelSize: 13
                        wrapMode: Text.Wrap
                    }
                    Repeater {
                        model: community.posts
                        ServerPostCard {
                            required property var model
                            width: parent.width
                            page: community
                            post: model
                        }
                    }
                }
            }

            ServerSection {
                sectionId: "community-events"
                sections: community
                title: QvTr.asWritten("Événements communautaires")
                subtitle: QvTr.asWritten("Inscrivez-vous, choisissez un rappel et rejoignez le vocal associé.")
                icon: "qrc:/quorvane/communities/listings/icons/event.svg"
                CommunityEventsPanel {
                    width: parent.width
                    session: page.session
                    serverIds: community.serverIds
                }
            }

            ServerSection {
                sectionId: "community-teams"
                sections: community
                title: QvTr.asWritten("Équipes communautaires")
                subtitle: QvTr.asWritten("Répondez au questionnaire pour rejoindre votre équipe Quorvane.")
                icon: "qrc:/quorvane/communities/listings/icons/shield.svg"
                CommunityTeamsPanel { width: parent.width }
            }

            Loader {
                Layout.fillWidth: true
                active: community.listingManager
                visible: active
                sourceComponent: ServerSection {
                    sectionId: "administration"
                    sections: community
                    title: QvTr.asWritten("Administration des services")
                    subtitle: QvTr.asWritten("Créez, modifiez ou supprimez les publications de la communauté.")
                    icon: "qrc:/quorvane/communities/listings/icons/admin.svg"
                    ColumnLayout {
                        width: parent.width
                        spacing: 12
                        QvButton {
                            objectName: "server-post-publish"
                            Layout.alignment: Qt.AlignLeft
                            text: QvTr.asWritten("Publier le service")
                            icon.source: "qrc:/quorvane/communities/listings/icons/plus.svg"
                            onClicked: Qv.showDialog(page, editor, { properties: { entry: null } })
                        }
                        QvLayoutRepeater {
                            model: community.managedPosts
                            ColumnLayout {
                                required property var modelData
                                Layout.fillWidth: true
                                spacing: 4
                                Text {
                                    Layout.fillWidth: true
                                    text: modelData.title
                                    textFormat: Text.PlainText
                                    color: page.colors.text
                                    font.pixelSize: 14
                                    font.weight: Font.Bold
                                    wrapMode: Text.Wrap
                                }
                                ServerPostActions { page: community; entry: modelData.entry }
                            }
                        }
                    }
                }
            }
        }
    }
    Component { id: editor; ServerPostEditorDialog {} }
}
