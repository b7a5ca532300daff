#pragma once
// The loopback listener that receives the browser's return from the Discord sign-in. It listens on
// 127.0.0.1 at a port the system chooses, answers only GET of /quorvane-discord with a page, and reports
// the first ticket (or the first refusal) once; later requests still get their page and change nothing.
// Anything on this machine can reach the port, so nothing of a request but its ticket is passed on.
#include "core/clock.h"
#include "core/shared_future.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QTcpServer;
class QTcpSocket;

namespace qv::shell {

class DiscordReturnListener : public QObject {
    Q_OBJECT
public:
    using PageMaker = std::function<std::optional<QString>(bool success, const QString& nonce)>;
    using NonceMaker = std::function<QString()>;

    static constexpr qsizetype maxRequestBytes = 16 * 1024;

    // `page` defaults to loadDiscordConfirmation, `nonce` to the secure sign-in nonce.
    explicit DiscordReturnListener(PageMaker page = {}, NonceMaker nonce = {}, QObject* parent = nullptr);
    ~DiscordReturnListener() override;

    bool listen();
    quint16 port() const;
    bool isListening() const;
    // Stops listening and drops every open connection at once.
    void close();

signals:
    void ticketReceived(const QString& ticket);
    // The browser came back with an error: its text is never passed on.
    void errorReceived();

private:
    void onConnection();
    void onReadable(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const QByteArray& requestHead);

    PageMaker _page;
    NonceMaker _nonce;
    QTcpServer* _server = nullptr;
    bool _delivered = false;
};

// The 120-second wait ran out.
class DiscordTimeout : public std::runtime_error {
public:
    DiscordTimeout() : std::runtime_error("Discord sign-in timed out") {}
};

// The loopback listener could not be opened.
class DiscordListenError : public std::runtime_error {
public:
    DiscordListenError() : std::runtime_error("loopback listener unavailable") {}
};

// The browser's return of one attempt: its ticket and the nonce of the attempt that opened the listener,
// the only nonce the ticket is ever sent with.
struct DiscordReturn {
    QString ticket;
    QString nonce;
};

// One attempt's wait for the browser's return: the first of the ticket, the browser's error
// (QvApiException "Connexion Discord annulée." in the interface language, the same text as cancel()),
// cancel() or the time-out (DiscordTimeout).
class DiscordReturnWait : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 limitMs = 120 * 1000;
    // French keys of the two failures.
    static const QString cancelledMessage;
    static const QString refusedMessage;

    DiscordReturnWait(DiscordReturnListener& listener, Clock& clock, QString nonce, QObject* parent = nullptr);
    ~DiscordReturnWait() override;

    void cancel();
    bool isPending() const { return !_outcome.isReady(); }
    QCoro::Task<DiscordReturn> result();

private:
    SharedFuture<DiscordReturn> _outcome;
    QString _nonce;
    std::unique_ptr<Timer> _timer;
};

} // namespace qv::shell
