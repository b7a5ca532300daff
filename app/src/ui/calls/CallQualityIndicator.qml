import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Templates as T
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Calls

// The connection-quality chip under the dock's title; a tap opens the live details.
C.Button {
    id: chip
    readonly property var view: CallOverlays.qualityChip
    readonly property color tone: view.tone === "good" ? "#5BD98A" : view.tone === "unstable" ? "#FFCA28"
                                  : view.tone === "poor" ? "#FF8A80" : QvTheme.palette.muted
    objectName: "call-quality-chip"
    leftPadding: 12; rightPadding: 12; topPadding: 2; bottomPadding: 2
    implicitHeight: Math.max(32, contentItem.implicitHeight + 4)
    Accessible.name: QvTr.tr(view.gradeLabel) + ". " + QvTr.tr(view.microphoneLabel) + ". "
                     + QvTr.tr("Afficher les détails")
    background: Rectangle { radius: 16; color: chip.hovered ? QvTheme.data.highlight : "transparent" }
    contentItem: RowLayout {
        spacing: 6
        CallIcon { symbol: "network"; size: 17; color: chip.tone }
        Text {
            objectName: "call-quality-text"
            Layout.fillWidth: true
            text: QvTr.tr(chip.view.gradeLabel) + (chip.view.roundTrip || "")
            color: chip.tone
            textFormat: Text.PlainText
            font.pixelSize: 12
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    onClicked: details.open()
    // The details belong to the call on screen: they close with the dock (the call ended, or was collapsed).
    onVisibleChanged: if (!visible) details.close()

    C.Popup {
        id: details
        objectName: "call-quality-details"
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        padding: 0
        background: null
        readonly property var view: visible ? CallOverlays.qualityDetails : ({})
        // Made while open only: a closed dialog leaves nothing in the window.
        contentItem: Loader {
            active: details.visible
            sourceComponent: detailsDialog
        }
    }
    Component {
        id: detailsDialog
        QvDialog {
            preferredWidth: 418
            title: QvTr.tr("Qualité de l’appel")
            C.ScrollView {
                width: 370
                height: Math.min(440, lines.implicitHeight)
                contentWidth: 370
                ColumnLayout {
                    id: lines
                    width: 370
                    spacing: 0
                    readonly property var v: details.view
                    Text { textFormat: Text.PlainText; text: QvTr.tr(lines.v.gradeLabel); font.bold: true; color: QvTheme.palette.text; font.pixelSize: 14; Layout.fillWidth: true; wrapMode: Text.Wrap }
                    Item { implicitHeight: 6 }
                    QvLabel { text: QvTr.tr("Diagnostic vocal en direct"); secondary: true }
                    Item { implicitHeight: 14 }
                    QualityRow { label: QvTr.key("Microphone utilisé"); value: lines.v.microphoneNameTranslated ? QvTr.tr(lines.v.microphoneName) : (lines.v.microphoneName || "") }
                    CallCaptureLevel { view: lines.v.capture || ({}); Layout.fillWidth: true }
                    Text {
                        visible: (lines.v.meterError || "") !== ""
                        topPadding: 8
                        text: QvTr.tr(lines.v.meterError)
                        color: QvTheme.data.error
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                    }
                    Item { implicitHeight: 14 }
                    QualityRow { label: QvTr.key("Latence aller-retour"); value: QvTr.tr(lines.v.roundTrip) }
                    QualityRow { label: QvTr.key("Perte audio récente"); value: (lines.v.loss || "") !== "" ? lines.v.loss : QvTr.tr("En attente") }
                    QualityRow { label: QvTr.key("Variation du délai (gigue)"); value: QvTr.tr(lines.v.jitter) }
                    Item { implicitHeight: 12 }
                    QualityText { text: QvTr.tr(lines.v.microphoneLabel) }
                    Item { implicitHeight: 6 }
                    QualityText {
                        text: (lines.v.packets || "") !== ""
                              ? QvTr.tr("Paquets audio sortants : {count} sur le dernier intervalle, toutes connexions confondues.", { count: lines.v.packets })
                              : QvTr.tr("Paquets audio sortants : mesure indisponible.")
                    }
                    Item { implicitHeight: 12 }
                    QualityText {
                        objectName: "quality-measured"
                        text: lines.v.total !== "0"
                              ? QvTr.tr("{measured}/{total} connexion(s) mesurée(s). Valeurs les plus défavorables observées ; actualisation environ toutes les 3 secondes.", { measured: lines.v.measured, total: lines.v.total })
                              : QvTr.tr("Les mesures réseau commencent lorsqu’un autre participant est connecté.")
                    }
                    Item { implicitHeight: 12 }
                    QualityText { text: QvTr.tr("Le niveau capté mesure votre entrée audio. Les paquets mesurent son transport WebRTC : leur envoi ne garantit pas que les autres membres entendent votre voix. Aucune donnée de diagnostic n’est enregistrée ni envoyée au serveur.") }
                    QualityText { visible: lines.v.networkAdvice === true; topPadding: 12; text: QvTr.tr("Essayez un réseau plus stable, mettez les gros téléchargements en pause ou réduisez la qualité du partage d’écran.") }
                    QualityText { visible: lines.v.silenceAdvice === true; topPadding: 12; text: QvTr.tr("Le silence ou l’absence de statistiques ne prouve pas une panne. Si personne ne vous entend, vérifiez le micro sélectionné, le mute et le push-to-talk, puis utilisez le test micro dans les paramètres.") }
                    QualityText { visible: lines.v.unavailableAdvice === true; topPadding: 12; text: QvTr.tr("Ce salon impose un micro coupé (salon inactif ou auditeur de conférence).") }
                }
            }
            actions: [
                QvButton { objectName: "call-quality-close"; kind: "text"; text: QvTr.tr("Fermer"); onClicked: details.close() }
            ]
        }
    }

    component QualityText: Text {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        color: QvTheme.palette.text
        font.pixelSize: 12
    }
    // One measurement: the translated label with the language's colon, then the value in semi-bold.
    component QualityRow: Flow {
        property string label
        property string value
        Layout.fillWidth: true
        spacing: 8
        topPadding: 4
        bottomPadding: 4
        Text { textFormat: Text.PlainText; text: QvTr.tr("{label} :", { label: QvTr.tr(parent.label) }); color: QvTheme.palette.text; font.pixelSize: 12 }
        Text { textFormat: Text.PlainText; text: parent.value; color: QvTheme.palette.text; font.pixelSize: 12; font.weight: Font.DemiBold }
    }
}
