import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// "Modifier" opens the listing editor; "Supprimer" asks first, then deletes the listing for every member.
RowLayout {
    id: actions
    required property QtObject page
    required property var entry
    spacing: 8

    QvButton {
        objectName: "server-post-edit"
        kind: "text"
        text: QvTr.asWritten("Modifier")
        icon.source: "qrc:/quorvane/communities/listings/icons/edit.svg"
        onClicked: Qv.showDialog(actions, editor, { properties: { entry: actions.entry } })
    }
    QvButton {
        objectName: "server-post-delete"
        kind: "text"
        text: QvTr.asWritten("Supprimer")
        icon.source: "qrc:/quorvane/communities/listings/icons/delete.svg"
        onClicked: {
            const route = Qv.showDialog(actions, confirm, {})
            if (route) {
                const page = actions.page
                const entry = actions.entry
                route.then(answer => { if (answer === true && page) page.deletePost(entry) })
            }
        }
    }
    Component { id: editor; ServerPostEditorDialog {} }
    Component {
        id: confirm
        QvDialog {
            id: question
            objectName: "server-post-delete-confirm"
            title: QvTr.asWritten("Supprimer le service ?")
            Text {
                width: parent.width
                text: actions.page.deleteQuestion(actions.entry)
                textFormat: Text.PlainText
                color: QvTheme.palette.muted
                wrapMode: Text.Wrap
            }
            actions: [
                QvButton { kind: "text"; text: QvTr.asWritten("Annuler"); onClicked: question.close(false) },
                QvButton { objectName: "server-post-delete-yes"; text: QvTr.asWritten("Supprimer"); onClicked: question.close(true) }
            ]
        }
    }
}
