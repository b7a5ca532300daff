import QtQuick
import QtQuick.Controls.Basic as C
import Quorvane.L10n
import QtQuick.Layouts
import Quorvane.Foundation

// The release notes of the installed version. The texts scroll in the height the window leaves and the actions
// stay under them; "Compris" closes it, and the root tells that apart from a dismissal (the barrier, Escape) or
// a close by its gate.
Rectangle {
    id: dialog
    property QvRoute route
    required property var document
    required property string installedVersion
    // Opens the detailed notes ("Notes détaillées").
    required property QtObject root
    objectName: "whats-new-dialog"

    implicitWidth: 520 + 48
    implicitHeight: column.implicitHeight + actionRow.implicitHeight + 22 + 48
    color: QvTheme.palette.raised
    radius: 14
    border.color: QvTheme.palette.line

    // The dialog takes the keyboard as it opens, so that Escape reaches its navigator and dismisses it as a
    // click on the barrier does.
    focus: true
    Component.onCompleted: Qt.callLater(() => dialog.forceActiveFocus())

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 22
        Flickable {
            objectName: "whats-new-scroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: column.implicitHeight
            Layout.minimumHeight: 40
            contentHeight: column.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            C.ScrollBar.vertical: C.ScrollBar {}
            ColumnLayout {
                id: column
                width: parent.width
                spacing: 0
                Text {
                    textFormat: Text.PlainText
                    objectName: "whats-new-heading"
                    Layout.fillWidth: true
                    text: QvTr.tr("Quoi de neuf ?")
                    color: QvTheme.palette.text
                    font.pixelSize: 18
                    font.weight: Font.ExtraBold
                    font.family: QvTheme.data.fontFamily
                    wrapMode: Text.Wrap
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "whats-new-version"
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    text: QvTr.tr("Version installée : {version}", { version: dialog.installedVersion })
                    color: QvTheme.palette.muted
                    font.pixelSize: 12
                    font.family: QvTheme.data.fontFamily
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "whats-new-title"
                    Layout.fillWidth: true
                    Layout.topMargin: 18
                    text: dialog.document.title
                    color: QvTheme.palette.text
                    font.pixelSize: 17
                    font.weight: Font.Bold
                    font.family: QvTheme.data.fontFamily
                    wrapMode: Text.Wrap
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "whats-new-summary"
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    text: dialog.document.summary
                    color: QvTheme.palette.text
                    lineHeight: 1.5
                    font.pixelSize: 14
                    font.family: QvTheme.data.fontFamily
                    wrapMode: Text.Wrap
                }
                QvLayoutRepeater {
                    model: dialog.document.items
                    delegate: ColumnLayout {
                        required property var modelData
                        Layout.fillWidth: true
                        Layout.topMargin: 14
                        spacing: 4
                        Text {
                            textFormat: Text.PlainText
                            objectName: "whats-new-item-title"
                            Layout.fillWidth: true
                            text: modelData.title
                            color: QvTheme.palette.text
                            font.pixelSize: 14
                            font.weight: 700
                            font.family: QvTheme.data.fontFamily
                            wrapMode: Text.Wrap
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "whats-new-item-description"
                            Layout.fillWidth: true
                            text: modelData.description
                            color: QvTheme.palette.muted
                            lineHeight: 1.5
                            font.pixelSize: 14
                            font.family: QvTheme.data.fontFamily
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }
        }
        RowLayout {
            id: actionRow
            objectName: "whats-new-actions"
            Layout.alignment: Qt.AlignRight
            Layout.minimumHeight: implicitHeight
            spacing: 8
            QvButton {
                objectName: "whats-new-details"
                kind: "text"
                icon.source: "qrc:/quorvane/shell/icons/open-new.svg"
                text: QvTr.tr("Notes détaillées")
                onClicked: dialog.root.openReleaseNotesDetails(dialog)
            }
            QvButton {
                objectName: "whats-new-done"
                text: QvTr.tr("Compris")
                onClicked: if (dialog.route) dialog.route.close(true)
            }
        }
    }
}
