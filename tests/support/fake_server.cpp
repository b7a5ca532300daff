#include "support/fake_server.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

namespace qv::test {

namespace {

bool sameName(const QByteArray& a, const QByteArray& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QByteArray reasonFor(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 419: return "Page Expired";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Decodes a chunked body from the start of `data`; returns the number of bytes used, or -1 while incomplete.
qsizetype decodeChunked(const QByteArray& data, QByteArray& body)
{
    qsizetype pos = 0;
    body.clear();
    for (;;) {
        const qsizetype lineEnd = data.indexOf("\r\n", pos);
        if (lineEnd < 0) {
            return -1;
        }
        bool ok = false;
        const qsizetype size = data.mid(pos, lineEnd - pos).split(';').first().trimmed().toLongLong(&ok, 16);
        if (!ok) {
            return -1;
        }
        pos = lineEnd + 2;
        if (size == 0) {
            // Trailers end with an empty line.
            const qsizetype end = data.indexOf("\r\n\r\n", lineEnd);
            if (data.mid(pos, 2) == "\r\n") {
                return pos + 2;
            }
            return end < 0 ? -1 : end + 4;
        }
        if (data.size() < pos + size + 2) {
            return -1;
        }
        body.append(data.mid(pos, size));
        pos += size + 2;
    }
}

} // namespace

QByteArray FakeRequest::path() const
{
    const qsizetype q = target.indexOf('?');
    return q < 0 ? target : target.left(q);
}

QByteArray FakeRequest::query() const
{
    const qsizetype q = target.indexOf('?');
    return q < 0 ? QByteArray() : target.mid(q + 1);
}

QByteArray FakeRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (sameName(key, name)) {
            return value;
        }
    }
    return {};
}

QList<QByteArray> FakeRequest::headerValues(const QByteArray& name) const
{
    QList<QByteArray> values;
    for (const auto& [key, value] : headers) {
        if (sameName(key, name)) {
            values.append(value);
        }
    }
    return values;
}

bool FakeRequest::hasHeader(const QByteArray& name) const
{
    return !headerValues(name).isEmpty();
}

FakeReply FakeReply::json(const QByteArray& body, int status)
{
    FakeReply reply;
    reply.status = status;
    reply.body = body;
    reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return reply;
}

FakeReply FakeReply::text(const QByteArray& body, int status)
{
    FakeReply reply;
    reply.status = status;
    reply.body = body;
    reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/plain; charset=utf-8")));
    return reply;
}

FakeReply& FakeReply::header(const QByteArray& name, const QByteArray& value)
{
    headers.append(qMakePair(name, value));
    return *this;
}

FakeReply& FakeReply::setCookie(const QByteArray& cookie)
{
    return header("Set-Cookie", cookie);
}

FakeServer::FakeServer(QObject* parent) : QObject(parent)
{
    connect(&_server, &QTcpServer::newConnection, this, &FakeServer::onNewConnection);
    if (!_server.listen(QHostAddress::LocalHost, 0)) {
        qFatal("fake server: cannot listen on 127.0.0.1: %s", qPrintable(_server.errorString()));
    }
}

FakeServer::~FakeServer() = default;

quint16 FakeServer::port() const
{
    return _server.serverPort();
}

QUrl FakeServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port()));
}

QUrl FakeServer::url(const QString& pathAndQuery) const
{
    return baseUrl().resolved(QUrl(pathAndQuery));
}

void FakeServer::enqueue(const FakeReply& reply)
{
    _anyPath.push_back(reply);
}

void FakeServer::enqueue(const QByteArray& path, const FakeReply& reply)
{
    _byPath[path].push_back(reply);
}

void FakeServer::setHandler(Handler handler)
{
    _handler = std::move(handler);
}

int FakeServer::pendingReplies() const
{
    auto count = _anyPath.size();
    for (const auto& [path, queue] : _byPath) {
        count += queue.size();
    }
    return int(count);
}

FakeRequest FakeServer::lastRequest() const
{
    return _requests.isEmpty() ? FakeRequest{} : _requests.last();
}

void FakeServer::releaseHeld()
{
    const auto held = std::exchange(_held, {});
    for (const Held& entry : held) {
        FakeReply now = entry.reply;
        now.hold = false;
        send(entry.socket, now);
    }
}

namespace {
bool listening(const QPointer<QTcpSocket>& socket)
{
    return socket && socket->state() == QAbstractSocket::ConnectedState;
}
} // namespace

bool FakeServer::releaseHeldWith(const RequestFilter& which, const FakeReply& reply)
{
    for (qsizetype i = 0; i < _held.size(); ++i) {
        if (!listening(_held.at(i).socket) || (which && !which(_held.at(i).request)))
            continue;
        const Held entry = _held.takeAt(i);
        FakeReply now = reply;
        now.hold = false;
        send(entry.socket, now);
        return true;
    }
    return false;
}

