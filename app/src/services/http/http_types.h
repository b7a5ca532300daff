#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QUrl>

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

// Values exchanged with HttpClient: requests, responses, multipart forms, cancellation handles and the
// transport failure type.

// Header lines in the order they were given or received; one name may appear several times (Set-Cookie).
using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// Case-insensitive header helpers.
std::optional<QByteArray> httpHeaderValue(const HttpHeaders& headers, const QByteArray& name);
QList<QByteArray> httpHeaderValues(const HttpHeaders& headers, const QByteArray& name);
// Replaces every line of that name by one line with the value (appended at the end).
void setHttpHeader(HttpHeaders& headers, const QByteArray& name, const QByteArray& value);
void removeHttpHeader(HttpHeaders& headers, const QByteArray& name);

// Per-request values carried to the interceptors (for example a predicate or a generation number).
using HttpExtras = std::map<QString, std::any>;

// One part of a multipart/form-data body: a text field, or a file given as bytes or as a path on disk
// (streamed from the file when the request is sent).
struct MultipartPart
{
    QString name;
    QByteArray value;
    QString filePath;  // when not empty, the part's content is this file
    QString fileName;  // when not empty (or when filePath is set), the part is a file part
    QByteArray contentType;
    bool isFile() const { return !filePath.isEmpty() || !fileName.isEmpty(); }
};

struct MultipartForm
{
    QList<MultipartPart> parts;
    void addField(const QString& name, const QByteArray& value) { parts.append({name, value, {}, {}, {}}); }
    void addFileBytes(const QString& name, const QByteArray& bytes, const QString& fileName,
                      const QByteArray& contentType = {})
    {
        parts.append({name, bytes, {}, fileName, contentType});
    }
    void addFilePath(const QString& name, const QString& path, const QString& fileName,
                     const QByteArray& contentType = {})
    {
        parts.append({name, {}, path, fileName, contentType});
    }
};

struct HttpRequest
{
    QByteArray method = "GET";
    QUrl url;             // absolute, or relative to the client's base URL (empty: the base URL itself)
    HttpHeaders headers;  // the client's default headers are added unless a line of the same name is here
    QByteArray body;
    std::optional<MultipartForm> multipart;  // when set, the body is this form
    HttpExtras extras;
    // Redirects are handed to the caller unless a limit is given; each hop may be checked by the caller.
    int maxRedirects = 0;
    std::function<bool(const QUrl& from, const QUrl& to)> allowRedirect;
    // The client's time-outs unless given (a download with limits of its own over the session's client).
    std::optional<qint64> connectTimeoutMs;
    std::optional<qint64> receiveTimeoutMs;
    // The longest body `send` keeps: a longer one (announced or received) fails the request as TooLarge. A
    // stream's body is read chunk by chunk, and its reader bounds it.
    std::optional<qint64> maxBodyBytes;
    // `send` digests the body as it arrives (HttpResponse::bodyDigest). When the status is a success and the digest
    // is `unreadBodyDigest`, the body is left unread in the network stack and dropped with it: a large reply asked for
    // again and again (an open room's whole list) is then never copied out while it has not changed.
    bool digestBody = false;
    QByteArray unreadBodyDigest;
};

struct HttpResponse
{
    std::optional<int> status;  // none when the transport gave no status line
    HttpHeaders headers;
    QByteArray body;
    QUrl url;  // the address that produced this response (after redirects)
    QByteArray bodyDigest;    // when the request asked for it (HttpBodyDigest)
    bool bodyUnread = false;  // the body had the request's `unreadBodyDigest`: `body` is empty
};

// A body's digest taken as it arrives, whatever the pieces it arrives in: two seeded 64-bit hashes, each chained over
// the body's blocks of a fixed size, and the length. It tells the same body from a changed one without keeping it.
class HttpBodyDigest
{
public:
    HttpBodyDigest();
    void add(QByteArrayView bytes);
    // The digest of everything added (24 bytes); the digest then starts again.
    QByteArray take();
    static QByteArray of(QByteArrayView bytes);

    static constexpr qsizetype blockBytes = 16 * 1024;

private:
    void hashBlock(QByteArrayView block);

    size_t _first;
    size_t _second;
    quint64 _length = 0;
    std::unique_ptr<char[]> _block;  // a block begun by one piece and ended by the next
    qsizetype _blockFill = 0;
};

// A cancellation handle: copies share one state. Cancelling aborts every request that carries it, at
// once, as a transport failure of kind Cancelled.
class HttpCancelToken
{
public:
    HttpCancelToken();
    void cancel();
    bool isCancelled() const;
    // Registers a callback run once when the handle is cancelled; answers an id for removal.
    int onCancel(std::function<void()> callback);
    void removeCallback(int id);

private:
    struct State;
    std::shared_ptr<State> _state;
};

// Every failure of the transport: no connection, a time-out, a cancelled request, a certificate or
// protocol failure, a refused redirect, a body over the request's limit, or a failing interceptor step. An HTTP status is never one.
class HttpError : public std::runtime_error
{
public:
    enum class Kind { Connection, ConnectTimeout, ReceiveTimeout, Cancelled, Certificate, Protocol, Redirect, Interceptor, TooLarge, Other };
    HttpError(Kind kind, const QString& detail);
    Kind kind() const { return _kind; }
    QString detail() const { return _detail; }
    bool isTimeout() const { return _kind == Kind::ConnectTimeout || _kind == Kind::ReceiveTimeout; }

private:
    Kind _kind;
    QString _detail;
};
