import QtQuick
import QtQuick.Controls.impl as Impl

// One of the conversation views' icons (<folder>/icons/<name>.svg; the media views' by default), tinted.
Impl.IconImage {
    property string iconName: "file"
    property string folder: "media"
    property real size: 22
    // No name, no picture (nothing to load or draw).
    source: iconName !== "" ? "qrc:/quorvane/conversations/" + folder + "/icons/" + iconName + ".svg" : ""
    sourceSize.width: size
    sourceSize.height: size
    width: size
    height: size
}
