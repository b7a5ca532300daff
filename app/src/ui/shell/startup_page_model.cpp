#include "ui/shell/startup_page_model.h"

namespace qv::shell {

void UpdateStatus::set(QString phase, double progress, QString title, QString message)
{
    _phase = std::move(phase);
    _progress = progress;
    _title = std::move(title);
    _message = std::move(message);
    emit changed();
}

StartupPageModel::StartupPageModel(ShellSession* session, UpdateStatus* update, QObject* parent)
    : QObject(parent), _session(session), _update(update)
{
    if (session) {
        connect(session, &ShellSession::changed, this, &StartupPageModel::changed);
    }
    if (update) {
        connect(update, &UpdateStatus::changed, this, &StartupPageModel::changed);
    }
}

bool StartupPageModel::restoring() const
{
    return _session && _session->sessionRestoring();
}

QString StartupPageModel::error() const
{
    return _session ? _session->startupError() : QString();
}

bool StartupPageModel::updating() const
{
    if (!_update) {
        return false;
    }
    const QString phase = _update->phase();
    return phase == QLatin1String("checking") || phase == QLatin1String("downloading") ||
           phase == QLatin1String("installing");
}

QString StartupPageModel::sign() const
{
    if (restoring()) {
        return QStringLiteral("spinner");
    }
    if (!error().isEmpty()) {
        return QStringLiteral("offline");
    }
    return updating() ? QStringLiteral("progress") : QStringLiteral("verified");
}

double StartupPageModel::progress() const
{
    return _update ? _update->progress() : -1;
}

QString StartupPageModel::title() const
{
    if (!error().isEmpty()) {
        return QStringLiteral("Reconnexion à Quorvane");
    }
    if (restoring()) {
        return QStringLiteral("Restauration de votre connexion…");
    }
    return _update ? _update->title() : QString();
}

QString StartupPageModel::detail() const
{
    if (!error().isEmpty()) {
        return error();
    }
    if (restoring()) {
        return QStringLiteral("Vérification sécurisée de la session enregistrée.");
    }
    return _update ? _update->message() : QString();
}

bool StartupPageModel::retryShown() const
{
    return !error().isEmpty();
}

bool StartupPageModel::retryEnabled() const
{
    return retryShown() && !restoring();
}

void StartupPageModel::retry()
{
    if (!retryEnabled() || !_session) {
        return;
    }
    auto task = _session->bootstrap();
    Q_UNUSED(task);
}

} // namespace qv::shell
