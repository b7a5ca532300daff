import QtQuick
import Quorvane.Paneweave

Rectangle {
    property int publicId: 0
    color: "#0b0d12"

    AppShell {
        brightness: "dark"
        localeName: "fr_FR"
        colors: ({ window: "#0b0d12", windowText: "#f0f0f0" })
    }
}
