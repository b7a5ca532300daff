#include "standin_server/standin_server.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace qv::standin {

namespace {

// The head of a request (request line and headers) may not be larger than this.
constexpr qsizetype kHeadMaxBytes = 32 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 416: return "Range Not Satisfiable";
    case 419: return "Session Expired";
    case 422: return "Unprocessable Entity";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// The status line and headers; the body is written after them as it is (a reply of several megabytes is not
// copied behind its head: the socket keeps the body's own bytes until they are sent).
QByteArray head(const HttpReply& reply, bool close)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    out += "Content-Type: " + reply.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    for (const auto& [name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    out += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    out += "\r\n";
    return out;
}

void send(QIODevice* socket, const HttpReply& reply, bool close)
{
    socket->write(head(reply, close));
    if (!reply.body.isEmpty())
        socket->write(reply.body);
}

HttpReply plainError(int status, const QString& message)
{
    HttpReply reply;
    reply.status = status;
    const std::string text = Json{{"error", message.toStdString()}}.dump();
    reply.body = QByteArray::fromStdString(text);
    return reply;
}

} // namespace

// One client connection: reads one request at a time (head, then a body of its Content-Length), answers
// it, and keeps the connection for the next request unless either side asked to close.
class StandinConnection : public QObject
{
public:
    StandinConnection(StandinServer& server, QTcpSocket* socket)
        : QObject(&server)
        , _server(server)
        , _socket(socket)
    {
        socket->setParent(this);
        ++_server._open;
        _timer.setSingleShot(true);
        connect(&_timer, &QTimer::timeout, this, [this] { onTimeout(); });
        connect(socket, &QTcpSocket::readyRead, this, [this] { onReadable(); });
        connect(socket, &QTcpSocket::disconnected, this, [this] { drop(); });
        awaitHead();
        onReadable();
    }
    ~StandinConnection() override
    {
        if (!_dropped)
            --_server._open;
    }

private:
    enum class Phase { Head, Body, Handling, Idle, Lingering, Closing };

    // A new request's head must be complete within the head time limit, however slowly it trickles in.
    void awaitHead()
    {
        _phase = Phase::Head;
        _timer.start(_server._options.headerTimeoutMs);
    }

    void onTimeout()
    {
        if (_phase == Phase::Lingering) {
            close();
            return;
        }
        drop();
    }

    void onReadable()
    {
        if (_phase == Phase::Lingering) {
            // The rest of a refused request is read and thrown away until the client stops sending, so that
            // it reads the refusal instead of a reset connection; never for longer than the idle limit.
            _socket->readAll();
            if (_lingering.elapsed() > _server._options.idleTimeoutMs)
                drop();
            else
                _timer.start(lingerGapMs());
            return;
        }
        if (_phase == Phase::Closing) {
            _socket->readAll();
            return;
        }
        _buffer += _socket->readAll();
        process();
    }

    void process()
    {
        if (_phase == Phase::Idle && !_buffer.isEmpty())
            awaitHead();
        if (_phase == Phase::Head) {
            const qsizetype end = _buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                if (_buffer.size() > kHeadMaxBytes)
                    refuse(plainError(431, kInvalidRequest));
                return;
            }
            if (end > kHeadMaxBytes) {
                refuse(plainError(431, kInvalidRequest));
                return;
            }
            const QByteArray head = _buffer.left(end);
            _buffer.remove(0, end + 4);
            if (!readHead(head))
                return;
            _phase = Phase::Body;
            _timer.start(_server._options.idleTimeoutMs);
        }
        if (_phase == Phase::Body) {
            if (_buffer.size() < _contentLength) {
                // Progress on the body keeps the connection; a stalled body ends it at the idle limit.
                _timer.start(_server._options.idleTimeoutMs);
                return;
            }
            _request.body = _buffer.left(_contentLength);
            _buffer.remove(0, _contentLength);
            _phase = Phase::Handling;
            _timer.stop();
            const QPointer<StandinConnection> self(this);
            _server._service->handle(std::move(_request), [self](HttpReply reply) {
                if (self)
                    self->answer(reply);
            });
        }
    }

