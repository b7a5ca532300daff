#pragma once
// What the message dialogs share: the controller they act through, as QML hands it over, and the way they
// start their work (a failure nobody catches is logged, never lost silently).
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <qcoro/qcorotask.h>

class AppController;

namespace qv::pickers {

// The controller behind an object QML passes (the conversation state's `controller`), or none.
AppController* pickerControllerOf(QObject* object);
// Starts work nobody awaits; an unexpected failure is logged under `what`.
void startPickerWork(QCoro::Task<void> work, const char* what);
// An image of a server reply as the media image provider serves it (protected path or allowed address).
QUrl pickerMediaSource(AppController* controller, const QString& path);

} // namespace qv::pickers
