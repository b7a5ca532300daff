/*
 * Paints a small shape into an image and hands it to the scene graph as an image node. The setters
 * store a value and ask for an update; updatePaintNode then compares what the picture depends on
 * with the key of the last one, and paints again only when they differ. The item's fractional
 * position is painted into the picture, which lets the node itself start on a whole device pixel.
 */
#include "l10n/qv_drawn_mark.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <cmath>

QvDrawnMark::QvDrawnMark(QQuickItem* parent)
    : QvPictureItem(parent)
{
}

void QvDrawnMark::setShape(Shape shape)
{
    if (_shape == shape)
        return;
    _shape = shape;
    update();
    emit shapeChanged();
}

void QvDrawnMark::setColor(const QColor& color)
{
    if (_color == color)
        return;
    _color = color;
    update();
    emit colorChanged();
}

void QvDrawnMark::setStroke(qreal stroke)
{
    if (_stroke == stroke)
        return;
    _stroke = stroke;
    update();
    emit strokeChanged();
}

QImage QvDrawnMark::paint(Shape shape, const QSizeF& size, qreal stroke, const QColor& color, qreal ratio,
                          const QPointF& offset)
{
    // The offset is added before rounding up: a width of 10 at ratio 1.5 with offset 0.5 needs
    // ceil(15.5) = 16 pixels.
    const QSize pixels(int(std::ceil(size.width() * ratio + offset.x())),
                       int(std::ceil(size.height() * ratio + offset.y())));
    // At least one pixel each way, since a painter cannot work on an empty image.
    QImage image(pixels.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // Translating before scaling keeps the offset in device pixels, while the shapes below are
    // given in item units.
    painter.translate(offset);
    painter.scale(ratio, ratio);
    const qreal w = size.width();
    const qreal h = size.height();
    if (shape == Tick) {
        // Two strokes with round ends, from the left end down to the bottom and up to the right end, each
        // inside its two points.
        const QPointF start(stroke / 2, h * 0.52);
        const QPointF bottom(w * 0.38, h - stroke / 2);
        const QPointF end(w - stroke / 2, stroke / 2);
        for (const auto& [from, to] : {std::pair{start, bottom}, std::pair{bottom, end}}) {
            painter.save();
            painter.translate(from);
            // The stroke is drawn as a level bar from the origin and turned about its first point;
            // atan2 gives radians, rotate takes degrees.
            painter.rotate(std::atan2(to.y() - from.y(), to.x() - from.x()) * 180 / M_PI);
            const qreal length = std::hypot(to.x() - from.x(), to.y() - from.y());
            painter.drawRoundedRect(QRectF(0, -stroke / 2, length, stroke), stroke / 2, stroke / 2);
            painter.restore();
        }
    } else if (shape == Dot) {
        painter.drawRoundedRect(QRectF((w - stroke) / 2, 0, stroke, stroke), stroke / 2, stroke / 2);
    } else {
        // The lower half of a square turned by 45°, as wide as the item, its diagonal on the item's top.
        painter.setClipRect(QRectF(0, 0, w, h));
        // The diagonal must equal the width, so for w = 10 the side is about 7.07 and the tip lies
        // 5 below the top edge. The clip cuts off the upper half.
        const qreal side = w / M_SQRT2;
        painter.translate(w / 2, 0);
        painter.rotate(45);
        painter.drawRect(QRectF(-side / 2, -side / 2, side, side));
    }
    return image;
}

QSGNode* QvDrawnMark::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    // The cast holds because this method returns either an image node or null.
    auto* node = static_cast<QSGImageNode*>(old);
    QQuickWindow* shown = window();
    if (!shown || width() <= 0 || height() <= 0 || _color.alpha() == 0) {
        delete node;
        _drawn = {};
        return nullptr;
    }
    const qreal ratio = shown->effectiveDevicePixelRatio();
    const QPointF corner = mapToScene(QPointF(0, 0)) * ratio;
    // Using floor keeps the fraction in [0, 1) on both sides of zero: 12.25 gives 0.25 and -0.25
    // gives 0.75.
    const QPointF offset(corner.x() - std::floor(corner.x()), corner.y() - std::floor(corner.y()));
    const Key key{_shape, size(), _stroke, _color.rgba(), ratio, offset};
    if (node && key == _drawn)
        return node;
    const QImage image = paint(_shape, size(), _stroke, _color, ratio, offset);
    // A new node each time: the old one lets its picture go with it.
    delete node;
    node = shown->createImageNode();
    node->setTexture(atlasTexture(*shown, image));
    node->setOwnsTexture(true);
    node->setFiltering(QSGTexture::Linear);
    // Moves back by the offset to the whole pixel and undoes the ratio, so that in an unscaled,
    // unturned item one picture pixel covers one device pixel.
    node->setRect(QRectF(-offset / ratio, QSizeF(image.width() / ratio, image.height() / ratio)));
    _drawn = key;
    return node;
}
