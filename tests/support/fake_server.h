#pragma once
// An HTTP/1.1 server on 127.0.0.1 (port chosen by the system) that answers from a script and records
// every request. Replies can be delayed, sent in chunks with pauses, held until released, or dropped.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QTcpSocket;

namespace qv::test {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct FakeRequest {
    QByteArray method;
    QByteArray target; // path with query, as sent
    HeaderList headers;
    QByteArray body;

    QByteArray path() const;  // without the query
    QByteArray query() const; // after '?', empty when none
    // First value of a header (names compare case-insensitively); empty when absent.
    QByteArray header(const QByteArray& name) const;
    QList<QByteArray> headerValues(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
};

struct FakeReply {
    int status = 200;
    QByteArray reason; // default: the usual phrase for the status
    HeaderList headers;
    QByteArray body;
    // When not empty, the body is sent with chunked transfer coding, one chunk at a time, `chunkDelayMs`
    // apart (and `body` is ignored).
    QList<QByteArray> chunks;
    int chunkDelayMs = 0;
    int delayMs = 0;        // wait before the status line
    bool hold = false;      // send nothing until releaseHeld()
    bool drop = false;      // close the connection without a reply
    bool closeAfter = false;// close the connection after the reply

    static FakeReply json(const QByteArray& body, int status = 200);
    static FakeReply text(const QByteArray& body, int status = 200);
    FakeReply& header(const QByteArray& name, const QByteArray& value);
    FakeReply& setCookie(const QByteArray& cookie); // one Set-Cookie header per call
};

class FakeServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<std::optional<FakeReply>(const FakeRequest&)>;

    explicit FakeServer(QObject* parent = nullptr);
    ~FakeServer() override;

    QUrl baseUrl() const; // http://127.0.0.1:PORT/
    quint16 port() const;
    QUrl url(const QString& pathAndQuery) const;

    // Replies are taken, for each request, from the queue of its path (without the query) first, then
    // from the handler, then from the queue for any path; with none of them the answer is a 599.
    void enqueue(const FakeReply& reply);
    void enqueue(const QByteArray& path, const FakeReply& reply);
    void setHandler(Handler handler);
    int pendingReplies() const;

    // Sends every held reply now.
    void releaseHeld();
    using RequestFilter = std::function<bool(const FakeRequest&)>;
    // Sends `reply` in place of the reply held for the oldest held request `which` accepts (whose client
    // still listens); false when there is none.
    bool releaseHeldWith(const RequestFilter& which, const FakeReply& reply);
    // The held requests `which` accepts (all without a filter) whose client still listens.
    int heldCount(const RequestFilter& which = {}) const;

    const QList<FakeRequest>& requests() const { return _requests; }
    FakeRequest lastRequest() const;
    void clearRequests() { _requests.clear(); }

signals:
    void requestReceived(const qv::test::FakeRequest& request);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const FakeRequest& request);
    FakeReply replyFor(const FakeRequest& request);
    void send(QPointer<QTcpSocket> socket, FakeReply reply);
    void sendChunk(QPointer<QTcpSocket> socket, std::shared_ptr<const FakeReply> reply, qsizetype index);

    QTcpServer _server;
    std::map<QTcpSocket*, QByteArray> _buffers;
    std::deque<FakeReply> _anyPath;
    std::map<QByteArray, std::deque<FakeReply>> _byPath;
    Handler _handler;
    QList<FakeRequest> _requests;
    struct Held {
        QPointer<QTcpSocket> socket;
        FakeReply reply;
        FakeRequest request;
    };
    QList<Held> _held;
};

} // namespace qv::test
