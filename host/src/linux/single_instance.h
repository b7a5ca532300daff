// Single instance on Linux: a lock file held with flock (the kernel releases it when the process ends) and a
// local socket beside it on which the running instance receives the hand-over frames of a second start. Both
// live in the user's runtime folder.
#pragma once

#include "hand_over.h"
#include "startup.h"

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <functional>

namespace quorvane::host::linux_host {

// The folder of the lock file and the socket ($XDG_RUNTIME_DIR, else Qt's per-user runtime folder).
QString runtimeFolder();
QString lockFilePath();
QString socketPath();

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    quorvane::host::InstanceLock acquire();
    void release();

private:
    int _fd = -1;
};

// Sends one frame to the running instance and waits (at most timeoutMs in all) for its answer, which is not
// examined. Nothing happens when no instance listens.
void sendHandOverFrame(std::uint32_t tag, const std::vector<std::uint8_t>& payload, int timeoutMs = 2000);

// The running instance's end: each frame is given to the handler, whose answer goes back as one byte.
class HandOverServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<bool(const HandOverFrame& frame)>;
    explicit HandOverServer(Handler handler, QObject* parent = nullptr);
    // Listens on the socket path (a stale socket file is replaced: the caller holds the lock).
    bool listen();

private:
    void onConnection();

    Handler _handler;
    QLocalServer _server;
};

} // namespace quorvane::host::linux_host
