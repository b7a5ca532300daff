#pragma once

#include "standin_server/standin_service.h"

#include <QAbstractHttpServer>
#include <QUrl>
#include <memory>

namespace qv::standin {

// The stand-in's socket side: an HTTP server bound to 127.0.0.1 only that hands every request to a
// `StandinService` and writes its reply (any status, several Set-Cookie headers).
class StandinServer : public QAbstractHttpServer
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

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    std::unique_ptr<StandinService> _service;
    quint16 _port = 0;
};

} // namespace qv::standin
