import QtQuick

// A transient bar at the bottom of the window; the text is shown as written.
Rectangle {
    id: bar
    property int duration: 4000
    function show(text) {
        label.text = text
        visible = true
        hideTimer.restart()
    }
    objectName: "notice-bar"
    visible: false
    z: 100
    height: label.implicitHeight + 24
    width: Math.min(parent.width - 32, Math.max(label.implicitWidth + 32, 240))
    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    anchors.bottomMargin: 16
    radius: 8
    color: "#2b3040"
    Text {
        id: label
        objectName: "notice-text"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, bar.parent.width - 64)
        color: ShellColors.text
        wrapMode: Text.Wrap
    }
    Timer { id: hideTimer; interval: bar.duration; onTriggered: bar.visible = false }
}
