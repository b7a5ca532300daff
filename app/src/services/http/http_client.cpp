/*
 * Sends HTTP requests and hands back either a whole response or a stream of its body. Both send()
 * and openStream() fill in defaults once, then loop over redirect hops: request steps, start(), a
 * wait on the reply driver, response steps, and redirectTarget() to decide on another hop. Each
 * wait can outlast the client, so the coroutines hold a guarded pointer and check it before using
 * members again. The client keeps only weak pointers to the drivers, which belong to the waiting
 * coroutine or to the stream.
 */
#include "services/http/http_client.h"

#include "core/clock.h"
#include "core/log.h"
#include "services/http/http_reply_driver.h"

#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// Quotes a form-data parameter: no line breaks, and quotes escaped as the HTML form encoding does.
QByteArray quotedParameter(const QString& value)
{
    QByteArray bytes = value.toUtf8();
    // A raw line break would end the part's header line early. A name such as a"b comes out as
    // "a%22b", with the outer quotes included.
    bytes.replace('\r', ' ').replace('\n', ' ').replace('"', "%22");
    return '"' + bytes + '"';
}

// The caller takes ownership of the result. Until the release at the end the unique pointer holds
// it, so a throw for an unreadable file also frees the parts and files made so far.
QHttpMultiPart* buildMultipart(const MultipartForm& form)
{
    auto multipart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    for (const MultipartPart& part : form.parts) {
        QHttpPart httpPart;
        QByteArray disposition = "form-data; name=" + quotedParameter(part.name);
        if (part.isFile()) {
            QString fileName = part.fileName;
            // Without a name of its own the part takes the last section of its path: /tmp/a.png is
            // sent as a.png.
            if (fileName.isEmpty())
                fileName = part.filePath.section(QLatin1Char('/'), -1);
            disposition += "; filename=" + quotedParameter(fileName);
            httpPart.setRawHeader("Content-Type",
                                  part.contentType.isEmpty() ? QByteArray("application/octet-stream") : part.contentType);
        } else if (!part.contentType.isEmpty()) {
            httpPart.setRawHeader("Content-Type", part.contentType);
        }
        httpPart.setRawHeader("Content-Disposition", disposition);
        if (!part.filePath.isEmpty()) {
            // The part does not own its device, and the file is read while the upload runs, not
            // here. As a child of the multipart it stays open until the multipart is deleted.
            auto* file = new QFile(part.filePath, multipart.get());
            if (!file->open(QIODevice::ReadOnly))
                throw HttpError(HttpError::Kind::Other, QStringLiteral("file part not readable"));
            httpPart.setBodyDevice(file);
        } else {
            httpPart.setBody(part.value);
        }
        multipart->append(httpPart);
    }
    return multipart.release();
}

