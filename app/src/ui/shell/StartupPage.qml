import QtQuick
import Quorvane.L10n
import Quorvane.Shell

// The page of the starting phase: what happens before the sign-in or home page, and an immediate retry
// while the server cannot be reached. Plain Qt Quick items (Quick Controls load after the first frame): the
// retry button, shown only when the server cannot be reached, is read when it first shows.
Rectangle {
    id: page
    required property QtObject model
    // On the window's background (its clear colour): no full-window rectangle drawn.
    color: "transparent"

    // The sign's picture and the texts are read and laid out when the next frame is laid out: the update
    // check's answer gives the page its "verified" state and, without a saved session, the sign-in page
    // replaces it in the same turn, before any frame. PNGs read through the shell's reader (as the brand
    // mark), which tints them: neither loads an image plug-in.
    FrameValue {
        id: frame
        value: ({
            sign: page.model.sign === "offline" ? ShellAssets.tinted(ShellAssets.wifiOffIcon, ShellColors.error)
                  : page.model.sign === "verified" ? ShellAssets.tinted(ShellAssets.verifiedIcon, ShellColors.accent)
                  : "",
            title: page.model.title,
            detail: page.model.detail
        })
    }

    Flickable {
        anchors.fill: parent
        contentHeight: Math.max(height, column.implicitHeight + 48)
        // Clipped as the sign-in card is (nothing here overflows): the sign-in page then draws with the
        // scissored pipelines this page already made, none compiled again by a software GL driver.
        clip: true
        // Whole-pixel sizes and places (a text's own are not), as a layout gives them.
        Column {
            id: column
            width: Math.min(320, page.width - 48)
            anchors.centerIn: parent
            spacing: 14
            BrandMark { size: 72; x: Math.round((parent.width - width) / 2) }
            ShellSpinner {
                objectName: "startup-spinner"
                visible: page.model.sign === "spinner" || (page.model.sign === "progress" && page.model.progress < 0)
                x: Math.round((parent.width - width) / 2)
            }
            // A canvas, made only while a download's progress is known, and read by address then: most starts
            // never show it.
            Loader {
                active: page.model.sign === "progress" && page.model.progress >= 0
                visible: active
                x: Math.round((parent.width - width) / 2)
                source: "ShellProgressRing.qml"
                onLoaded: {
                    item.objectName = "startup-progress"
                    item.value = Qt.binding(() => Math.max(0, page.model.progress))
                }
            }
            Image {
                objectName: "startup-sign"
                visible: page.model.sign === "verified" || page.model.sign === "offline"
                source: frame.shown.sign
                sourceSize: Qt.size(28, 28)
                fillMode: Image.PreserveAspectFit
                x: Math.round((parent.width - width) / 2)
            }
            Text {
                objectName: "startup-title"
                text: frame.shown.title
                color: ShellColors.text
                textFormat: Text.PlainText
                font.bold: true
                font.pixelSize: 18
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                width: parent.width
                height: Math.ceil(implicitHeight)
            }
            Text {
                objectName: "startup-detail"
                text: frame.shown.detail
                color: ShellColors.muted
                textFormat: Text.PlainText
                lineHeight: 1.45
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                width: parent.width
                height: Math.ceil(implicitHeight)
            }
            Loader {
                objectName: "startup-retry-slot"
                active: page.model.retryShown
                visible: active
                x: Math.round((parent.width - width) / 2)
                width: Math.ceil(implicitWidth)
                height: Math.ceil(implicitHeight)
                source: "StartupRetryButton.qml"
                onLoaded: item.model = Qt.binding(() => page.model)
            }
        }
    }
}
