import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Controls.impl as CI

// A button's content: its icon and its text, laid out as the style's own content is (icon only, text only,
// text beside or under the icon; centred by default; mirrored; the text elided at the right), with the text
// always drawn as written. The style's content draws its text in the automatic format, so a button showing
// a name from the server would draw that name's markup, and could not be told otherwise.
Item {
    id: label
    // A control's icon group (`icon: control.icon`): source or name, width, height, colour, cache.
    property var icon
    property string text
    property font font
    property color color
    property int display: C.AbstractButton.TextBesideIcon
    property int alignment: Qt.AlignCenter
    property real spacing: 0
    property bool mirrored: false
    // The icon's and the text's places stay laid out when they are not drawn (a button's busy spinner takes one).
    property bool iconDrawn: true
    property bool textDrawn: true
    // A missing side or height of the alignment is its centre.
    readonly property int _alignment: ((alignment & Qt.AlignVertical_Mask) || Qt.AlignVCenter)
                                      | ((alignment & Qt.AlignHorizontal_Mask) || Qt.AlignHCenter)

    readonly property bool hasIcon: display !== C.AbstractButton.TextOnly && !!icon
                                    && (String(icon.source) !== "" || String(icon.name) !== "")
    readonly property bool hasText: display !== C.AbstractButton.IconOnly && text !== ""

    // A side or centre of the alignment, read as a mirrored layout reads it.
    function horizontalOf(align) {
        const h = align & Qt.AlignHorizontal_Mask
        if (!mirrored || (h & Qt.AlignAbsolute))
            return h
        return h & Qt.AlignLeft ? Qt.AlignRight : h & Qt.AlignRight ? Qt.AlignLeft : h
    }
    // A box of the given size placed in `area` by the alignment.
    function placed(align, w, h, area) {
        const horizontal = horizontalOf(align)
        const vertical = align & Qt.AlignVertical_Mask
        let x = area.x
        let y = area.y
        if ((vertical & Qt.AlignVCenter) === Qt.AlignVCenter)
            y += area.height / 2 - h / 2
        else if ((vertical & Qt.AlignBottom) === Qt.AlignBottom)
            y += area.height - h
        if ((horizontal & Qt.AlignRight) === Qt.AlignRight)
            x += area.width - w
        else if ((horizontal & Qt.AlignHCenter) === Qt.AlignHCenter)
            x += area.width / 2 - w / 2
        return Qt.rect(x, y, w, h)
    }

    readonly property real _iconWidth: hasIcon ? Math.min(image.implicitWidth, width) : 0
    readonly property real _iconHeight: hasIcon ? Math.min(image.implicitHeight, height) : 0
    readonly property bool _iconShown: _iconWidth > 0 && _iconHeight > 0
    readonly property real _gap: hasText && _iconShown ? spacing : 0
    readonly property bool _under: display === C.AbstractButton.TextUnderIcon
    readonly property real _textWidth: !hasText ? 0
                                       : Math.min(measure.implicitWidth, _under ? width : width - _iconWidth - _gap)
    readonly property real _textHeight: !hasText ? 0
                                        : Math.min(measure.implicitHeight, _under ? height - _iconHeight - _gap : height)
    readonly property rect _content: _under
        ? placed(_alignment, Math.max(_iconWidth, _textWidth), _iconHeight + _gap + _textHeight, Qt.rect(0, 0, width, height))
        : placed(_alignment, _iconWidth + _gap + _textWidth, Math.max(_iconHeight, _textHeight), Qt.rect(0, 0, width, height))
    readonly property rect _iconRect: placed(_under ? Qt.AlignHCenter | Qt.AlignTop : Qt.AlignLeft | Qt.AlignVCenter,
                                             _iconWidth, _iconHeight, _content)
    readonly property rect _textRect: placed(_under ? Qt.AlignHCenter | Qt.AlignBottom : Qt.AlignRight | Qt.AlignVCenter,
                                             _textWidth, _textHeight, _content)

    readonly property real _iconImplicitWidth: hasIcon ? image.implicitWidth : 0
    readonly property real _iconImplicitHeight: hasIcon ? image.implicitHeight : 0
    readonly property real _textImplicitWidth: hasText ? measure.implicitWidth : 0
    readonly property real _textImplicitHeight: hasText ? measure.implicitHeight : 0
    readonly property real _implicitGap: hasIcon && hasText && image.implicitWidth > 0 ? spacing : 0
    implicitWidth: display === C.AbstractButton.TextBesideIcon ? _iconImplicitWidth + _implicitGap + _textImplicitWidth
                                                               : Math.max(_iconImplicitWidth, _textImplicitWidth)
    implicitHeight: _under ? _iconImplicitHeight + _implicitGap + _textImplicitHeight
                           : Math.max(_iconImplicitHeight, _textImplicitHeight)
    baselineOffset: hasText ? textItem.y + textItem.baselineOffset : 0

    CI.IconImage {
        id: image
        objectName: "qvIconLabelIcon"
        visible: label.hasIcon && label.iconDrawn
        name: label.icon ? label.icon.name : ""
        source: label.hasIcon ? label.icon.source : ""
        sourceSize: label.icon ? Qt.size(label.icon.width, label.icon.height) : Qt.size(0, 0)
        color: label.icon ? label.icon.color : "transparent"
        cache: label.icon ? label.icon.cache : true
        horizontalAlignment: label._alignment & Qt.AlignHorizontal_Mask
        verticalAlignment: label._alignment & Qt.AlignVertical_Mask
        x: label._iconRect.x
        y: label._iconRect.y
        width: label._iconRect.width
        height: label._iconRect.height
    }
    // The text's whole size: the text shown is given its width, elided in it, and then measures that width.
    Text {
        id: measure
        visible: false
        text: label.text
        textFormat: Text.PlainText
        font: label.font
    }
    Text {
        id: textItem
        objectName: "qvIconLabelText"
        visible: label.hasText && label.textDrawn
        text: label.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font: label.font
        color: label.color
        horizontalAlignment: label._alignment & Qt.AlignHorizontal_Mask
        verticalAlignment: label._alignment & Qt.AlignVertical_Mask
        x: label._textRect.x
        y: label._textRect.y
        width: label._textRect.width
        height: label._textRect.height
    }
}
