/*
 * Decides whether this process is the first instance and carries hand-over frames from a later
 * start to the first one. The lock comes first: its result tells a start whether to listen as the
 * server or to send its frame and leave. Both ends take the socket path from the same function, so
 * they meet without any other arrangement. On the server, bytes pass through a reader that cuts
 * them into frames, and the handler's verdict on each frame travels back as one byte.
 */
#include "single_instance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

namespace quorvane::host::linux_host {

QString runtimeFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? QDir::tempPath() : folder;
}

QString lockFilePath()
{
    return runtimeFolder() + QStringLiteral("/quorvane-native.lock");
}

QString socketPath()
{
    return runtimeFolder() + QStringLiteral("/quorvane-native.socket");
}

InstanceLock::~InstanceLock()
{
    release();
}

quorvane::host::InstanceLock InstanceLock::acquire()
{
    // Drops a lock from an earlier call first: flock treats a second open of the file as a rival,
    // even within one process.
    release();
    const QByteArray path = QFile::encodeName(lockFilePath());
    _fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (_fd < 0)
        return quorvane::host::InstanceLock::failed;
    int rc;
    do {
        rc = ::flock(_fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0)
        return quorvane::host::InstanceLock::first;
    // Read before release(), whose close may overwrite errno.
    const bool held = errno == EWOULDBLOCK;
    release();
    return held ? quorvane::host::InstanceLock::second : quorvane::host::InstanceLock::failed;
}

void InstanceLock::release()
{
    if (_fd >= 0) {
        ::close(_fd);
        _fd = -1;
    }
}

void sendHandOverFrame(std::uint32_t tag, const std::vector<std::uint8_t>& payload, int timeoutMs)
{
    // One deadline covers connecting, writing and waiting, so each step gets only the time the
    // earlier ones left.
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime())))
        return;
    const std::vector<std::uint8_t> frame = encodeHandOverFrame(tag, payload);
    socket.write(reinterpret_cast<const char*>(frame.data()), static_cast<qint64>(frame.size()));
    while (socket.bytesToWrite() > 0 && !deadline.hasExpired())
        socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()));
    // The answer byte shows that the frame was handled; a closed connection also ends the wait.
    while (socket.bytesAvailable() < 1 && socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired())
        socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    socket.abort();
}

HandOverServer::HandOverServer(Handler handler, QObject* parent) : QObject(parent), _handler(std::move(handler))
{
    _server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&_server, &QLocalServer::newConnection, this, &HandOverServer::onConnection);
}

bool HandOverServer::listen()
{
    QLocalServer::removeServer(socketPath());
    return _server.listen(socketPath());
}

void HandOverServer::onConnection()
{
    while (QLocalSocket* socket = _server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // One reader per connection, shared with the lambda, keeps a partial frame until its
        // remaining bytes arrive.
        auto reader = std::make_shared<HandOverReader>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, reader] {
            const QByteArray bytes = socket->readAll();
            reader->feed(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size()));
            while (auto frame = reader->next()) {
                const bool handled = _handler(*frame);
                const char answer = handled ? 1 : 0;
                socket->write(&answer, 1);
            }
            if (reader->failed())
                socket->abort();
        });
    }
}

} // namespace quorvane::host::linux_host
