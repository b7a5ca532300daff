#pragma once

#include "services/http/http_types.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class QNetworkAccessManager;

namespace qv {
class Clock;
}

class HttpReplyDriver;

// A step run around every request: before it is sent (it may change the request, e.g. add a cookie
// header, or refuse it by throwing) and after every response arrived, whatever its status. A failure of
// either step fails the request as a transport failure (HttpError::Kind::Interceptor).
class HttpInterceptor
{
public:
    virtual ~HttpInterceptor() = default;
    virtual QCoro::Task<HttpRequest> onRequest(HttpRequest request) = 0;
    virtual QCoro::Task<void> onResponse(HttpRequest request, HttpResponse response) = 0;
};

struct HttpClientOptions
{
    QUrl baseUrl;                 // relative request URLs resolve against it; an empty one is the base itself
    HttpHeaders defaultHeaders;   // added to every request that has no line of the same name
    QByteArray contentType;       // for requests with a plain body and no Content-Type of their own
    qint64 connectTimeoutMs = 15000;  // until the connection is made and the request sent
    qint64 receiveTimeoutMs = 25000;  // longest silence while waiting for the response or between chunks
    std::vector<std::shared_ptr<HttpInterceptor>> interceptors;
};

// A response whose body is read chunk by chunk. Destroying it (or cancel) aborts the transfer.
class HttpStream
{
public:
    ~HttpStream();
    HttpStream(const HttpStream&) = delete;
    HttpStream& operator=(const HttpStream&) = delete;

    std::optional<int> status() const { return _response.status; }
    const HttpHeaders& headers() const { return _response.headers; }
    QUrl url() const { return _response.url; }

    // The next chunk of the body, none at its end. Throws HttpError on a transport failure, including a
    // silence longer than the receive time-out.
    QCoro::Task<std::optional<QByteArray>> next();
    void cancel();

private:
    friend class HttpClient;
    HttpStream(std::unique_ptr<HttpReplyDriver> driver, HttpResponse head);
    std::unique_ptr<HttpReplyDriver> _driver;
    HttpResponse _response;
};

// The one HTTP client of the application, over QNetworkAccessManager. Every HTTP status is handed to the
// caller; only transport failures throw (HttpError). Redirects are not followed unless a request asks.
// The transport (a QNetworkAccessManager, whose createRequest a test may override) and the clock that
// runs the time-outs are injectable.
class HttpClient : public QObject
{
    Q_OBJECT
public:
    explicit HttpClient(HttpClientOptions options, QNetworkAccessManager* transport = nullptr,
                        qv::Clock* clock = nullptr, QObject* parent = nullptr);
    ~HttpClient() override;

    const HttpClientOptions& options() const { return _options; }
    QUrl resolve(const QUrl& url) const;

    // Sends the request and receives the whole body.
    QCoro::Task<HttpResponse> send(HttpRequest request, std::optional<HttpCancelToken> cancel = std::nullopt);
    // Sends the request and answers once the status and headers are known; the body is read from the stream.
    QCoro::Task<std::unique_ptr<HttpStream>> openStream(HttpRequest request,
                                                        std::optional<HttpCancelToken> cancel = std::nullopt);

private:
    HttpRequest prepare(HttpRequest request) const;
    QCoro::Task<HttpRequest> runRequestSteps(HttpRequest request);
    QCoro::Task<void> runResponseSteps(HttpRequest request, HttpResponse response);
    // `bodyLimit`: the largest body (none: no limit). `wholeBody`: read at its end (send), else as it comes
    // (streams).
    std::unique_ptr<HttpReplyDriver> start(const HttpRequest& request, const std::optional<HttpCancelToken>& cancel,
                                           std::optional<qint64> bodyLimit, bool wholeBody = false);
    // The next address when the response is a redirect the request allows; throws when a hop is refused.
    std::optional<QUrl> redirectTarget(const HttpRequest& request, const HttpResponse& response, int hops) const;

    HttpClientOptions _options;
    QNetworkAccessManager* _transport;
    qv::Clock* _clock;
    // The replies of the requests still out: a client that goes abandons them.
    std::vector<QPointer<HttpReplyDriver>> _drivers;
};
