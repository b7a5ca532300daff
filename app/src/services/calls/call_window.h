#pragma once
// The separate call window: its controller follows the call engine, its observer hears of closed windows.
// Opening and placing the window belong to the call window's own screen.
#include "services/calls/call_manager.h"

#include <QObject>
#include <QPointer>

#include <optional>

class CallWindowController : public QObject
{
    Q_OBJECT
public:
    explicit CallWindowController(CallManager& callManager, QObject* parent = nullptr);

    CallManager* callManager() const { return _callManager; }
    // The window showing the call, while one is open.
    std::optional<qint64> windowId() const { return _windowId; }
    void setWindowId(std::optional<qint64> id) { _windowId = id; }
    // A window of the application closed; forgets it when it was the call window.
    void windowClosed(qint64 windowId);

signals:
    void changed();

private:
    QPointer<CallManager> _callManager;
    std::optional<qint64> _windowId;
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
            _controller->windowClosed(windowId);
    }
    CallWindowController* controller() const { return _controller; }

private:
    QPointer<CallWindowController> _controller;
};
