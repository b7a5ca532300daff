/*
 * Runs a small HTTP server on the loopback address for the browser's return, and turns what it
 * receives into one awaitable outcome. A connection's bytes are gathered until the blank line,
 * parsed, and answered with a page; the ticket or refusal is signalled only once that connection
 * has ended. The wait object queues those signals and races them against a timer and a cancel.
 * Closing drops every connection, so the order of sending, signalling and closing matters
 * throughout.
 */
#include "ui/shell/discord_return_listener.h"

#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "services/api/native_passkey_login.h"
#include "services/api/qv_api_exception.h"
#include "ui/shell/discord_confirmation.h"
#include "ui/shell/discord_return_request.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace qv::shell {

namespace {

QByteArray statusLine(int status)
{
    switch (status) {
    case 200: return QByteArrayLiteral("HTTP/1.1 200 OK\r\n");
    case 400: return QByteArrayLiteral("HTTP/1.1 400 Bad Request\r\n");
    default: return QByteArrayLiteral("HTTP/1.1 404 Not Found\r\n");
    }
}

// The length is counted in bytes, so the body must already be encoded. disconnectFromHost lets the
// written bytes go out before it closes, so the socket's disconnected signal comes after the
// reply.
void finish(QTcpSocket* socket, int status, const QByteArray& headers, const QByteArray& body)
{
    QByteArray reply = statusLine(status) + headers;
    reply += QByteArrayLiteral("Content-Length: ") + QByteArray::number(body.size()) + QByteArrayLiteral("\r\n");
    reply += QByteArrayLiteral("Connection: close\r\n\r\n") + body;
    socket->write(reply);
    socket->disconnectFromHost();
}

} // namespace

DiscordReturnListener::DiscordReturnListener(PageMaker page, NonceMaker nonce, QObject* parent)
    : QObject(parent), _page(std::move(page)), _nonce(std::move(nonce))
{
    if (!_page) {
        _page = [](bool success, const QString& n) { return loadDiscordConfirmation(success, n); };
    }
    if (!_nonce) {
        _nonce = [] { return NativePasskeyLogin::_secureNonce(); };
    }
}

DiscordReturnListener::~DiscordReturnListener()
{
    close();
}

bool DiscordReturnListener::listen()
{
    // A new attempt: what the previous one received (and its open connections) is dropped with it.
    close();
    _delivered = false;
    _server = new QTcpServer(this);
    connect(_server, &QTcpServer::newConnection, this, &DiscordReturnListener::onConnection);
    // Port 0 lets the system pick a free port, which port() can tell only after this call.
    return _server->listen(QHostAddress(QHostAddress::LocalHost), 0);
}

quint16 DiscordReturnListener::port() const
{
    return _server ? _server->serverPort() : 0;
}

bool DiscordReturnListener::isListening() const
{
    return _server && _server->isListening();
}

void DiscordReturnListener::close()
{
    // Makes a repeated close harmless; both listen() and the destructor rely on it.
    if (!_server) {
        return;
    }
    _server->close();
    // Open connections are children of the server: abort them now, free them from the event loop (a close
    // may run inside one of their own signals).
    for (auto* socket : _server->findChildren<QTcpSocket*>()) {
        // Must come before abort(), which emits disconnected: the handler set in respond() would
        // otherwise report a ticket or a refusal from a connection being dropped. The socket's own
        // deleteLater connection stays.
        socket->disconnect(this);
        socket->abort();
    }
    _server->disconnect(this);
    _server->deleteLater();
    _server = nullptr;
}

