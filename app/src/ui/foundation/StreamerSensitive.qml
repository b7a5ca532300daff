import QtQuick
import Quorvane.L10n
import Quorvane.Foundation

// Shows its content, or one line of `message` in its place while streamer mode protects `kind`.
Item {
    id: sensitive
    property int kind: QvStreamerMode.Personal
    property string message: QvTr.tr("Masqué — mode streamer")
    // False where masking does not apply to this content in its context.
    property bool active: true
    default property alias content: holder.data
    readonly property bool isMasked: active && QvStreamerMode.revision >= 0 && QvStreamerMode.protects(kind)

    implicitWidth: isMasked ? mask.implicitWidth : holder.childrenRect.width
    implicitHeight: isMasked ? mask.implicitHeight : holder.childrenRect.height

    Item {
        id: holder
        anchors.fill: parent
        visible: !sensitive.isMasked
    }
    Text {
        id: mask
        objectName: "qvStreamerMask"
        anchors.fill: parent
        visible: sensitive.isMasked
        text: sensitive.message
        elide: Text.ElideRight
        maximumLineCount: 1
        verticalAlignment: Text.AlignVCenter
        color: QvTheme.data.onSurfaceVariant
        font.family: QvTheme.data.fontFamily
        font.pixelSize: 13
        Accessible.role: Accessible.StaticText
        Accessible.name: sensitive.message
    }
}
