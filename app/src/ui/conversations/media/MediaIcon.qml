import QtQuick
import QtQuick.Controls.impl as Impl

// One of the media views' icons (media/icons/<name>.svg), tinted.
Impl.IconImage {
    property string iconName: "file"
    property real size: 22
    source: "qrc:/quorvane/conversations/media/icons/" + iconName + ".svg"
    sourceSize.width: size
    sourceSize.height: size
    width: size
    height: size
}
