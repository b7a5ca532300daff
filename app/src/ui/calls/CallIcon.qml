import QtQuick
import QtQuick.Controls.impl as CI
import "CallIcons.js" as CallIcons

// One of the call screens' icons, drawn in one colour.
CI.IconImage {
    property string symbol: ""
    property real size: 20
    width: size
    height: size
    sourceSize: Qt.size(size, size)
    source: symbol === "" ? "" : CallIcons.source(symbol)
}