    // Parses the request line and headers; answers and closes itself on anything it cannot serve.
    bool readHead(const QByteArray& head)
    {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> start = lines.first().trimmed().split(' ');
        if (start.size() != 3 || !start[1].startsWith('/') || (start[2] != "HTTP/1.1" && start[2] != "HTTP/1.0")) {
            refuse(plainError(400, kInvalidRequest));
            return false;
        }
        _request = HttpRequest();
        _request.method = start[0];
        const QUrl target(QString::fromLatin1(start[1]));
        _request.query = QUrlQuery(target);
        QString path = target.path(QUrl::FullyDecoded);
        if (path.startsWith(QLatin1Char('/')))
            path.remove(0, 1);
        _request.path = path;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) {
                refuse(plainError(400, kInvalidRequest));
                return false;
            }
            const QByteArray key = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            // Repeated Cookie headers are joined the way a single header would list them.
            if (_request.headers.contains(key))
                _request.headers[key] += (key == "cookie" ? "; " : ", ") + value;
            else
                _request.headers.insert(key, value);
        }
        const QByteArray connection = _request.header("connection").toLower();
        _closeAfter = connection == "close" || (start[2] == "HTTP/1.0" && connection != "keep-alive");

        if (_request.headers.contains("transfer-encoding")) {
            refuse(plainError(411, kInvalidRequest));
            return false;
        }
        _contentLength = 0;
        if (_request.headers.contains("content-length")) {
            const QByteArray text = _request.header("content-length");
            bool ok = !text.isEmpty() && text.size() <= 18;
            for (const char c : text)
                ok = ok && c >= '0' && c <= '9';
            if (!ok) {
                refuse(plainError(400, kInvalidRequest));
                return false;
            }
            _contentLength = text.toLongLong();
        }
        // Too large is refused from the announced length, before any of the body is read into memory.
        if (auto refusal = _server._service->refuseBody(_request, _contentLength)) {
            refuse(*refusal);
            return false;
        }
        return true;
    }

    void answer(const HttpReply& reply)
    {
        send(_socket, reply, _closeAfter);
        if (_closeAfter) {
            close();
            return;
        }
        _phase = Phase::Idle;
        _timer.start(_server._options.idleTimeoutMs);
        if (!_buffer.isEmpty())
            process();
    }

    // Answers and closes: the rest of the request is never kept.
    void refuse(const HttpReply& reply)
    {
        send(_socket, reply, true);
        _phase = Phase::Lingering;
        _buffer.clear();
        _lingering.start();
        _timer.start(lingerGapMs());
    }

    int lingerGapMs() const { return std::min(_server._options.idleTimeoutMs, 1000); }

    void close()
    {
        _phase = Phase::Closing;
        _buffer.clear();
        _timer.start(_server._options.idleTimeoutMs);
        _socket->disconnectFromHost();
    }

    void drop()
    {
        if (_dropped)
            return;
        _dropped = true;
        --_server._open;
        _timer.stop();
        _socket->disconnect(this);
        _socket->abort();
        deleteLater();
    }

    StandinServer& _server;
    QTcpSocket* _socket;
    QTimer _timer;
    QElapsedTimer _lingering;
    Phase _phase = Phase::Head;
    QByteArray _buffer;
    HttpRequest _request;
    qint64 _contentLength = 0;
    bool _closeAfter = false;
    bool _dropped = false;
};

StandinServer::StandinServer(StandinOptions options, QObject* parent)
    : QObject(parent)
    , _options(options)
    , _service(std::make_unique<StandinService>(std::move(options)))
{
}

StandinServer::~StandinServer()
{
    // Connections go first: a reply still being computed then finds its connection gone.
    const auto connections = findChildren<StandinConnection*>(Qt::FindDirectChildrenOnly);
    for (StandinConnection* connection : connections)
        delete connection;
}

quint16 StandinServer::listenLoopback(quint16 port)
{
    if (!_tcp) {
        _tcp = new QTcpServer(this);
        connect(_tcp, &QTcpServer::newConnection, this, &StandinServer::onNewConnection);
    }
    _port = _tcp->listen(QHostAddress(QHostAddress::LocalHost), port) ? _tcp->serverPort() : 0;
    if (_port != 0)
        _service->setBaseUrl(baseUrl());
    return _port;
}

QUrl StandinServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(_port));
}

void StandinServer::onNewConnection()
{
    while (_tcp->hasPendingConnections()) {
        QTcpSocket* socket = _tcp->nextPendingConnection();
        if (_open >= _options.maxConnections) {
            send(socket, plainError(503, QStringLiteral("Serveur occupé. Réessayez.")), true);
            socket->disconnectFromHost();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QTimer::singleShot(_options.idleTimeoutMs, socket, [socket] { socket->abort(); });
            continue;
        }
        new StandinConnection(*this, socket);
    }
}

} // namespace qv::standin
