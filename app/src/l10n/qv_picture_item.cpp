/*
 * Base for items that supply their own picture: it declares that they have contents, asks for a
 * new paint when their surroundings change, and makes their textures.
 */
#include "l10n/qv_picture_item.h"

#include <QQuickWindow>
#include <QSGTexture>

QvPictureItem::QvPictureItem(QQuickItem* parent)
    : QQuickItem(parent)
{
    // Without this flag the scene graph would not call updatePaintNode on the derived items.
    setFlag(ItemHasContents, true);
}

void QvPictureItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    update();
}

void QvPictureItem::itemChange(ItemChange change, const ItemChangeData& data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged || change == ItemParentHasChanged)
        update();
}

QSGTexture* QvPictureItem::atlasTexture(QQuickWindow& window, const QImage& picture)
{
    return window.createTextureFromImage(
        picture, QQuickWindow::CreateTextureOptions(QQuickWindow::TextureCanUseAtlas)
                     | QQuickWindow::TextureHasAlphaChannel);
}
