#pragma once

#include "standin_server/standin_service.h"

#include <QObject>
#include <QUrl>
#include <memory>

class QTcpServer;

namespace qv::standin {

class StandinConnection;

// The stand-in's socket side: HTTP/1.1 on 127.0.0.1 only. It reads each request's head, refuses a body
// over the service's limit from its Content-Length before reading it, hands the whole request to a
// `StandinService` and writes its reply (any status, several Set-Cookie headers). Each connection has a
// time limit for its head and for being idle, and the number of open connections is capped.
class StandinServer : public QObject
{
    Q_OBJECT
public:
    explicit StandinServer(StandinOptions options, QObject* parent = nullptr);
    ~StandinServer() override;

    // Listens on 127.0.0.1 at `port` (0 picks a free one); answers the port, 0 on failure.
    quint16 listenLoopback(quint16 port = 0);
    // "http://127.0.0.1:<port>/" once listening.
    QUrl baseUrl() const;
    StandinService& service() { return *_service; }
    int openConnections() const { return _open; }

private:
    friend class StandinConnection;
    void onNewConnection();

    StandinOptions _options;
    std::unique_ptr<StandinService> _service;
    QTcpServer* _tcp = nullptr;
    quint16 _port = 0;
    int _open = 0;
};

} // namespace qv::standin
