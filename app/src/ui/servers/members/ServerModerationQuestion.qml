import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// The open question of a moderation dialog (a confirmation, the ban reason, the invitation limits or the
// new owner), over the dialog. Only the confirming button or a picked row consents; "Annuler" and a click
// beside it answer no.
Item {
    id: overlay
    property var model: null
    readonly property var question: model ? model.question : ({})
    readonly property bool open: question && question.title !== undefined
    anchors.fill: parent
    visible: open
    z: 10
    // The question takes the keyboard as it opens: Escape then answers no, as "Annuler" does; once answered,
    // the dialog under it takes it back.
    onOpenChanged: {
        if (open)
            frame.takeKeyboard()
        else if (overlay.parent && typeof overlay.parent.takeKeyboard === "function")
            overlay.parent.takeKeyboard()
    }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.35)
        radius: 14
        MouseArea { anchors.fill: parent; onClicked: overlay.model.answer(false, []) }
    }
    QvDialog {
        id: frame
        objectName: "moderation-question"
        function closeRequested() { overlay.model.answer(false, []) }
        anchors.centerIn: parent
        preferredWidth: Math.min(overlay.open && overlay.question.choices !== undefined ? 380 : 420, overlay.width - 24)
        title: overlay.open ? overlay.question.title : ""
        ColumnLayout {
            width: parent.width
            spacing: 10
            QvLabel {
                visible: overlay.open && (overlay.question.text || "") !== ""
                text: overlay.open ? (overlay.question.text || "") : ""
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            QvLayoutRepeater {
                id: fields
                model: overlay.open ? (overlay.question.fields || []) : []
                delegate: ColumnLayout {
                    required property var modelData
                    required property int index
                    property alias text: input.text
                    Layout.fillWidth: true
                    spacing: 4
                    QvLabel { text: modelData.label; secondary: true }
                    QvTextField {
                        id: input
                        objectName: "question-field-" + index
                        Layout.fillWidth: true
                        text: modelData.text || ""
                        maxCodePoints: modelData.maxLength || -1
                        inputMethodHints: modelData.digits ? Qt.ImhDigitsOnly : Qt.ImhNone
                        focus: index === 0
                    }
                    QvLabel {
                        visible: !!modelData.maxLength
                        text: Qv.codePointCount(input.text) + " / " + (modelData.maxLength || 0)
                        secondary: true
                        font.pixelSize: 11
                        Layout.alignment: Qt.AlignRight
                    }
                }
            }
            QvLayoutRepeater {
                model: overlay.open ? (overlay.question.choices || []) : []
                delegate: QvButton {
                    required property var modelData
                    objectName: "question-choice-" + modelData.id
                    kind: "text"
                    text: modelData.title
                    Layout.fillWidth: true
                    onClicked: overlay.model.answer(true, [modelData.id])
                }
            }
        }
        actions: [
            QvButton { objectName: "question-cancel"; kind: "text"; text: QvTr.tr("Annuler"); onClicked: overlay.model.answer(false, []) },
            QvButton {
                objectName: "question-confirm"
                visible: overlay.open && overlay.question.confirm !== undefined
                text: overlay.open ? (overlay.question.confirm || "") : ""
                onClicked: {
                    const values = []
                    for (let i = 0; i < fields.count; ++i)
                        values.push(fields.itemAt(i).text)
                    overlay.model.answer(true, values)
                }
            }
        ]
    }
}