// What the log may show of an address: never its query or user information, which can carry secrets.
QString loggableUrl(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

bool isRedirectStatus(int status)
{
    // Other 3xx statuses, such as 304, go to the caller as ordinary responses.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

HttpStream::HttpStream(std::unique_ptr<HttpReplyDriver> driver, HttpResponse head)
    : _driver(std::move(driver)), _response(std::move(head))
{
}

// Defined here because the header only declares HttpReplyDriver, and the unique pointer needs the
// full type to delete it.
HttpStream::~HttpStream() = default;

void HttpStream::cancel()
{
    // Chunks already buffered are still handed out by next() before it throws the cancellation.
    // After the transfer has finished this changes nothing.
    _driver->abort(HttpError::Kind::Cancelled, QStringLiteral("cancelled"));
}

QCoro::Task<std::optional<QByteArray>> HttpStream::next()
{
    // The order matters: buffered data goes out before a failure or the end is reported, so bytes
    // that came just before either are not lost. The state is looked at before each wait, because
    // a change that happened while nobody waited resumes nobody.
    for (;;) {
        QByteArray chunk = _driver->takeBuffered();
        if (!chunk.isEmpty())
            co_return chunk;
        if (_driver->failure())
            throw *_driver->failure();
        if (_driver->finished())
            co_return std::nullopt;
        auto change = _driver->nextChange();
        co_await change;
    }
}

// A transport passed in stays the caller's to delete and must outlive the use made of it here; one
// made here is a child of the client and goes with it.
HttpClient::HttpClient(HttpClientOptions options, QNetworkAccessManager* transport, qv::Clock* clock, QObject* parent)
    : QObject(parent),
      _options(std::move(options)),
      _transport(transport ? transport : new QNetworkAccessManager(this)),
      _clock(clock ? clock : &qv::Clock::system())
{
}

// Requests still out are abandoned: their replies are aborted, and the coroutines waiting for them resume
// later, from the event loop, with a cancellation that names no part of this client (the network access may
// outlive it, and a reply finished after it must not reach code of it).
HttpClient::~HttpClient()
{
    for (const QPointer<HttpReplyDriver>& driver : std::exchange(_drivers, {}))
        if (driver)
            driver->abort(HttpError::Kind::Cancelled, QStringLiteral("client gone"));
}

QUrl HttpClient::resolve(const QUrl& url) const
{
    // The usual URL rules apply, so the base's last slash counts: "rooms" against a base path of
    // /v1/ gives /v1/rooms, but against /v1 it gives /rooms. An absolute URL replaces the base.
    return _options.baseUrl.isEmpty() ? url : _options.baseUrl.resolved(url);
}

HttpRequest HttpClient::prepare(HttpRequest request) const
{
    request.url = resolve(request.url);
    for (const auto& [name, value] : _options.defaultHeaders) {
        // The request's own line wins over the default.
        if (!httpHeaderValue(request.headers, name))
            request.headers.append({name, value});
    }
    // A multipart body is left out because the network access writes its Content-Type itself, with
    // the boundary that separates the parts.
    if (!request.multipart && !request.body.isEmpty() && !_options.contentType.isEmpty()
        && !httpHeaderValue(request.headers, "Content-Type")) {
        request.headers.append({"Content-Type", _options.contentType});
    }
    return request;
}

namespace {

// After a wait inside a request: the client that sent it must still be there.
void requireClient(const QPointer<HttpClient>& client)
{
    if (!client)
        throw HttpError(HttpError::Kind::Cancelled, QStringLiteral("client gone"));
}

}  // namespace

QCoro::Task<HttpRequest> HttpClient::runRequestSteps(HttpRequest request)
{
    // The steps are held by the frame: they outlive a client that goes while one of them waits.
    const auto interceptors = _options.interceptors;
    for (const auto& interceptor : interceptors) {
        try {
            // Each step receives what the step before it returned, so the order of the list
            // matters.
            request = co_await interceptor->onRequest(std::move(request));
        } catch (const HttpError&) {
            // An HttpError keeps the kind the step chose; other standard exceptions are wrapped
            // below, so that callers have one error type to catch.
            throw;
        } catch (const std::exception& error) {
            throw HttpError(HttpError::Kind::Interceptor, QString::fromUtf8(error.what()));
        }
    }
    co_return request;
}

QCoro::Task<void> HttpClient::runResponseSteps(HttpRequest request, HttpResponse response)
{
    // Copied for the same reason as in runRequestSteps(). The steps run in the same order as for
    // the request, and each gets its own copies, so they can fail the response but not alter what
    // the caller receives.
    const auto interceptors = _options.interceptors;
    for (const auto& interceptor : interceptors) {
        try {
            co_await interceptor->onResponse(request, response);
        } catch (const HttpError&) {
            throw;
        } catch (const std::exception& error) {
            throw HttpError(HttpError::Kind::Interceptor, QString::fromUtf8(error.what()));
        }
    }
}

std::unique_ptr<HttpReplyDriver> HttpClient::start(const HttpRequest& request,
                                                   const std::optional<HttpCancelToken>& cancel,
                                                   std::optional<qint64> bodyLimit, bool wholeBody)
{
    // Checked after the request steps have run, so a cancellation during one of them keeps the
    // request off the network.
    if (cancel && cancel->isCancelled())
        throw HttpError(HttpError::Kind::Cancelled, QStringLiteral("cancelled"));

    QNetworkRequest networkRequest(request.url);
    // Redirects are left to redirectTarget(), so that the hop limit, the request's own check and
    // the interceptors apply to each hop.
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The transport's cookie jar is neither read nor filled: cookies travel only as headers that
    // the caller or an interceptor sets.
    networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    networkRequest.setTransferTimeout(0);  // the driver runs the time-outs on the injected clock
    for (const auto& [name, value] : request.headers)
        networkRequest.setRawHeader(name, value);

    QNetworkReply* reply = nullptr;
    if (request.multipart) {
        QHttpMultiPart* multipart = buildMultipart(*request.multipart);
        reply = _transport->sendCustomRequest(networkRequest, request.method, multipart);
        // The upload reads from the multipart after this function has returned, so it must live as
        // long as the reply.
        multipart->setParent(reply);
    } else {
        reply = _transport->sendCustomRequest(networkRequest, request.method, request.body);
    }
    qCDebug(lcApiRequests) << "HTTP" << request.method << loggableUrl(request.url);
    auto driver = std::make_unique<HttpReplyDriver>(reply, *_clock, request.connectTimeoutMs.value_or(_options.connectTimeoutMs),
                                                    request.receiveTimeoutMs.value_or(_options.receiveTimeoutMs),
                                                    cancel, bodyLimit, wholeBody);
    // Digesting leaves the bytes in the reply until its end, which does not fit a stream that
    // takes them out as they come.
    if (request.digestBody && wholeBody)
        driver->digestBody(request.unreadBodyDigest);
    // Drivers that have been destroyed left null pointers behind; dropping them at each start
    // keeps the list from growing with every request.
    std::erase_if(_drivers, [](const QPointer<HttpReplyDriver>& known) { return known.isNull(); });
    _drivers.emplace_back(driver.get());
    return driver;
}

std::optional<QUrl> HttpClient::redirectTarget(const HttpRequest& request, const HttpResponse& response, int hops) const
{
    // With maxRedirects at zero or below, a redirect is an ordinary response for the caller, as is
    // one without a Location further down.
    if (request.maxRedirects <= 0 || !response.status || !isRedirectStatus(*response.status))
        return std::nullopt;
    const auto location = httpHeaderValue(response.headers, "Location");
    if (!location)
        return std::nullopt;
    // `hops` counts the redirects already followed. With maxRedirects at 2, the responses at hops
    // 0 and 1 are followed and a third redirect throws.
    if (hops >= request.maxRedirects)
        throw HttpError(HttpError::Kind::Redirect, QStringLiteral("too many redirects"));
    // Location may be relative, so it resolves against the address that answered. The strict parse
    // turns a malformed value into an invalid URL, which is refused rather than repaired.
    const QUrl target = response.url.resolved(QUrl::fromEncoded(location->trimmed(), QUrl::StrictMode));
    if (!target.isValid() || (request.allowRedirect && !request.allowRedirect(response.url, target)))
        throw HttpError(HttpError::Kind::Redirect, QStringLiteral("redirect refused"));
    return target;
}

namespace {

HttpRequest redirected(HttpRequest request, int status, const QUrl& target)
{
    request.url = target;
    // A POST answered with 302 goes on as a GET without body or Content-Type; answered with 307 or
    // 308 it is repeated with its method and body.
    if (status == 303 || ((status == 301 || status == 302) && request.method == "POST")) {
        request.method = "GET";
        request.body.clear();
        request.multipart.reset();
        removeHttpHeader(request.headers, "Content-Type");
    }
    return request;
}

}  // namespace

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request, std::optional<HttpCancelToken> cancel)
{
    // Becomes null when the client goes during a wait. Members may be used after a co_await only
    // once requireClient() has passed.
    const QPointer<HttpClient> self(this);
    HttpRequest current = prepare(std::move(request));
    for (int hops = 0;; ++hops) {
        // The steps work on a copy, and the next hop starts again from `current`: a header added
        // for one address is not carried to the next, where the steps run anew.
        HttpRequest sent = co_await runRequestSteps(current);
        requireClient(self);
        auto driver = start(sent, cancel, sent.maxBodyBytes, true);
        // A resumption only says that something changed, here also that the headers came, so the
        // end is checked again each time.
        while (!driver->finished()) {
            auto change = driver->nextChange();
            co_await change;
        }
        if (driver->failure())
            throw *driver->failure();
        requireClient(self);
        HttpResponse response = driver->head();
        response.body = driver->takeBuffered();
        response.bodyDigest = driver->bodyDigest();
        response.bodyUnread = driver->bodyUnread();
        // Everything needed has been taken out, so the reply is let go before the response steps,
        // which may wait for long.
        driver.reset();
        qCDebug(lcApiRequests) << "HTTP status" << response.status.value_or(0);
        // Runs for redirect responses too, so a step sees the headers of each hop, not only those
        // of the last.
        co_await runResponseSteps(sent, response);
        requireClient(self);
        if (auto target = redirectTarget(current, response, hops)) {
            current = redirected(std::move(current), *response.status, *target);
            continue;
        }
        co_return response;
    }
}

QCoro::Task<std::unique_ptr<HttpStream>> HttpClient::openStream(HttpRequest request, std::optional<HttpCancelToken> cancel)
{
    const QPointer<HttpClient> self(this);
    HttpRequest current = prepare(std::move(request));
    for (int hops = 0;; ++hops) {
        HttpRequest sent = co_await runRequestSteps(current);
        requireClient(self);
        // No body limit here: the reader takes the chunks out as they come.
        auto driver = start(sent, cancel, std::nullopt);
        // A reply that fails before its headers also ends this loop, since headersKnown() is true
        // once the driver has finished.
        while (!driver->headersKnown()) {
            auto change = driver->nextChange();
            co_await change;
        }
        if (driver->failure())
            throw *driver->failure();
        requireClient(self);
        HttpResponse head = driver->head();
        co_await runResponseSteps(sent, head);
        requireClient(self);
        // When a hop is followed, the driver leaves scope and aborts what is left of the
        // redirect's body.
        if (auto target = redirectTarget(current, head, hops)) {
            current = redirected(std::move(current), *head.status, *target);
            continue;
        }
        // The stream's constructor is private to it and this class, which std::make_unique could
        // not call.
        co_return std::unique_ptr<HttpStream>(new HttpStream(std::move(driver), std::move(head)));
    }
}
