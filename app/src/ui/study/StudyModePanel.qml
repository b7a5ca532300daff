import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Controls.impl as CI
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Study

// The home section "Étude": the member's private classes, or one open class with its subjects and topics,
// and the buttons that open every study dialog. The state is `StudyPanelState`; server texts are plain text.
Item {
    id: panel
    objectName: "StudyModePanel"
    // The study invitation handed over by the home window; `inviteHandled` once it was taken up.
    property alias initialInvite: study.initialInvite
    signal inviteHandled(string invite)
    readonly property var colors: QvTheme.palette
    readonly property alias state: study

    StudyPanelState {
        id: study
        onInviteHandled: invite => panel.inviteHandled(invite)
        onDialogRequested: (kind, dialogState) => panel.openDialog(kind, dialogState)
    }

    function icon(name) {
        switch (name) {
        case "add": return "qrc:/quorvane/study/icons/plus.svg"
        case "link": return "qrc:/quorvane/study/icons/link.svg"
        case "back": return "qrc:/quorvane/study/icons/back.svg"
        case "group": return "qrc:/quorvane/study/icons/group.svg"
        case "edit": return "qrc:/quorvane/study/icons/edit.svg"
        case "delete": return "qrc:/quorvane/study/icons/delete.svg"
        case "leave": return "qrc:/quorvane/study/icons/exit.svg"
        case "refresh": return "qrc:/quorvane/study/icons/refresh.svg"
        case "school": return "qrc:/quorvane/study/icons/school.svg"
        case "swap": return "qrc:/quorvane/study/icons/swap-vert.svg"
        case "document": return "qrc:/quorvane/study/icons/document.svg"
        case "cards": return "qrc:/quorvane/study/icons/cards.svg"
        }
        return ""
    }

    function openDialog(kind, dialogState) {
        const components = { form: formDialog, topic: topicDialog, review: reviewDialog, invite: inviteDialog,
                             members: membersDialog, order: orderDialog }
        // Escape and a click outside close a dialog as its cancel button does; a dialog that is saving refuses
        // Escape (`closable`).
        const route = Qv.showDialog(panel, components[kind], { properties: { dialogState: dialogState, panel: study } })
        study.track(route, dialogState)
    }

    Component { id: formDialog; StudyFormDialog {} }
    Component { id: topicDialog; StudyTopicEditorDialog {} }
    Component { id: reviewDialog; StudyReviewDialog {} }
    Component { id: inviteDialog; StudyInviteDialog {} }
    Component { id: membersDialog; StudyMembersDialog {} }
    Component { id: orderDialog; StudySubjectOrderDialog {} }

    C.ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        clip: true
        ColumnLayout {
            id: content
            readonly property real margin: scroll.availableWidth < 430 ? 12 : 24
            x: Math.max(margin, (scroll.availableWidth - width) / 2)
            width: Math.min(1100, scroll.availableWidth - 2 * margin)
            spacing: 14

            Item { Layout.preferredHeight: content.margin - 14 }
            Text {
                objectName: "study-title"
                Layout.fillWidth: true
                text: study.title !== "" ? study.title : QvTr.tr("Étude")
                textFormat: Text.PlainText
                color: panel.colors.text
                font.pixelSize: 26
                font.weight: Font.ExtraBold
                font.family: QvTheme.data.fontFamily
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "study-subtitle"
                Layout.fillWidth: true
                text: study.subtitle !== "" ? study.subtitle
                      : QvTr.tr("Vos classes privées, documents et cartes de révision. Seuls les membres invités y ont accès.")
                textFormat: Text.PlainText
                color: panel.colors.muted
                font.pixelSize: 14
                font.family: QvTheme.data.fontFamily
                wrapMode: Text.Wrap
            }
            Flow {
                objectName: "study-header-buttons"
                Layout.fillWidth: true
                spacing: 8
                QvButton {
                    objectName: "study-create-class"
                    visible: !study.classOpen
                    text: QvTr.tr("Créer une classe")
                    icon.source: panel.icon("add")
                    enabled: !study.loading
                    onClicked: study.newClass()
                }
                QvButton {
                    objectName: "study-join-class"
                    visible: !study.classOpen
                    kind: "outlined"
                    text: QvTr.tr("Rejoindre une classe")
                    icon.source: panel.icon("link")
                    enabled: !study.loading
                    onClicked: study.join()
                }
                QvButton {
                    objectName: "study-all-classes"
                    visible: study.classOpen
                    kind: "outlined"
                    text: QvTr.tr("Toutes mes classes")
                    icon.source: panel.icon("back")
                    onClicked: study.showClasses()
                }
                QvButton {
                    objectName: "study-members"
                    visible: study.classOpen
                    kind: "outlined"
                    text: QvTr.tr("Membres")
                    icon.source: panel.icon("group")
                    onClicked: study.members()
                }
                QvButton {
                    objectName: "study-invite"
                    visible: study.classOpen && study.isOwner
                    kind: "outlined"
                    text: QvTr.tr("Inviter")
                    icon.source: panel.icon("link")
                    onClicked: study.invite()
                }
                QvButton {
                    objectName: "study-edit-class"
                    visible: study.classOpen && study.isOwner
                    kind: "outlined"
                    text: QvTr.tr("Modifier la classe")
                    icon.source: panel.icon("edit")
                    onClicked: study.editClass(true)
                }
                QvButton {
                    objectName: "study-delete-class"
                    visible: study.classOpen && study.isOwner
                    kind: "outlined"
                    text: QvTr.tr("Supprimer la classe")
                    icon.source: panel.icon("delete")
                    onClicked: study.deleteClass()
                }
                QvButton {
                    objectName: "study-leave-class"
                    visible: study.classOpen && !study.isOwner
                    kind: "outlined"
                    text: QvTr.tr("Quitter la classe")
                    icon.source: panel.icon("leave")
                    onClicked: study.leaveClass()
                }
                QvButton {
                    objectName: "study-refresh"
                    kind: "outlined"
                    text: QvTr.tr("Actualiser")
                    icon.source: panel.icon("refresh")
                    enabled: !study.loading
                    onClicked: study.refresh()
                }
            }
            Text {
                objectName: "study-error"
                visible: study.error !== ""
                Layout.fillWidth: true
                text: study.error
                textFormat: Text.PlainText
                color: QvTheme.data.error
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
            C.ProgressBar {
                objectName: "study-loading"
                visible: study.loading
                indeterminate: true
                Layout.fillWidth: true
            }

            // --- class list
            ColumnLayout {
                objectName: "study-empty"
                visible: !study.loading && !study.classOpen && study.classes.count === 0
                Layout.fillWidth: true
                Layout.topMargin: 30
                spacing: 10
                CI.IconImage {
                    Layout.alignment: Qt.AlignHCenter
                    source: panel.icon("school")
                    sourceSize: Qt.size(64, 64)
                    color: panel.colors.muted
                }
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: QvTr.tr("Un espace pour apprendre ensemble")
                    textFormat: Text.PlainText
                    color: panel.colors.text
                    font.pixelSize: 18
                    font.bold: true
                    wrapMode: Text.Wrap
                }
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: QvTr.tr("Créez votre première classe ou rejoignez celle de vos camarades avec une invitation.")
                    textFormat: Text.PlainText
                    color: panel.colors.muted
                    font.pixelSize: 14
                    wrapMode: Text.Wrap
                }
            }
            QvLayoutRepeater {
                model: !study.loading && !study.classOpen ? study.classes : null
                delegate: Rectangle {
                    id: classCard
                    required property var classId
                    required property string name
                    required property var description
                    required property var memberCount
                    required property var subjectCount
                    required property string roleLabel
                    objectName: "study-class-" + classId
                    Layout.fillWidth: true
                    implicitHeight: classRow.implicitHeight + 28
                    radius: 14
                    color: classArea.containsMouse ? QvTheme.data.highlight : panel.colors.raised
                    border.color: panel.colors.line
                    MouseArea {
                        id: classArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: study.openClass(classCard.classId)
                    }
                    RowLayout {
                        id: classRow
                        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 16 }
                        spacing: 14
                        CI.IconImage {
                            source: panel.icon("school")
                            sourceSize: Qt.size(30, 30)
                            color: panel.colors.accent
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 3
                            Text {
                                Layout.fillWidth: true
                                text: classCard.name
                                textFormat: Text.PlainText
                                color: panel.colors.text
                                font.pixelSize: 16
                                font.bold: true
                                elide: Text.ElideRight
                            }
                            Text {
                                Layout.fillWidth: true
                                text: classCard.description !== undefined ? classCard.description : QvTr.tr("Classe privée")
                                textFormat: Text.PlainText
                                color: panel.colors.muted
                                font.pixelSize: 13
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                            }
                            Text {
                                text: classCard.memberCount + QvTr.tr(" membres · ") + classCard.subjectCount + QvTr.tr(" matières")
                                textFormat: Text.PlainText
                                color: panel.colors.faint
                                font.pixelSize: 12
                            }
                        }
                        Text {
                            text: QvTr.tr(classCard.roleLabel)
                            textFormat: Text.PlainText
                            color: panel.colors.muted
                            font.pixelSize: 12
                            font.bold: true
                        }
                    }
                }
            }

            // --- class view
            Text {
                objectName: "study-role-line"
                visible: !study.loading && study.classOpen
                Layout.fillWidth: true
                text: study.canWrite ? QvTr.tr("Vous pouvez gérer les matières et les sujets.")
                                     : QvTr.tr("Lecture seule · Consultez les PDF et révisez les cartes.")
                textFormat: Text.PlainText
                color: panel.colors.muted
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
            Flow {
                visible: !study.loading && study.classOpen && study.canWrite
                Layout.fillWidth: true
                spacing: 8
                QvButton {
                    objectName: "study-add-subject"
                    text: QvTr.tr("Ajouter une matière")
                    icon.source: panel.icon("add")
                    onClicked: study.editSubject(0)
                }
                QvButton {
                    objectName: "study-reorder"
                    visible: study.canReorder
                    kind: "outlined"
                    text: QvTr.tr("Réorganiser les matières")
                    icon.source: panel.icon("swap")
                    onClicked: study.reorder()
                }
            }
            Text {
                objectName: "study-no-subject"
                visible: !study.loading && study.classOpen && study.subjects.count === 0
                text: QvTr.tr("Aucune matière pour le moment.")
                textFormat: Text.PlainText
                color: panel.colors.muted
                font.pixelSize: 14
            }
            QvLayoutRepeater {
                model: study.subjects
                delegate: Rectangle {
                    id: subjectCard
                    required property var subjectId
                    required property string heading
                    required property var topics
                    objectName: "study-subject-" + subjectId
                    Layout.fillWidth: true
                    implicitHeight: subjectColumn.implicitHeight + 32
                    radius: 14
                    color: panel.colors.raised
                    border.color: panel.colors.line
                    ColumnLayout {
                        id: subjectColumn
                        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
                        spacing: 8
                        Text {
                            Layout.fillWidth: true
                            text: subjectCard.heading
                            textFormat: Text.PlainText
                            color: panel.colors.text
                            font.pixelSize: 17
                            font.bold: true
                            font.family: QvTheme.data.fontFamily
                            wrapMode: Text.Wrap
                        }
                        Flow {
                            visible: study.canWrite
                            Layout.fillWidth: true
                            spacing: 6
                            QvButton { kind: "outlined"; text: QvTr.tr("Ajouter un sujet"); onClicked: study.editTopic(subjectCard.subjectId, 0) }
                            QvButton { kind: "outlined"; text: QvTr.tr("Modifier la matière"); onClicked: study.editSubject(subjectCard.subjectId) }
                            QvButton { kind: "outlined"; text: QvTr.tr("Supprimer"); onClicked: study.deleteSubject(subjectCard.subjectId) }
                        }
                        Text {
                            visible: subjectCard.topics.length === 0
                            text: QvTr.tr("Aucun sujet dans cette matière.")
                            textFormat: Text.PlainText
                            color: panel.colors.muted
                            font.pixelSize: 13
                        }
                        QvLayoutRepeater {
                            model: subjectCard.topics
                            delegate: Rectangle {
                                id: topicTile
                                required property var modelData
                                property bool expanded: study.topicExpanded(modelData.key)
                                objectName: modelData.key
                                Layout.fillWidth: true
                                implicitHeight: topicColumn.implicitHeight + 16
                                radius: 10
                                color: panel.colors.background
                                ColumnLayout {
                                    id: topicColumn
                                    anchors { left: parent.left; right: parent.right; top: parent.top; margins: 8 }
                                    spacing: 8
                                    Item {
                                        Layout.fillWidth: true
                                        implicitHeight: 36
                                        MouseArea {
                                            objectName: topicTile.modelData.key + "-header"
                                            anchors.fill: parent
                                            cursorShape: Qt.PointingHandCursor
                                            onClicked: {
                                                topicTile.expanded = !topicTile.expanded
                                                study.setTopicExpanded(topicTile.modelData.key, topicTile.expanded)
                                            }
                                        }
                                        RowLayout {
                                            anchors { fill: parent; leftMargin: 8; rightMargin: 8 }
                                            CI.IconImage {
                                                source: panel.icon(topicTile.modelData.isPdf ? "document" : "cards")
                                                sourceSize: Qt.size(20, 20)
                                                color: panel.colors.muted
                                            }
                                            Text {
                                                Layout.fillWidth: true
                                                text: topicTile.modelData.title
                                                textFormat: Text.PlainText
                                                color: panel.colors.text
                                                font.pixelSize: 14
                                                font.bold: true
                                                elide: Text.ElideRight
                                            }
                                            CI.IconImage {
                                                source: topicTile.expanded ? "qrc:/quorvane/study/icons/chevron-up.svg"
                                                                           : "qrc:/quorvane/study/icons/chevron-down.svg"
                                                sourceSize: Qt.size(18, 18)
                                                color: panel.colors.muted
                                            }
                                        }
                                    }
                                    Text {
                                        visible: topicTile.expanded
                                        Layout.leftMargin: 8
                                        text: topicTile.modelData.isPdf
                                              ? QvTr.tr("PDF · ") + (topicTile.modelData.pdfName !== undefined ? topicTile.modelData.pdfName : QvTr.tr("Document privé"))
                                              : topicTile.modelData.cardCount + QvTr.tr(" cartes de révision")
                                        textFormat: Text.PlainText
                                        color: panel.colors.muted
                                        font.pixelSize: 13
                                    }
                                    Flow {
                                        visible: topicTile.expanded
                                        Layout.fillWidth: true
                                        Layout.leftMargin: 8
                                        Layout.bottomMargin: 4
                                        spacing: 6
                                        QvButton {
                                            objectName: topicTile.modelData.key + "-open"
                                            text: topicTile.modelData.isPdf ? QvTr.tr("Ouvrir le PDF") : QvTr.tr("Réviser")
                                            icon.source: panel.icon(topicTile.modelData.isPdf ? "document" : "cards")
                                            onClicked: topicTile.modelData.isPdf ? study.openPdf(topicTile.modelData.id)
                                                                                 : study.review(topicTile.modelData.id)
                                        }
                                        QvButton {
                                            visible: study.canWrite
                                            kind: "outlined"
                                            text: QvTr.tr("Modifier")
                                            onClicked: study.editTopic(subjectCard.subjectId, topicTile.modelData.id)
                                        }
                                        QvButton {
                                            visible: study.canWrite
                                            kind: "outlined"
                                            text: QvTr.tr("Supprimer")
                                            onClicked: study.deleteTopic(subjectCard.subjectId, topicTile.modelData.id)
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
            Item { Layout.preferredHeight: content.margin }
        }
    }
}
