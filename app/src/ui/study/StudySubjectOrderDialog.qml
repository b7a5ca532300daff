import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Study

// The subjects' order, shared with the whole class: arrows move a subject by one place, the handles drag it.
QvDialog {
    id: dialog
    property QtObject dialogState
    property QtObject panel
    readonly property QtObject order: dialogState
    objectName: "study-order"
    title: QvTr.tr("Réorganiser les matières")
    preferredWidth: 580
    closable: !order.busy

    Connections {
        target: dialog.order
        function onScrollToTop() { Qt.callLater(() => list.positionViewAtBeginning()) }
    }

    ColumnLayout {
        width: parent.width
        spacing: 10
        Text {
            objectName: "study-order-error"
            visible: text !== ""
            Layout.fillWidth: true
            text: dialog.order.error
            textFormat: Text.PlainText
            color: QvTheme.data.error
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }
        Text {
            Layout.fillWidth: true
            text: QvTr.tr("Glissez les poignées ou utilisez les flèches. Cet ordre sera partagé avec toute la classe.")
            textFormat: Text.PlainText
            color: QvTheme.palette.muted
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }
        ListView {
            id: list
            objectName: "study-order-list"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, Math.max(80, Math.min(680, (dialog.Window.height || 720) - 48)) - 200)
            clip: true
            spacing: 6
            model: dialog.order.subjects
            delegate: Rectangle {
                id: row
                required property var modelData
                required property int index
                objectName: modelData.key
                width: ListView.view.width
                height: 56
                radius: 10
                color: QvTheme.palette.background
                border.color: QvTheme.palette.line
                RowLayout {
                    anchors { fill: parent; leftMargin: 4; rightMargin: 8 }
                    spacing: 8
                    Item {
                        Layout.preferredWidth: 36
                        Layout.preferredHeight: 48
                        QvIconButton {
                            anchors.fill: parent
                            padding: 6
                            icon.source: "qrc:/quorvane/study/icons/drag-handle.svg"
                            toolTip: QvTr.tr("Déplacer ") + row.modelData.name
                            enabled: !dialog.order.busy
                        }
                        DragHandler {
                            enabled: !dialog.order.busy
                            target: null
                            yAxis.enabled: true
                            xAxis.enabled: false
                            onActiveChanged: {
                                if (!active) {
                                    const to = Math.max(0, Math.min(list.count - 1, row.index + Math.round(translation.y / 62)))
                                    dialog.order.move(row.index, to)
                                }
                            }
                        }
                    }
                    Text {
                        Layout.fillWidth: true
                        text: row.modelData.label
                        textFormat: Text.PlainText
                        color: QvTheme.palette.text
                        font.pixelSize: 14
                        maximumLineCount: 2
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                    }
                    ColumnLayout {
                        spacing: 0
                        QvIconButton {
                            objectName: row.modelData.key + "-up"
                            implicitHeight: 24
                            implicitWidth: 32
                            padding: 2
                            icon.source: "qrc:/quorvane/study/icons/chevron-up.svg"
                            toolTip: QvTr.tr("Monter ") + row.modelData.name
                            enabled: !dialog.order.busy && row.index > 0
                            onClicked: dialog.order.move(row.index, row.index - 1)
                        }
                        QvIconButton {
                            objectName: row.modelData.key + "-down"
                            implicitHeight: 24
                            implicitWidth: 32
                            padding: 2
                            icon.source: "qrc:/quorvane/study/icons/chevron-down.svg"
                            toolTip: QvTr.tr("Descendre ") + row.modelData.name
                            enabled: !dialog.order.busy && row.index < list.count - 1
                            onClicked: dialog.order.move(row.index, row.index + 1)
                        }
                    }
                }
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            QvButton { kind: "text"; text: QvTr.tr("Annuler"); enabled: !dialog.order.busy; onClicked: dialog.close() }
            QvButton {
                objectName: "study-order-save"
                text: dialog.order.busy ? QvTr.tr("Enregistrement…") : QvTr.tr("Enregistrer l’ordre")
                enabled: dialog.order.canSave
                onClicked: dialog.order.save()
            }
        }
    }
}
