import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Controls.impl as CI
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// The settings of one server: the sections the member may use (a side list from a body 720 wide, else a
// drop-down) and the selected section's content. The sections other screens fill are slots: set
// `appearanceSection` (the channel-list theme), `rolesSection` (the role workspace, embedded without a frame) or
// `channelsSection` (the channels settings) to a component; it is loaded with `serverId` set when it has
// such a property, and `viewHeight` bound to the height it is shown in when it has that one. Without one the
// section shows its own short content.
Rectangle {
    id: dialog
    objectName: "_ServerSettingsDialog"
    required property QtObject model
    property Component appearanceSection: null
    property Component rolesSection: null
    property Component channelsSection: null
    property real availableHeight: 800
    signal dismissed()
    // Another dialog drawn over the workspace (the deletion question, the identity dialog) has the keyboard.
    readonly property bool overlaid: model.deleteQuestion !== "" || model.identity !== null

    // The workspace takes the keyboard when it opens, and again once a dialog over it closes, so that Escape
    // closes it as its close button does (a field inside keeps the keyboard it asks for; Escape passes up).
    function takeKeyboard() {
        dialog.forceActiveFocus()
    }
    focus: true
    Keys.onEscapePressed: event => {
        event.accepted = true
        if (!dialog.overlaid)
            dialog.dismissed()
    }
    Component.onCompleted: Qt.callLater(() => dialog.takeKeyboard())
    onOverlaidChanged: if (!overlaid) Qt.callLater(() => dialog.takeKeyboard())

    implicitWidth: 1060
    implicitHeight: dialog.model.dialogHeight(availableHeight)
    height: implicitHeight
    color: QvTheme.palette.raised
    radius: 14
    border.color: QvTheme.palette.line


    component Heading: Text {
        textFormat: Text.PlainText
        color: QvTheme.palette.text
        font.pixelSize: 22
        font.weight: Font.Black
        font.family: QvTheme.data.fontFamily
    }
    component SettingsCard: Rectangle {
        id: card
        property string title
        property string text
        property string buttonLabel
        property string buttonName
        signal activated()
        Layout.fillWidth: true
        implicitHeight: cardColumn.implicitHeight + 32
        radius: 12
        color: QvTheme.palette.panel
        border.color: QvTheme.palette.line
        ColumnLayout {
            id: cardColumn
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
            spacing: 8
            QvLabel { text: card.title; font.weight: Font.Bold }
            QvLabel { Layout.fillWidth: true; text: card.text; wrapMode: Text.Wrap; lineHeight: 1.6; secondary: true }
            QvButton { objectName: card.buttonName; kind: "outlined"; text: card.buttonLabel; onClicked: card.activated() }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12
        RowLayout {
            Layout.fillWidth: true
            Text {
                objectName: "server-settings-title"
                Layout.fillWidth: true
                text: QvTr.tr("Paramètres de {name}", { name: dialog.model.serverName })
                elide: Text.ElideRight
                textFormat: Text.PlainText
                color: QvTheme.palette.text
                font.pixelSize: 20
                font.weight: Font.Black
                font.family: QvTheme.data.fontFamily
            }
            QvIconButton {
                objectName: "server-settings-close"
                icon.source: "qrc:/quorvane/servers/icons/close.svg"
                toolTip: QvTr.tr("Fermer les paramètres du serveur")
                onClicked: dialog.dismissed()
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: QvTheme.palette.line }
        Item {
            id: bodyArea
            Layout.fillWidth: true
            Layout.fillHeight: true
            readonly property bool sideList: dialog.model.useSideList(width)
            RowLayout {
                anchors.fill: parent
                spacing: 12
                visible: bodyArea.sideList
                // A positioner, not a layout: a change of the sections shown builds the rows again, and a layout
                // holding them could be asked for its size by the row around it after the former rows were freed
                // but before it had let them go (a resize right then read freed rows).
                Column {
                    id: sectionList
                    Layout.preferredWidth: 215
                    Layout.maximumWidth: 215
                    Layout.fillHeight: true
                    spacing: 2
                    // The rows carry no selection, so that choosing a section keeps them: rows built again stand
                    // stacked at the top of the list until the next frame places them, and a click queued behind
                    // the one that chose (while the chosen section is built) reached whatever row lay there.
                    Repeater {
                        model: dialog.model.sections
                        delegate: Rectangle {
                            required property var modelData
                            objectName: "server-settings-section-" + modelData.title
                            width: sectionList.width
                            implicitHeight: 38
                            radius: 9
                            // The theme's highlight: a personal theme's accentSoft is the dialog's own surface.
                            color: modelData.title === dialog.model.selectedSection ? QvTheme.data.highlight : "transparent"
                            RowLayout {
                                anchors { fill: parent; leftMargin: 10; rightMargin: 10 }
                                spacing: 10
                                CI.ColorImage {
                                    objectName: "server-settings-icon-" + modelData.icon
                                    Layout.preferredWidth: 19
                                    Layout.preferredHeight: 19
                                    sourceSize: Qt.size(19, 19)
                                    source: "qrc:/quorvane/servers/icons/" + modelData.icon + ".svg"
                                    color: modelData.icon === "delete-forever" ? QvTheme.data.error : QvTheme.palette.muted
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    Layout.fillWidth: true
                                    text: QvTr.tr(modelData.title)
                                    elide: Text.ElideRight
                                    font.pixelSize: 13
                                    font.family: QvTheme.data.fontFamily
                                    color: QvTheme.palette.text
                                }
                            }
                            MouseArea { anchors.fill: parent; onClicked: dialog.model.select(modelData.title) }
                        }
                    }
                }
                Rectangle { Layout.fillHeight: true; implicitWidth: 1; color: QvTheme.palette.line }
                Loader {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    active: bodyArea.sideList
                    sourceComponent: sectionView
                }
            }
            ColumnLayout {
                anchors.fill: parent
                visible: !bodyArea.sideList
                spacing: 10
                QvLabel { text: QvTr.tr("Rubrique du serveur"); secondary: true }
                QvComboBox {
                    // Keyed by the selected title: a selection forced by a refresh shows at once.
                    objectName: "server-settings-section-" + dialog.model.selectedSection
                    Layout.fillWidth: true
                    model: dialog.model.sectionTitles.map(title => QvTr.tr(title))
                    currentIndex: dialog.model.sectionTitles.indexOf(dialog.model.selectedSection)
                    onActivated: function (index) { dialog.model.select(dialog.model.sectionTitles[index]) }
                }
                Loader {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    active: !bodyArea.sideList
                    sourceComponent: sectionView
                }
            }
        }
    }

    Component {
        id: sectionView
        C.ScrollView {
            id: scroller
            clip: true
            contentWidth: availableWidth
            Loader {
                width: scroller.availableWidth
                sourceComponent: {
                    const s = dialog.model.selectedSection
                    if (s === "Vue d’ensemble") return overview
                    if (s === "Apparence") return appearance
                    if (s === "Tag du serveur") return serverTag
                    if (s === "Sécurité · Kestrive") return kestrive
                    if (s === "Supprimer le serveur") return dangerZone
                    if (s === "Accueil et inactivité") return membership
                    if (s === "Rôles et permissions") return dialog.rolesSection || roles
                    if (s === "Membres") return members
                    if (s === "Salons et catégories") return dialog.channelsSection || channels
                    if (s === "Invitations et modération") return moderation
                    return null
                }
                onLoaded: {
                    if (item && item.hasOwnProperty("serverId"))
                        item.serverId = dialog.model.serverId
                    // A section that fills the body (the role workspace, its buttons at the foot) follows its height.
                    if (item && item.hasOwnProperty("viewHeight"))
                        item.viewHeight = Qt.binding(() => scroller.availableHeight)
                }
            }
        }
    }

    Component {
        id: overview
        ColumnLayout {
            spacing: 12
            Heading { text: QvTr.tr("Vue d’ensemble") }
            QvLabel { objectName: "server-settings-name"; text: dialog.model.serverName; font.weight: Font.Bold }
            QvLabel { objectName: "server-settings-description"; Layout.fillWidth: true; wrapMode: Text.Wrap; text: dialog.model.descriptionText; secondary: true }
            SettingsCard {
                visible: dialog.model.canManageServer
                title: QvTr.tr("Identité du serveur")
                text: QvTr.tr("Nom, description, icône et bannière de votre communauté.")
                buttonLabel: QvTr.tr("Modifier l’identité")
                buttonName: "server-settings-identity"
                onActivated: dialog.model.openIdentity()
            }
            QvLabel { Layout.fillWidth: true; wrapMode: Text.Wrap; secondary: true; font.pixelSize: 12; text: QvTr.tr("Les permissions de ce serveur n’accordent aucun droit dans les autres serveurs.") }
        }
    }
    Component {
        id: appearance
        ColumnLayout {
            spacing: 12
            Heading { text: QvTr.tr("Apparence") }
            QvLabel { Layout.fillWidth: true; wrapMode: Text.Wrap; secondary: true; text: QvTr.tr("Le thème couvre toute la hauteur de la liste des salons, sans changer le reste de l’application.") }
            Loader {
                Layout.fillWidth: true
                active: dialog.model.channelThemesEnabled && dialog.appearanceSection !== null
                sourceComponent: dialog.appearanceSection
            }
        }
    }
    Component {
        id: serverTag
        ColumnLayout {
            SettingsCard {
                title: QvTr.tr("Tag du serveur")
                text: QvTr.tr("Les membres peuvent afficher votre tag et votre icône à côté de leur pseudo. Vous choisissez si ce tag permet de rejoindre le serveur.")
                buttonLabel: QvTr.tr("Configurer le tag")
                buttonName: "server-settings-tag"
                onActivated: dialog.model.openServerTag()
            }
        }
    }
    Component {
        id: kestrive
        ServerKestriveSettings { model: dialog.model.kestrive }
    }
    Component {
        id: membership
        ServerMembershipSettings { model: dialog.model.membership }
    }
    Component {
        id: dangerZone
        ColumnLayout {
            spacing: 12
            Heading { text: QvTr.tr("Zone de danger"); color: QvTheme.data.error }
            QvLabel { Layout.fillWidth: true; wrapMode: Text.Wrap; text: QvTr.tr("Seul le propriétaire peut supprimer définitivement ce serveur et son contenu. Cette action ne peut pas être annulée.") }
            QvButton {
                id: deleteButton
                objectName: "server-settings-delete"
                icon.source: "qrc:/quorvane/servers/icons/delete-forever.svg"
                text: dialog.model.deleting ? QvTr.tr("Suppression…") : QvTr.tr("Supprimer le serveur")
                enabled: !dialog.model.deleting
                background: Rectangle { implicitHeight: 44; radius: 10; color: QvTheme.data.error; opacity: deleteButton.enabled ? 1 : 0.45 }
                onClicked: dialog.model.deleteServer()
            }
        }
    }
    Component {
        id: roles
        ColumnLayout {
            Heading { text: QvTr.tr("Rôles et permissions") }
        }
    }
    Component {
        id: members
        ColumnLayout {
            spacing: 12
            Heading { text: QvTr.tr("Membres") }
            SettingsCard {
                title: QvTr.tr("Membres du serveur")
                text: QvTr.tr("Consultez les membres et définissez leurs rôles. Les changements de fonction administrateur sont réservés au fondateur.")
                buttonLabel: QvTr.tr("Afficher les membres")
                buttonName: "server-settings-members"
                onActivated: dialog.model.openMembers()
            }
        }
    }
    Component {
        id: channels
        ColumnLayout {
            Heading { text: QvTr.tr("Salons et catégories") }
        }
    }
    Component {
        id: moderation
        ColumnLayout {
            spacing: 12
            Heading { text: QvTr.tr("Invitations et modération") }
            SettingsCard {
                title: QvTr.tr("Invitations, bannissements et journal")
                text: QvTr.tr("Limitez les invitations, gérez les bannissements et consultez les actions autorisées par vos permissions.")
                buttonLabel: QvTr.tr("Ouvrir la gestion")
                buttonName: "server-settings-administration"
                onActivated: dialog.model.openAdministration()
            }
        }
    }

    // The deletion question over the workspace; dismissing it answers no.
    Rectangle {
        anchors.fill: parent
        radius: 14
        visible: dialog.model.deleteQuestion !== ""
        color: Qt.rgba(0, 0, 0, 0.45)
        MouseArea { anchors.fill: parent; onClicked: dialog.model.answerDelete(false) }
        QvDialog {
            id: deleteQuestion
            objectName: "server-delete-question"
            // Escape answers no, as "Annuler" does.
            signal dismissed()
            onDismissed: dialog.model.answerDelete(false)
            onVisibleChanged: if (visible) Qt.callLater(() => deleteQuestion.takeKeyboard())
            anchors.centerIn: parent
            title: dialog.model.deleteQuestion
            preferredWidth: 440
            QvLabel { width: parent.width; wrapMode: Text.Wrap; text: QvTr.tr("Cette action est définitive : les salons, messages et invitations du serveur seront supprimés. Les comptes des membres restent intacts.") }
            actions: [
                QvButton { kind: "text"; text: QvTr.tr("Annuler"); onClicked: dialog.model.answerDelete(false) },
                QvButton { objectName: "server-delete-confirm"; text: QvTr.tr("Supprimer définitivement"); onClicked: dialog.model.answerDelete(true) }
            ]
        }
    }

    // The identity dialog over the workspace, which stays open underneath.
    Rectangle {
        anchors.fill: parent
        radius: 14
        visible: dialog.model.identity !== null
        color: Qt.rgba(0, 0, 0, 0.45)
        MouseArea { anchors.fill: parent; onClicked: if (!dialog.model.identity.saving) dialog.model.closeIdentity() }
        Loader {
            anchors.centerIn: parent
            active: dialog.model.identity !== null
            sourceComponent: ServerIdentityDialog {
                model: dialog.model.identity
                onDismissed: dialog.model.closeIdentity()
            }
        }
    }
}
