/*
 * Turns the signals of one network reply into a state that a single coroutine can wait on. Signals
 * and timers move the state through connected, headers known and finished, and changed() then
 * queues the resumption of the waiter. Every ending, be it success, time-out, cancellation or a
 * body over its limit, sets _finished once, and the first failure recorded stays. Body bytes go to
 * _buffer as they arrive, or stay in the reply until its end when the whole body is wanted.
 */
#include "services/http/http_reply_driver.h"

#include "core/clock.h"
#include "core/json_document.h"
#include "core/stale_guard.h"

#include <QNetworkReply>

namespace {

// Answers none when the caller should get the response. A 404 arrives as error 203: with a status
// it is no failure, without one it is Protocol. A refused connection, error 1, is Connection
// either way.
std::optional<HttpError::Kind> transportKind(QNetworkReply::NetworkError error, bool hasStatus)
{
    const int code = int(error);
    if (error == QNetworkReply::NoError)
        return std::nullopt;
    if (error == QNetworkReply::OperationCanceledError)
        return HttpError::Kind::Cancelled;
    if (error == QNetworkReply::TimeoutError)
        return HttpError::Kind::ReceiveTimeout;
    if (error == QNetworkReply::SslHandshakeFailedError)
        return HttpError::Kind::Certificate;
    // The network stack also reports every 4xx and 5xx status as an error (400 as an invalid operation,
    // 407 as a proxy error, the others in the content and server ranges). With a status line received,
    // only failures of the connection itself or of the protocol are transport failures.
    const bool connectionError = code >= 1 && code <= 99;
    const bool protocolError = error == QNetworkReply::ProtocolFailure || error == QNetworkReply::ProtocolUnknownError;
    const bool proxyError = code >= 101 && code <= 199 && error != QNetworkReply::ProxyAuthenticationRequiredError;
    if (hasStatus && !connectionError && !protocolError && !proxyError)
        return std::nullopt;
    if (protocolError || (code >= 201 && code <= 499))
        return HttpError::Kind::Protocol;
    return HttpError::Kind::Connection;
}

}  // namespace

HttpReplyDriver::HttpReplyDriver(QNetworkReply* reply, qv::Clock& clock, qint64 connectTimeoutMs,
                                 qint64 receiveTimeoutMs, std::optional<HttpCancelToken> cancel,
                                 std::optional<qint64> bodyLimit, bool wholeBody)
    : _reply(reply),
      _connectTimer(clock.createTimer()),
      _receiveTimer(clock.createTimer()),
      _receiveTimeoutMs(receiveTimeoutMs),
      _cancel(std::move(cancel)),
      _bodyLimit(bodyLimit),
      _wholeBody(wholeBody)
{
    // The first sign of a working connection, whichever signal brings it, ends the connect
    // time-out and starts the receive time-out.
    connect(reply, &QNetworkReply::requestSent, this, &HttpReplyDriver::markConnected);
    connect(reply, &QNetworkReply::encrypted, this, &HttpReplyDriver::markConnected);
    // Upload progress counts as activity, so a long upload is not taken for a silent server.
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
        if (sent > 0) {
            markConnected();
            restartReceiveTimer();
        }
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        markConnected();
        restartReceiveTimer();
        // The headers count as known only once a status is there.
        if (_reply && _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
            // A body announced over the limit is refused before any of it is read.
            bool announced = false;
            const qint64 length = _reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
            if (announced && refuseOverLimit(length))
                return;
            _headersKnown = true;
            changed();
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, &HttpReplyDriver::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &HttpReplyDriver::onFinished);

    connect(_connectTimer.get(), &qv::Timer::timeout, this, [this] {
        abort(HttpError::Kind::ConnectTimeout, QStringLiteral("connection not made in time"));
    });
    connect(_receiveTimer.get(), &qv::Timer::timeout, this, [this] {
        abort(HttpError::Kind::ReceiveTimeout, QStringLiteral("no data received in time"));
    });
    _connectTimer->start(connectTimeoutMs, true);

    if (_cancel) {
        const qv::StaleGuard alive(this);
        // The token can outlive this driver, so the callback checks the guard before it touches
        // the driver.
        _cancelCallback = _cancel->onCancel([alive, this] {
            if (alive.stillCurrent())
                abort(HttpError::Kind::Cancelled, QStringLiteral("cancelled"));
        });
    }
}

HttpReplyDriver::~HttpReplyDriver()
{
    if (_cancel && _cancelCallback >= 0)
        _cancel->removeCallback(_cancelCallback);
    if (_reply) {
        // Disconnected first, because abort() emits finished at once and would call into an object
        // being destroyed. The reply is deleted later since this destructor may run inside one of
        // its signals.
        _reply->disconnect(this);
        if (!_reply->isFinished())
            _reply->abort();
        _reply->deleteLater();
    }
}

HttpResponse HttpReplyDriver::head() const
{
    HttpResponse response;
    // The reply can be deleted before the driver, for example with its network access; the
    // response is then empty, without a status.
    if (!_reply)
        return response;
    const QVariant status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        response.status = status.toInt();
    response.url = _reply->url();
    for (const auto& [name, value] : _reply->rawHeaderPairs()) {
        // The network stack joins repeated Set-Cookie lines with a line feed: keep them apart.
        if (name.compare("set-cookie", Qt::CaseInsensitive) == 0) {
            for (const QByteArray& line : value.split('\n')) {
                if (!line.trimmed().isEmpty())
                    response.headers.append({name, line});
            }
        } else {
            response.headers.append({name, value});
        }
    }
    return response;
}

QByteArray HttpReplyDriver::takeBuffered()
{
    // Leaves the buffer empty, so each byte is handed out once.
    return std::exchange(_buffer, {});
}

