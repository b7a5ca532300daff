/*
 * Serves the cover images that QML requests, accepting only addresses of one strict form and
 * scaling each picture while it is decoded.
 */
#include "ui/profile/activity/spotify_cover_provider.h"

#include "core/whole_match.h"
#include "models/spotify_activity.h"
#include "ui/profile/outside_image.h"

#include <QImageReader>
#include <QBuffer>
#include <QQmlEngine>
#include <QRegularExpression>

namespace qv::profile {

// The id is decoded before the match, so the pattern judges the same text that becomes the
// address; a port or query is refused.
std::optional<QUrl> SpotifyCoverImageProvider::addressOf(const QString& id)
{
    const QString text = QString::fromUtf8(QByteArray::fromPercentEncoding(id.toLatin1()));
    const QRegularExpression pattern(QStringLiteral("https://") + QRegularExpression::escape(QvSpotifyHosts::images())
                                     + QStringLiteral("/image/[A-Za-z0-9]{1,128}"));
    if (!wholeMatch(pattern, text))
        return std::nullopt;
    return QUrl(text, QUrl::StrictMode);
}

QQuickImageResponse* SpotifyCoverImageProvider::requestImageResponse(const QString& id, const QSize&)
{
    return outsideImageResponse(addressOf(id), maxBytes, [](QByteArray bytes) {
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        const QSize size = reader.size();
        // A 640×480 cover becomes 256×192; for 3000×5 the height would round down to 0, so it is
        // raised to 1.
        if (size.isValid() && size.width() > 0)
            reader.setScaledSize(QSize(decodeWidth, qMax(1, size.height() * decodeWidth / size.width())));
        return reader.read();
    }, QStringLiteral("cover"));
}

// The engine owns the provider, and a repeated call keeps the first.
void SpotifyCoverImageProvider::install(QQmlEngine* engine)
{
    if (engine && !engine->imageProvider(providerId))
        engine->addImageProvider(providerId, new SpotifyCoverImageProvider);
}

} // namespace qv::profile
