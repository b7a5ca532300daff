import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Profile

// Adding or editing one connection: the platform (those still free, and the edited one's own), the link with
// the platform's advice, and "Enregistrer", which keeps the dialog open with the advice as error while the
// link is not a profile address of that platform. Shown as written; masked in streamer mode.
QvDialog {
    id: dialog
    property QtObject panel: null
    property var start: ({})
    property string formerPlatform: ""
    property string platform: start.platform || "steam"
    property string errorText: ""
    objectName: "connection-editor"
    title: start.title || ""
    preferredWidth: 508

    function submit() {
        const result = dialog.panel.check(dialog.platform, link.text)
        if (result.error !== undefined)
            dialog.errorText = result.error
        else
            dialog.close(result)
    }

    StreamerSensitive {
        width: parent.width
        message: QvTr.asWritten("Masqué — mode streamer")
        C.ScrollView {
            width: parent.width
            implicitHeight: Math.min(fields.implicitHeight, 420)
            contentWidth: availableWidth
            clip: true
            ColumnLayout {
                id: fields
                width: 460
                spacing: 8
                QvLabel { text: QvTr.asWritten("Plateforme"); font.pixelSize: 12; font.weight: Font.DemiBold }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    ConnectionIcon { platform: dialog.platform }
                    QvComboBox {
                        objectName: "connection-editor-platform"
                        Layout.fillWidth: true
                        model: dialog.start.platforms || []
                        entryIcon: Component { ConnectionIcon { property var entry; platform: entry ? entry.value : ""; label: entry ? entry.text : "" } }
                        currentIndex: Math.max(0, indexOfValue(dialog.platform))
                        onActivated: index => { dialog.platform = valueAt(index); dialog.errorText = "" }
                    }
                }
                QvLabel { text: QvTr.asWritten("Lien vers votre profil"); font.pixelSize: 12; font.weight: Font.DemiBold }
                // One value that wraps: a long address takes up to three lines, then scrolls.
                ProfileTextArea {
                    id: link
                    name: "connection-editor-link"
                    minLines: 1
                    maxLines: 3
                    maxCodePoints: 500
                    submitsOnEnter: true
                    field.leftPadding: 13
                    field.rightPadding: 13
                    field.topPadding: 14
                    field.bottomPadding: 14
                    field.focus: true
                    error: dialog.errorText !== ""
                    inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoPredictiveText
                    placeholderText: dialog.panel ? dialog.panel.example(dialog.platform) : ""
                    text: dialog.start.url || ""
                    onAccepted: dialog.submit()
                }
                Text {
                    objectName: "connection-editor-error"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: dialog.errorText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    color: QvTheme.data.error
                    font.pixelSize: 12
                }
                Text {
                    Layout.fillWidth: true
                    text: dialog.panel ? dialog.panel.advice(dialog.platform) : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: QvTheme.palette.muted
                    font.pixelSize: 11
                }
                Text {
                    Layout.fillWidth: true
                    text: QvTr.asWritten("Ce lien sera visible sur votre profil. L’ajout est manuel : il ne vérifie pas le compte et ne donne aucun accès à vos données externes.")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: QvTheme.palette.muted
                    font.pixelSize: 11
                }
            }
        }
    }
    actions: [
        QvButton { kind: "text"; text: QvTr.asWritten("Annuler"); onClicked: dialog.close() },
        QvButton {
            objectName: "connection-editor-save"
            // Masked with the fields while personal data is protected.
            visible: QvStreamerMode.revision >= 0 && !QvStreamerMode.protects(QvStreamerMode.Personal)
            text: QvTr.asWritten("Enregistrer")
            onClicked: dialog.submit()
        }
    ]
}
