#pragma once
// Draws the texture of a texture provider (a ShaderEffectSource over the camera inset's picture) on an octagon:
// the item's rectangle with each corner cut along x + y = cut (in the item's coordinates, from that corner).
// Cutting the picture with a clipping square turned by 45° would do the same, but Qt Quick clips a turned item
// with the stencil, and a window with a stencil plane carries it, and clears it, at every frame. The octagon is
// plain geometry drawn with Qt's own picture materials, so no program is added either.
// The provider renders `layerRect` (the item's rectangle grown to whole device pixels of the window, the texels'
// centres on the pixels' centres, wherever the item lies) at `layerSize`: each pixel of the octagon then takes
// one texel whole, sampled where the window would have sampled the picture drawn straight into it. The item
// follows its place in the window frame by frame (a tile laid out on half pixels, a scrolled grid).
// The software renderer does not draw geometry of this kind: there the inset keeps its turned clip.
#include <QPointer>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <array>

class CallInsetCut : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // An item that is a texture provider (a ShaderEffectSource, or an item with a layer).
    Q_PROPERTY(QQuickItem* source READ source WRITE setSource NOTIFY sourceChanged)
    // Where each cut meets the edges, from the corner along both of them.
    Q_PROPERTY(qreal cut READ cut WRITE setCut NOTIFY cutChanged)
    // What the provider is to render, in the item's coordinates, and the texture size to give a
    // ShaderEffectSource for it (which multiplies it by the window's device pixel ratio).
    Q_PROPERTY(QRectF layerRect READ layerRect NOTIFY layerChanged)
    Q_PROPERTY(QSize layerSize READ layerSize NOTIFY layerChanged)

public:
    explicit CallInsetCut(QQuickItem* parent = nullptr);

    QQuickItem* source() const { return _source; }
    void setSource(QQuickItem* source);
    qreal cut() const { return _cut; }
    void setCut(qreal cut);
    QRectF layerRect() const { return _layerRect; }
    QSize layerSize() const { return _layerSize; }

    // The octagon's corners, clockwise from the top edge's left end, in the item's coordinates; the cut is
    // kept to half the shorter side.
    static std::array<QPointF, 8> corners(const QSizeF& size, qreal cut);

    // The rectangle of whole device pixels that covers an item of `size` whose top left corner falls at
    // `corner` in device pixels, at `scale` device pixels per unit across and down, in a window of `ratio`
    // device pixels per logical one: in the item's units, and the texture size that asks for its pixels.
    struct Layer {
        QRectF rect;
        QSize textureSize;
        bool operator==(const Layer&) const = default;
    };
    static Layer layerOnPixels(const QSizeF& size, const QPointF& corner, const QSizeF& scale, qreal ratio);

signals:
    void sourceChanged();
    void cutChanged();
    void layerChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    void followPixels();
    void placeLayer();

    QPointer<QQuickItem> _source;
    qreal _cut = 0;
    QRectF _layerRect;
    QSize _layerSize;
    QMetaObject::Connection _frames;
};
