#include "ui/profile/favicon_image_provider.h"

#include "ui/profile/profile_blocks.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickImageResponse>
#include <QQuickTextureFactory>
#include <QThread>

namespace qv::profile {

namespace {

class FaviconImageResponse : public QQuickImageResponse
{
public:
    QQuickTextureFactory* textureFactory() const override
    {
        return QQuickTextureFactory::textureFactoryForImage(_image);
    }
    QString errorString() const override { return _error; }

    void finish(QImage image, QString error)
    {
        _image = std::move(image);
        _error = std::move(error);
        emit finished();
    }

private:
    QImage _image;
    QString _error;
};

QNetworkAccessManager& faviconNetwork()
{
    // Made on the application's thread; no cookie is ever loaded into or saved from a request (below).
    static QNetworkAccessManager* network = [] {
        auto* made = new QNetworkAccessManager(QCoreApplication::instance());
        made->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        made->setTransferTimeout(10000);
        return made;
    }();
    return *network;
}

void fetchFavicon(const QPointer<FaviconImageResponse>& response, const QUrl& address, const QSize& requested)
{
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    QNetworkReply* reply = faviconNetwork().get(request);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > FaviconImageProvider::maxBytes || total > FaviconImageProvider::maxBytes)
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, response, requested] {
        reply->deleteLater();
        if (!response)
            return;
        QImage image;
        if (reply->error() == QNetworkReply::NoError)
            image.loadFromData(reply->read(FaviconImageProvider::maxBytes));
        if (image.isNull()) {
            response->finish({}, QStringLiteral("favicon unavailable"));
            return;
        }
        if (requested.isValid() && !requested.isEmpty())
            image = image.scaled(requested, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        response->finish(std::move(image), {});
    });
}

} // namespace

std::optional<QUrl> FaviconImageProvider::addressOf(const QString& id)
{
    const QUrl address(QString::fromUtf8(QByteArray::fromPercentEncoding(id.toLatin1())), QUrl::StrictMode);
    if (!address.isValid() || address.scheme() != u"https" || address.host() != faviconServiceHost() ||
        address.port() != -1 || !address.userInfo().isEmpty() || address.path() != u"/s2/favicons")
        return std::nullopt;
    return address;
}

QQuickImageResponse* FaviconImageProvider::requestImageResponse(const QString& id, const QSize& requestedSize)
{
    auto* response = new FaviconImageResponse;
    // The engine's loader may call from its own thread: the response and the request live on the application's.
    response->moveToThread(QCoreApplication::instance()->thread());
    const std::optional<QUrl> address = addressOf(id);
    const QPointer<FaviconImageResponse> guarded(response);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guarded, address, requestedSize] {
            if (!guarded)
                return;
            if (!address)
                guarded->finish({}, QStringLiteral("not a favicon address"));
            else
                fetchFavicon(guarded, *address, requestedSize);
        },
        Qt::QueuedConnection);
    return response;
}

void FaviconImageProvider::install(QQmlEngine* engine)
{
    if (engine && !engine->imageProvider(providerId))
        engine->addImageProvider(providerId, new FaviconImageProvider);
}

} // namespace qv::profile
