import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Controls.impl as CI
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Profile

// One member's profile, opened through MemberProfile.show: a progress indicator while it loads, the error
// view when it cannot be shown, else the profile's content. It reloads quietly while it is on top.
Item {
    id: dialog
    property QvRoute route
    property QtObject controller: null
    property var userId: 0
    property var serverId: 0
    property bool hasServer: false
    property Component avatar: null
    objectName: "member-profile"
    readonly property var content: profile.content
    readonly property bool themed: content.theme !== undefined
    readonly property var colors: themed ? content.theme.colors : QvTheme.palette
    readonly property Item frameArea: Qv.navigatorOf(dialog)
    implicitWidth: 640
    implicitHeight: Math.max(240, Math.min(780, (frameArea ? frameArea.height : 720) * 0.86))
    width: frameArea ? Math.min(implicitWidth, frameArea.width - 24) : implicitWidth
    function close() {
        if (route)
            route.close()
    }

    MemberProfileDialogState {
        id: profile
        controller: dialog.controller
        userId: dialog.userId
        serverId: dialog.serverId
        hasServer: dialog.hasServer
        route: dialog.route
        onCloseRequested: dialog.close()
        onNotice: (text, ms) => {
            const navigator = Qv.navigatorOf(dialog)
            if (navigator)
                navigator.showNotice(QvTr.tr(text), ms)
        }
    }

    // The drop shadow under the frame: soft rings of black, widest and faintest outside.
    Repeater {
        model: 6
        Rectangle {
            required property int index
            readonly property real spread: (6 - index) * 3
            x: -spread
            y: -spread + 6
            width: dialog.width + 2 * spread
            height: dialog.height + 2 * spread
            radius: 18 + spread
            color: "transparent"
            border.width: 3
            border.color: Qt.rgba(0, 0, 0, 0.028 * (index + 1))
        }
    }
    Rectangle {
        id: frame
        objectName: "member-profile-frame"
        anchors.fill: parent
        radius: 18
        color: dialog.colors.raised
        border.color: dialog.colors.line
        clip: true
        gradient: dialog.themed ? themeGradient : null
        Gradient {
            id: themeGradient
            GradientStop { position: 0; color: dialog.themed ? dialog.content.theme.gradientPrimary : "transparent" }
            GradientStop { position: 1; color: dialog.themed ? dialog.content.theme.gradientSecondary : "transparent" }
        }
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onPressed: keys.forceActiveFocus() }

        FocusScope {
            id: keys
            anchors.fill: parent
            focus: true
            Keys.onEscapePressed: event => {
                if (dialog.route)
                    dialog.route.dismiss()
                event.accepted = true
            }
            Component.onCompleted: Qt.callLater(() => keys.forceActiveFocus())

            C.BusyIndicator {
                objectName: "member-profile-loading"
                anchors.centerIn: parent
                running: visible
                visible: !profile.hasProfile && profile.error === ""
            }

            // The error view: the crossed-out person, the sentence and "Fermer".
            ColumnLayout {
                objectName: "member-profile-error-view"
                anchors.centerIn: parent
                width: parent.width - 80
                visible: !profile.hasProfile && profile.error !== ""
                spacing: 14
                CI.IconImage {
                    Layout.alignment: Qt.AlignHCenter
                    source: "qrc:/qt/qml/Quorvane/Profile/icons/person-off.svg"
                    sourceSize: Qt.size(44, 44)
                    color: dialog.colors.muted
                }
                Text {
                    objectName: "member-profile-error"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: QvTr.tr(profile.error)
                    color: dialog.colors.text
                    font.pixelSize: 14
                    font.family: QvTheme.data.fontFamily
                }
                QvButton {
                    objectName: "member-profile-error-close"
                    Layout.alignment: Qt.AlignHCenter
                    kind: "outlined"
                    text: QvTr.tr("Fermer")
                    onClicked: dialog.close()
                }
            }

            Loader {
                anchors.fill: parent
                active: profile.hasProfile
                sourceComponent: MemberProfileContent {
                    model: profile
                    content: dialog.content
                    colors: dialog.colors
                    themed: dialog.themed
                    avatar: dialog.avatar
                    frame: dialog
                }
            }
        }
    }
}
