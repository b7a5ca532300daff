import QtQuick
import Quorvane.Profile

// A country's flag, 24 × 18, fitted; nothing (no size) for a code the table does not hold.
Item {
    id: holder
    property string code: ""
    readonly property url flagSource: ProfilePersonalization.flag(code)
    objectName: "profile-country-flag"
    visible: flagSource.toString() !== ""
    implicitWidth: visible ? 24 : 0
    implicitHeight: visible ? 18 : 0
    Accessible.ignored: true
    Image {
        anchors.fill: parent
        source: holder.flagSource
        sourceSize: Qt.size(48, 36)
        fillMode: Image.PreserveAspectFit
    }
}