void HttpReplyDriver::abort(HttpError::Kind kind, const QString& detail)
{
    if (_finished)
        return;
    // Recorded before the reply is aborted: onFinished() then leaves it alone, and a time-out is
    // not reported as the cancellation that the aborted reply shows.
    if (!_failure)
        _failure = HttpError(kind, detail);
    _connectTimer->stop();
    _receiveTimer->stop();
    if (_reply && !_reply->isFinished())
        _reply->abort();  // emits finished, which completes the state
    // Reached unfinished when the reply is gone or had already ended, so that no finished signal
    // completes the state; the waiter would otherwise never resume.
    if (!_finished) {
        _finished = true;
        changed();
    }
}

void HttpReplyDriver::markConnected()
{
    if (_connected)
        return;
    _connected = true;
    _connectTimer->stop();
    restartReceiveTimer();
}

void HttpReplyDriver::restartReceiveTimer()
{
    // Before the connection is made only the connect time-out runs, and after the end no timer may
    // start again.
    if (_connected && !_finished)
        _receiveTimer->start(_receiveTimeoutMs, true);
}

void HttpReplyDriver::onReadyRead()
{
    if (!_reply || _finished)
        return;
    markConnected();
    // Adds up what was read out, what was digested and what still waits. With 3000 bytes digested
    // and 500 new ones the size is 3500; a body of exactly the limit passes.
    if (refuseOverLimit(_buffer.size() + _digested + _reply->bytesAvailable()))
        return;
    restartReceiveTimer();
    if (_digest)
        digestAvailable();
    // The bytes stay in the reply and the reader is not woken; onFinished() reads them.
    if (_wholeBody)
        return;
    readAvailable();
    changed();
}

void HttpReplyDriver::readAvailable()
{
    const qint64 available = _reply->bytesAvailable();
    if (available <= 0)
        return;
    if (_buffer.isEmpty()) {
        // Room after the body for the JSON reader, which then reads a whole reply where it is (qv::JsonDocument).
        _buffer.reserve(available + qv::JsonDocument::kInputPadding);
        _buffer.resize(available);
        // A failed read answers -1, which becomes an empty buffer; a short read cuts the buffer to
        // what came. Shrinking keeps the reserved room.
        _buffer.resize(std::max<qint64>(0, _reply->read(_buffer.data(), available)));
        return;
    }
    _buffer += _reply->read(available);
}

void HttpReplyDriver::digestBody(QByteArray unreadWhen)
{
    _digest = std::make_unique<HttpBodyDigest>();
    _unreadWhen = std::move(unreadWhen);
}

void HttpReplyDriver::digestAvailable()
{
    // Reads inside a transaction can be undone. It is started once and stays open over all pieces,
    // so endDigest() can go back to the first byte.
    if (!_reply->isTransactionStarted())
        _reply->startTransaction();
    char piece[HttpBodyDigest::blockBytes];
    for (;;) {
        const qint64 read = _reply->read(piece, sizeof piece);
        if (read <= 0)
            break;
        _digest->add(QByteArrayView(piece, read));
        _digested += read;
    }
}

void HttpReplyDriver::endDigest()
{
    // Takes in the bytes that came after the last readyRead, without which the digest would not
    // cover the whole body.
    digestAvailable();
    _bodyDigest = _digest->take();
    _digest.reset();
    const int status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An empty expected digest never matches: the digest is still reported, but the body is read.
    // Nor does a failed status leave its body unread.
    if (status >= 200 && status <= 299 && !_unreadWhen.isEmpty() && _bodyDigest == _unreadWhen) {
        _bodyUnread = true;
        _reply->commitTransaction();
        return;
    }
    // The bytes count as available again after the rollback, so the digested count returns to zero
    // and the body is read from its start.
    _reply->rollbackTransaction();
    _digested = 0;
    readAvailable();
}

void HttpReplyDriver::onFinished()
{
    if (_finished)
        return;
    _connectTimer->stop();
    _receiveTimer->stop();
    // Checked again because the last bytes can arrive with the end itself. The buffer is cleared
    // so that no part of a refused body is handed out.
    if (_reply && !_failure && _bodyLimit && _buffer.size() + _digested + _reply->bytesAvailable() > *_bodyLimit) {
        _failure = HttpError(HttpError::Kind::TooLarge, QStringLiteral("response body over its limit"));
        _buffer.clear();
    }
    if (_reply && !_failure) {
        if (_digest)
            endDigest();
        else
            readAvailable();
        // The body is read before the error is judged, so a 404 or 500 still brings its body to
        // the caller.
        const bool hasStatus = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        if (auto kind = transportKind(_reply->error(), hasStatus))
            _failure = HttpError(*kind, _reply->errorString());
    }
    _finished = true;
    changed();
}

bool HttpReplyDriver::refuseOverLimit(qint64 size)
{
    if (!_bodyLimit || size <= *_bodyLimit)
        return false;
    // Cleared before the abort, which may schedule the reader.
    _buffer.clear();
    abort(HttpError::Kind::TooLarge, QStringLiteral("response body over its limit"));
    return true;
}

void HttpReplyDriver::changed()
{
    // Without a waiter nothing is queued, as the reader checks the state before it waits. Several
    // changes before the event loop runs lead to one resumption.
    if (!_waiter || _resumeScheduled)
        return;
    _resumeScheduled = true;
    // Resumed from the event loop, never inside a signal of the reply the coroutine may then destroy;
    // the driver is the context, so the call is dropped when the driver goes first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            _resumeScheduled = false;
            // The handle is taken out first, since the resumed coroutine may store a new one by
            // waiting again, or destroy this driver. Nothing here may touch a member after
            // resume().
            if (auto waiter = std::exchange(_waiter, {}))
                waiter.resume();
        },
        Qt::QueuedConnection);
}
