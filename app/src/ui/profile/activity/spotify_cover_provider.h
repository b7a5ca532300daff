#pragma once
// The covers of the Spotify card: fetched from Spotify's image host only (the address the card's reader
// accepted), without cookies or the application's headers, capped in size and decoded at a width of 256.
#include <QQuickAsyncImageProvider>
#include <QUrl>

#include <optional>

class QQmlEngine;

namespace qv::profile {

class SpotifyCoverImageProvider : public QQuickAsyncImageProvider
{
public:
    static inline const QString providerId = QStringLiteral("qvspotifycover");
    static constexpr qint64 maxBytes = 4 * 1024 * 1024;
    static constexpr int decodeWidth = 256;

    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;
    // The cover address an image id names, when it is one on Spotify's image host.
    static std::optional<QUrl> addressOf(const QString& id);
    static void install(QQmlEngine* engine);
};

} // namespace qv::profile
