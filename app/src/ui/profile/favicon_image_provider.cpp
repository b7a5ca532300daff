/*
 * Serves link icons to QML, restricted to one address shape of the favicon service. Each request
 * decodes its id through addressOf(), then hands the result, a byte limit and a decoding function
 * to outsideImageResponse().
 */
#include "ui/profile/favicon_image_provider.h"

#include "ui/profile/outside_image.h"
#include "ui/profile/profile_blocks.h"

#include <QQmlEngine>

namespace qv::profile {

std::optional<QUrl> FaviconImageProvider::addressOf(const QString& id)
{
    const QUrl address(QString::fromUtf8(QByteArray::fromPercentEncoding(id.toLatin1())), QUrl::StrictMode);
    // The host must match exactly, and any explicit port is refused, even the default one, as are
    // user names in the address.
    if (!address.isValid() || address.scheme() != u"https" || address.host() != faviconServiceHost() ||
        address.port() != -1 || !address.userInfo().isEmpty() || address.path() != u"/s2/favicons")
        return std::nullopt;
    return address;
}

QQuickImageResponse* FaviconImageProvider::requestImageResponse(const QString& id, const QSize& requestedSize)
{
    return outsideImageResponse(addressOf(id), maxBytes, [requestedSize](const QByteArray& bytes) {
        QImage image = QImage::fromData(bytes);
        // Without a usable requested size the icon keeps its own dimensions.
        if (!image.isNull() && requestedSize.isValid() && !requestedSize.isEmpty())
            image = image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return image;
    }, QStringLiteral("favicon"));
}

void FaviconImageProvider::install(QQmlEngine* engine)
{
    // The engine takes ownership of the provider; testing the id first avoids replacing one
    // already in use.
    if (engine && !engine->imageProvider(providerId))
        engine->addImageProvider(providerId, new FaviconImageProvider);
}

} // namespace qv::profile
