#pragma once
// The icons of members' links, from the public favicon service: fetched by a network access manager of their
// own that sends no cookies and none of the application's headers, only from the service's host, and capped
// in size. Everything else the profile shows comes through the media image provider.
#include <QQuickAsyncImageProvider>
#include <QString>
#include <QUrl>

#include <optional>

class QQmlEngine;

namespace qv::profile {

class FaviconImageProvider : public QQuickAsyncImageProvider
{
public:
    static inline const QString providerId = QStringLiteral("qvfavicon");
    static constexpr qint64 maxBytes = 256 * 1024;

    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;
    // The favicon address an image id names, when it is one of the service's icon addresses.
    static std::optional<QUrl> addressOf(const QString& id);
    // Adds the provider to the engine once.
    static void install(QQmlEngine* engine);
};

} // namespace qv::profile
