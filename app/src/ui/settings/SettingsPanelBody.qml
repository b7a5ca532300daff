import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Controls.impl
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Settings

// The content of one settings panel, chosen by the panel's id. Panels whose views come with later work
// stand here under their final titles, each through one entry (a component of its own below) that shows the
// least the panel gives: its button, opening a placeholder.
Loader {
    id: body
    property string panelId: ""
    property string panelTitle: ""
    property Item page: null
    readonly property QtObject model: page ? page.model : null
    objectName: "settings-body-" + panelId

    function iconOf(key) { return "qrc:/qt/qml/Quorvane/Settings/icons/" + key + ".svg" }
    function openPlaceholder(entry, title) {
        Qv.showDialog(body, placeholderDialog, { properties: { entry: entry, title: QvTr.tr(title) } })
    }
    // The account tools (module Quorvane.Account, reached by address: this module does not link it).
    function openAccountTool(entry, feature, title) {
        const opener = Qt.createComponent("qrc:/qt/qml/Quorvane/Account/AccountToolsOpener.qml")
        if (opener.status !== Component.Ready) {
            body.openPlaceholder(entry, title)
            return
        }
        const tools = opener.createObject(body)
        tools.open(body, feature)
        tools.destroy()
    }

    sourceComponent: {
        switch (panelId) {
        case "profile": return profilePanel
        case "study": return studyPanel
        case "passkeys": return passkeysPanel
        case "profile-theme": return profileThemePanel
        case "birthday": return birthdayPanel
        case "connections": return connectionsPanel
        case "spotify": return spotifyEntry
        case "game-activity": return gameActivityEntry
        case "theme": return themePanel
        case "language": return languagePanel
        case "motion": return motionPanel
        case "scale": return scalePanel
        case "app-icon": return appIconPanel
        case "theme-editor": return themeEditorPanel
        case "messages": return messagesPanel
        case "startup": return startupPanel
        case "server-tag": return serverTagEntry
        case "entrance-sound": return entranceSoundEntry
        case "scheduled": return scheduledEntry
        case "sounds": return soundsPanel
        case "discord": return discordPanel
        case "invite-codes": return inviteCodesEntry
        case "chat-features": return chatFeaturesPanel
        case "team": return teamPanel
        case "calls": return callSettingsEntry
        case "legal": return legalPanel
        case "account": return accountToolsEntry
        case "about": return aboutPanel
        case "streamer": return streamerPanel
        case "resource-saving": return resourceSavingPanel
        default: return null
        }
    }

    // --- Entries of later work: each shows its final button and opens a placeholder for now.
    // The birthday and location editor, the connections above the live-stream sharing, and the Spotify panel:
    // views of the profile module shown in the page itself (reached by address).
    Component { id: birthdayPanel; Loader { source: "qrc:/qt/qml/Quorvane/Profile/ProfilePersonalizationEditor.qml" } }
    Component {
        id: connectionsPanel
        ColumnLayout {
            spacing: 12
            Loader { Layout.fillWidth: true; source: "qrc:/qt/qml/Quorvane/Profile/ConnectionsSettings.qml" }
            Loader { Layout.fillWidth: true; source: "qrc:/qt/qml/Quorvane/Profile/LiveActivitySettings.qml" }
        }
    }
    Component { id: spotifyEntry; Loader { objectName: "spotify-settings-panel"; source: "qrc:/qt/qml/Quorvane/Profile/SpotifySettings.qml" } }
    Component {
        id: gameActivityEntry
        GameActivitySettings {
            model: body.model ? body.model.gameActivity : null
            onEditArtwork: row => {
                const artwork = model ? model.artworkDialog(row.executable) : null
                if (artwork)
                    Qv.showDialog(body, gameArtworkDialog, { properties: { model: artwork } })
            }
        }
    }
    // The member's choice of server tag and entrance sound: the communities' feature editor (module
    // Quorvane.Communities, reached by address: this module does not link it); the placeholder where the
    // program has no editor.
    function openFeatureEditor(entry, feature) {
        const editor = Qt.createComponent("qrc:/qt/qml/Quorvane/Communities/FeatureEditorDialog.qml")
        if (editor.status === Component.Ready)
            Qv.showDialog(body, editor, { properties: { feature: feature } })
        else
            body.openPlaceholder(entry, body.panelTitle)
    }
    Component { id: serverTagEntry; SettingsEntryButton { entry: "community-feature-tag"; onClicked: body.openFeatureEditor(entry, "tag") } }
    Component { id: entranceSoundEntry; SettingsEntryButton { entry: "community-feature-entrance"; onClicked: body.openFeatureEditor(entry, "entrance") } }
    // The member's scheduled messages: the communities' list, reached by address like the feature editor.
    Component {
        id: scheduledEntry
        SettingsEntryButton {
            entry: "community-feature-scheduled"
            icon.source: body.iconOf("clock")
            onClicked: {
                const list = Qt.createComponent("qrc:/qt/qml/Quorvane/Communities/scheduled/ScheduledMessagesDialog.qml")
                if (list.status === Component.Ready)
                    Qv.showDialog(body, list, {})
                else
                    body.openPlaceholder(entry, body.panelTitle)
            }
        }
    }
    // The registration codes of the site's administrators: the communities' dialog, reached by address like the
    // server tag's editor.
    Component {
        id: inviteCodesEntry
        SettingsEntryButton {
            entry: "registration-invite-codes"
            text: QvTr.tr("Gérer les codes")
            icon.source: body.iconOf("key")
            onClicked: {
                const codes = Qt.createComponent("qrc:/qt/qml/Quorvane/Communities/RegistrationInviteCodesDialog.qml")
                if (codes.status === Component.Ready)
                    Qv.showDialog(body, codes, {})
                else
                    body.openPlaceholder(entry, body.panelTitle)
            }
        }
    }
    // The call settings: the calls' own view (module Quorvane.Calls, reached by address: this module does not
    // link it), embedded in the panel.
    Component {
        id: callSettingsEntry
        Loader {
            objectName: "settings-call-settings"
            source: "qrc:/qt/qml/Quorvane/Calls/CallSettingsView.qml"
        }
    }
    Component {
        id: accountToolsEntry
        Flow {
            spacing: 8
            SettingsEntryButton { entry: "account-devices"; text: QvTr.tr("Appareils connectés"); onClicked: body.openAccountTool(entry, "devices", text) }
            SettingsEntryButton { entry: "account-stickers"; text: QvTr.tr("Mes stickers"); onClicked: body.openAccountTool(entry, "stickers", text) }
            SettingsEntryButton { entry: "account-bugs"; text: QvTr.tr("Signaler un bug"); onClicked: body.openAccountTool(entry, "bugs", text) }
            SettingsEntryButton {
                entry: "account-deletion"
                text: QvTr.tr("Supprimer mon compte")
                foreground: QvTheme.data.error
                onClicked: body.openAccountTool(entry, "deletion", text)
            }
        }
    }
    Component { id: gameArtworkDialog; GameArtworkDialog {} }
    Component {
        id: placeholderDialog
        QvDialog {
            id: placeholder
            property string entry: ""
            objectName: "settings-placeholder-" + entry
            preferredWidth: 420
            QvLabel {
                width: parent.width
                text: placeholder.title
                secondary: true
                wrapMode: Text.Wrap
            }
            actions: [ QvButton { objectName: "settings-placeholder-close"; kind: "text"; text: QvTr.tr("Fermer"); onClicked: placeholder.close() } ]
        }
    }

    // --- The panels of this page.
    Component {
        id: profilePanel
        ColumnLayout {
            spacing: 12
            Rectangle {
                objectName: "settings-profile-header"
                Layout.fillWidth: true
                implicitHeight: 150
                radius: 10
                gradient: Gradient {
                    GradientStop { position: 0; color: Qt.alpha(body.model.profileColor !== "" ? body.model.profileColor : QvTheme.palette.accent, 0.72) }
                    GradientStop { position: 1; color: QvTheme.palette.raised }
                }
                // The member's banner covers the gradient, cut to the strip's corners (a rectangle's clip is
                // square); the hidden image says when it is ready and gives its proportions.
                Image { id: banner; visible: false; source: body.model.bannerSource; asynchronous: true }
                QvRoundedPicture {
                    objectName: "settings-profile-banner"
                    anchors.fill: parent
                    radius: parent.radius
                    source: banner.status === Image.Ready ? banner.source : ""
                    ready: source.toString() !== ""
                    visible: ready
                    pictureWidth: banner.implicitWidth
                    pictureHeight: banner.implicitHeight
                }
                RowLayout {
                    id: identity
                    anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 14 }
                    spacing: 12
                    Loader { sourceComponent: body.page ? body.page.avatar : null }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        QvLabel {
                            objectName: "settings-profile-name"
                            Layout.fillWidth: true
                            text: body.model.userName
                            font.pixelSize: 17
                            font.bold: true
                        }
                        QvLabel {
                            objectName: "settings-profile-email"
                            Layout.fillWidth: true
                            text: body.model.emailMasked ? QvTr.tr("Masqué — mode streamer") : body.model.email
                            secondary: true
                        }
                        QvLabel {
                            objectName: "settings-profile-status"
                            Layout.fillWidth: true
                            visible: body.model.customStatus !== ""
                            text: body.model.customStatus
                            secondary: true
                        }
                    }
                    Loader {
                        Layout.preferredWidth: 190
                        visible: item !== null && identity.width >= 440
                        sourceComponent: body.page ? body.page.presenceSelector : null
                    }
                }
            }
            // The member's profile form under the header (module Quorvane.Profile, reached by address).
            Loader { Layout.fillWidth: true; source: "qrc:/qt/qml/Quorvane/Profile/ProfileSettingsDialog.qml" }
        }
    }
    Component {
        id: studyPanel
        SettingsSwitchRow {
            objectName: "settings-study-switch"
            title: QvTr.tr("Afficher l’onglet Étude")
            line: QvTr.tr("Classes sur invitation, matières, PDF et cartes de récitation.")
            checked: body.model.studyEnabled
            onToggled: value => body.model.setStudyEnabled(value)
        }
    }
    Component {
        id: passkeysPanel
        ColumnLayout {
            spacing: 8
            QvLabel { Layout.fillWidth: true; wrapMode: Text.Wrap; text: QvTr.tr("Les passkeys sont gérées dans votre navigateur système. Une authentification récente peut être demandée. La disponibilité dépend de votre appareil et du navigateur.") }
            QvLabel { Layout.fillWidth: true; wrapMode: Text.Wrap; secondary: true; text: QvTr.tr("Vérifiez le compte affiché dans le navigateur avant d’ajouter ou retirer une passkey.") }
            PanelButton { objectName: "settings-passkeys-open"; text: QvTr.tr("Gérer dans le navigateur"); icon.source: "icons/open-outside.svg"; onClicked: body.model.openPasskeys() }
        }
    }
    Component { id: profileThemePanel; ProfileThemeEditor {} }
    Component {
        id: themePanel
        Flow {
            objectName: "settings-theme-choices"
            spacing: 8
            Repeater {
                model: body.model.theme.options
                delegate: QvThemeChoice {
                    required property var modelData
                    objectName: "theme-choice-" + modelData.key
                    key: modelData.key
                    label: modelData.label
                    selected: modelData.selected
                    onTapped: body.model.theme.choose(modelData.key)
                }
            }
        }
    }
    Component { id: languagePanel; Loader { sourceComponent: body.page ? body.page.languagePicker : null } }
    Component { id: motionPanel; MotionSettingsPanel { model: body.model.motion } }
    Component { id: scalePanel; InterfaceScaleSettings { model: body.model.interfaceScale } }
    Component { id: appIconPanel; AppIconSettings { model: body.model.appIcon } }
    Component { id: themeEditorPanel; PersonalThemeSettings {} }
    Component { id: messagesPanel; MessageTextSizeSetting { model: body.model.textSize } }
    Component { id: startupPanel; WindowsStartupSetting {} }
    Component {
        id: soundsPanel
        NotificationSoundSettings { model: body.model.notificationSounds; customSounds: body.model.customSounds }
    }
    Component { id: discordPanel; DiscordLinkPanel { model: body.model.discord } }
    Component {
        id: chatFeaturesPanel
        ColumnLayout {
            spacing: 8
            QvLayoutRepeater {
                model: [
                    { icon: "reply", text: QvTr.key("Réponses, aperçus de liens et indicateur de saisie.") },
                    { icon: "mic", text: QvTr.key("Notes vocales et fichiers audio dans les discussions.") },
                    { icon: "bookmark", text: QvTr.key("Messages enregistrés et notifications silencieuses par salon.") },
                    { icon: "person", text: QvTr.key("Statut personnalisé sur les profils.") }
                ]
                delegate: RowLayout {
                    required property var modelData
                    spacing: 10
                    IconImage { source: body.iconOf(modelData.icon); sourceSize: Qt.size(18, 18); color: QvTheme.palette.accent }
                    QvLabel { Layout.fillWidth: true; wrapMode: Text.Wrap; text: QvTr.tr(modelData.text) }
                }
            }
            PanelButton {
                objectName: "settings-message-info"
                text: QvTr.tr("Informations sur les messages")
                enabled: body.page !== null && body.page.messageInfoDialog !== null
                onClicked: body.page.messageInfoDialog.createObject(body.page).open()
            }
        }
    }
    Component {
        id: teamPanel
        Flow {
            spacing: 8
            SettingsEntryButton {
                entry: "community-team-quiz"
                text: body.model.hasTeam ? QvTr.tr("Refaire le test") : QvTr.tr("Passer le test")
                icon.source: body.iconOf("quiz")
                // The team quiz of the community screens, reached by its address (this module does not link them).
                onClicked: {
                    const quiz = Qt.createComponent("qrc:/qt/qml/Quorvane/Communities/teams/CommunityTeamQuizDialog.qml")
                    if (quiz.status === Component.Ready)
                        Qv.showDialog(body, quiz, {})
                    else
                        body.openPlaceholder(entry, body.panelTitle)
                }
            }
            PanelButton {
                objectName: "settings-team-leave"
                visible: body.model.hasTeam
                text: QvTr.tr("Quitter mon équipe")
                onClicked: body.model.leaveTeam()
            }
        }
    }
    Component {
        id: legalPanel
        Flow {
            spacing: 8
            PanelButton { objectName: "settings-legal-conditions"; text: QvTr.tr("Conditions d’utilisation"); icon.source: "icons/open-outside.svg"; onClicked: body.model.openDocument(body.model.legalDocuments[0]) }
            PanelButton { objectName: "settings-legal-privacy"; text: QvTr.tr("Confidentialité"); icon.source: "icons/open-outside.svg"; onClicked: body.model.openDocument(body.model.legalDocuments[1]) }
            PanelButton { objectName: "settings-legal-status"; text: QvTr.tr("État des services"); icon.source: "icons/open-outside.svg"; onClicked: body.model.openDocument(body.model.legalDocuments[2]) }
        }
    }
    Component {
        id: aboutPanel
        ColumnLayout {
            spacing: 12
            PanelButton {
                objectName: "settings-whats-new"
                text: QvTr.tr("Quoi de neuf ?")
                enabled: body.page !== null && body.page.whatsNew !== null
                onClicked: body.page.whatsNew.open()
            }
            Loader {
                Layout.fillWidth: true
                active: body.model.updatePanel !== null
                sourceComponent: UpdateSettingsPanel { model: body.model.updatePanel }
            }
        }
    }
    Component { id: streamerPanel; StreamerSettings { model: body.model.streamer } }
    Component {
        id: resourceSavingPanel
        SettingsSwitchRow {
            objectName: "settings-resource-saving-switch"
            title: QvTr.tr("Réduire l’activité en arrière-plan")
            line: QvTr.tr("Les rafraîchissements de présentation sont espacés et les animations d’interface suspendues. Le retour à l’application actualise les données.")
            checked: body.model.resourceSavingEnabled
            onToggled: value => body.model.setResourceSavingEnabled(value)
        }
    }
}
