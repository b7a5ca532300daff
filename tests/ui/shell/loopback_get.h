/*
 * Writes the request by hand on a QTcpSocket and splits the raw answer into status, head and body,
 * while processEvents lets a server on the same thread reply. A failed connection gives an empty
 * reply with status 0.
 */
#pragma once
// One raw HTTP request to a loopback port, waiting (event loop running) until the server closes.
#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QCoreApplication>

namespace qv::test {

struct RawReply {
    int status = 0;
    QByteArray head;
    QByteArray body;
    // Names match in any letter case; the first matching line wins, and a missing header gives an
    // empty value.
    QByteArray header(const QByteArray& name) const
    {
        for (const QByteArray& line : head.split('\n')) {
            const QByteArray trimmed = line.trimmed();
            if (trimmed.toLower().startsWith(name.toLower() + ":")) {
                return trimmed.mid(name.size() + 1).trimmed();
            }
        }
        return {};
    }
};

inline RawReply rawRequest(quint16 port, const QByteArray& method, const QByteArray& target)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    if (!socket.waitForConnected(2000)) {
        return {};
    }
    socket.write(method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray data;
    QElapsedTimer limit;
    limit.start();
    // After five seconds the loop gives up and whatever has arrived is parsed.
    while (socket.state() != QAbstractSocket::UnconnectedState && limit.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        data += socket.readAll();
    }
    // Bytes that came with the close may still be buffered.
    data += socket.readAll();
    QCoreApplication::processEvents();
    RawReply reply;
    const qsizetype split = data.indexOf("\r\n\r\n");
    reply.head = data.left(split);
    reply.body = split < 0 ? QByteArray() : data.mid(split + 4);
    const QList<QByteArray> first = reply.head.left(reply.head.indexOf("\r\n")).split(' ');
    // "HTTP/1.1 404 Not Found" splits at spaces, so the second piece is the status.
    reply.status = first.size() > 1 ? first[1].toInt() : 0;
    return reply;
}

} // namespace qv::test
