#pragma once

#include "services/http/http_types.h"

#include <QObject>
#include <QPointer>

#include <coroutine>
#include <memory>

class QNetworkReply;

namespace qv {
class Clock;
class Timer;
}

// Watches one QNetworkReply: collects the body, runs the connect and receive time-outs on the injected
// clock, turns transport errors into HttpError and aborts on cancellation. The coroutine reading the
// reply awaits nextChange(), which resumes it whenever the state moves (headers known, data arrived,
// finished or failed).
class HttpReplyDriver : public QObject
{
    Q_OBJECT
public:
    // `bodyLimit`: a body announced or received longer than that fails as TooLarge (none: no limit).
    // `wholeBody`: the reader wants the body only once it is complete. The pieces then stay in the reply as
    // they arrive (counted against the limit, each restarting the receive time-out) and are read in one go at
    // the end, and the reader is resumed for the headers and the end only, not for each piece: a room of a few
    // megabytes arrives in a few hundred pieces over loopback, every few seconds.
    HttpReplyDriver(QNetworkReply* reply, qv::Clock& clock, qint64 connectTimeoutMs, qint64 receiveTimeoutMs,
                    std::optional<HttpCancelToken> cancel, std::optional<qint64> bodyLimit = std::nullopt,
                    bool wholeBody = false);
    ~HttpReplyDriver() override;

    bool headersKnown() const { return _headersKnown || _finished; }
    bool finished() const { return _finished; }
    const std::optional<HttpError>& failure() const { return _failure; }
    // The response's status line and headers as known now.
    HttpResponse head() const;
    QByteArray takeBuffered();
    void abort(HttpError::Kind kind, const QString& detail);
    // With a whole body: digests it as it arrives, leaving it in the reply. At the end a success whose digest is
    // `unreadWhen` is dropped with the reply unread (bodyUnread); any other body is read out as usual. Called before
    // the event loop runs again after the driver is made.
    void digestBody(QByteArray unreadWhen);
    const QByteArray& bodyDigest() const { return _bodyDigest; }
    bool bodyUnread() const { return _bodyUnread; }

    // Awaited by the one coroutine that reads this reply: resumes it, from the event loop, after the
    // next change of state. Destroying the driver drops a pending resumption.
    struct Change
    {
        HttpReplyDriver* driver;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { driver->_waiter = handle; }
        void await_resume() const noexcept {}
    };
    Change nextChange() { return Change{this}; }

private:
    void changed();
    void markConnected();
    void onReadyRead();
    void onFinished();
    // Appends what the reply holds to the buffer, in one allocation.
    void readAvailable();
    // Passes what came since the last call through the digest, kept in the reply by a transaction.
    void digestAvailable();
    void endDigest();
    void restartReceiveTimer();
    // Fails the reply when `size` bytes of body pass its limit; answers whether it did.
    bool refuseOverLimit(qint64 size);

    QPointer<QNetworkReply> _reply;
    std::unique_ptr<qv::Timer> _connectTimer;
    std::unique_ptr<qv::Timer> _receiveTimer;
    qint64 _receiveTimeoutMs;
    std::optional<HttpCancelToken> _cancel;
    std::optional<qint64> _bodyLimit;
    bool _wholeBody = false;
    int _cancelCallback = -1;
    bool _connected = false;
    bool _headersKnown = false;
    bool _finished = false;
    std::optional<HttpError> _failure;
    QByteArray _buffer;
    std::unique_ptr<HttpBodyDigest> _digest;
    qint64 _digested = 0;
    QByteArray _unreadWhen;
    QByteArray _bodyDigest;
    bool _bodyUnread = false;
    std::coroutine_handle<> _waiter;
    bool _resumeScheduled = false;
};
