import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Controls.impl
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Settings

// The settings section of the home window: one section of panels at a time, with a navigation column from
// 900 logical pixels on and a section picker below. The model decides the panels, their sections, what streamer
// mode masks and the footer; this view only lays them out.
Item {
    id: settingsPage
    objectName: "settings-page"
    property QtObject model: SettingsPageModel {}
    // What the home hands in from its own area: the language picker, the member's avatar, the presence
    // selector, the what's-new scope and the message information dialog (none: "Quoi de neuf ?" is disabled).
    property Component languagePicker: null
    property Component avatar: null
    property Component presenceSelector: null
    property QtObject whatsNew: null
    // The conversations' information dialog on message management (opened in a popup of its own).
    property Component messageInfoDialog: null
    readonly property bool wide: model.isWide(width)
    readonly property bool hasSections: model.sections.length > 0
    readonly property string currentTitle: model.currentSection.title !== undefined ? model.currentSection.title : ""

    Connections {
        target: settingsPage.model
        function onNotice(text) { Qv.showNotice(settingsPage, QvTr.tr(text)) }
    }

    function iconOf(key) { return "qrc:/qt/qml/Quorvane/Settings/icons/" + key + ".svg" }

    // Wide: the navigation column.
    Rectangle {
        id: navigation
        objectName: "settings-navigation"
        visible: settingsPage.wide && settingsPage.hasSections
        width: visible ? 235 : 0
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        color: QvTheme.palette.sidebar
        ListView {
            anchors { fill: parent; margins: 10; rightMargin: 11 }
            clip: true
            spacing: 2
            model: settingsPage.model.sections
            header: Text {
                objectName: "settings-nav-heading"
                width: ListView.view.width
                height: 44
                leftPadding: 8
                verticalAlignment: Text.AlignVCenter
                text: QvTr.tr("Paramètres")
                textFormat: Text.PlainText
                color: QvTheme.palette.text
                font.family: QvTheme.data.fontFamily
                font.pixelSize: 18
                font.weight: Font.ExtraBold
            }
            delegate: Rectangle {
                id: entry
                required property var modelData
                readonly property bool current: modelData.id === settingsPage.model.currentSectionId
                objectName: "settings-nav-" + modelData.id
                width: ListView.view.width
                height: 40
                radius: 9
                color: current ? QvTheme.palette.accentSoft : hover.hovered ? QvTheme.data.highlight : "transparent"
                Accessible.role: Accessible.Button
                Accessible.name: QvTr.tr(modelData.title)
                Accessible.selected: current
                HoverHandler { id: hover }
                TapHandler { onTapped: settingsPage.select(entry.modelData.id) }
                RowLayout {
                    anchors { fill: parent; leftMargin: 10; rightMargin: 8 }
                    spacing: 10
                    IconImage {
                        source: settingsPage.iconOf(entry.modelData.icon)
                        sourceSize: Qt.size(18, 18)
                        color: entry.current ? QvTheme.palette.accent : QvTheme.palette.muted
                    }
                    Text {
                        Layout.fillWidth: true
                        text: QvTr.tr(entry.modelData.title)
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: QvTheme.palette.text
                        font.family: QvTheme.data.fontFamily
                        font.pixelSize: 14
                        font.bold: entry.current
                    }
                }
            }
        }
        Rectangle { anchors { right: parent.right; top: parent.top; bottom: parent.bottom } width: 1; color: QvTheme.palette.line }
    }

    // Narrow: the section picker above the content.
    Column {
        id: pickerBox
        visible: !settingsPage.wide && settingsPage.hasSections
        height: visible ? implicitHeight : 0
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: visible ? 12 : 0 }
        spacing: 4
        Text {
            text: QvTr.tr("Rubrique des paramètres")
            textFormat: Text.PlainText
            color: QvTheme.palette.muted
            font.family: QvTheme.data.fontFamily
            font.pixelSize: 12
        }
        QvComboBox {
            id: picker
            objectName: "settings-section-picker"
            width: parent.width
            Accessible.name: QvTr.tr("Rubrique des paramètres")
            model: settingsPage.model.sections.map(section => ({ text: QvTr.tr(section.title), value: section.id }))
            currentIndex: settingsPage.model.sections.findIndex(section => section.id === settingsPage.model.currentSectionId)
            onActivated: index => settingsPage.select(valueAt(index) || "")
        }
    }

    function select(id) {
        settingsPage.model.select(id)
        content.contentY = content.originY
    }

    // The content pane: one scrolling list per section, at most 980 px wide, at the top centre.
    Flickable {
        id: content
        objectName: "settings-content-" + settingsPage.model.currentSectionId
        visible: settingsPage.hasSections
        anchors {
            left: navigation.right; right: parent.right; bottom: parent.bottom
            top: pickerBox.visible ? pickerBox.bottom : parent.top
            topMargin: pickerBox.visible ? 8 : 0
        }
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        C.ScrollBar.vertical: C.ScrollBar { policy: C.ScrollBar.AsNeeded }

        ColumnLayout {
            id: column
            width: Math.min(980, content.width - 40)
            x: (content.width - width) / 2
            y: 24
            spacing: 14

            RowLayout {
                spacing: 10
                IconImage {
                    source: settingsPage.iconOf(settingsPage.model.currentSection.icon || "more")
                    sourceSize: Qt.size(26, 26)
                    color: QvTheme.palette.accent
                }
                Text {
                    objectName: "settings-section-title"
                    Layout.fillWidth: true
                    text: QvTr.tr(settingsPage.currentTitle)
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: QvTheme.palette.text
                    font.family: QvTheme.data.fontFamily
                    font.pixelSize: 24
                    font.weight: Font.ExtraBold
                }
            }
            QvText {
                objectName: "settings-page-line"
                source: "Paramètres · Quorvane"
                color: QvTheme.palette.muted
                font.pixelSize: 13
            }
            // The cards stay across a refresh of the session and a change of one of them (a panel masked, a
            // subtitle): only another section brings other cards.
            QvLayoutRepeater {
                model: settingsPage.model.cardRows
                delegate: SettingsPanelCard {
                    required property string panelId
                    required property string panelTitle
                    required property string panelSubtitle
                    required property string panelSubtitleName
                    required property bool panelMasked
                    Layout.fillWidth: true
                    panel: ({ id: panelId, title: panelTitle, subtitle: panelSubtitle, subtitleName: panelSubtitleName,
                              masked: panelMasked })
                    page: settingsPage
                }
            }
            Rectangle { Layout.fillWidth: true; Layout.topMargin: 6; height: 1; color: QvTheme.palette.line }
            QvLayoutRepeater {
                model: settingsPage.model.footer
                delegate: Loader {
                    required property string modelData
                    Layout.fillWidth: true
                    sourceComponent: modelData === "sign-out" ? signOut : modelData === "version" ? version : null
                }
            }
        }
    }

    Component {
        id: signOut
        Item {
            implicitHeight: signOutButton.implicitHeight
            QvButton {
                id: signOutButton
                objectName: "settings-sign-out"
                kind: "outlined"
                text: QvTr.tr("Se déconnecter")
                icon.source: settingsPage.iconOf("sign-out")
                foreground: QvTheme.data.error
                onClicked: settingsPage.model.signOut()
            }
        }
    }
    Component {
        id: version
        Text {
            objectName: "settings-version"
            text: settingsPage.model.versionLine
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            color: QvTheme.palette.faint
            font.family: QvTheme.data.fontFamily
            font.pixelSize: 12
        }
    }
}