void DiscordReturnListener::onConnection()
{
    // One signal may stand for several connections, so all pending ones are taken. The server is
    // tested at each turn because close() sets it to null.
    while (_server && _server->hasPendingConnections()) {
        QTcpSocket* socket = _server->nextPendingConnection();
        // The bytes received so far live on the socket as a property, so each connection has its
        // own and they go with it.
        socket->setProperty("qvHead", QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void DiscordReturnListener::onReadable(QTcpSocket* socket)
{
    // This connection already has its answer; later bytes are read and thrown away.
    if (socket->property("qvDone").toBool()) {
        socket->readAll();
        return;
    }
    QByteArray head = socket->property("qvHead").toByteArray() + socket->readAll();
    // Searches the joined bytes, not just the new ones, since the blank line can be split between
    // two reads.
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        // While no blank line has come, 16384 bytes are still kept and 16385 end the connection
        // without an answer.
        if (head.size() > maxRequestBytes) {
            socket->abort();
            return;
        }
        socket->setProperty("qvHead", head);
        return;
    }
    socket->setProperty("qvDone", true);
    respond(socket, head.left(end));
}

void DiscordReturnListener::respond(QTcpSocket* socket, const QByteArray& requestHead)
{
    const std::optional<DiscordReturnRequest> request = readDiscordReturnRequest(requestHead);
    if (!request) {
        finish(socket, 404, {}, {});
        return;
    }
    const QString ticket = request->ticket;
    const bool refused = request->refused;
    // A ticket wins over an error when the query holds both. With neither, the browser gets the
    // error page and status 400, but nothing is reported, so a later return can still deliver.
    const bool success = !ticket.isEmpty();

    // The same nonce goes into the page and the policy header below; the browser applies only the
    // styles and scripts that carry it.
    const QString nonce = _nonce();
    std::optional<QString> page;
    try {
        page = _page(success, nonce);
    } catch (const std::exception&) {
        // A page that cannot be made does not stop the sign-in: the fallback page is sent and the
        // outcome is still reported.
        page.reset();
    }
    const QByteArray n = nonce.toLatin1();
    QByteArray headers = QByteArrayLiteral("Content-Type: text/html; charset=utf-8\r\n"
                                           "Cache-Control: no-store, private\r\n"
                                           "Referrer-Policy: no-referrer\r\n"
                                           "X-Content-Type-Options: nosniff\r\n");
    headers += "Content-Security-Policy: default-src 'none'; img-src data:; style-src 'nonce-" + n +
               "'; script-src 'nonce-" + n + "'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'\r\n";
    // Delivered once, when this page has been sent: the sign-in's end closes the listener and drops every
    // connection, which must not cut the browser's page short.
    if (!_delivered && (success || refused)) {
        // Set now rather than when the signal is emitted, so a second connection answered in
        // between cannot report as well.
        _delivered = true;
        connect(socket, &QTcpSocket::disconnected, this, [this, success, ticket] {
            if (success) {
                emit ticketReceived(ticket);
            } else {
                emit errorReceived();
            }
        });
    }
    finish(socket, success ? 200 : 400, headers, (page ? *page : discordFallbackPage()).toUtf8());
}

const QString DiscordReturnWait::cancelledMessage = QStringLiteral(QV_TR_KEY("Connexion Discord annulée."));
// Copies the constant above, so it must stay defined after it: statics of one source file are
// initialised in order.
const QString DiscordReturnWait::refusedMessage = DiscordReturnWait::cancelledMessage;

DiscordReturnWait::DiscordReturnWait(DiscordReturnListener& listener, Clock& clock, QString nonce, QObject* parent)
    : QObject(parent), _nonce(std::move(nonce)), _timer(clock.createTimer())
{
    // Queued: the wait's continuation closes the listener, which must not happen inside a socket's signal.
    connect(&listener, &DiscordReturnListener::ticketReceived, this,
            [this](const QString& ticket) { _outcome.setValue(DiscordReturn{ticket, _nonce}); }, Qt::QueuedConnection);
    connect(&listener, &DiscordReturnListener::errorReceived, this,
            [this] { _outcome.setException(std::make_exception_ptr(QvApiException(AppLanguage::current().text(refusedMessage)))); },
            Qt::QueuedConnection);
    // Not queued, unlike the two above, since the timer does not fire inside a socket's signal.
    connect(_timer.get(), &Timer::timeout, this,
            [this] { _outcome.setException(std::make_exception_ptr(DiscordTimeout())); });
    _timer->start(limitMs, true);
}

DiscordReturnWait::~DiscordReturnWait()
{
    _timer->stop();
}

void DiscordReturnWait::cancel()
{
    _outcome.setException(std::make_exception_ptr(QvApiException(AppLanguage::current().text(cancelledMessage))));
}

QCoro::Task<DiscordReturn> DiscordReturnWait::result()
{
    // A copy in the coroutine's frame, so that nothing after the suspension reads a member of this
    // object.
    const SharedFuture<DiscordReturn> outcome = _outcome;
    DiscordReturn received = co_await outcome;
    co_return received;
}

} // namespace qv::shell
