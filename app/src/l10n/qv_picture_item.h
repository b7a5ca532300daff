#pragma once
// What the items drawn as pictures of their own (the marks, the pages' boxes) share: the picture is made again
// when the item's size, window, parent or device pixel ratio changes (its place on whole device pixels may move),
// and it is taken from the scene graph's atlas, as the brand mark's, so that a software GL driver draws it with
// the pipeline it already made (a texture of its own would make it compile that pipeline again).
#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QSGTexture;
class QQuickWindow;

class QvPictureItem : public QQuickItem {
    Q_OBJECT
    QML_ANONYMOUS

public:
    explicit QvPictureItem(QQuickItem* parent = nullptr);

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    static QSGTexture* atlasTexture(QQuickWindow& window, const QImage& picture);
};
