#pragma once
// A small drawn sign (a tick of two strokes, a drop-down's arrow, a spinner's dot) shown as a picture. The
// strokes are turned pieces, and the dot turns: drawn by the scene graph as turned rectangles, they would take
// a pipeline of their own (a turned antialiased rectangle is never merged with the others), which a software
// GL driver compiles before the first frame that shows one. Painted here into a picture of the item's size in
// device pixels, placed on whole device pixels, they draw with the pictures' pipeline the brand mark already
// made, from the atlas; a picture is merged with the others even when turned.
// Here, with the arrow that uses it, because the interface-language picker of this module draws the arrow.
#include "l10n/qv_picture_item.h"

#include <QColor>
#include <QImage>
#include <QtQml/qqmlregistration.h>

class QvDrawnMark : public QvPictureItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Shape shape READ shape WRITE setShape NOTIFY shapeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal stroke READ stroke WRITE setStroke NOTIFY strokeChanged)

public:
    // Dot: a disc `stroke` across, its top on the middle of the item's top edge.
    enum Shape { Tick, DropArrow, Dot };
    Q_ENUM(Shape)

    explicit QvDrawnMark(QQuickItem* parent = nullptr);

    Shape shape() const { return _shape; }
    void setShape(Shape shape);
    QColor color() const { return _color; }
    void setColor(const QColor& color);
    qreal stroke() const { return _stroke; }
    void setStroke(qreal stroke);

    // The picture of `shape` for an item of `size` whose top left corner falls `offset` device pixels past a
    // whole device pixel (each coordinate in [0, 1)), at `ratio` device pixels per item unit: the picture's
    // top left is that whole pixel.
    static QImage paint(Shape shape, const QSizeF& size, qreal stroke, const QColor& color, qreal ratio,
                        const QPointF& offset);

signals:
    void shapeChanged();
    void colorChanged();
    void strokeChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

private:
    struct Key {
        Shape shape;
        QSizeF size;
        qreal stroke;
        QRgb color;
        qreal ratio;
        QPointF offset;
        bool operator==(const Key&) const = default;
    };

    Shape _shape = Tick;
    QColor _color = Qt::black;
    qreal _stroke = 2;
    Key _drawn{};
};
