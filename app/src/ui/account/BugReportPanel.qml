import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Account

// "Signaler un bug": the report form, then the member's reports (or everyone's, for administrators) with
// their follow-up. Every text is shown as written.
Item {
    id: panel
    property var memberId: 0
    property bool isAdmin: false
    property var offeredDiagnostics: ({})
    objectName: "bug-report-panel"

    BugReportPanelModel {
        id: bug
        isAdmin: panel.isAdmin
        memberId: panel.memberId
    }
    Component.onCompleted: bug.resolveDiagnostics(panel.offeredDiagnostics, panel.Window.width, panel.Window.height)
    Component.onDestruction: bug.dispose()

    readonly property var fieldRows: [
        { key: "title", label: QvTr.asWritten("Titre"), max: 160, lines: 2 },
        { key: "description", label: QvTr.asWritten("Description"), max: 8000, lines: 6 },
        { key: "steps", label: QvTr.asWritten("Étapes pour reproduire (facultatif)"), max: 4000, lines: 6 },
        { key: "expected", label: QvTr.asWritten("Résultat attendu (facultatif)"), max: 4000, lines: 6 },
        { key: "actual", label: QvTr.asWritten("Résultat constaté (facultatif)"), max: 4000, lines: 6 }
    ]

    Component { id: followUpDialog; BugReportFollowUpDialog {} }
    Component { id: captureDialog; BugReportCaptureDialog {} }

    C.ScrollView {
        objectName: "bug-report-scroll"
        anchors.fill: parent
        contentWidth: availableWidth
        clip: true
        ColumnLayout {
            width: parent.width
            spacing: 10
            Text {
                Layout.fillWidth: true
                text: QvTr.asWritten("Signaler un bug")
                textFormat: Text.PlainText
                color: QvTheme.palette.text
                font.pixelSize: 18
                font.weight: Font.Bold
                font.family: QvTheme.data.fontFamily
            }
            Text {
                Layout.fillWidth: true
                text: QvTr.asWritten("Décrivez un problème de fonctionnement. Pour un contenu ou un comportement, utilisez la modération. Ne joignez aucun mot de passe, message privé ou donnée personnelle. Aucune capture n’est prise automatiquement.")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: QvTheme.palette.muted
                font.pixelSize: 13
                font.family: QvTheme.data.fontFamily
            }
            Text {
                objectName: "bug-report-header"
                Layout.fillWidth: true
                text: bug.headerLine
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: QvTheme.palette.muted
                font.pixelSize: 13
                font.family: QvTheme.data.fontFamily
            }
            QvLayoutRepeater {
                model: panel.fieldRows
                delegate: ColumnLayout {
                    required property var modelData
                    Layout.fillWidth: true
                    spacing: 4
                    QvLabel { text: modelData.label; secondary: true }
                    C.TextArea {
                        id: area
                        objectName: "bug-" + modelData.key
                        Layout.fillWidth: true
                        Layout.preferredHeight: Math.max(modelData.lines === 2 ? 44 : 64, Math.min(modelData.lines * 20 + 24, implicitHeight))
                        enabled: !bug.locked
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.Wrap
                        text: bug.fields[modelData.key] || ""
                        onTextChanged: {
                            Qv.limitCodePoints(area, modelData.max)
                            if (text !== (bug.fields[modelData.key] || ""))
                                bug.setField(modelData.key, text)
                        }
                        color: QvTheme.palette.text
                        font.pixelSize: 13
                        font.family: QvTheme.data.fontFamily
                        background: Rectangle {
                            radius: 10
                            color: QvTheme.palette.background
                            border.color: area.activeFocus ? QvTheme.palette.accent : QvTheme.palette.line
                        }
                    }
                    Text {
                        Layout.alignment: Qt.AlignRight
                        text: Qv.codePointCount(area.text) + " / " + modelData.max
                        textFormat: Text.PlainText
                        color: QvTheme.palette.faint
                        font.pixelSize: 11
                        font.family: QvTheme.data.fontFamily
                    }
                }
            }
            Text {
                Layout.fillWidth: true
                text: QvTr.asWritten("Diagnostic facultatif")
                textFormat: Text.PlainText
                color: QvTheme.palette.text
                font.pixelSize: 15
                font.weight: Font.DemiBold
                font.family: QvTheme.data.fontFamily
            }
            Text {
                Layout.fillWidth: true
                text: QvTr.asWritten("Voici exactement les informations proposées. Elles ne seront envoyées que si vous cochez la case. Aucun contenu de discussion, cookie, jeton, e-mail, IP ou chemin local n’est collecté.")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: QvTheme.palette.muted
                font.pixelSize: 13
                font.family: QvTheme.data.fontFamily
            }
            TextEdit {
                objectName: "bug-diagnostic-preview"
                Layout.fillWidth: true
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                text: bug.diagnosticsPreview
                color: QvTheme.palette.text
                font.pixelSize: 12
                font.family: "monospace"
            }
            QvCheckBox {
                objectName: "bug-consent"
                enabled: !bug.locked
                checked: bug.consent
                text: QvTr.asWritten("J’accepte de joindre ce diagnostic affiché.")
                onToggled: bug.consent = checked
            }
            Text {
                Layout.fillWidth: true
                text: QvTr.asWritten("Capture facultative : PNG, JPEG ou WebP, 3 Mio maximum. Visible uniquement par vous et les administrateurs.")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: QvTheme.palette.muted
                font.pixelSize: 13
                font.family: QvTheme.data.fontFamily
            }
            Image {
                id: preview
                objectName: "bug-screenshot-preview"
                visible: bug.hasScreenshot && status !== Image.Error
                Layout.preferredHeight: 180
                Layout.fillWidth: true
                fillMode: Image.PreserveAspectFit
                horizontalAlignment: Image.AlignLeft
                sourceSize.width: 640
                cache: false
                source: bug.screenshotPreview
            }
            Text {
                visible: bug.hasScreenshot && preview.status === Image.Error
                text: QvTr.asWritten("Aperçu illisible : retirez cette image.")
                textFormat: Text.PlainText
                color: QvTheme.data.error
                font.pixelSize: 13
                font.family: QvTheme.data.fontFamily
            }
            Flow {
                Layout.fillWidth: true
                spacing: 8
                QvButton {
                    objectName: "bug-pick"
                    kind: "outlined"
                    enabled: !bug.locked
                    text: bug.reading ? QvTr.asWritten("Lecture…") : QvTr.asWritten("Joindre une capture")
                    onClicked: bug.pick()
                }
                QvButton {
                    objectName: "bug-remove-screenshot"
                    kind: "text"
                    visible: bug.hasScreenshot
                    enabled: !bug.locked
                    text: QvTr.asWritten("Retirer la capture")
                    onClicked: bug.removeScreenshot()
                }
                QvButton {
                    objectName: "bug-submit"
                    enabled: !bug.submitting && !bug.reading
                    text: bug.submitText
                    onClicked: bug.submit()
                }
                QvButton {
                    objectName: "bug-abandon"
                    kind: "text"
                    visible: bug.pending
                    enabled: !bug.submitting
                    text: QvTr.asWritten("Abandonner cet essai et modifier")
                    onClicked: bug.abandon()
                }
            }
            Text {
                objectName: "bug-notice"
                Layout.fillWidth: true
                visible: text !== ""
                text: bug.notice
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: QvTheme.palette.text
                font.pixelSize: 13
                font.family: QvTheme.data.fontFamily
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
            Rectangle { Layout.fillWidth: true; height: 1; color: QvTheme.palette.line }

            // --- the reports
            Text {
                objectName: "bug-list-title"
                Layout.fillWidth: true
                text: bug.adminView && bug.isAdmin ? QvTr.asWritten("Tous les signalements") : QvTr.asWritten("Mes signalements")
                textFormat: Text.PlainText
                color: QvTheme.palette.text
                font.pixelSize: 16
                font.weight: Font.Bold
                font.family: QvTheme.data.fontFamily
            }
            Flow {
                Layout.fillWidth: true
                spacing: 8
                QvButton {
                    objectName: "bug-list-refresh"
                    kind: "outlined"
                    enabled: !bug.loading && !bug.submitting
                    text: QvTr.asWritten("Actualiser")
                    onClicked: bug.load(false)
                }
                QvButton {
                    objectName: "bug-list-admin-toggle"
                    kind: "outlined"
                    visible: bug.isAdmin
                    enabled: !bug.loading && !bug.submitting
                    text: bug.adminView ? QvTr.asWritten("Voir mes signalements") : QvTr.asWritten("Tous les signalements (administration)")
                    onClicked: bug.toggleAdminView()
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                QvLabel { text: QvTr.asWritten("Filtrer par statut"); secondary: true }
                QvComboBox {
                    objectName: "bug-list-filter"
                    Layout.fillWidth: true
                    enabled: !bug.loading && !bug.submitting
                    readonly property var options: [{ label: QvTr.asWritten("Tous les statuts"), value: "" }].concat(bug.statusOptions())
                    model: options
                    textRole: "label"
                    valueRole: "value"
                    currentIndex: {
                        for (let i = 0; i < options.length; ++i)
                            if (options[i].value === panel.filterValue)
                                return i
                        return 0
                    }
                    onActivated: i => bug.setStatusFilter(options[i].value)
                }
            }
            C.BusyIndicator { visible: bug.loading; running: bug.loading; Layout.preferredHeight: 32; Layout.preferredWidth: 32 }
            Text {
                objectName: "bug-list-empty"
                visible: !bug.loading && bug.reports.length === 0
                text: QvTr.asWritten("Aucun signalement pour ce filtre.")
                textFormat: Text.PlainText
                color: QvTheme.palette.muted
                font.pixelSize: 13
                font.family: QvTheme.data.fontFamily
            }
            QvLayoutRepeater {
                model: bug.reports
                delegate: Rectangle {
                    required property var modelData
                    required property int index
                    objectName: "bug-report-" + index
                    Layout.fillWidth: true
                    implicitHeight: card.implicitHeight + 24
                    radius: 12
                    color: QvTheme.palette.background
                    border.color: QvTheme.palette.line
                    ColumnLayout {
                        id: card
                        anchors.fill: parent
                        anchors.margins: 12
                        spacing: 4
                        Text {
                            Layout.fillWidth: true
                            text: modelData.heading
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: QvTheme.palette.text
                            font.pixelSize: 14
                            font.weight: Font.Bold
                            font.family: QvTheme.data.fontFamily
                        }
                        Text {
                            Layout.fillWidth: true
                            text: modelData.statusLine
                            textFormat: Text.PlainText
                            color: QvTheme.palette.muted
                            font.pixelSize: 12
                            font.family: QvTheme.data.fontFamily
                        }
                        QvLayoutRepeater {
                            model: modelData.sections
                            delegate: ColumnLayout {
                                required property var modelData
                                Layout.fillWidth: true
                                spacing: 2
                                Text {
                                    text: modelData.label
                                    textFormat: Text.PlainText
                                    color: QvTheme.palette.text
                                    font.pixelSize: 12
                                    font.weight: Font.DemiBold
                                    font.family: QvTheme.data.fontFamily
                                }
                                TextEdit {
                                    Layout.fillWidth: true
                                    readOnly: true
                                    selectByMouse: true
                                    textFormat: TextEdit.PlainText
                                    wrapMode: TextEdit.Wrap
                                    text: modelData.value
                                    color: QvTheme.palette.text
                                    font.pixelSize: 12
                                    font.family: QvTheme.data.fontFamily
                                }
                            }
                        }
                        ColumnLayout {
                            visible: modelData.diagnostics !== ""
                            Layout.fillWidth: true
                            property bool expanded: false
                            QvButton {
                                kind: "text"
                                text: QvTr.asWritten("Diagnostic partagé")
                                onClicked: parent.expanded = !parent.expanded
                            }
                            TextEdit {
                                visible: parent.expanded
                                Layout.fillWidth: true
                                readOnly: true
                                selectByMouse: true
                                textFormat: TextEdit.PlainText
                                text: modelData.diagnostics
                                color: QvTheme.palette.text
                                font.pixelSize: 12
                                font.family: "monospace"
                            }
                        }
                        Flow {
                            Layout.fillWidth: true
                            spacing: 8
                            QvButton {
                                objectName: "bug-report-capture-" + index
                                kind: "outlined"
                                visible: modelData.screenshotPath !== ""
                                text: QvTr.asWritten("Voir la capture privée")
                                onClicked: Qv.showDialog(panel, captureDialog, { properties: { panel: bug, path: modelData.screenshotPath } })
                            }
                            QvButton {
                                objectName: "bug-report-edit-" + index
                                kind: "outlined"
                                visible: bug.isAdmin && bug.adminView
                                text: QvTr.asWritten("Modifier le statut et la note")
                                onClicked: Qv.showDialog(panel, followUpDialog, { properties: { panel: bug, report: modelData.report } })
                            }
                        }
                    }
                }
            }
            QvButton {
                objectName: "bug-list-older"
                visible: bug.hasOlder
                enabled: !bug.loading && !bug.submitting
                kind: "outlined"
                text: QvTr.asWritten("Afficher les signalements précédents")
                onClicked: bug.load(true)
            }
        }
    }
    readonly property string filterValue: bug.statusFilter
}
