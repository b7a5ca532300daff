import QtQuick
import Quorvane.Paneweave

Rectangle {
    property int publicId: 0
    color: "#0b0d12"

    // As the application's: no brightness of its own, so the platform's is followed.
    AppShell {
        localeName: "fr_FR"
    }
}