int FakeServer::heldCount(const RequestFilter& which) const
{
    return int(std::count_if(_held.begin(), _held.end(), [&which](const Held& entry) {
        return listening(entry.socket) && (!which || which(entry.request));
    }));
}

void FakeServer::onNewConnection()
{
    while (QTcpSocket* socket = _server.nextPendingConnection()) {
        socket->setParent(this);
        _buffers[socket] = {};
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            _buffers.erase(socket);
            socket->deleteLater();
        });
    }
}

void FakeServer::onReadyRead(QTcpSocket* socket)
{
    QByteArray& buffer = _buffers[socket];
    buffer.append(socket->readAll());
    for (;;) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            return;
        }
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        if (requestLine.size() < 3) {
            socket->disconnectFromHost();
            return;
        }
        FakeRequest request;
        request.method = requestLine.at(0);
        request.target = requestLine.at(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0) {
                request.headers.append(qMakePair(line.left(colon).trimmed(), line.mid(colon + 1).trimmed()));
            }
        }
        qsizetype used = headerEnd + 4;
        if (request.header("Transfer-Encoding").toLower().contains("chunked")) {
            const qsizetype n = decodeChunked(buffer.mid(used), request.body);
            if (n < 0) {
                return;
            }
            used += n;
        } else {
            const qsizetype length = request.header("Content-Length").toLongLong();
            if (buffer.size() < used + length) {
                return;
            }
            request.body = buffer.mid(used, length);
            used += length;
        }
        buffer.remove(0, used);
        _requests.append(request);
        emit requestReceived(request);
        answer(socket, request);
        if (!_buffers.contains(socket)) {
            return;
        }
    }
}

FakeReply FakeServer::replyFor(const FakeRequest& request)
{
    if (auto it = _byPath.find(request.path()); it != _byPath.end() && !it->second.empty()) {
        FakeReply reply = it->second.front();
        it->second.pop_front();
        return reply;
    }
    if (_handler) {
        if (auto reply = _handler(request)) {
            return *reply;
        }
    }
    if (!_anyPath.empty()) {
        FakeReply reply = _anyPath.front();
        _anyPath.pop_front();
        return reply;
    }
    return FakeReply::text("no scripted reply for " + request.method + ' ' + request.target, 599);
}

void FakeServer::answer(QTcpSocket* socket, const FakeRequest& request)
{
    FakeReply reply = replyFor(request);
    QPointer<QTcpSocket> guarded(socket);
    if (reply.hold) {
        _held.append(Held{guarded, reply, request});
        return;
    }
    send(guarded, reply);
}

void FakeServer::send(QPointer<QTcpSocket> socket, FakeReply reply)
{
    if (!socket) {
        return;
    }
    if (reply.delayMs > 0) {
        const int delay = std::exchange(reply.delayMs, 0);
        QTimer::singleShot(delay, this, [this, socket, reply] { send(socket, reply); });
        return;
    }
    if (reply.drop) {
        socket->abort();
        return;
    }
    const bool chunked = !reply.chunks.isEmpty();
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' '
        + (reply.reason.isEmpty() ? reasonFor(reply.status) : reply.reason) + "\r\n";
    bool hasLength = false;
    for (const auto& [name, value] : reply.headers) {
        head += name + ": " + value + "\r\n";
        hasLength = hasLength || sameName(name, "Content-Length");
    }
    if (chunked) {
        head += "Transfer-Encoding: chunked\r\n";
    } else if (!hasLength) {
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    }
    if (reply.closeAfter) {
        head += "Connection: close\r\n";
    }
    head += "\r\n";
    if (!chunked) {
        socket->write(head + reply.body);
        if (reply.closeAfter) {
            socket->disconnectFromHost();
        }
        return;
    }
    socket->write(head);
    sendChunk(socket, std::make_shared<const FakeReply>(std::move(reply)), 0);
}

void FakeServer::sendChunk(QPointer<QTcpSocket> socket, std::shared_ptr<const FakeReply> reply, qsizetype index)
{
    if (!socket) {
        return;
    }
    const QByteArray& chunk = reply->chunks.at(index);
    if (!chunk.isEmpty()) {
        socket->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
    }
    if (index + 1 == reply->chunks.size()) {
        socket->write("0\r\n\r\n");
        if (reply->closeAfter) {
            socket->disconnectFromHost();
        }
        return;
    }
    socket->flush();
    QTimer::singleShot(reply->chunkDelayMs, this,
                       [this, socket, reply, index] { sendChunk(socket, reply, index + 1); });
}

} // namespace qv::test
