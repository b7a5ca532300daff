#include "ui/foundation/qv_drawn_box.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRendererInterface>
#include <QSGTexture>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

QvDrawnBox::QvDrawnBox(QQuickItem* parent)
    : QvPictureItem(parent)
{
}

template <typename T>
void QvDrawnBox::changeLook(T& field, const T& value)
{
    if (field == value)
        return;
    field = value;
    update();
    emit lookChanged();
}

void QvDrawnBox::setColor(const QColor& color)
{
    changeLook(_color, color);
}

void QvDrawnBox::setRadius(qreal radius)
{
    changeLook(_radius, radius);
}

void QvDrawnBox::setBorderWidth(qreal width)
{
    changeLook(_borderWidth, width);
}

void QvDrawnBox::setBorderColor(const QColor& color)
{
    changeLook(_borderColor, color);
}

void QvDrawnBox::setPaintedOpacity(qreal opacity)
{
    changeLook(_paintedOpacity, opacity);
}

namespace {

// The first column (or row) of a box `length` long from `offset` past which every one up to the far side's looks
// the same (past the corner and the border, a pixel of antialiasing and the offset), and how many whole pixels
// can be cut after it.
std::pair<int, int> straightMiddle(qreal offset, qreal length, qreal reach)
{
    const int first = int(std::ceil(offset + reach + 1));
    const int last = int(std::floor(offset + length - reach - 1)); // the last before the far side's
    return {first, std::max(0, last - first)};
}

} // namespace

QvDrawnBox::Picture QvDrawnBox::paint(const QSizeF& size, qreal radius, const QColor& fill, qreal borderWidth,
                                      const QColor& border, qreal opacity, qreal ratio, const QPointF& offset)
{
    const qreal w = size.width() * ratio;
    const qreal h = size.height() * ratio;
    const qreal r = std::clamp(radius, qreal(0), std::min(size.width(), size.height()) / 2) * ratio;
    const qreal b = border.alpha() > 0 ? std::max(qreal(0), borderWidth) * ratio : 0;
    const qreal reach = std::max(r, b);
    const auto [keptX, cutX] = straightMiddle(offset.x(), w, reach);
    const auto [keptY, cutY] = straightMiddle(offset.y(), h, reach);
    const QSize cut(cutX, cutY);
    const qreal cw = w - cut.width();
    const qreal ch = h - cut.height();
    QImage image(QSize(int(std::ceil(offset.x() + cw)), int(std::ceil(offset.y() + ch))).expandedTo(QSize(1, 1)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity);
    const QRectF outer(offset, QSizeF(cw, ch));
    // The border inside the box's edge and the fill inside the border, as the scene graph's rectangle draws them.
    QPainterPath outside;
    outside.addRoundedRect(outer, r, r);
    const QRectF inner = outer.adjusted(b, b, -b, -b);
    const qreal innerRadius = std::max(qreal(0), r - b);
    QPainterPath inside;
    if (inner.width() > 0 && inner.height() > 0)
        inside.addRoundedRect(inner, innerRadius, innerRadius);
    if (b > 0) {
        // The whole box in the border's colour, then its inside replaced by the fill's: the two edges meet
        // without the seam two antialiased shapes would leave between them.
        painter.fillPath(outside, border);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillPath(inside, fill);
    } else {
        painter.fillPath(outside, fill);
    }
    painter.end();
    return {image, cut, QPoint(keptX, keptY)};
}

QSGNode* QvDrawnBox::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    QQuickWindow* shown = window();
    const bool visible = _color.alpha() > 0 || (_borderColor.alpha() > 0 && _borderWidth > 0);
    if (!shown || width() <= 0 || height() <= 0 || !visible || _paintedOpacity <= 0) {
        delete old;
        _drawn = {};
        return nullptr;
    }
    const qreal ratio = shown->effectiveDevicePixelRatio();
    const bool software = shown->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    // Between whole device pixels, the GL renderer's rectangle is drawn where it falls, the software renderer's
    // on the nearest whole pixel.
    const QPointF corner = mapToScene(QPointF(0, 0)) * ratio;
    const QPointF whole = software ? QPointF(std::round(corner.x()), std::round(corner.y()))
                                   : QPointF(std::floor(corner.x()), std::floor(corner.y()));
    const QPointF offset = software ? QPointF() : corner - whole;
    const QPointF place = whole - corner; // the picture's origin from the item's, in device pixels
    const Key key{size(), _radius, _color.rgba(), _borderWidth, _borderColor.rgba(), _paintedOpacity, ratio, place};
    if (old && key == _drawn)
        return old;
    const Picture picture = paint(size(), _radius, _color, _borderWidth, _borderColor, _paintedOpacity, ratio, offset);
    // New nodes each time: the old ones let their picture go with them.
    delete old;
    auto* root = new QSGNode;
    QSGTexture* texture = atlasTexture(*shown, picture.image);
    // Pieces across: the near side, the kept middle column (stretched over the cut), the far side. Filtered
    // linearly as the other pictures (another filter is another pipeline for a GL driver), the middle piece
    // samples a sliver of its column's centre so as not to blend in the neighbours (an empty source would be
    // the whole picture); the software renderer draws the pieces unfiltered, the middle from its whole column.
    struct Span {
        qreal from, to;     // picture pixels
        qreal at, length;   // device pixels from the picture's origin
    };
    const auto spans = [software](int pictureLength, int cut, int keptMiddle) {
        std::vector<Span> result;
        if (cut <= 0) {
            result.push_back({0, qreal(pictureLength), 0, qreal(pictureLength)});
            return result;
        }
        const qreal middle = keptMiddle;
        result.push_back({0, middle, 0, middle});
        if (software)
            result.push_back({middle, middle + 1, middle, qreal(cut + 1)});
        else
            result.push_back({middle + 0.499, middle + 0.501, middle, qreal(cut + 1)});
        result.push_back({middle + 1, qreal(pictureLength), middle + cut + 1, qreal(pictureLength) - middle - 1});
        return result;
    };
    const auto across = spans(picture.image.width(), picture.cut.width(), picture.kept.x());
    const auto down = spans(picture.image.height(), picture.cut.height(), picture.kept.y());
    bool owner = true;
    for (const Span& row : down) {
        for (const Span& column : across) {
            if (row.length <= 0 || column.length <= 0)
                continue;
            QSGImageNode* piece = shown->createImageNode();
            piece->setTexture(texture);
            piece->setOwnsTexture(owner);
            owner = false;
            piece->setFiltering(software ? QSGTexture::Nearest : QSGTexture::Linear);
            piece->setSourceRect(QRectF(QPointF(column.from, row.from), QPointF(column.to, row.to)));
            piece->setRect(QRectF((place.x() + column.at) / ratio, (place.y() + row.at) / ratio,
                                  column.length / ratio, row.length / ratio));
            root->appendChildNode(piece);
        }
    }
    _drawn = key;
    return root;
}
