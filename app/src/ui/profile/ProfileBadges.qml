import QtQuick
import QtQuick.Controls.impl as CI
import Quorvane.Foundation
import Quorvane.Shell

// The member's badges (team, founder, administrator, Discord, Stoat), each label only as a tooltip; the
// badges of outside accounts are masked in streamer mode.
Flow {
    id: row
    // The badges as `ProfileBlocks`' rules give them.
    property var badges: []
    property bool compact: false
    objectName: "profile-badges"
    spacing: compact ? 3 : 5
    readonly property real side: compact ? 17 : 28

    Repeater {
        model: row.badges
        delegate: StreamerSensitive {
            id: holder
            required property var modelData
            objectName: "profile-badge-" + modelData.kind
            active: modelData.sensitive === true
            width: isMasked ? implicitWidth : row.side
            height: row.side
            Rectangle {
                id: badge
                width: row.side
                height: row.side
                radius: row.compact ? 5 : 9
                color: holder.modelData.background
                readonly property string kind: holder.modelData.kind
                readonly property bool hasImage: String(holder.modelData.image) !== ""
                Image {
                    id: teamImage
                    anchors.centerIn: parent
                    visible: badge.hasImage && status === Image.Ready
                    width: row.compact ? 15 : 24
                    height: width
                    source: badge.hasImage ? holder.modelData.image : ""
                    fillMode: Image.PreserveAspectCrop
                }
                Image {
                    anchors.centerIn: parent
                    visible: badge.kind === "founder"
                    width: row.compact ? 13 : 18
                    height: width
                    source: badge.kind === "founder" ? ShellAssets.brandMark : ""
                    sourceSize: Qt.size(36, 36)
                    fillMode: Image.PreserveAspectFit
                }
                Image {
                    anchors.centerIn: parent
                    visible: badge.kind === "discord" || badge.kind === "stoat"
                    width: row.compact ? 12 : 17
                    height: width
                    sourceSize: Qt.size(34, 34)
                    source: badge.kind === "discord" ? "qrc:/qt/qml/Quorvane/Profile/assets/branding/discord-badge.svg"
                          : badge.kind === "stoat" ? "qrc:/qt/qml/Quorvane/Profile/assets/connections/stoat.svg" : ""
                    fillMode: Image.PreserveAspectFit
                }
                CI.IconImage {
                    anchors.centerIn: parent
                    readonly property string icon: badge.hasImage && teamImage.status !== Image.Ready && teamImage.status !== Image.Loading ? "group"
                                                 : badge.hasImage ? ""
                                                 : badge.kind === "aurora" ? "sun" : badge.kind === "forge" ? "bolt"
                                                 : badge.kind === "nova" ? "sparkles" : badge.kind === "admin" ? "shield" : ""
                    visible: icon !== ""
                    source: icon !== "" ? "qrc:/qt/qml/Quorvane/Profile/icons/" + icon + ".svg" : ""
                    sourceSize: Qt.size(row.compact ? 11 : 16, row.compact ? 11 : 16)
                    color: holder.modelData.foreground
                }
                QvToolTip { text: holder.modelData.label }
            }
        }
    }
}
