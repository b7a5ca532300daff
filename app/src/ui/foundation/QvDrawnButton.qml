import QtQuick
import Quorvane.Foundation

// `QvButton` drawn with plain Qt Quick items, for what shows over the pages drawn before Quick Controls are
// loaded (the update banner, the start-up page's retry): the same background, padding, font and content
// layout (an optional 18-pixel picture before the text, both centred), pixel for pixel, and the same keys
// (Tab reaches it, Space clicks it). The picture is given in the text's colour (a tinted asset): the controls'
// tinted icon is theirs.
QvPressable {
    id: control
    property string kind: "filled"
    property string text
    property url iconSource
    readonly property var theme: QvTheme.data
    property color foreground: kind === "filled" ? theme.filledButtonForeground
                                      : kind === "outlined" ? theme.outlinedButtonForeground
                                      : theme.textButtonForeground
    readonly property real horizontalPadding: kind === "filled" ? 16 : kind === "outlined" ? 15 : 12
    readonly property real verticalPadding: kind === "filled" ? 11 : 10
    readonly property bool hovered: hover.hovered
    // Disabled and drawn: as `QvButton`, a hidden button takes its look as it shows.
    readonly property bool _faded: !enabled && visible

    // As the controls' button and `QvIconLabel` lay them out: the content centred in the padded area, the
    // picture at its left, the text elided in what is left.
    readonly property real _areaWidth: width - 2 * horizontalPadding
    readonly property real _areaHeight: height - 2 * verticalPadding
    readonly property bool _hasIcon: String(iconSource) !== ""
    readonly property real _iconWidth: _hasIcon ? Math.min(icon.implicitWidth, _areaWidth) : 0
    readonly property real _iconHeight: _hasIcon ? Math.min(icon.implicitHeight, _areaHeight) : 0
    readonly property real _gap: text !== "" && _iconWidth > 0 && _iconHeight > 0 ? 8 : 0
    readonly property real _textWidth: text === "" ? 0 : Math.min(measure.implicitWidth, _areaWidth - _iconWidth - _gap)
    readonly property real _textHeight: text === "" ? 0 : Math.min(measure.implicitHeight, _areaHeight)
    readonly property real _contentWidth: _iconWidth + _gap + _textWidth
    readonly property real _contentHeight: Math.max(_iconHeight, _textHeight)
    readonly property real _contentX: horizontalPadding + _areaWidth / 2 - _contentWidth / 2
    readonly property real _contentY: verticalPadding + _areaHeight / 2 - _contentHeight / 2

    implicitWidth: Math.max(frame.implicitWidth,
                            (_hasIcon ? icon.implicitWidth : 0)
                            + (_hasIcon && text !== "" && icon.implicitWidth > 0 ? 8 : 0)
                            + (text !== "" ? measure.implicitWidth : 0) + 2 * horizontalPadding)
    implicitHeight: Math.max(frame.implicitHeight,
                             Math.max(_hasIcon ? icon.implicitHeight : 0, text !== "" ? measure.implicitHeight : 0)
                             + 2 * verticalPadding)
    Accessible.role: Accessible.Button
    Accessible.name: text

    HoverHandler { id: hover }
    QvButtonBackground {
        id: frame
        anchors.fill: parent
        kind: control.kind
        lit: control.hovered || control.pressed || control.visualFocus
        faded: control._faded
    }
    Item {
        anchors.fill: parent
        opacity: control._faded ? 0.45 : 1
        Image {
            id: icon
            visible: control._hasIcon
            source: control.iconSource
            sourceSize: Qt.size(18, 18)
            x: control._contentX
            y: control._contentY + control._contentHeight / 2 - control._iconHeight / 2
            width: control._iconWidth
            height: control._iconHeight
        }
        // The text's whole width: the text shown is given what is left of it, elided.
        Text {
            id: measure
            visible: false
            text: control.text
            textFormat: Text.PlainText
            font: label.font
        }
        Text {
            id: label
            visible: control.text !== ""
            text: control.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 13
            font.weight: Font.ExtraBold
            font.family: control.theme.fontFamily
            color: control.foreground
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            x: control._contentX + control._contentWidth - control._textWidth
            y: control._contentY + control._contentHeight / 2 - control._textHeight / 2
            width: control._textWidth
            height: control._textHeight
        }
    }
}
