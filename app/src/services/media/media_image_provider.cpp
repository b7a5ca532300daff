/*
 * Builds the ids QML uses for server and outside images, and loads what such an id names. An id
 * carries a path with its session generation, or a checked address; `requestImageResponse` takes
 * it apart again on the application's thread and starts `loadProtected` or `loadPlain`. Both fetch
 * bytes, decode them and finish an `ImageJob`, whose queued signal fills the response read by the
 * image loader. The protected route compares the session generation before and after its request;
 * the plain route has its address checked both when the id is made and when it is loaded.
 */
#include "services/media/media_image_provider.h"

#include "l10n/app_language.h"
#include "l10n/translation_key.h"

#include "core/strict_url.h"
#include "services/api/attachment_download.h"
#include "services/api/media/media_api.h"
#include "services/api/transport/api_transport.h"
#include "services/media/remote_image_policy.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QMutexLocker>

namespace {

const QString sessionExpired = QStringLiteral(QV_TR_KEY("Session expirée."));
const QString refusedAddress = QStringLiteral(QV_TR_KEY("Le lien de téléchargement est invalide."));
const QString undecodable = QStringLiteral(QV_TR_KEY("Image indisponible."));

// Unpadded base64url contains no '/', so a whole path stays one segment when the id is split:
// "a/b" becomes "YS9i".
QString encode(const QString& text)
{
    return QString::fromLatin1(
        text.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// A character outside the base64url alphabet gives nullopt instead of being skipped, and the
// request then ends as a refused address.
std::optional<QString> decode(const QString& text)
{
    const auto result = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return QString::fromUtf8(*result);
}

// `error` is written only on failure, so the caller's empty string still means success afterwards.
QImage decodeImage(const QByteArray& bytes, const QSize& requestedSize, QString* error)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Fits the picture inside the request with its proportions kept: 4000x3000 asked at 200x200 is
    // read as 200x150. A request with a zero or negative side leaves the full size.
    if (requestedSize.isValid() && !requestedSize.isEmpty() && reader.size().isValid())
        reader.setScaledSize(reader.size().scaled(requestedSize, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        *error = undecodable;
    return image;
}

QCoro::Task<QByteArray> protectedImageBytes(QPointer<ApiTransport> api, qint64 generation, QString path)
{
    if (!api || api->sessionGeneration() != generation)
        throw QvApiException(sessionExpired, 401);
    MediaApi media(*api);
    QCoro::Task<QByteArray> reading = media.authenticatedMediaBytes(path, QvRemoteImagePolicy::maxBytes);
    QByteArray bytes = co_await reading;
    // The transport may be gone or the session changed during the wait: asked under generation 4
    // and answered under 5, the bytes are dropped.
    if (!api || api->sessionGeneration() != generation)
        throw QvApiException(sessionExpired, 401);
    co_return bytes;
}

QCoro::Task<QByteArray> plainImageBytes(QUrl address, QNetworkAccessManager* transport, qv::Clock* clock)
{
    // The download's own rules: every redirect hop checked, status 200 only, the size cap, and image bytes
    // that match the type the address or the server claims.
    AttachmentDownloadService service(nullptr, true, 15000, 30000, transport, clock);
    // Only the last path segment, without the query: "/a/cat.png" gives "cat.png", a path ending
    // in '/' an empty name.
    const QString name = QFileInfo(address.path()).fileName();
    QCoro::Task<AttachmentDownload> fetching = service.fetch(address.toString(QUrl::FullyEncoded), name);
    const AttachmentDownload download = co_await fetching;
    // A body of exactly `maxBytes` passes, one byte more is refused.
    if (download.bytes.size() > QvRemoteImagePolicy::maxBytes)
        throw AttachmentDownloadException(AttachmentDownloadFailure::tooLarge, undecodable);
    co_return download.bytes;
}

// Runs on the application's thread and hands its outcome to the response (which may live in the image
// loader's thread, and may be gone when the load was dropped: the connection then goes with it).
class ImageJob : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // `error` is a French key or a text already translated when its error was made.
    void finish(const QImage& image, const QString& error)
    {
        // The text is translated here, in the language current when the load ends. The job has no
        // parent, so this call is what frees it; the queued signal carries its own copies.
        emit done(image, AppLanguage::current().text(error));
        deleteLater();
    }

signals:
    void done(const QImage& image, const QString& error);
};

// Parameters are taken by value because the caller returns at the first suspension, while the
// coroutine still needs them.
QCoro::Task<void> loadProtected(QPointer<ApiTransport> api, qint64 generation, QString path, QSize requestedSize,
                                QPointer<ImageJob> job)
{
    QImage image;
    QString error;
    try {
        QCoro::Task<QByteArray> loading = protectedImageBytes(api, generation, path);
        const QByteArray bytes = co_await loading;
        image = decodeImage(bytes, requestedSize, &error);
    } catch (const QvApiException& failure) {
        error = failure.message();
    } catch (const std::exception&) {
        error = undecodable;
    }
    // Whatever stopped it, a load whose session has ended reports that.
    if (!error.isEmpty() && (!api || api->sessionGeneration() != generation))
        error = sessionExpired;
    if (job)
        job->finish(image, error);
}

// No session is involved, so a sign-out during the load does not change its outcome.
QCoro::Task<void> loadPlain(QUrl address, QSize requestedSize, QNetworkAccessManager* transport, qv::Clock* clock,
                            QPointer<ImageJob> job)
{
    QImage image;
    QString error;
    try {
        QCoro::Task<QByteArray> loading = plainImageBytes(address, transport, clock);
        const QByteArray bytes = co_await loading;
        image = decodeImage(bytes, requestedSize, &error);
    } catch (const AttachmentDownloadException& failure) {
        error = failure.message();
    }
    if (job)
        job->finish(image, error);
}

}  // namespace

// The generation is read at the call, so only a session change during the wait makes the protected
// route fail.
QCoro::Task<QByteArray> qvMediaImageBytes(QPointer<ApiTransport> api, QString path)
{
    if (!api)
        throw QvApiException(sessionExpired, 401);
    if (api->isProtectedMedia(path)) {
        QCoro::Task<QByteArray> reading = protectedImageBytes(api, api->sessionGeneration(), path);
        co_return co_await reading;
    }
    // The backslash is looked for in the raw path: the policy receives the fully encoded address,
    // where it would no longer show as one.
    const auto address = path.contains(QLatin1Char('\\'))
        ? std::nullopt
        : QvRemoteImagePolicy::check(api->mediaUri(path).toString(QUrl::FullyEncoded), api->baseUri());
    if (!address)
        throw AttachmentDownloadException(AttachmentDownloadFailure::invalidUrl, refusedAddress);
    QCoro::Task<QByteArray> reading = plainImageBytes(*address, nullptr, nullptr);
    co_return co_await reading;
}

// A `QPointer` reads null once its transport is destroyed, so entries of two destroyed transports
// match on `api`.
bool QvAuthenticatedMediaImage::operator==(const QvAuthenticatedMediaImage& other) const
{
    return api == other.api && path == other.path && generation == other.generation;
}

QUrl QvAuthenticatedMediaImage::source() const
{
    QUrl source;
    source.setScheme(QStringLiteral("image"));
    source.setHost(QvMediaImageProvider::providerId);
    // Generation 3 and path "a/b" give "/p/3/YS9i". `requestImageResponse` parses this form, so
    // the two must change together.
    source.setPath(QStringLiteral("/p/%1/%2").arg(generation).arg(encode(path)));
    return source;
}

QUrl qvMediaImageProvider(const ApiTransport& api, const QString& path)
{
    if (api.isProtectedMedia(path))
        return QvAuthenticatedMediaImage{&api, path, api.sessionGeneration()}.source();
    QUrl source;
    source.setScheme(QStringLiteral("image"));
    source.setHost(QvMediaImageProvider::providerId);
    // A back-slashed path is a Windows file or network path, never a server's media path.
    if (path.contains(QLatin1Char('\\')))
        return {};
    const auto address = QvRemoteImagePolicy::check(api.mediaUri(path).toString(QUrl::FullyEncoded), api.baseUri());
    if (!address)
        return {};
    // Stores the resolved address the policy returned, not the path, since the load has nothing
    // but the id to work from.
    source.setPath(QStringLiteral("/u/") + encode(address->toString(QUrl::FullyEncoded)));
    return source;
}

QUrl qvOutsideImageSource(const QString& address)
{
    if (address.contains(QLatin1Char('\\')))
        return {};
    // With an empty server base the same-origin exception cannot apply: plain http is refused even
    // for the member's own server.
    const auto checked = QvRemoteImagePolicy::check(address, QUrl());
    if (!checked)
        return {};
    QUrl source;
    source.setScheme(QStringLiteral("image"));
    source.setHost(QvMediaImageProvider::providerId);
    source.setPath(QStringLiteral("/u/") + encode(checked->toString(QUrl::FullyEncoded)));
    return source;
}

// `plainTransport` and `clock` are neither owned nor tracked, so they must outlive the provider
// and its loads.
QvMediaImageProvider::QvMediaImageProvider(ApiTransport* api, QNetworkAccessManager* plainTransport, qv::Clock* clock)
    : _api(api), _plainTransport(plainTransport), _clock(clock)
{
}

// Reaches later requests only; a load already queued keeps the pointer it copied.
void QvMediaImageProvider::setApi(ApiTransport* api)
{
    _api = api;
}

QQuickImageResponse* QvMediaImageProvider::requestImageResponse(const QString& id, const QSize& requestedSize)
{
    auto* response = new QvMediaImageResponse;
    // The loader may call from its own thread: the work runs on the application's thread.
    QObject* home = QCoreApplication::instance();
    auto* job = new ImageJob;
    job->moveToThread(home->thread());
    // Connected before the work is queued, so no outcome is missed. Queued delivery also keeps
    // `finished` from being emitted before this call has returned the response.
    QObject::connect(job, &ImageJob::done, response, &QvMediaImageResponse::complete, Qt::QueuedConnection);

    // Copied because the lambda runs later and must not touch the provider itself.
    const QPointer<ApiTransport> api = _api;
    QNetworkAccessManager* transport = _plainTransport;
    qv::Clock* clock = _clock;
    const QPointer<ImageJob> jobRef(job);
    QMetaObject::invokeMethod(
        home,
        [id, requestedSize, api, transport, clock, jobRef] {
            const QStringList parts = id.split(QLatin1Char('/'));
            if (parts.size() == 3 && parts[0] == QLatin1String("p")) {
                bool ok = false;
                const qint64 generation = parts[1].toLongLong(&ok);
                const auto path = decode(parts[2]);
                if (ok && path) {
                    // A QCoro task starts at once and runs on after its handle is dropped; the
                    // outcome travels through `jobRef`.
                    loadProtected(api, generation, *path, requestedSize, jobRef);
                    return;
                }
            } else if (parts.size() == 2 && parts[0] == QLatin1String("u")) {
                const auto text = decode(parts[1]);
                const QUrl serverBase = api ? api->baseUri() : QUrl();
                // Checked again against the present server: an http address accepted for an
                // earlier server's origin is refused once the base differs.
                if (const auto address = text ? QvRemoteImagePolicy::check(*text, serverBase) : std::nullopt) {
                    loadPlain(*address, requestedSize, transport, clock, jobRef);
                    return;
                }
            }
            // Reached by every id that started no load, such as one with an unknown prefix, a
            // generation that is no number or undecodable text.
            if (jobRef)
                jobRef->finish({}, refusedAddress);
        },
        Qt::QueuedConnection);
    return response;
}

QQuickTextureFactory* QvMediaImageResponse::textureFactory() const
{
    QMutexLocker lock(&_mutex);
    return QQuickTextureFactory::textureFactoryForImage(_image);
}

QString QvMediaImageResponse::errorString() const
{
    QMutexLocker lock(&_mutex);
    return _error;
}

void QvMediaImageResponse::complete(const QImage& image, const QString& error)
{
    {
        QMutexLocker lock(&_mutex);
        _image = image;
        _error = error;
    }
    // Emitted after the lock is released: a directly connected slot may call `textureFactory` or
    // `errorString`, which take the same non-recursive mutex and would deadlock.
    emit finished();
}

#include "media_image_provider.moc"
