import QtQuick
import Quorvane.Calls
import Quorvane.Foundation

// A small picture laid over a live one (the camera over a share): a black box of `radius` with a 1-pixel
// border in the palette's line colour, its content cut to the rounded box. What lies behind is live too, so
// its corners cannot be painted over in one colour as the tiles' are; instead the content is cut to its
// rectangle with each corner taken off along a 45° line, an octagon whose cuts touch the border's inner arc.
// The content so fills the box inside the border, and what it keeps beyond that arc lies under the border,
// drawn last, never outside it.
// The content is rendered into a texture of its own size (hidden where it stands) and that texture drawn on the
// octagon. Cutting with a clipping square turned by 45° would need the window's stencil plane, which the GL
// window then carries and clears at every frame; only the software renderer, which draws no such geometry and
// clips to any region without a stencil, cuts so.
Item {
    id: inset
    property real radius: 8
    default property alias content: picture.data
    readonly property real borderWidth: 1
    readonly property bool underSoftwareRenderer: GraphicsInfo.api === GraphicsInfo.Software

    Item {
        id: straight
        objectName: "camera-inset-clip"
        x: inset.borderWidth
        y: inset.borderWidth
        width: Math.max(0, inset.width - 2 * inset.borderWidth)
        height: Math.max(0, inset.height - 2 * inset.borderWidth)
        clip: inset.underSoftwareRenderer
        // Where each cut meets the content's edges: x + y = cut from a corner (content coordinates), the line
        // that touches the border's inner arc.
        readonly property real innerRadius: Math.max(0, Math.min(inset.radius, inset.width / 2, inset.height / 2) - inset.borderWidth)
        readonly property real cut: Math.max(0, (2 - Math.SQRT2) * innerRadius)
        // Under the software renderer: the content clipped to its rectangle and to a square turned by 45°.
        Item {
            id: diamond
            readonly property real side: Math.max(0, (straight.width + straight.height - 2 * straight.cut) / Math.SQRT2)
            width: inset.underSoftwareRenderer ? side : straight.width
            height: inset.underSoftwareRenderer ? side : straight.height
            x: (straight.width - width) / 2
            y: (straight.height - height) / 2
            rotation: inset.underSoftwareRenderer ? 45 : 0
            clip: inset.underSoftwareRenderer
            // Black until the first frame.
            Rectangle {
                id: picture
                color: "black"
                width: straight.width
                height: straight.height
                x: (diamond.width - width) / 2
                y: (diamond.height - height) / 2
                rotation: inset.underSoftwareRenderer ? -45 : 0
            }
        }
        // The content as the window would draw it, texel for pixel (see CallInsetCut).
        ShaderEffectSource {
            id: rendered
            visible: false
            sourceItem: inset.underSoftwareRenderer ? null : picture
            hideSource: true
            sourceRect: octagon.layerRect
            textureSize: octagon.layerSize
            // Rendered the same way up as the window (a GL framebuffer runs upwards, the others downwards), so
            // that an edge through pixels' centres keeps the same pixels in the texture as in the window. A
            // texture already rendered is not rendered again for a new mirroring by itself.
            textureMirroring: GraphicsInfo.api === GraphicsInfo.OpenGL ? ShaderEffectSource.NoMirroring : ShaderEffectSource.MirrorVertically
            onTextureMirroringChanged: scheduleUpdate()
        }
        CallInsetCut {
            id: octagon
            objectName: "camera-inset-cut"
            anchors.fill: parent
            visible: !inset.underSoftwareRenderer
            source: inset.underSoftwareRenderer ? null : rendered
            cut: straight.cut
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: inset.radius
        color: "transparent"
        border.width: inset.borderWidth
        border.color: QvTheme.palette.line
    }
}
