import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// Who speaks, who asks to speak and who listens in the conference, with the move between speakers and
// audience for its moderator. It follows the call engine until closed.
Item {
    id: root
    required property QtObject model
    signal closeRequested()
    implicitWidth: frame.implicitWidth
    implicitHeight: frame.implicitHeight

    QvDialog {
        id: frame
        objectName: "_ConferenceSpeakersDialog"
        preferredWidth: 568
        title: QvTr.tr("Intervenants et demandes de parole")
        Item {
            width: 520
            height: 380
            QvLabel {
                objectName: "speakers-refused"
                visible: !root.model.canModerate
                anchors.centerIn: parent
                text: QvTr.tr("Vous ne pouvez pas gérer cette conférence.")
            }
            ListView {
                objectName: "speakers-list"
                visible: root.model.canModerate
                anchors.fill: parent
                clip: true
                model: root.model.rows
                delegate: RowLayout {
                    required property var modelData
                    objectName: "speaker-row-" + modelData.userId
                    width: ListView.view.width
                    height: 52
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text { textFormat: Text.PlainText; text: modelData.name; color: QvTheme.palette.text; font.pixelSize: 14; elide: Text.ElideRight; Layout.fillWidth: true }
                        Text { textFormat: Text.PlainText; objectName: "speaker-status"; text: QvTr.tr(modelData.status); color: QvTheme.palette.muted; font.pixelSize: 12 }
                    }
                    CallRoundButton {
                        objectName: "speaker-toggle"
                        diameter: 34
                        iconName: modelData.speaker ? "person-remove" : "conference"
                        toolTip: QvTr.tr(modelData.tooltip)
                        onClicked: root.model.toggleSpeaker(modelData.userId)
                    }
                }
            }
        }
        actions: [
            QvButton { objectName: "speakers-close"; kind: "text"; text: QvTr.tr("Fermer"); onClicked: root.closeRequested() }
        ]
    }
    // A refusal of the server, for a few seconds.
    Rectangle {
        objectName: "call-dialog-notice"
        visible: root.model.notice !== ""
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 16 }
        width: Math.min(root.width - 32, noticeText.implicitWidth + 28)
        height: noticeText.implicitHeight + 16
        radius: 8
        color: QvTheme.palette.panel
        border.color: QvTheme.palette.line
        Text {
            textFormat: Text.PlainText
            id: noticeText
            anchors.centerIn: parent
            width: parent.width - 28
            wrapMode: Text.Wrap
            text: root.model.notice
            color: QvTheme.palette.text
            font.pixelSize: 13
        }
    }
}
