#pragma once
// The separate call window: the call dock moved out of the home window into a small window that stays on top,
// and back. The controller is its one owner: it opens it (or brings the open one forward), closes it, hears when
// the member closed it, closes it by itself when the call ends, and tells its listeners when the window opens
// or goes away. Windows are made through a host (the multi-window framework in the application); the observer
// hands the framework's window-closed events to the controller.
#include "core/shared_future.h"
#include "services/calls/call_manager.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// What the window shows: a QML document and its initial properties.
struct CallWindowPage {
    QUrl source;
    QVariantMap properties;
};
using CallWindowPageBuilder = std::function<CallWindowPage()>;

// The window operations the controller needs, by public window id.
class CallWindowHost
{
public:
    virtual ~CallWindowHost() = default;
    // Completes once the window exists and has drawn its first frame; fails with the framework's error.
    virtual QCoro::Task<qint64> open(CallWindowPageBuilder builder) = 0;
    // True when the window closed (or was gone already), false when its close was aborted.
    virtual QCoro::Task<bool> close(qint64 windowId) = 0;
    // Restores and activates the window when it still exists; returns at once.
    virtual void focus(qint64 windowId) = 0;
    virtual bool exists(qint64 windowId) const = 0;
};

class CallWindowController : public QObject
{
    Q_OBJECT
public:
    explicit CallWindowController(CallManager& callManager, std::unique_ptr<CallWindowHost> host = nullptr,
                                  QObject* parent = nullptr);
    ~CallWindowController() override;

    // The application gives the multi-window host once its interface runs; without one every open fails.
    void setHost(std::unique_ptr<CallWindowHost> host);

    CallManager* callManager() const { return _callManager; }
    // The window showing the call, while one is known.
    std::optional<qint64> windowId() const { return _windowId; }
    qint64 openGeneration() const { return _openGeneration; }
    bool opening() const { return _pending.has_value(); }
    bool disposed() const { return _disposed; }

    // Opens the call window, or brings the open one forward; nothing without a call. Two requests while a
    // window is being made share that one opening. Creation failures reach the caller.
    QCoro::Task<void> open(CallWindowPageBuilder builder);
    // Closes the known window; an opening in progress will close its window as soon as it arrives.
    QCoro::Task<void> close();
    void focus();
    // A window of the application closed; forgets it when it was the call window.
    void nativeClosed(qint64 windowId);
    // Stops following the call and closes the window (failures ignored).
    void dispose();

signals:
    // The window was set or cleared.
    void changed();

private:
    QCoro::Task<void> _open(CallWindowPageBuilder builder, qint64 generation);
    QCoro::Task<void> _closeQuietly();
    bool _hasCall() const { return _callManager && _callManager->call().has_value(); }

    QPointer<CallManager> _callManager;
    std::unique_ptr<CallWindowHost> _host;
    std::optional<qint64> _windowId;
    qint64 _openGeneration = 0;
    std::optional<qv::SharedFuture<void>> _pending;
    bool _disposed = false;
};

// The window observer bound to the call window's controller; the multi-window configuration's only one.
class CallWindowObserver
{
public:
    explicit CallWindowObserver(CallWindowController& controller) : _controller(&controller) {}
    virtual ~CallWindowObserver() = default;
    void onWindowClosed(qint64 windowId)
    {
        if (_controller)
            _controller->nativeClosed(windowId);
    }
    CallWindowController* controller() const { return _controller; }

private:
    QPointer<CallWindowController> _controller;
};
