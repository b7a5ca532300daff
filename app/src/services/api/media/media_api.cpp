/*
 * Fetches server media through the shared channel, either as bytes in memory or as files on disk.
 * Each method first checks or classifies the path, then awaits the transfer, and the two that
 * write a file here do so only once the bytes have arrived. Those files sit in a fresh temporary
 * folder that deletes itself on failure and is released to the caller as the last step. Voice
 * notes build on the protected-bytes method, so they inherit its path check.
 */
#include "services/api/media/media_api.h"

#include "l10n/translation_key.h"

#include "services/api/transport/api_transport.h"

#include "core/whole_match.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

namespace {

const QString notProtectedMedia = QStringLiteral(QV_TR_KEY("Média protégé invalide."));
const QString sessionExpired = QStringLiteral(QV_TR_KEY("Session expirée."));
const QString badSticker = QStringLiteral(QV_TR_KEY("Sticker invalide."));

constexpr qint64 stickerCap = 1024 * 1024;
constexpr qint64 kVoiceNoteCap = 33'554'432;

// The playback file's extension from the media address's path; players expect one they know.
QString voicePlaybackExtension(const QString& addressPath)
{
    static const QStringList known = {QStringLiteral("m4a"),  QStringLiteral("aac"),  QStringLiteral("mp3"),
                                      QStringLiteral("ogg"),  QStringLiteral("opus"), QStringLiteral("webm"),
                                      QStringLiteral("wav")};
    if (!addressPath.contains(QLatin1Char('.')))
        return QStringLiteral("m4a");
    // Only the text after the last dot counts, in lower case: "a/voice.MP3" gives mp3, while
    // "v1.2/voice" gives "2/voice", which is not in the list and becomes m4a.
    const QString last = addressPath.split(QLatin1Char('.')).constLast().toLower();
    return known.contains(last) ? last : QStringLiteral("m4a");
}

} // namespace

QCoro::Task<QByteArray> MediaApi::authenticatedMediaBytes(QString path, qint64 limit)
{
    ApiTransport& transport = _channel.transport();
    if (!transport.isProtectedMedia(path))
        throw QvApiException(notProtectedMedia, 422);
    co_return co_await _channel.featureBytes(transport.mediaUri(path), limit, transport.sameSession());
}

QCoro::Task<AttachmentDownload> MediaApi::downloadMediaFile(QString path, QString fileName)
{
    ApiTransport& transport = _channel.transport();
    // Taken before the download starts, so the test after the wait compares with the session that
    // asked.
    const std::function<bool()> sameSession = transport.sameSession();
    const bool isProtected = transport.isProtectedMedia(path);
    AttachmentDownloadService service(isProtected ? transport.httpClient() : nullptr, !isProtected);
    AttachmentDownload download = co_await service.fetch(transport.mediaUri(path).toString(QUrl::FullyEncoded), fileName);
    if (!sameSession())
        throw QvApiException(sessionExpired, 401);
    co_return download;
}

QCoro::Task<QString> MediaApi::downloadStickerImage(QString path)
{
    static const QRegularExpression pattern =
        qv::wholeRegex(QStringLiteral("uploads/stickers/[a-f0-9]{48}\\.(png|gif|webp)"));
    // The whole path must match, which rules out other folders, ".." and full addresses before
    // anything is requested.
    if (!qv::wholeMatch(pattern, path))
        throw QvApiException(badSticker, 422);
    const QByteArray bytes = co_await _channel.featureBytes(_channel.transport().baseUri().resolved(QUrl(path)), stickerCap);

    QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("quorvane-sticker-XXXXXX")));
    if (!folder.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    // The pattern leaves only png, gif or webp here, so the file name is always one of three.
    const QString extension = path.mid(path.lastIndexOf(QLatin1Char('.')) + 1);
    const QString filePath = folder.filePath(QStringLiteral("sticker.") + extension);
    QFile file(filePath);
    // The folder is removed with everything in it when the write fails (QTemporaryDir's destructor).
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        throw std::runtime_error("cannot write the sticker file");
    file.close();
    // Released last, because a throw above must still let the destructor delete the folder.
    folder.setAutoRemove(false);
    co_return filePath;
}

QCoro::Task<QString> MediaApi::voiceNotePlaybackFile(QString mediaPath)
{
    const QString extension = voicePlaybackExtension(_channel.transport().mediaUri(mediaPath).path());
    QCoro::Task<QByteArray> fetched = authenticatedMediaBytes(mediaPath, kVoiceNoteCap);
    const QByteArray bytes = co_await fetched;

    // A new folder of our own (owner-only, unique name), removed with its content when the write fails.
    QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("quorvane-voice-playback-XXXXXX")));
    if (!folder.isValid())
        throw std::runtime_error("cannot create the voice-note folder");
    const QString filePath =
        folder.filePath(QStringLiteral("voice.") + extension);
    QFile file(filePath);
    // NewOnly refuses an existing file, and the permissions are narrowed before the first byte is
    // written, so the recording is never on disk with wider ones.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(bytes) != bytes.size() || !file.flush())
        throw std::runtime_error("cannot write the voice-note file");
    file.close();
    folder.setAutoRemove(false);
    co_return filePath;
}
