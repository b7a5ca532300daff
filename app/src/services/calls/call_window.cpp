#include "services/calls/call_window.h"

#include "core/detached_task.h"
#include "core/log.h"

#include <stdexcept>

CallWindowController::CallWindowController(CallManager& callManager, std::unique_ptr<CallWindowHost> host, QObject* parent)
    : QObject(parent), _callManager(&callManager), _host(std::move(host))
{
    // The window follows the call: once there is none, it goes.
    connect(&callManager, &CallManager::changed, this, [this] {
        if (!_disposed && !_hasCall())
            qv::startQuietly(_closeQuietly(), "call window close", lcCall());
    });
}

CallWindowController::~CallWindowController() = default;

void CallWindowController::setHost(std::unique_ptr<CallWindowHost> host)
{
    _host = std::move(host);
}

QCoro::Task<void> CallWindowController::open(CallWindowPageBuilder builder)
{
    if (_disposed || !_hasCall())
        co_return;
    if (_windowId && _host && _host->exists(*_windowId)) {
        _host->focus(*_windowId);
        co_return;
    }
    if (_pending) {
        // One window at most is being made: a second request waits for the first.
        const qv::SharedFuture<void> joined = *_pending;
        co_await joined;
        co_return;
    }
    const qint64 generation = ++_openGeneration;
    const qv::SharedFuture<void> opening(_open(std::move(builder), generation));
    // An opening that failed at once is over already: nothing is pending.
    if (!opening.isReady())
        _pending = opening;
    co_await opening;
}

QCoro::Task<void> CallWindowController::_open(CallWindowPageBuilder builder, qint64 generation)
{
    const QPointer<CallWindowController> self(this);
    std::exception_ptr failure;
    try {
        if (!_host)
            throw std::runtime_error("no window host");
        auto creating = _host->open(std::move(builder));
        const qint64 id = co_await std::move(creating);
        if (!self)
            co_return;
        if (self->_disposed || self->_openGeneration != generation || !self->_hasCall()) {
            // Overtaken by a close, another opening or the end of the call: the window that arrived goes.
            if (self->_host && self->_host->exists(id)) {
                auto closing = self->_host->close(id);
                co_await std::move(closing);
            }
        } else if (self->_host && self->_host->exists(id)) {
            self->_windowId = id;
            emit self->changed();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        self->_pending.reset();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> CallWindowController::close()
{
    // Any opening in progress is stale from now on: its window is closed as soon as it arrives.
    ++_openGeneration;
    if (!_windowId)
        co_return;
    const qint64 id = *_windowId;
    const QPointer<CallWindowController> self(this);
    if (_host && _host->exists(id)) {
        auto closing = _host->close(id);
        const bool closed = co_await std::move(closing);
        // The framework aborted the close: the window stays known.
        if (!self || !closed)
            co_return;
    }
    self->nativeClosed(id);
}

QCoro::Task<void> CallWindowController::_closeQuietly()
{
    try {
        auto closing = close();
        co_await std::move(closing);
    } catch (const std::exception& failure) {
        qCWarning(lcCall) << "the call window did not close:" << failure.what();
    }
}

void CallWindowController::focus()
{
    if (_windowId && _host && _host->exists(*_windowId))
        _host->focus(*_windowId);
}

void CallWindowController::nativeClosed(qint64 windowId)
{
    if (_windowId != windowId)
        return;
    _windowId.reset();
    if (!_disposed)
        emit changed();
}

void CallWindowController::dispose()
{
    if (_disposed)
        return;
    if (_callManager)
        disconnect(_callManager, nullptr, this, nullptr);
    _disposed = true;
    qv::startQuietly(_closeQuietly(), "call window close", lcCall());
    disconnect(this, &CallWindowController::changed, nullptr, nullptr);
}
