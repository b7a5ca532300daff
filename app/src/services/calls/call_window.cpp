#include "services/calls/call_window.h"

CallWindowController::CallWindowController(CallManager& callManager, QObject* parent)
    : QObject(parent), _callManager(&callManager)
{
    connect(&callManager, &CallManager::changed, this, &CallWindowController::changed);
}

void CallWindowController::windowClosed(qint64 windowId)
{
    if (_windowId == windowId) {
        _windowId.reset();
        emit changed();
    }
}
