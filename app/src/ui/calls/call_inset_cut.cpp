#include "ui/calls/call_inset_cut.h"

#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGOpaqueTextureMaterial>
#include <QSGTextureMaterial>
#include <QSGTextureProvider>

#include <algorithm>
#include <cmath>

namespace {

// The octagon, its picture and the provider it comes from. A provider's texture rendered from items (a layer)
// is brought up to date before it is drawn, by whoever draws it.
class CutNode : public QSGGeometryNode
{
public:
    CutNode() : _geometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 8)
    {
        // A strip over a convex polygon: every backend draws strips, not every one fans.
        _geometry.setDrawingMode(QSGGeometry::DrawTriangleStrip);
        setGeometry(&_geometry);
        // Drawn as Qt draws a picture: the opaque material at full opacity, the one that multiplies by the
        // opacity otherwise.
        setMaterial(&_translucent);
        setOpaqueMaterial(&_opaque);
        _translucent.setFiltering(QSGTexture::Linear);
        _opaque.setFiltering(QSGTexture::Linear);
        setFlag(UsePreprocess);
    }

    void preprocess() override
    {
        if (auto* texture = qobject_cast<QSGDynamicTexture*>(provider ? provider->texture() : nullptr))
            texture->updateTexture();
    }

    void setTexture(QSGTexture* texture)
    {
        if (_opaque.texture() == texture)
            return;
        _opaque.setTexture(texture);
        _translucent.setTexture(texture);
        markDirty(DirtyMaterial);
    }

    QSGGeometry* points() { return &_geometry; }

    QPointer<QSGTextureProvider> provider;

private:
    QSGGeometry _geometry;
    QSGOpaqueTextureMaterial _opaque;
    QSGTextureMaterial _translucent;
};

} // namespace

CallInsetCut::CallInsetCut(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void CallInsetCut::setSource(QQuickItem* source)
{
    if (_source == source)
        return;
    _source = source;
    emit sourceChanged();
    update();
}

void CallInsetCut::setCut(qreal cut)
{
    if (_cut == cut)
        return;
    _cut = cut;
    emit cutChanged();
    update();
}

std::array<QPointF, 8> CallInsetCut::corners(const QSizeF& size, qreal cut)
{
    const qreal w = size.width();
    const qreal h = size.height();
    const qreal c = std::clamp(cut, 0.0, std::min(w, h) / 2);
    return {QPointF(c, 0), QPointF(w - c, 0), QPointF(w, c), QPointF(w, h - c),
            QPointF(w - c, h), QPointF(c, h), QPointF(0, h - c), QPointF(0, c)};
}

CallInsetCut::Layer CallInsetCut::layerOnPixels(const QSizeF& size, const QPointF& corner, const QSizeF& scale, qreal ratio)
{
    if (size.isEmpty() || scale.isEmpty() || ratio <= 0)
        return {};
    // A corner within a thousandth of a pixel of a whole one is on it (a place summed from fractions).
    const auto past = [](qreal at) {
        const qreal whole = std::round(at);
        return std::abs(at - whole) < 1e-3 ? 0.0 : at - std::floor(at);
    };
    const QPointF before(past(corner.x()), past(corner.y()));
    // A ShaderEffectSource makes its texture textureSize × the window's ratio, rounded: the least size whose
    // texture covers the item, and the rectangle its pixels then cover.
    const auto covering = [&](qreal start, qreal length, qreal perUnit) {
        const qreal pixels = std::ceil(start + length * perUnit - 1e-3);
        const int given = int(std::ceil(pixels / ratio - 1e-6));
        return std::pair{given, qRound(given * ratio) / perUnit};
    };
    const auto [givenWidth, coveredWidth] = covering(before.x(), size.width(), scale.width());
    const auto [givenHeight, coveredHeight] = covering(before.y(), size.height(), scale.height());
    return {QRectF(-before.x() / scale.width(), -before.y() / scale.height(), coveredWidth, coveredHeight),
            QSize(givenWidth, givenHeight)};
}

void CallInsetCut::placeLayer()
{
    Layer layer;
    if (QQuickWindow* shown = window()) {
        const qreal ratio = shown->effectiveDevicePixelRatio();
        const QPointF corner = mapToScene(QPointF(0, 0));
        const QPointF across = mapToScene(QPointF(1, 0)) - corner;
        const QPointF down = mapToScene(QPointF(0, 1)) - corner;
        // Placed and scaled, as the views place it (neither turned nor mirrored): the pixel grid lies along its edges.
        layer = layerOnPixels(size(), corner * ratio, QSizeF(std::abs(across.x()) * ratio, std::abs(down.y()) * ratio), ratio);
    }
    if (layer == Layer{_layerRect, _layerSize})
        return;
    _layerRect = layer.rect;
    _layerSize = layer.textureSize;
    emit layerChanged();
    update();
}

// Once a frame, before the scene is synchronised: where the window will draw the item this frame.
void CallInsetCut::followPixels()
{
    disconnect(_frames);
    if (QQuickWindow* shown = window(); shown && isVisible())
        _frames = connect(shown, &QQuickWindow::afterAnimating, this, &CallInsetCut::placeLayer);
    placeLayer();
}

void CallInsetCut::itemChange(ItemChange change, const ItemChangeData& data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange || change == ItemVisibleHasChanged || change == ItemDevicePixelRatioHasChanged)
        followPixels();
}

void CallInsetCut::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    placeLayer();
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QSGNode* CallInsetCut::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<CutNode*>(old);
    QSGTextureProvider* provider = _source && _source->isTextureProvider() ? _source->textureProvider() : nullptr;
    // A layer's texture is made, or made anew, while the scene graph is synchronised: draw it once it is there.
    if (provider)
        connect(provider, &QSGTextureProvider::textureChanged, this, &QQuickItem::update,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    QSGTexture* texture = provider ? provider->texture() : nullptr;
    if (!texture || width() <= 0 || height() <= 0) {
        delete node;
        return nullptr;
    }
    if (!node)
        node = new CutNode;
    node->provider = provider;
    node->setTexture(texture);

    // The provider's picture covers `layerRect`; its sub-rectangle says which way up it was rendered.
    const QRectF sub = texture->normalizedTextureSubRect();
    const QRectF layer = _layerRect.isEmpty() ? QRectF(QPointF(), size()) : _layerRect;
    // Strip order over the octagon's corners: 0 1 7 2 6 3 5 4.
    static constexpr int strip[8] = {0, 1, 7, 2, 6, 3, 5, 4};
    const auto points = corners(size(), _cut);
    QSGGeometry::TexturedPoint2D* vertices = node->points()->vertexDataAsTexturedPoint2D();
    for (int i = 0; i < 8; ++i) {
        const QPointF p = points[strip[i]];
        vertices[i].set(float(p.x()), float(p.y()), float(sub.x() + sub.width() * (p.x() - layer.x()) / layer.width()),
                        float(sub.y() + sub.height() * (p.y() - layer.y()) / layer.height()));
    }
    node->markDirty(QSGNode::DirtyGeometry);
    return node;
}
