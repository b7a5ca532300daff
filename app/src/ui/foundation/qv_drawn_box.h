#pragma once
// A rounded box (fill, border) drawn as a picture. A software GL driver compiles each pipeline the first frame
// uses (three compilations, about 50 ms of CPU, for the antialiased rectangles' one); the start-up and sign-in
// pages' boxes drawn as pictures share the pictures' pipeline, which the brand mark makes anyway.
// The box is painted once in device pixels, its straight middle cut down to one column and one row, placed on
// whole device pixels and taken from the atlas; nine pieces of that picture draw it at its size (the middle ones
// stretched). Under the software renderer the same pieces are drawn.
#include "l10n/qv_picture_item.h"

#include <QColor>
#include <QImage>
#include <QtQml/qqmlregistration.h>

class QvDrawnBox : public QvPictureItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY lookChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY lookChanged)
    Q_PROPERTY(qreal borderWidth READ borderWidth WRITE setBorderWidth NOTIFY lookChanged)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY lookChanged)
    // Painted into the picture: an item's own opacity under 1 would draw it with another pipeline.
    Q_PROPERTY(qreal paintedOpacity READ paintedOpacity WRITE setPaintedOpacity NOTIFY lookChanged)

public:
    explicit QvDrawnBox(QQuickItem* parent = nullptr);

    QColor color() const { return _color; }
    void setColor(const QColor& color);
    qreal radius() const { return _radius; }
    void setRadius(qreal radius);
    qreal borderWidth() const { return _borderWidth; }
    void setBorderWidth(qreal width);
    QColor borderColor() const { return _borderColor; }
    void setBorderColor(const QColor& color);
    qreal paintedOpacity() const { return _paintedOpacity; }
    void setPaintedOpacity(qreal opacity);

    // The cut-down picture of a box of `size` (item units) whose top left corner falls `offset` device pixels
    // past a whole device pixel, at `ratio` device pixels per unit: `cut` device pixels were taken out of its
    // middle across and down (0 when the box is too small to cut), after the column and row `kept`.
    struct Picture {
        QImage image;
        QSize cut;
        QPoint kept;
    };
    static Picture paint(const QSizeF& size, qreal radius, const QColor& fill, qreal borderWidth,
                         const QColor& border, qreal opacity, qreal ratio, const QPointF& offset);

signals:
    void lookChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

private:
    struct Key {
        QSizeF size;
        qreal radius;
        QRgb color;
        qreal borderWidth;
        QRgb borderColor;
        qreal opacity;
        qreal ratio;
        QPointF offset;
        bool operator==(const Key&) const = default;
    };
    template <typename T>
    void changeLook(T& field, const T& value);

    QColor _color = Qt::white;
    qreal _radius = 0;
    qreal _borderWidth = 1;
    QColor _borderColor = Qt::transparent;
    qreal _paintedOpacity = 1;
    Key _drawn{};
};
