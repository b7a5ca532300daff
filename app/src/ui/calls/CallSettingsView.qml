import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Calls
import Quorvane.Settings

// The call settings, embedded in the settings page's calls panel: devices, the microphone test and the in-call
// meter, the video quality, audio processing, push-to-talk, the call shortcuts, the voice sensitivity and the
// relay. Every choice goes at once to the call engine through the model.
ColumnLayout {
    id: view
    objectName: "call-settings"
    property CallSettingsModel model: CallSettingsModel {}
    readonly property color green: "#73D991"
    spacing: 12

    Connections {
        target: view.model
        function onNotice(text) { Qv.showNotice(view, text) }
    }

    component SectionHeading: QvLabel {
        Layout.fillWidth: true
        Layout.topMargin: 8
        font.pixelSize: 10
        font.weight: Font.Black
        font.letterSpacing: 1.1
        color: QvTheme.palette.faint
    }
    component Caption: QvLabel {
        Layout.fillWidth: true
        font.pixelSize: 11
        color: QvTheme.palette.muted
        wrapMode: Text.Wrap
    }
    component LevelBar: Rectangle {
        property real fill: 0
        property color fillColor: view.green
        Layout.fillWidth: true
        implicitHeight: 7
        radius: 3.5
        color: QvTheme.palette.line
        Rectangle {
            width: parent.width * Math.max(0, Math.min(1, parent.fill))
            height: parent.height
            radius: parent.radius
            color: parent.fillColor
        }
    }
    component DeviceList: ColumnLayout {
        id: list
        property string label: ""
        property var entries: []
        property string value: ""
        signal chosen(string value)
        Layout.fillWidth: true
        spacing: 4
        QvLabel { text: list.label; font.pixelSize: 12; color: QvTheme.palette.muted }
        QvComboBox {
            objectName: list.objectName + "-box"
            Layout.fillWidth: true
            Accessible.name: list.label
            model: list.entries
            // Built afresh from the shown value: the saved device once listed, else the default entry.
            currentIndex: Math.max(0, indexOfValue(list.value))
            onActivated: index => list.chosen(valueAt(index) || "")
        }
    }

    QvLabel {
        Layout.fillWidth: true
        text: QvTr.tr("Les choix d’appareil sont appliqués au prochain appel. Les traitements sont pris en compte dès la prochaine capture audio.")
        font.pixelSize: 12
        color: QvTheme.palette.muted
        wrapMode: Text.Wrap
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        DeviceList {
            objectName: "call-settings-microphone"
            label: QvTr.tr("Microphone")
            entries: view.model.microphones
            value: view.model.microphoneValue
            onChosen: value => view.model.selectMicrophone(value)
        }
        Item {
            Layout.alignment: Qt.AlignBottom
            implicitWidth: 44
            implicitHeight: 44
            QvIconButton {
                objectName: "call-settings-refresh"
                anchors.fill: parent
                visible: !view.model.loadingDevices
                enabled: !view.model.loadingDevices
                icon.source: "qrc:/quorvane/calls/icons/refresh.svg"
                toolTip: QvTr.asWritten("Actualiser les appareils")
                onClicked: view.model.refreshDevices()
            }
            C.BusyIndicator {
                anchors.centerIn: parent
                width: 18
                height: 18
                visible: view.model.loadingDevices
                running: visible
            }
        }
    }

    QvButton {
        objectName: "call-settings-test"
        kind: "outlined"
        enabled: view.model.testEnabled
        icon.source: view.model.recording ? "qrc:/quorvane/calls/icons/stop.svg" : "qrc:/quorvane/calls/icons/mic.svg"
        text: QvTr.asWritten(view.model.testButtonText)
        onClicked: view.model.toggleMicrophoneTest()
    }
    Caption {
        objectName: "call-settings-status"
        text: QvTr.asWritten(view.model.statusLine)
        textFormat: Text.PlainText
    }

    ColumnLayout {
        objectName: "call-settings-call-meter"
        Layout.fillWidth: true
        visible: view.model.inCall
        spacing: 6
        QvLabel { text: QvTr.tr("Microphone dans l’appel"); font.bold: true }
        LevelBar { fill: view.model.callMeterFill }
        Caption { text: QvTr.asWritten(view.model.callMeterCaption); textFormat: Text.PlainText }
    }

    ColumnLayout {
        objectName: "call-settings-test-meter"
        Layout.fillWidth: true
        visible: view.model.recording
        spacing: 6
        LevelBar { fill: view.model.testLevel; fillColor: view.model.testLevelHeard ? view.green : QvTheme.palette.accent }
        Caption { text: QvTr.asWritten(view.model.testLevelCaption) }
    }

    QvButton {
        objectName: "call-settings-replay"
        visible: view.model.canReplay
        kind: "text"
        icon.source: "qrc:/quorvane/calls/icons/play.svg"
        text: QvTr.tr("Réécouter le dernier test")
        onClicked: view.model.replayTest()
    }

    DeviceList {
        objectName: "call-settings-camera"
        label: QvTr.tr("Webcam")
        entries: view.model.cameras
        value: view.model.cameraValue
        onChosen: value => view.model.selectCamera(value)
    }
    DeviceList {
        objectName: "call-settings-speaker"
        label: QvTr.tr("Sortie audio (haut-parleurs / casque)")
        entries: view.model.speakers
        value: view.model.speakerValue
        onChosen: value => view.model.selectSpeaker(value)
    }
    DeviceList {
        objectName: "call-settings-quality"
        label: QvTr.tr("Qualité vidéo")
        entries: [
            { value: "eco", text: QvTr.tr("Éco · 360p / 20 i/s") },
            { value: "standard", text: QvTr.tr("Standard · 720p / 30 i/s") },
            { value: "high", text: QvTr.tr("Haute · 1080p / 30 i/s") }
        ]
        value: view.model.videoQuality
        onChosen: value => view.model.selectVideoQuality(value)
    }

    // ---- Processing, push-to-talk, shortcuts, sensitivity and relay.
    SectionHeading { text: QvTr.tr("TRAITEMENT AUDIO") }
    SettingsSwitchRow {
        objectName: "call-settings-noise"
        title: QvTr.tr("Anti-bruit")
        line: QvTr.tr("Réduction WebRTC et filtre des basses fréquences. Le traitement de base s’applique au prochain appel.")
        checked: view.model.noiseSuppression
        onToggled: value => view.model.setNoiseSuppression(value)
    }
    SettingsSwitchRow {
        objectName: "call-settings-enhanced"
        visible: view.model.noiseSuppression
        title: QvTr.tr("Suppression renforcée du bruit")
        line: QvTr.tr("Atténue progressivement les bruits faibles entre les paroles, sans couper le microphone. Actif immédiatement ; baissez le seuil ci-dessous si votre voix est faible.")
        checked: view.model.enhancedNoiseSuppression
        onToggled: value => view.model.setEnhancedNoiseSuppression(value)
    }
    SettingsSwitchRow {
        objectName: "call-settings-echo"
        title: QvTr.tr("Anti-écho")
        line: QvTr.tr("Évite que le son des autres participants reparte dans votre micro.")
        checked: view.model.echoCancellation
        onToggled: value => view.model.setEchoCancellation(value)
    }
    SettingsSwitchRow {
        objectName: "call-settings-gain"
        title: QvTr.tr("Niveau automatique")
        line: QvTr.tr("Ajuste automatiquement le gain du microphone.")
        checked: view.model.autoGain
        onToggled: value => view.model.setAutoGain(value)
    }
    SettingsSwitchRow {
        objectName: "call-settings-ptt"
        title: QvTr.tr("Push-to-talk")
        line: QvTr.tr("Maintenez la touche choisie pour transmettre votre voix pendant un appel.")
        checked: view.model.pushToTalkEnabled
        onToggled: value => view.model.setPushToTalkEnabled(value)
    }
    DeviceList {
        objectName: "call-settings-ptt-key"
        visible: view.model.pushToTalkEnabled
        label: QvTr.tr("Touche push-to-talk")
        entries: [
            { value: "space", text: QvTr.tr("Espace") },
            { value: "control", text: QvTr.tr("Ctrl") },
            { value: "alt", text: QvTr.tr("Alt") }
        ]
        value: view.model.pushToTalkKey
        onChosen: value => view.model.setPushToTalkKey(value)
    }

    QvLabel { Layout.topMargin: 4; text: QvTr.tr("Raccourcis d’appel"); font.bold: true }
    CallShortcutField { objectName: "call-settings-mute-shortcut"; Layout.fillWidth: true; model: view.model; forMute: true }
    CallShortcutField { objectName: "call-settings-deafen-shortcut"; Layout.fillWidth: true; model: view.model; forMute: false }

    QvLabel {
        objectName: "call-settings-sensitivity-heading"
        Layout.topMargin: 4
        text: QvTr.asWritten(view.model.sensitivityHeading)
        font.bold: true
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        QvSlider {
            objectName: "call-settings-sensitivity"
            Layout.fillWidth: true
            from: 0.003
            to: 0.03
            stepSize: 0.003
            snapMode: C.Slider.SnapAlways
            value: view.model.voiceSensitivity
            onMoved: view.model.setVoiceSensitivity(value)
        }
        QvLabel {
            objectName: "call-settings-sensitivity-word"
            text: QvTr.asWritten(view.model.sensitivityWord)
            font.pixelSize: 11
            color: QvTheme.palette.muted
        }
    }

    SectionHeading { text: QvTr.tr("RÉSEAU TURN") }
    SettingsSwitchRow {
        objectName: "call-settings-relay"
        title: QvTr.tr("Forcer le relais TURN pour le test")
        line: QvTr.tr("Le prochain appel n’utilisera que TURN. Activez-le pour tester deux réseaux différents.")
        checked: view.model.forceRelay
        onToggled: value => view.model.setForceRelay(value)
    }
    Item {
        implicitWidth: turnButton.implicitWidth
        implicitHeight: turnButton.implicitHeight
        QvButton {
            id: turnButton
            objectName: "call-settings-turn-check"
            kind: "outlined"
            enabled: !view.model.checkingTurn
            icon.source: view.model.checkingTurn ? "" : "qrc:/quorvane/calls/icons/network.svg"
            text: QvTr.tr("Vérifier la configuration TURN")
            onClicked: view.model.checkTurn()
        }
        C.BusyIndicator {
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            visible: view.model.checkingTurn
            running: visible
        }
    }
    QvLabel {
        objectName: "call-settings-turn-result"
        Layout.fillWidth: true
        Layout.topMargin: -4
        visible: view.model.hasTurnResult
        text: QvTr.asWritten(view.model.turnLabel)
        textFormat: Text.PlainText
        lineHeight: 1.4
        wrapMode: Text.Wrap
        color: view.model.turnAvailable ? "#73DCA2" : "#EF9A9A"
    }
}
