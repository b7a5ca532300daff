#pragma once

#include <QImage>
#include <QMutex>
#include <QPointer>
#include <QQuickAsyncImageProvider>
#include <QQuickImageResponse>
#include <QString>
#include <QUrl>
#include <QCoro/QCoroTask>

class ApiTransport;
class QNetworkAccessManager;
namespace qv {
class Clock;
}

// A protected image as loaded for one session: equal for the same client, path and session generation, so
// a sign-in or sign-out makes every protected image a new cache entry (its `source`).
struct QvAuthenticatedMediaImage
{
    QPointer<const ApiTransport> api;
    QString path;
    qint64 generation = 0;

    QUrl source() const;
    bool operator==(const QvAuthenticatedMediaImage& other) const;
};

// The source QML gives an Image for a media path of a server reply:
// - protected media: "image://qvmedia/p/<session generation>/<path>", so each session has its own cache
//   entry and a load made for an older session fails with "Session expirée.";
// - an address `QvRemoteImagePolicy` allows: "image://qvmedia/u/<address>", fetched by the provider
//   without the session;
// - anything else (plain http elsewhere, loopback, link-local or private hosts, file:, qrc:, UNC paths,
//   other schemes): an empty address, which shows the placeholder; nothing is sent.
// QML never loads a server address itself. Paths and addresses travel base64url-encoded in the id.
QUrl qvMediaImageProvider(const ApiTransport& api, const QString& path);
// The source of an image on an outside https host (a game's pictures on their CDNs), fetched without the
// session; empty when `QvRemoteImagePolicy` refuses the address.
QUrl qvOutsideImageSource(const QString& address);

// The undecoded bytes of the image the provider would show for `path` (for animated images, which are
// decoded frame by frame): the same session, address rules and size cap. Fails with QvApiException
// ("Session expirée.") or AttachmentDownloadException.
QCoro::Task<QByteArray> qvMediaImageBytes(QPointer<ApiTransport> api, QString path);

// Serves the sources above. Registered on the engine under `providerId`; the transport can be replaced
// when the application controller builds a new one.
class QvMediaImageProvider : public QQuickAsyncImageProvider
{
public:
    static inline const QString providerId = QStringLiteral("qvmedia");

    explicit QvMediaImageProvider(ApiTransport* api, QNetworkAccessManager* plainTransport = nullptr,
                                  qv::Clock* clock = nullptr);

    void setApi(ApiTransport* api);
    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;

private:
    QPointer<ApiTransport> _api;
    QNetworkAccessManager* _plainTransport;
    qv::Clock* _clock;
};

// One load: completed from the application's thread, read by the engine's image loader.
class QvMediaImageResponse : public QQuickImageResponse
{
    Q_OBJECT
public:
    QQuickTextureFactory* textureFactory() const override;
    QString errorString() const override;

public slots:
    void complete(const QImage& image, const QString& error);

private:
    mutable QMutex _mutex;
    QImage _image;
    QString _error;
};
