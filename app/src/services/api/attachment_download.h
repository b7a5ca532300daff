#pragma once

#include "services/http/http_types.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <exception>
#include <memory>
#include <optional>
#include <string>

class HttpClient;
class QNetworkAccessManager;
namespace qv {
class Clock;
}

// Why a download was refused; each kind has its own sentence for the member.
enum class AttachmentDownloadFailure { invalidUrl, http, empty, tooLarge, invalidLength, timeout, network, cancelled, invalidImage };

class AttachmentDownloadException : public std::exception
{
public:
    AttachmentDownloadException(AttachmentDownloadFailure kind, QString message, std::optional<int> detail = std::nullopt);

    AttachmentDownloadFailure kind() const { return _kind; }
    const QString& message() const { return _message; }
    // The HTTP status for the kind `http` (0 when the response had none).
    std::optional<int> detail() const { return _detail; }
    const char* what() const noexcept override { return _what.c_str(); }

private:
    AttachmentDownloadFailure _kind;
    QString _message;
    std::optional<int> _detail;
    std::string _what;
};

// One downloaded file, held whole in memory (the size cap bounds it).
struct AttachmentDownload
{
    QByteArray bytes;
};

// Fetches one file over http or https and refuses anything doubtful: another scheme, a redirect to a
// refused address, any status but 200, more than 16 MiB announced or received, a length that contradicts
// the announced one, a stalled transfer, and image bytes that are not the image type they claim to be.
class AttachmentDownloadService
{
public:
    static constexpr qint64 maxBytes = 16 * 1024 * 1024;
    static constexpr int maxRedirects = 3;

    // With no client, each fetch makes a plain one (over `transport` and `clock`, for tests) and drops it
    // at the end; a given client (the session's, which sends the session cookie) is left as it is.
    explicit AttachmentDownloadService(std::shared_ptr<HttpClient> client = nullptr, bool followRedirects = true,
                                       qint64 connectTimeoutMs = 15000, qint64 receiveTimeoutMs = 30000,
                                       QNetworkAccessManager* transport = nullptr, qv::Clock* clock = nullptr);

    // Fails with AttachmentDownloadException only.
    QCoro::Task<AttachmentDownload> fetch(QString address, QString fileName);

    // An http or https address with a host and without user information.
    static bool _validUri(const QUrl& url);
    // The values of a header joined with ",", trimmed; none when absent or empty.
    static std::optional<QString> _header(const HttpHeaders& headers, const QByteArray& name);
    // The "content-length" (several equal comma-separated values allowed); throws invalidLength.
    static std::optional<qint64> _announcedLength(const HttpHeaders& headers);
    static std::optional<QString> _normalizeMime(const std::optional<QString>& contentType);
    // The type of the file; throws invalidImage when an image is expected and the bytes are not that image.
    static QString _validatedMime(const QByteArray& bytes, const QString& fileName, const std::optional<QString>& type);
    // "image/png", "image/gif", "image/jpeg" or "image/webp" when the bytes start as a well-formed header.
    static std::optional<QString> _imageHeaderMime(const QByteArray& bytes);

private:
    QCoro::Task<AttachmentDownload> fetchChecked(QString address, QString fileName);

    std::shared_ptr<HttpClient> _client;
    bool _followRedirects;
    qint64 _connectTimeoutMs;
    qint64 _receiveTimeoutMs;
    QNetworkAccessManager* _transport;
    qv::Clock* _clock;
};

// Local file names for files named by the server.
class AndroidDownloadService
{
public:
    static inline const QString fallbackFileName = QStringLiteral("telechargement-quorvane");
    static constexpr qsizetype maxFileNameLength = 120;

    // No path separators, reserved or control characters, no leading dots, no trailing dots or blanks, no
    // device name of Windows, at most 120 UTF-16 units cut between characters, the extension kept.
    static QString sanitizeFileName(const QString& name);
};
