import QtQuick
import QtQuick.Controls.impl as CI

// One of the server screens' icons (icons/<name>.svg), tinted.
CI.IconImage {
    property string iconName: ""
    property real size: 16
    source: "qrc:/quorvane/servers/icons/" + iconName + ".svg"
    sourceSize: Qt.size(size, size)
}
