/*
 * Turns the session's restore state and the update service's phase into the texts, sign and retry
 * button of the start-up page. It stores no state of its own: each getter reads the two sources
 * again, and changes from either one or from the language all end in the single changed signal.
 * Either source may be null or destroyed early, which the QPointer members turn into plain
 * defaults.
 */
#include "ui/shell/startup_page_model.h"

#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "services/update/native_update_service.h"

namespace qv::shell {

StartupPageModel::StartupPageModel(ShellSession* session, NativeUpdateService* update, QObject* parent)
    : QObject(parent), _session(session), _update(update)
{
    if (session) {
        connect(session, &ShellSession::changed, this, &StartupPageModel::changed);
    }
    if (update) {
        connect(update, &NativeUpdateService::changed, this, &StartupPageModel::changed);
    }
    // Titles and details are translated when read, so a language change must make the view read
    // them again.
    connect(&AppLanguage::current(), &AppLanguage::changed, this, &StartupPageModel::changed);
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
    const NativeUpdatePhase phase = _update->phase();
    return phase == NativeUpdatePhase::checking || phase == NativeUpdatePhase::downloading ||
           phase == NativeUpdatePhase::installing;
}

QString StartupPageModel::sign() const
{
    // Restoring wins over an error here, while title() and detail() test the error first. During a
    // retry that still carries an error, the page therefore shows the spinner beside the
    // reconnection text, with the retry button visible but disabled.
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
    return _update && _update->progress() ? *_update->progress() : -1;
}

QString StartupPageModel::title() const
{
    if (!error().isEmpty()) {
        return AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Reconnexion à Quorvane")));
    }
    if (restoring()) {
        return AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Restauration de votre connexion…")));
    }
    return _update ? _update->title() : QString();
}

QString StartupPageModel::detail() const
{
    if (!error().isEmpty()) {
        return AppLanguage::current().text(error());
    }
    if (restoring()) {
        return AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Vérification sécurisée de la session enregistrée.")));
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
    // A QCoro task starts running when it is called and carries on after its handle is dropped, so
    // nothing has to be awaited.
    auto task = _session->bootstrap();
    Q_UNUSED(task);
}

} // namespace qv::shell
