import QtQuick

Rectangle {
    property int publicId: 0
    color: "#3366cc"

    Text {
        anchors.centerIn: parent
        text: "Appel " + parent.publicId
        color: palette.windowText
    }
}
