import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Controls.impl
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// The notification centre: the "Non lues" filter, refresh and mark-all, the entries with their own
// mark button, and the empty, unavailable and footer texts. Masked as a whole in streamer mode.
Item {
    id: dialog
    required property QtObject panel
    signal closeRequested()
    implicitWidth: 760
    implicitHeight: 600

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.topMargin: 14
            Layout.rightMargin: 8
            Text {
                objectName: "notification-centre-title"
                Layout.fillWidth: true
                text: QvTr.tr("Centre de notifications")
                color: QvTheme.palette.text
                textFormat: Text.PlainText
                font.pixelSize: 19
                font.weight: Font.ExtraBold
                font.family: QvTheme.data.fontFamily
                elide: Text.ElideRight
            }
            QvIconButton {
                objectName: "notification-centre-close"
                icon.source: "qrc:/quorvane/notifications/icons/close.svg"
                toolTip: QvTr.tr("Fermer")
                onClicked: dialog.closeRequested()
            }
        }
        StreamerSensitive {
            Layout.fillWidth: true
            Layout.fillHeight: true
            kind: QvStreamerMode.Private
            message: QvTr.tr("Notifications masquées — mode streamer")
            ColumnLayout {
                visible: dialog.panel.shown
                width: parent.width
                height: parent.height
                spacing: 0
                Flow {
                    Layout.fillWidth: true
                    Layout.margins: 16
                    spacing: 10
                    C.Button {
                        id: unreadChip
                        objectName: "notification-unread-filter"
                        checkable: true
                        checked: dialog.panel.unreadOnly
                        onToggled: dialog.panel.unreadOnly = checked
                        padding: 8
                        contentItem: Text {
                            text: QvTr.tr("Non lues")
                            color: unreadChip.checked ? QvTheme.data.onPrimaryContainer : QvTheme.palette.text
                            textFormat: Text.PlainText
                            font.pixelSize: 13
                            font.family: QvTheme.data.fontFamily
                        }
                        background: Rectangle {
                            radius: 8
                            color: unreadChip.checked ? QvTheme.data.primaryContainer : "transparent"
                            border.color: QvTheme.palette.line
                        }
                    }
                    QvButton {
                        objectName: "notification-refresh"
                        kind: "text"
                        icon.source: "qrc:/quorvane/notifications/icons/refresh.svg"
                        text: QvTr.tr("Actualiser")
                        enabled: dialog.panel.refreshEnabled
                        onClicked: dialog.panel.refresh()
                    }
                    QvButton {
                        objectName: "notification-mark-all"
                        kind: "text"
                        text: QvTr.tr("Marquer les notifications affichées comme lues")
                        enabled: dialog.panel.markAllEnabled
                        onClicked: dialog.panel.markAll()
                    }
                }
                C.ProgressBar {
                    objectName: "notification-loading"
                    visible: dialog.panel.loading
                    indeterminate: true
                    Layout.fillWidth: true
                    Layout.preferredHeight: 3
                }
                Text {
                    objectName: "notification-centre-error"
                    visible: text !== ""
                    text: QvTr.tr(dialog.panel.centreError)
                    color: QvTheme.data.error
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                }
                Text {
                    objectName: "notification-panel-error"
                    visible: text !== ""
                    text: QvTr.tr(dialog.panel.error)
                    color: QvTheme.data.error
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                }
                ListView {
                    objectName: "notification-list"
                    visible: dialog.panel.body === "list"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    spacing: 6
                    leftMargin: 12; rightMargin: 12; topMargin: 12; bottomMargin: 12
                    model: dialog.panel.entries
                    delegate: Rectangle {
                        id: row
                        required property var modelData
                        objectName: "notification-" + modelData.id
                        width: ListView.view.width - 24
                        height: Math.max(64, rowLayout.implicitHeight + 20)
                        radius: 12
                        color: modelData.read ? QvTheme.data.surface
                                              : Qt.rgba(QvTheme.data.primaryContainer.r, QvTheme.data.primaryContainer.g,
                                                        QvTheme.data.primaryContainer.b, 0.25)
                        MouseArea {
                            anchors.fill: parent
                            enabled: !dialog.panel.opening
                            cursorShape: Qt.PointingHandCursor
                            onClicked: dialog.panel.open(row.modelData.id)
                        }
                        RowLayout {
                            id: rowLayout
                            anchors { fill: parent; leftMargin: 14; rightMargin: 8 }
                            spacing: 14
                            // Drawn in the text colour: the icon files are black strokes.
                            IconImage {
                                objectName: "notification-kind-" + row.modelData.id
                                source: "qrc:/quorvane/notifications/icons/" + (row.modelData.kind === "mention" ? "at"
                                        : row.modelData.kind === "reply" ? "reply"
                                        : row.modelData.kind === "friend_request" ? "person-add" : "event") + ".svg"
                                sourceSize: Qt.size(22, 22)
                                color: QvTheme.palette.text
                                Layout.preferredWidth: 22
                                Layout.preferredHeight: 22
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Text {
                                    text: row.modelData.title
                                    color: QvTheme.palette.text
                                    textFormat: Text.PlainText
                                    font.pixelSize: 15
                                    font.weight: row.modelData.read ? Font.Normal : Font.Bold
                                    font.family: QvTheme.data.fontFamily
                                    elide: Text.ElideRight
                                    Layout.fillWidth: true
                                }
                                Text {
                                    text: row.modelData.body + "\n" + row.modelData.time
                                    color: QvTheme.palette.muted
                                    textFormat: Text.PlainText
                                    font.pixelSize: 13
                                    font.family: QvTheme.data.fontFamily
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 3
                                    elide: Text.ElideRight
                                    Layout.fillWidth: true
                                }
                            }
                            QvIconButton {
                                objectName: "notification-mark-" + row.modelData.id
                                visible: !row.modelData.read
                                enabled: !dialog.panel.marking
                                icon.source: "qrc:/quorvane/notifications/icons/check.svg"
                                toolTip: QvTr.tr("Marquer comme lue")
                                onClicked: dialog.panel.markRead(row.modelData.id)
                            }
                        }
                    }
                    footer: Text {
                        objectName: "notification-footer"
                        width: ListView.view.width - 24
                        textFormat: Text.PlainText
                        topPadding: 12; bottomPadding: 12; leftPadding: 12
                        text: QvTr.tr(dialog.panel.footerText)
                        color: QvTheme.palette.muted
                        font.pixelSize: 12
                        font.family: QvTheme.data.fontFamily
                        wrapMode: Text.Wrap
                    }
                }
                Item {
                    visible: dialog.panel.body !== "list"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Text {
                        objectName: "notification-empty"
                        anchors { fill: parent; margins: 24 }
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        wrapMode: Text.Wrap
                        text: dialog.panel.body === "unavailable"
                              ? QvTr.tr("Le centre de notifications nécessite la mise à jour du serveur (migration 074).")
                              : QvTr.tr(dialog.panel.emptyText)
                        color: QvTheme.palette.muted
                        font.pixelSize: 15
                        font.family: QvTheme.data.fontFamily
                    }
                }
            }
        }
    }
}
