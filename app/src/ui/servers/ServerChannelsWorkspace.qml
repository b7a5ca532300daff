import QtQuick
import Quorvane.L10n
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.Servers

// "Salons et catégories" of a server's settings: the categories, text and voice channels as cards, with the
// buttons the member's rights allow. The settings workspace hosts it with the server entry it shows
// (`server`); the section follows the controller's copy of that server. Its texts are shown as written.
Item {
    id: section
    property var server: ({})
    property QtObject model: null
    objectName: "server-channels-" + (server.id || 0)
    implicitHeight: list.contentHeight
    Component.onCompleted: {
        model = ServerScreens.channelsSection(section)
        if (model)
            model.setServerEntry(server)
    }
    onServerChanged: if (model) model.setServerEntry(server)

    Flickable {
        id: list
        objectName: "server-channel-management-list"
        anchors.fill: parent
        clip: true
        contentHeight: content.implicitHeight
        ColumnLayout {
            id: content
            width: list.width
            spacing: 10
            Text {
                text: QvTr.tr("Salons et catégories")
                color: QvTheme.palette.text
                textFormat: Text.PlainText
                font.family: QvTheme.data.fontFamily
                font.pixelSize: 22
                font.weight: Font.Black
            }
            QvLabel {
                Layout.fillWidth: true
                Layout.bottomMargin: 8
                wrapMode: Text.Wrap
                secondary: true
                text: QvTr.tr("Modifiez les salons existants et leurs permissions. Chaque action respecte les droits de ce serveur.")
            }
            QvLayoutRepeater {
                model: section.model ? section.model.groups : []
                delegate: ColumnLayout {
                    id: group
                    required property var modelData
                    Layout.fillWidth: true
                    spacing: 6
                    RowLayout {
                        Layout.fillWidth: true
                        Text {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            text: group.modelData.heading
                            color: QvTheme.palette.text
                            font.pixelSize: 15
                            font.weight: Font.Bold
                        }
                        QvButton {
                            objectName: "server-channels-create-" + group.modelData.group
                            visible: group.modelData.canCreate
                            kind: "outlined"
                            icon.source: "qrc:/quorvane/servers/icons/plus.svg"
                            text: group.modelData.createLabel
                            enabled: !section.model.busy
                            onClicked: section.model.create(group.modelData.group)
                        }
                    }
                    QvLabel {
                        visible: group.modelData.items.length === 0
                        secondary: true
                        text: QvTr.tr("Aucun élément.")
                    }
                    QvLayoutRepeater {
                        model: group.modelData.items
                        delegate: Rectangle {
                            id: card
                            required property var modelData
                            objectName: modelData.key
                            Layout.fillWidth: true
                            implicitHeight: cardRow.implicitHeight + 20
                            radius: 10
                            color: QvTheme.palette.raised
                            border.color: QvTheme.palette.line
                            RowLayout {
                                id: cardRow
                                anchors { fill: parent; margins: 10 }
                                spacing: 8
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 2
                                    Text {
                                        textFormat: Text.PlainText
                                        Layout.fillWidth: true
                                        text: card.modelData.name
                                        elide: Text.ElideRight
                                        color: QvTheme.palette.text
                                        font.pixelSize: 13
                                        font.weight: Font.Bold
                                    }
                                    QvLabel {
                                        visible: card.modelData.category !== undefined
                                        text: card.modelData.category || ""
                                        secondary: true
                                        font.pixelSize: 11
                                    }
                                    QvLabel {
                                        visible: !card.modelData.canManage
                                        text: QvTr.tr("Consultation uniquement.")
                                        secondary: true
                                        font.pixelSize: 11
                                    }
                                }
                                QvLayoutRepeater {
                                    model: card.modelData.canManage ? [["edit", QvTr.key("Modifier")], ["permissions", QvTr.key("Permissions")], ["delete", QvTr.key("Supprimer")]] : []
                                    delegate: QvButton {
                                        required property var modelData
                                        objectName: card.modelData.key + "-" + modelData[0]
                                        kind: "text"
                                        foreground: modelData[0] === "delete" ? QvTheme.data.error : QvTheme.data.textButtonForeground
                                        text: QvTr.tr(modelData[1])
                                        enabled: !section.model.busy
                                        onClicked: {
                                            if (modelData[0] === "edit")
                                                section.model.edit(group.modelData.group, card.modelData.id)
                                            else if (modelData[0] === "permissions")
                                                section.model.permissions(group.modelData.group, card.modelData.id)
                                            else
                                                section.model.askDeletion(group.modelData.group, card.modelData.id)
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // The deletion question, over the section; closing it otherwise answers nothing.
    Rectangle {
        anchors.fill: parent
        visible: !!section.model && section.model.question.title !== undefined
        color: Qt.rgba(0, 0, 0, 0.4)
        // Once answered, the keyboard comes back to the section, so that Escape reaches the dialog around it.
        onVisibleChanged: if (!visible && section.visible) Qt.callLater(() => section.forceActiveFocus())
        MouseArea { anchors.fill: parent; onClicked: section.model.answer(false) }
        QvDialog {
            objectName: "server-channels-delete-question"
            // Escape answers no, as "Annuler" does, rather than passing up and closing the settings around it.
            signal dismissed()
            onDismissed: section.model.answer(false)
            anchors.centerIn: parent
            preferredWidth: Math.min(420, section.width - 24)
            title: section.model && section.model.question.title ? section.model.question.title : ""
            QvLabel { width: parent.width; wrapMode: Text.Wrap; text: section.model && section.model.question.text ? section.model.question.text : "" }
            actions: [
                QvButton { kind: "text"; text: QvTr.tr("Annuler"); onClicked: section.model.answer(false) },
                QvButton { objectName: "server-channels-delete-confirm"; text: QvTr.tr("Supprimer"); onClicked: section.model.answer(true) }
            ]
        }
    }
}
