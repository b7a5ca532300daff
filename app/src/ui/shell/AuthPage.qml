import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// The sign-in and registration card. All state and decisions are in the page's model; this view shows
// them and passes the typed texts back.
Rectangle {
    id: page
    required property QtObject model
    signal notice(string text)
    // On the window's background (its clear colour): no full-window rectangle drawn.
    color: "transparent"

    Connections {
        target: page.model
        function onNotice(text) { page.notice(text) }
    }

    component ActionButton: Button {
        id: button
        property bool outlined: false
        property bool emphasised: false
        Layout.fillWidth: true
        contentItem: Text {
            text: button.text
            color: button.emphasised ? ShellColors.textOnAccent : ShellColors.text
            textFormat: Text.PlainText
            opacity: button.enabled ? 1 : 0.5
            font.pixelSize: 15
            font.bold: button.emphasised
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            implicitHeight: 44
            radius: 10
            color: button.emphasised ? ShellColors.accent : "transparent"
            opacity: button.enabled ? 1 : 0.5
            border.width: button.outlined ? 1 : 0
            border.color: ShellColors.line
        }
    }

    // A part of the card that shows only in some states (registration, a login under way): it is made
    // when it first has to show and dropped when it hides, so the sign-in page starts without it. Its
    // texts live in the page's model, so nothing typed is lost.
    component LazyPart: Loader {
        active: false
        visible: active
        Layout.fillWidth: true
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: Math.max(height, card.implicitHeight + 48)
        clip: true
        // The card can be taller than the window (1280 × 720 and a larger interface scale): it scrolls,
        // and the bar shows that it does.
        ScrollBar.vertical: ScrollBar {
            objectName: "auth-scroll"
            policy: scroller.contentHeight > scroller.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }
        Rectangle {
            id: card
            width: Math.min(440, page.width - 32)
            implicitHeight: content.implicitHeight + 56
            height: implicitHeight
            x: (scroller.width - width) / 2
            y: Math.max(24, (scroller.height - height) / 2)
            radius: 18
            color: ShellColors.panel
            border.color: ShellColors.line

            ColumnLayout {
                id: content
                anchors.fill: parent
                anchors.margins: 28
                spacing: 12

                BrandMark { size: 84; Layout.alignment: Qt.AlignHCenter }
                QvText {
                    objectName: "auth-heading"
                    source: page.model.registerMode ? "Créer un compte" : "Bon retour sur Quorvane"
                    color: ShellColors.text
                    font.pixelSize: 24
                    font.bold: true
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
                QvText {
                    source: "Le client natif Quorvane"
                    color: ShellColors.muted
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
                ShellLanguagePicker {
                    Layout.fillWidth: true
                    onSaveFailed: (text) => page.notice(text)
                }
                LazyPart {
                    id: userNameField
                    active: page.model.registerMode
                    sourceComponent: AuthField {
                        objectName: "auth-username"
                        label: QvTr.key("Pseudo")
                        error: page.model.userNameError
                        text: page.model.userName
                        onTextChanged: page.model.userName = text
                        onAccepted: codeField.item.field.forceActiveFocus()
                    }
                }
                LazyPart {
                    id: codeField
                    active: page.model.registerMode
                    sourceComponent: AuthField {
                        objectName: "auth-invite"
                        label: QvTr.key("Code d’invitation")
                        error: page.model.invitationCodeError
                        text: page.model.invitationCode
                        onTextChanged: page.model.invitationCode = text
                        onAccepted: emailField.field.forceActiveFocus()
                    }
                }
                AuthField {
                    id: emailField
                    objectName: "auth-email"
                    label: QvTr.key("Adresse e-mail")
                    error: page.model.emailError
                    text: page.model.email
                    inputMethodHints: Qt.ImhEmailCharactersOnly
                    onTextChanged: page.model.email = text
                    onAccepted: passwordField.field.forceActiveFocus()
                    Layout.fillWidth: true
                }
                AuthField {
                    id: passwordField
                    objectName: "auth-password"
                    label: QvTr.key("Mot de passe")
                    error: page.model.passwordError
                    text: page.model.password
                    echoMode: TextInput.Password
                    onTextChanged: page.model.password = text
                    onAccepted: page.model.submitNow()
                    Layout.fillWidth: true
                }
                CheckBox {
                    id: rememberBox
                    objectName: "auth-remember"
                    visible: !page.model.registerMode
                    enabled: !page.model.busy
                    checked: page.model.remember
                    onToggled: page.model.remember = checked
                    text: QvTr.tr("Rester connecté")
                    palette.windowText: ShellColors.text
                    indicator: Rectangle {
                        implicitWidth: 22
                        implicitHeight: 22
                        x: rememberBox.leftPadding
                        y: rememberBox.topPadding + (rememberBox.availableHeight - height) / 2
                        radius: 6
                        color: rememberBox.checked ? ShellColors.accent : ShellColors.field
                        border.color: rememberBox.checked ? ShellColors.accent
                                      : rememberBox.visualFocus ? ShellColors.accent : ShellColors.line
                        opacity: rememberBox.enabled ? 1 : 0.5
                        QvCheckMark {
                            anchors.centerIn: parent
                            visible: rememberBox.checked
                            width: 11
                            height: 8
                            stroke: 2.2
                            color: ShellColors.textOnAccent
                        }
                    }
                }
                ActionButton {
                    objectName: "auth-submit"
                    emphasised: true
                    enabled: !page.model.busy
                    text: page.model.busy ? "…" : QvTr.tr(page.model.registerMode ? "Créer mon compte" : "Se connecter")
                    onClicked: page.model.submitNow()
                    Loader {
                        anchors.centerIn: parent
                        active: page.model.busy
                        sourceComponent: BusyIndicator {
                            height: 24; width: 24
                            running: true
                        }
                    }
                }
                ActionButton {
                    objectName: "auth-discord"
                    outlined: true
                    enabled: !page.model.busy
                    text: QvTr.tr("Continuer avec Discord")
                    onClicked: page.model.loginWithDiscordNow()
                }
                LazyPart {
                    active: page.model.discordInProgress
                    sourceComponent: ActionButton {
                        objectName: "auth-discord-cancel"
                        text: QvTr.tr("Annuler la connexion Discord")
                        onClicked: page.model.cancelDiscordLogin()
                    }
                }
                ActionButton {
                    objectName: "auth-passkey"
                    visible: !page.model.registerMode
                    enabled: !page.model.busy
                    text: QvTr.tr("Se connecter avec une passkey")
                    onClicked: page.model.loginWithPasskeyNow()
                }
                LazyPart {
                    active: page.model.passkeyInProgress
                    sourceComponent: QvText {
                        source: "Validez votre passkey dans le navigateur, puis revenez dans Quorvane."
                        color: ShellColors.muted
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                    }
                }
                LazyPart {
                    active: page.model.passkeyInProgress
                    sourceComponent: ActionButton {
                        objectName: "auth-passkey-cancel"
                        text: QvTr.tr("Annuler la connexion par passkey")
                        onClicked: page.model.cancelPasskeyLogin()
                    }
                }
                ActionButton {
                    objectName: "auth-switch"
                    enabled: !page.model.busy
                    text: QvTr.tr(page.model.registerMode ? "J’ai déjà un compte" : "Créer un compte")
                    onClicked: {
                        page.model.toggleMode()
                        if (page.model.registerMode)
                            userNameField.item.field.forceActiveFocus()
                    }
                }
            }
        }
    }
}
