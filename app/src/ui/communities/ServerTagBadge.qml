import QtQuick
import QtQuick.Controls.impl
import Quorvane.Foundation
import Quorvane.Communities

// A member's server tag: nothing unless the tag map is a valid tag; else a compact chip with the icon and
// the label, the server's name as its tooltip; a tap shows the server behind it.
Item {
    id: badge
    property var memberId: 0
    property var tag: null
    objectName: "server-tag-badge"
    implicitWidth: state_.valid ? chip.implicitWidth : 0
    implicitHeight: state_.valid ? chip.implicitHeight : 0
    visible: state_.valid

    ServerTagBadgeState {
        id: state_
        memberId: Number(badge.memberId) || 0
        tag: badge.tag
        onPreviewReady: function (opening, card, member, canJoin) {
            const route = Qv.showDialog(badge, badge.previewDialog(), { properties: { card: card, member: member, canJoin: canJoin } })
            if (route)
                route.then(function (value) { state_.answerPreview(opening, value === true) })
            else
                state_.answerPreview(opening, false)
        }
        onFailed: function (text) { Qv.showNotice(badge, text) }
    }
    // The preview is read by address at its first opening: a badge stands on many cards and profiles, and
    // naming the dialog's type read it, and all it names, with each of them.
    property Component previewDocument: null
    function previewDialog() {
        if (previewDocument === null)
            previewDocument = Qt.createComponent("qrc:/qt/qml/Quorvane/Communities/ServerTagPreviewDialog.qml")
        return previewDocument
    }

    Rectangle {
        id: chip
        visible: state_.valid
        implicitWidth: row.implicitWidth + 12
        implicitHeight: row.implicitHeight + 6
        radius: 6
        color: Qt.rgba(QvTheme.data.primary.r, QvTheme.data.primary.g, QvTheme.data.primary.b, 0.12)
        border.color: Qt.rgba(QvTheme.data.primary.r, QvTheme.data.primary.g, QvTheme.data.primary.b, 0.35)
        Row {
            id: row
            x: 6
            y: 3
            spacing: 4
            Item {
                visible: state_.iconSource !== ""
                width: 16
                height: 16
                anchors.verticalCenter: parent.verticalCenter
                Image {
                    id: icon
                    anchors.fill: parent
                    source: state_.iconSource
                    fillMode: Image.PreserveAspectFit
                    sourceSize: Qt.size(32, 32)
                    visible: status !== Image.Error
                }
                IconImage { anchors.centerIn: parent; visible: icon.status === Image.Error; source: visible ? "qrc:/quorvane/communities/listings/icons/tag.svg" : ""; sourceSize: Qt.size(14, 14); color: QvTheme.palette.text }
            }
            Text {
                objectName: "server-tag-label"
                text: state_.label
                color: QvTheme.palette.text
                textFormat: Text.PlainText
                font.pointSize: 11
                font.bold: true
                font.family: QvTheme.data.fontFamily
            }
        }
        QvToolTip { text: state_.serverName }
        TapHandler { onTapped: state_.open() }
    }
}
