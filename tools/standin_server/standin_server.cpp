#include "standin_server/standin_server.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QTcpSocket>

namespace qv::standin {

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 419: return "Session Expired";
    case 422: return "Unprocessable Entity";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

HttpRequest toRequest(const QHttpServerRequest& request)
{
    HttpRequest result;
    switch (request.method()) {
    case QHttpServerRequest::Method::Get: result.method = "GET"; break;
    case QHttpServerRequest::Method::Post: result.method = "POST"; break;
    case QHttpServerRequest::Method::Head: result.method = "HEAD"; break;
    default: result.method = "OTHER"; break;
    }
    QString path = request.url().path(QUrl::FullyDecoded);
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    result.path = path;
    for (const auto& [name, value] : request.headers()) {
        const QByteArray key = name.toLower();
        // Repeated Cookie headers are joined the way a single header would list them.
        if (result.headers.contains(key))
            result.headers[key] += (key == "cookie" ? "; " : ", ") + value;
        else
            result.headers.insert(key, value);
    }
    result.body = request.body();
    return result;
}

} // namespace

StandinServer::StandinServer(StandinOptions options, QObject* parent)
    : QAbstractHttpServer(parent)
    , _service(std::make_unique<StandinService>(std::move(options)))
{
}

StandinServer::~StandinServer() = default;

quint16 StandinServer::listenLoopback(quint16 port)
{
    _port = listen(QHostAddress(QHostAddress::LocalHost), port);
    return _port;
}

QUrl StandinServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(_port));
}

bool StandinServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    const HttpRequest parsed = toRequest(request);
    const HttpReply reply = _service->handle(parsed);

    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    out += "Content-Type: " + reply.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    for (const auto& [name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    const bool close = parsed.header("connection").toLower() == "close";
    out += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    out += "\r\n";
    out += reply.body;
    socket->write(out);
    if (close)
        socket->disconnectFromHost();
    return true;
}

void StandinServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    handleRequest(request, socket);
}

} // namespace qv::standin
