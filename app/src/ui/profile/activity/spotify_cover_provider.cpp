#include "ui/profile/activity/spotify_cover_provider.h"

#include "core/whole_match.h"
#include "models/spotify_activity.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QBuffer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickImageResponse>
#include <QQuickTextureFactory>
#include <QRegularExpression>

namespace qv::profile {

namespace {

class CoverResponse : public QQuickImageResponse
{
public:
    QQuickTextureFactory* textureFactory() const override { return QQuickTextureFactory::textureFactoryForImage(_image); }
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

QNetworkAccessManager& coverNetwork()
{
    static QNetworkAccessManager* network = [] {
        auto* made = new QNetworkAccessManager(QCoreApplication::instance());
        made->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        made->setTransferTimeout(10000);
        return made;
    }();
    return *network;
}

void fetchCover(const QPointer<CoverResponse>& response, const QUrl& address)
{
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    QNetworkReply* reply = coverNetwork().get(request);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > SpotifyCoverImageProvider::maxBytes || total > SpotifyCoverImageProvider::maxBytes)
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, response] {
        reply->deleteLater();
        if (!response)
            return;
        QImage image;
        if (reply->error() == QNetworkReply::NoError) {
            QByteArray bytes = reply->read(SpotifyCoverImageProvider::maxBytes);
            QBuffer buffer(&bytes);
            QImageReader reader(&buffer);
            const QSize size = reader.size();
            if (size.isValid() && size.width() > 0)
                reader.setScaledSize(QSize(SpotifyCoverImageProvider::decodeWidth,
                                           qMax(1, size.height() * SpotifyCoverImageProvider::decodeWidth / size.width())));
            image = reader.read();
        }
        if (image.isNull())
            response->finish({}, QStringLiteral("cover unavailable"));
        else
            response->finish(std::move(image), {});
    });
}

} // namespace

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
    auto* response = new CoverResponse;
    response->moveToThread(QCoreApplication::instance()->thread());
    const std::optional<QUrl> address = addressOf(id);
    const QPointer<CoverResponse> guarded(response);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guarded, address] {
            if (!guarded)
                return;
            if (!address)
                guarded->finish({}, QStringLiteral("not a cover address"));
            else
                fetchCover(guarded, *address);
        },
        Qt::QueuedConnection);
    return response;
}

void SpotifyCoverImageProvider::install(QQmlEngine* engine)
{
    if (engine && !engine->imageProvider(providerId))
        engine->addImageProvider(providerId, new SpotifyCoverImageProvider);
}

} // namespace qv::profile
