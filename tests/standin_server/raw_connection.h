#pragma once

// Raw HTTP/1.1 over a loopback socket, for what a client library hides: requests sent in pieces, heads
// without their bodies, redirects that must not be followed, and when the server closes.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace qv::standin::test {

// A raw loopback connection that records what the server sent and when it closed.
struct RawConnection
{
    QTcpSocket socket;
    QByteArray received;

    explicit RawConnection(quint16 port)
    {
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        EXPECT_TRUE(socket.waitForConnected(2000));
    }
    void send(const QByteArray& bytes)
    {
        socket.write(bytes);
        socket.flush();
    }
    bool closed() const { return socket.state() == QAbstractSocket::UnconnectedState; }
    int status() const { return received.startsWith("HTTP/1.1 ") ? received.mid(9, 3).toInt() : 0; }
    // Runs the event loop until `done` holds or `limitMs` passed; answers whether `done` held.
    template<class Done>
    bool runUntil(Done done, int limitMs = 3000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < limitMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            received += socket.readAll();
        }
        received += socket.readAll();
        return done();
    }
    bool runUntilClosed(int limitMs = 3000) { return runUntil([this] { return closed(); }, limitMs); }
    // The value of a header of the reply, empty when absent.
    QByteArray header(const QByteArray& name) const
    {
        const QByteArray head = received.left(received.indexOf("\r\n\r\n"));
        for (const QByteArray& line : head.split('\n')) {
            const QByteArray trimmed = line.trimmed();
            if (trimmed.toLower().startsWith(name.toLower() + ':'))
                return trimmed.mid(name.size() + 1).trimmed();
        }
        return {};
    }
    QByteArray body() const { return received.mid(received.indexOf("\r\n\r\n") + 4); }
};

inline QByteArray head(const QByteArray& method, const QByteArray& path, qint64 length, const QByteArray& more = {})
{
    return method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Quorvane-Platform: windows\r\n"
         + "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(length) + "\r\n" + more + "\r\n";
}

// One GET answered and closed: what a browser does when it opens an address (redirects not followed).
inline std::unique_ptr<RawConnection> rawGet(quint16 port, const QByteArray& target)
{
    auto connection = std::make_unique<RawConnection>(port);
    connection->send(head("GET", target, 0, "Connection: close\r\n"));
    EXPECT_TRUE(connection->runUntilClosed()) << target.constData();
    return connection;
}

} // namespace qv::standin::test
