import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Communities

// Creating a thread in a forum channel, or editing the title and first message of one's own thread. Closes
// with the server's reply after a save; cannot be left while saving; shows the access notice instead of the
// fields once the opener's permission is gone.
QvDialog {
    id: dialog
    property QtObject opener
    readonly property alias editorState: editor
    objectName: "forum-subject-editor"
    title: editor.editing ? QvTr.tr("Modifier mon sujet") : QvTr.tr("Créer un sujet")
    preferredWidth: 568
    closable: !editor.saving

    ForumSubjectEditorState {
        id: editor
        opener: dialog.opener
        onFinished: (reply) => dialog.close(reply)
    }
    Component.onDestruction: editor.dispose()

    Flickable {
        width: parent.width
        implicitHeight: Math.min(content.implicitHeight, 460)
        height: implicitHeight
        contentHeight: content.implicitHeight
        clip: true
        C.ScrollBar.vertical: C.ScrollBar {}
        ColumnLayout {
            id: content
            width: Math.min(parent.width, 520)
            spacing: 8
            Text {
                objectName: "forum-editor-denied"
                Layout.fillWidth: true
                visible: !editor.allowed
                wrapMode: Text.Wrap
                text: QvTr.tr("Votre accès au sujet a changé. Fermez cet éditeur.")
                textFormat: Text.PlainText
                color: QvTheme.palette.text
                font.family: QvTheme.data.fontFamily
            }
            ColumnLayout {
                visible: editor.allowed
                Layout.fillWidth: true
                spacing: 6
                QvLabel { text: QvTr.tr("Titre du sujet"); secondary: true }
                QvTextField {
                    id: titleField
                    objectName: "forum-editor-title"
                    Layout.fillWidth: true
                    enabled: !editor.saving
                    text: editor.title
                    focus: true
                    onTextEdited: {
                        editor.title = text
                        if (editor.title !== text)
                            text = editor.title
                    }
                    Component.onCompleted: forceActiveFocus()
                }
                QvLabel { Layout.alignment: Qt.AlignRight; secondary: true; font.pixelSize: 11; text: editor.titleLength + "/120" }
                QvLabel { text: QvTr.tr("Premier message"); secondary: true }
                Rectangle {
                    Layout.fillWidth: true
                    readonly property real lineHeight: bodyField.font.pixelSize * 1.45
                    Layout.preferredHeight: Math.max(3, Math.min(8, bodyField.lineCount)) * lineHeight + 22
                    radius: 10
                    color: QvTheme.palette.panel
                    border.color: bodyField.activeFocus ? QvTheme.palette.accent : QvTheme.palette.line
                    Flickable {
                        anchors.fill: parent
                        anchors.margins: 11
                        contentHeight: bodyField.implicitHeight
                        clip: true
                        C.TextArea.flickable: C.TextArea {
                            id: bodyField
                            objectName: "forum-editor-content"
                            padding: 0
                            textFormat: TextEdit.PlainText
                            enabled: !editor.saving
                            wrapMode: TextEdit.Wrap
                            text: editor.content
                            color: QvTheme.palette.text
                            font.family: QvTheme.data.fontFamily
                            font.pixelSize: 14
                            background: null
                            onTextChanged: {
                                editor.content = text
                                if (editor.content !== text)
                                    text = editor.content
                            }
                        }
                    }
                }
                QvLabel { Layout.alignment: Qt.AlignRight; secondary: true; font.pixelSize: 11; text: editor.contentLength + "/12000" }
            }
            Text {
                objectName: "forum-editor-error"
                Layout.fillWidth: true
                visible: editor.errorText !== ""
                wrapMode: Text.Wrap
                text: QvTr.tr(editor.errorText)
                textFormat: Text.PlainText
                color: QvTheme.data.error
                font.family: QvTheme.data.fontFamily
            }
        }
    }
    actions: [
        QvButton {
            objectName: "forum-editor-cancel"
            kind: "text"
            enabled: !editor.saving
            text: QvTr.tr("Annuler")
            onClicked: dialog.close(undefined)
        },
        QvButton {
            objectName: "forum-editor-save"
            enabled: !editor.saving && editor.allowed
            text: editor.saving ? QvTr.tr("Enregistrement…") : editor.editing ? QvTr.tr("Enregistrer") : QvTr.tr("Publier le sujet")
            onClicked: editor.save()
        }
    ]
}
