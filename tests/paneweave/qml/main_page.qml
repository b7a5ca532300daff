import QtQuick
import Quorvane.Paneweave

Rectangle {
    property int publicId: 0
    color: "#0b0d12"

    AppShell {
        brightness: "dark"
        localeName: "fr_FR"
    }
}
