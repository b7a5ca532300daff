import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Profile

// Under a member's name: the birthday banner on the day, then the country's flag with the location line, each
// part only where the member allows it; nothing without either.
ColumnLayout {
    id: block
    property var value: null
    property var colors: QvTheme.palette
    readonly property var details: ProfilePersonalization.details(value === undefined ? null : value)
    readonly property bool shown: details.birthdayToday || details.location !== ""
    objectName: "profile-personalization-details"
    spacing: 6
    visible: shown

    Rectangle {
        objectName: "profile-birthday-banner"
        visible: block.details.birthdayToday
        Layout.fillWidth: true
        implicitHeight: birthday.implicitHeight + 14
        radius: 10
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: "#4d8b5cf6" }
            GradientStop { position: 1; color: "#4dfb923c" }
        }
        Text {
            id: birthday
            anchors.centerIn: parent
            text: QvTr.asWritten("🎂 Joyeux anniversaire !")
            textFormat: Text.PlainText
            color: block.colors.text
            font.pixelSize: 14
            font.weight: Font.ExtraBold
            font.family: QvTheme.data.fontFamily
        }
    }
    RowLayout {
        visible: block.details.location !== ""
        spacing: 8
        ProfileCountryFlag { code: block.details.country }
        Text {
            objectName: "profile-location"
            Layout.fillWidth: true
            text: block.details.location
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: block.colors.muted
            font.pixelSize: 13
            font.family: QvTheme.data.fontFamily
        }
    }
}
