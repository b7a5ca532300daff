import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// Who may see a publication: friends only, chosen servers, or both, with a tick box per server of the
// member. Draws nothing when the server offers no audiences.
ColumnLayout {
    id: editor
    property QtObject audience: null
    objectName: "_ContentAudienceEditor"
    visible: audience !== null && audience.shown
    spacing: 8
    readonly property var colors: QvTheme.palette

    QvLabel { text: QvTr.tr("Qui peut voir cette publication ?"); secondary: true }
    QvComboBox {
        objectName: "audience-visibility"
        Layout.fillWidth: true
        model: editor.audience ? editor.audience.choices.map(c => QvTr.tr(c.label)) : []
        currentIndex: editor.audience ? editor.audience.choiceIndex : 0
        onActivated: (index) => editor.audience.setVisibility(editor.audience.choices[index].value)
    }
    Text {
        textFormat: Text.PlainText
        visible: editor.audience !== null && editor.audience.showsServers
        Layout.fillWidth: true
        text: QvTr.tr("Seuls les membres des serveurs cochés auront accès. Aucun serveur n’est sélectionné automatiquement.")
        color: editor.colors.muted
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }
    Text {
        objectName: "audience-no-server"
        visible: editor.audience !== null && editor.audience.showsServers && editor.audience.noServers
        textFormat: Text.PlainText
        Layout.fillWidth: true
        text: QvTr.tr("Rejoignez d’abord un serveur ou choisissez « Amis uniquement ».")
        color: editor.colors.muted
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }
    C.ScrollView {
        objectName: "audience-servers"
        visible: editor.audience !== null && editor.audience.showsServers && !editor.audience.noServers
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(180, servers.implicitHeight)
        contentWidth: availableWidth
        clip: true
        Column {
            id: servers
            width: parent.width
            Repeater {
                model: editor.audience ? editor.audience.servers : []
                delegate: C.CheckDelegate {
                    id: row
                    required property var modelData
                    objectName: "audience-server-" + modelData.id
                    width: servers.width
                    checked: modelData.checked
                    onToggled: editor.audience.setServerTicked(modelData.id, checked)
                    contentItem: Column {
                        rightPadding: row.indicator.width + 8
                        Text {
                            textFormat: Text.PlainText
                            width: row.availableWidth - row.indicator.width - 8
                            text: row.modelData.name
                            color: editor.colors.text
                            font.pixelSize: 13
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                        Text {
                            textFormat: Text.PlainText
                            visible: row.modelData.official
                            text: QvTr.tr("Serveur officiel · audience potentiellement large")
                            color: editor.colors.muted
                            font.pixelSize: 11
                        }
                    }
                    background: Rectangle { color: row.hovered ? editor.colors.raised : "transparent"; radius: 8 }
                }
            }
        }
    }
    Text {
        objectName: "audience-note"
        Layout.fillWidth: true
        text: QvTr.tr("Les accès suivent vos amitiés et les appartenances aux serveurs. Le lien ne rend pas la publication publique.")
        color: editor.colors.faint
        textFormat: Text.PlainText
        font.pixelSize: 11
        wrapMode: Text.Wrap
    }
}
