/*
 * Downloads a picture and hands it to Qt Quick as an asynchronous image response.
 * outsideImageResponse() creates the response and queues the work on the application's thread,
 * where fetch() runs the request and finish() stores a picture or an error before signalling.
 * Download and decoding both stay on that thread, which is why the shared network manager has no
 * lock. The response can be deleted midway, so it is followed through a QPointer.
 */
#include "ui/profile/outside_image.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QQuickImageResponse>
#include <QQuickTextureFactory>

namespace qv::profile {

namespace {

class OutsideImageResponse : public QQuickImageResponse
{
public:
    QQuickTextureFactory* textureFactory() const override { return QQuickTextureFactory::textureFactoryForImage(_image); }
    QString errorString() const override { return _error; }
    void finish(QImage image, QString error)
    {
        // Both values are stored before the signal, because its receivers read them through
        // textureFactory() and errorString().
        _image = std::move(image);
        _error = std::move(error);
        emit finished();
    }

private:
    QImage _image;
    QString _error;
};

QNetworkAccessManager& outsideNetwork()
{
    // Made on the application's thread; no cookie is ever loaded into or saved from a request (below).
    static QNetworkAccessManager* network = [] {
        // The parent ends the manager's life with the application. The first call must come from
        // the application's thread, since a QObject cannot have a parent living in another one.
        auto* made = new QNetworkAccessManager(QCoreApplication::instance());
        // Redirects from https down to http are refused; http to https is followed.
        made->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        made->setTransferTimeout(10000);
        return made;
    }();
    return *network;
}

void fetch(const QPointer<OutsideImageResponse>& response, const QUrl& address, qint64 maxBytes,
           const std::function<QImage(QByteArray)>& decode, const QString& kind)
{
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    QNetworkReply* reply = outsideNetwork().get(request);
    // An announced size over the cap stops the download early. Without one, total is -1 and only
    // the received count can stop it. abort() still leads to finished, with an error set, so the
    // response gets its answer there.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes](qint64 received, qint64 total) {
        if (received > maxBytes || total > maxBytes)
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, response, maxBytes, decode, kind] {
        // Comes before the early return so that the reply is freed even when the response is gone;
        // deferred because the reply is still emitting its signal.
        reply->deleteLater();
        if (!response)
            return;
        QImage image;
        if (reply->error() == QNetworkReply::NoError)
            image = decode(reply->read(maxBytes));
        if (image.isNull())
            response->finish({}, QStringLiteral("%1 unavailable").arg(kind));
        else
            response->finish(std::move(image), {});
    });
}

} // namespace

QQuickImageResponse* outsideImageResponse(const std::optional<QUrl>& address, qint64 maxBytes,
                                          std::function<QImage(QByteArray)> decode, const QString& kind)
{
    // Has no parent, as moveToThread() refuses an object with one; the caller takes ownership.
    auto* response = new OutsideImageResponse;
    // The engine's loader may call from its own thread: the response and the request live on the application's.
    response->moveToThread(QCoreApplication::instance()->thread());
    const QPointer<OutsideImageResponse> guarded(response);
    // Queued even for a call from the application's own thread, where it keeps finished() from
    // being emitted before the caller holds the response.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guarded, address, maxBytes, decode = std::move(decode), kind] {
            if (!guarded)
                return;
            if (!address)
                guarded->finish({}, QStringLiteral("not a %1 address").arg(kind));
            else
                fetch(guarded, *address, maxBytes, decode, kind);
        },
        Qt::QueuedConnection);
    return response;
}

} // namespace qv::profile
