import QtQuick

// The product mark: a square of `size` holding the icon, scaled to fit, 3 % of the size inside every side.
Item {
    property int size: 72
    width: size
    height: size
    implicitWidth: size
    implicitHeight: size
    Image {
        anchors.fill: parent
        anchors.margins: parent.size * 0.03
        sourceSize.width: parent.size
        sourceSize.height: parent.size
        source: "qrc:/quorvane/shell/assets/branding/quorvane-icon.png"
        fillMode: Image.PreserveAspectFit
        smooth: true
    }
}
