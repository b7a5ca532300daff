import QtQuick

// A platform's mark on the connections' dark tile, named by the platform's label for accessibility.
Rectangle {
    id: tile
    property string platform: ""
    property string label: ""
    objectName: "connection-icon-" + platform
    implicitWidth: 34
    implicitHeight: 34
    radius: 8
    color: "#202535"
    Accessible.role: Accessible.Graphic
    Accessible.name: tile.label
    Image {
        objectName: "connection-icon-mark"
        anchors.centerIn: parent
        width: 20
        height: 20
        sourceSize: Qt.size(40, 40)
        source: tile.platform !== "" ? "qrc:/qt/qml/Quorvane/Profile/assets/connections/" + tile.platform + ".svg" : ""
        fillMode: Image.PreserveAspectFit
    }
}
