import QtQuick
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Shell

// The sign-in and registration card. All state and decisions are in the page's model; this view shows
// them and passes the typed texts back. Plain Qt Quick items drawn as the controls they were (the sign-in
// page is the first frame of most starts, and Quick Controls' types and plug-ins cost more than the page):
// the language list, the busy sign and the home window load the controls when they are first needed.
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

    // The card's button: the text on a rounded field, accent when emphasised, outlined or bare; no hover or
    // pressed look (QvPressable gives it the controls' behaviour).
    component ActionButton: QvPressable {
        id: button
        property string text
        property bool outlined: false
        property bool emphasised: false
        implicitWidth: Math.max(100, label.implicitWidth + 16)
        implicitHeight: Math.max(44, label.implicitHeight + 12)
        width: parent ? parent.width : implicitWidth
        Accessible.role: Accessible.Button
        Accessible.name: text
        QvDrawnBox {
            anchors.fill: parent
            radius: 10
            color: button.emphasised ? ShellColors.accent : "transparent"
            paintedOpacity: button.enabled ? 1 : 0.5
            borderWidth: button.outlined ? 1 : 0
            borderColor: ShellColors.line
        }
        Text {
            id: label
            x: 8
            y: 6
            width: button.width - 16
            height: button.height - 12
            text: button.text
            color: button.emphasised ? ShellColors.textOnAccent : ShellColors.text
            textFormat: Text.PlainText
            opacity: button.enabled ? 1 : 0.5
            font.pixelSize: 15
            font.bold: button.emphasised
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    // A part of the card that shows only in some states (registration, a login under way): it is made
    // when it first has to show and dropped when it hides, so the sign-in page starts without it. Its
    // texts live in the page's model, so nothing typed is lost.
    component LazyPart: Loader {
        active: false
        visible: active
        width: parent.width
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: Math.max(height, card.implicitHeight + 48)
        clip: true
        QvDrawnBox {
            id: card
            width: Math.min(440, page.width - 32)
            implicitHeight: content.implicitHeight + 56
            height: implicitHeight
            x: (scroller.width - width) / 2
            y: Math.max(24, (scroller.height - height) / 2)
            radius: 18
            color: ShellColors.panel
            borderColor: ShellColors.line

            Column {
                id: content
                anchors { left: parent.left; right: parent.right; top: parent.top; margins: 28 }
                spacing: 12

                BrandMark { size: 84; x: Math.round((parent.width - width) / 2) }
                QvText {
                    objectName: "auth-heading"
                    source: page.model.registerMode ? "Créer un compte" : "Bon retour sur Quorvane"
                    color: ShellColors.text
                    font.pixelSize: 24
                    font.bold: true
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    width: parent.width
                }
                QvText {
                    source: "Le client natif Quorvane"
                    color: ShellColors.muted
                    horizontalAlignment: Text.AlignHCenter
                    width: parent.width
                }
                SignInLanguagePicker {
                    width: parent.width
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
                    width: parent.width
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
                    width: parent.width
                }
                // The remember box: the card's square with a drawn tick, the label beside it; a click or Space
                // toggles it, the focus ring shows for the keyboard only.
                // No properties of its own: an item with its own declares a type of its own, and the accessibility
                // layer looks each new type up among the plug-ins when the item is made (a tenth of a millisecond).
                QvPressable {
                    id: rememberBox
                    objectName: "auth-remember"
                    visible: !page.model.registerMode
                    enabled: !page.model.busy
                    implicitWidth: rememberLabel.implicitWidth + 12
                    implicitHeight: Math.max(22, rememberLabel.implicitHeight) + 12
                    width: implicitWidth
                    height: implicitHeight
                    onClicked: page.model.remember = !page.model.remember
                    Accessible.role: Accessible.CheckBox
                    Accessible.name: rememberLabel.text
                    Accessible.checkable: true
                    Accessible.checked: page.model.remember
                    Accessible.onToggleAction: if (enabled) clicked()
                    QvDrawnBox {
                        width: 22
                        height: 22
                        x: 6
                        y: 6 + (rememberBox.height - 12 - height) / 2
                        radius: 6
                        color: page.model.remember ? ShellColors.accent : ShellColors.field
                        borderColor: page.model.remember ? ShellColors.accent
                                     : rememberBox.visualFocus ? ShellColors.accent : ShellColors.line
                        paintedOpacity: rememberBox.enabled ? 1 : 0.5
                        QvCheckMark {
                            anchors.centerIn: parent
                            opacity: rememberBox.enabled ? 1 : 0.5
                            visible: page.model.remember
                            width: 11
                            height: 8
                            stroke: 2.2
                            color: ShellColors.textOnAccent
                        }
                    }
                    Text {
                        id: rememberLabel
                        x: 6
                        y: 6
                        width: rememberBox.width - 12
                        height: rememberBox.height - 12
                        leftPadding: 28
                        text: QvTr.tr("Rester connecté")
                        textFormat: Text.PlainText
                        color: ShellColors.text
                        elide: Text.ElideRight
                        verticalAlignment: Text.AlignVCenter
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
                        source: "AuthBusyIndicator.qml"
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

    // The card can be taller than the window (1280 × 720 and a larger interface scale): it scrolls, and the
    // bar at the right shows that it does; drawn as the controls' scroll bar (a 6-pixel handle 2 pixels in from
    // the edge), dragged by its handle, and a press beside the handle brings the handle's middle there.
    Item {
        id: scrollBar
        objectName: "auth-scroll"
        visible: scroller.contentHeight > scroller.height
        x: scroller.x + scroller.width - width
        y: scroller.y
        width: 10
        height: scroller.height
        // The handle never leaves the bar: clipped as the card is only so that a software GL driver draws it
        // with the scissored pipeline the card made rather than compile another.
        clip: true
        readonly property real size: scroller.visibleArea.heightRatio
        readonly property real position: scroller.visibleArea.yPosition
        readonly property real available: height - 4
        readonly property real minimumSize: width / height
        readonly property real visualSize: Math.max(minimumSize, size)
        readonly property real visualPosition: minimumSize > size && size < 1
                                               ? position / (1 - size) * (1 - minimumSize) : position
        readonly property bool pressed: drag.pressed
        function positionAt(y) { return (y - 2) / available }
        function moveTo(position) {
            scroller.contentY = Math.max(0, Math.min(position, 1 - size)) * scroller.contentHeight
        }
        QvDrawnBox {
            objectName: "auth-scroll-handle"
            x: 2
            y: 2 + scrollBar.visualPosition * scrollBar.available
            width: 6
            height: scrollBar.visualSize * scrollBar.available
            radius: 3
            color: scrollBar.pressed ? "#353637" : "#bdbdbd"
            paintedOpacity: 0.75
        }
        MouseArea {
            id: drag
            anchors.fill: parent
            property real offset: 0
            onPressed: (mouse) => {
                offset = scrollBar.positionAt(mouse.y) - scrollBar.position
                if (offset < 0 || offset > scrollBar.visualSize)
                    offset = scrollBar.visualSize / 2
            }
            onPositionChanged: (mouse) => scrollBar.moveTo(scrollBar.positionAt(mouse.y) - offset)
            onReleased: (mouse) => scrollBar.moveTo(scrollBar.positionAt(mouse.y) - offset)
        }
    }
}
