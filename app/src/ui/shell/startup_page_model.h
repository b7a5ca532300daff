#pragma once
// What the start-up page shows between the start of the program and the sign-in or home page: the status
// sign, title and detail, and the immediate retry while the server cannot be reached.
#include "ui/shell/shell_session.h"

#include <QObject>
#include <QPointer>

class NativeUpdateService;

namespace qv::shell {

class StartupPageModel : public QObject {
    Q_OBJECT
    // "spinner" (indeterminate), "progress" (update progress, indeterminate when progress < 0),
    // "verified" or "offline".
    Q_PROPERTY(QString sign READ sign NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString detail READ detail NOTIFY changed)
    Q_PROPERTY(bool retryShown READ retryShown NOTIFY changed)
    Q_PROPERTY(bool retryEnabled READ retryEnabled NOTIFY changed)
public:
    StartupPageModel(ShellSession* session, NativeUpdateService* update, QObject* parent = nullptr);

    QString sign() const;
    double progress() const;
    QString title() const;
    QString detail() const;
    bool retryShown() const;
    bool retryEnabled() const;
    // "Réessayer maintenant": a restore attempt starts at once, without waiting for it here.
    Q_INVOKABLE void retry();

signals:
    void changed();

private:
    bool restoring() const;
    QString error() const;
    bool updating() const;

    QPointer<ShellSession> _session;
    QPointer<NativeUpdateService> _update;
};

} // namespace qv::shell
