import QtQuick

// The product mark at a given size.
Image {
    property int size: 72
    width: size
    height: size
    sourceSize.width: size
    sourceSize.height: size
    source: "qrc:/quorvane/shell/assets/branding/quorvane-icon.png"
    fillMode: Image.PreserveAspectFit
    smooth: true
}
