/*
 * Turns the state of a NativeUpdateService into the texts and flags of the update panel, and
 * passes the panel's actions to that service or to replaceable platform functions. The texts are
 * not cached: getters compute them when called, and the changed signals of the service and of the
 * language are relayed as this model's own so that bindings read them again. Installing is the one
 * long path: the may-restart test, an awaited confirmation, a second look at what may have changed
 * meanwhile, then the service's installer.
 */
#include "ui/settings/update_settings_panel_model.h"

#include "core/app_version.h"
#include "core/stale_guard.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "ui/foundation/qv_navigator.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>

namespace {

QString installedVersion()
{
    return QString::fromLatin1(qv::kInstalledVersion);
}

void copyToSystemClipboard(const QString& text)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

// Without a navigator around `context`, the notice is silently dropped.
void showNavigatorNotice(QObject* context, const QString& text)
{
    if (QvNavigator* navigator = QvNavigator::of(context))
        navigator->showNotice(text);
}

// The French source text is the key. It is looked up at each call, so a getter read again after a
// language change gives the new wording.
QString panelText(const char* key, const QVariantMap& params = {})
{
    return AppLanguage::current().text(QString::fromUtf8(key), params);
}

QVariantMap systemParam(qv::DesktopSystem system)
{
    return {{QStringLiteral("system"), QString::fromUtf8(qv::systemName(system))}};
}

} // namespace

// The install dialog in the navigator of `context`; dismissing it or "Plus tard" answer no.
static QCoro::Task<bool> confirmWithDialog(QPointer<UpdateSettingsPanelModel> model, QObject* context)
{
    // A null context, or one that belongs to no QML engine, answers no without opening a dialog.
    QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
    if (!engine || !model)
        co_return false;
    auto* component =
        new QQmlComponent(engine, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Settings/UpdateInstallDialog.qml")));
    QvRoute* route = qvShowDialog(context, component, {}, {{QStringLiteral("model"), QVariant::fromValue<QObject*>(model.data())}});
    if (!route) {
        // No route took the dialog, so nothing else would delete the component.
        delete component;
        co_return false;
    }
    // As a child of the route, the component stays alive while the dialog is shown and is deleted
    // with the route.
    component->setParent(route);
    const std::optional<QVariant> answer = co_await route->result();
    // The type is checked before the value because QVariant converts freely: a string such as
    // "yes" would give true from toBool(). Only a real boolean true confirms; a missing answer is
    // a no.
    co_return answer && answer->typeId() == QMetaType::Bool && answer->toBool();
}

// The system is a parameter so that the heading can also be produced for a system other than the
// one running.
QString UpdateSettingsPanelModel::headingFor(qv::DesktopSystem system)
{
    return panelText(QV_TR_KEY("Quorvane pour {system}"), systemParam(system));
}

UpdateSettingsPanelModel::UpdateSettingsPanelModel(NativeUpdateService* service, std::function<bool()> mayRestart,
                                                   UpdateSettingsPanelPlatform platform, QObject* parent)
    : QObject(parent),
      _service(service ? service : &NativeUpdateService::instance()),
      _mayRestart(std::move(mayRestart)),
      _platform(std::move(platform))
{
    // Platform functions left empty are filled here, so the methods below call them without a
    // test; calling an empty std::function would throw.
    if (!_platform.copyText)
        _platform.copyText = &copyToSystemClipboard;
    if (!_platform.openUrl)
        _platform.openUrl = [](const QUrl& address) { return QDesktopServices::openUrl(address); };
    if (!_platform.showNotice)
        _platform.showNotice = &showNavigatorNotice;
    if (!_platform.confirmInstall) {
        // Held by this model: called only while it exists; the dialog's wait holds its own pointer.
        _platform.confirmInstall = [this](QObject* context) { return confirmWithDialog(this, context); };
    }
    if (_platform.siteAddress.isEmpty())
        _platform.siteAddress = QUrl(QStringLiteral(QUORVANE_SERVER_BASE));
    // Every property of the panel notifies through changed(), so these two relays refresh them
    // all. Without the second, translated texts would keep the old language until the service next
    // changed.
    connect(_service, &NativeUpdateService::changed, this, &UpdateSettingsPanelModel::changed);
    connect(&AppLanguage::current(), &AppLanguage::changed, this, &UpdateSettingsPanelModel::changed);
}

QString UpdateSettingsPanelModel::installedVersionText() const
{
    return panelText(QV_TR_KEY("Version installée : {version}"), {{QStringLiteral("version"), installedVersion()}});
}

QString UpdateSettingsPanelModel::availableVersionText() const
{
    // The order of the cases matters. A known manifest gives its version, even beside an error.
    // Without one, a service that has never checked reads "non vérifiée", a check without error
    // means nothing newer was offered, and a failed check reads "inconnue". With 1.4.0 installed,
    // no manifest and an error-free check, the available version is therefore shown as 1.4.0.
    QString version;
    if (_service && _service->manifest())
        version = _service->manifest()->version;
    else if (!_service || !_service->lastCheckedAt())
        version = panelText(QV_TR_KEY("non vérifiée"));
    else if (!_service->lastError())
        version = installedVersion();
    else
        version = panelText(QV_TR_KEY("inconnue"));
    return panelText(QV_TR_KEY("Version disponible : {version}"), {{QStringLiteral("version"), version}});
}

QString UpdateSettingsPanelModel::lastCheckText() const
{
    const std::optional<QDateTime> at = _service ? _service->lastCheckedAt() : std::nullopt;
    const QString when = at ? at->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                            : panelText(QV_TR_KEY("pas encore effectuée"));
    return panelText(QV_TR_KEY("Dernière vérification : {date}"), {{QStringLiteral("date"), when}});
}

QString UpdateSettingsPanelModel::statusText() const
{
    // An error hides the last result. Both are shown exactly as the service gives them; only the
    // fallback sentence is translated here.
    if (_service && _service->lastError())
        return *_service->lastError();
    if (_service && _service->lastResult())
        return *_service->lastResult();
    return panelText(QV_TR_KEY("Vous pouvez vérifier les mises à jour maintenant."));
}

bool UpdateSettingsPanelModel::progressVisible() const
{
    return _service && (_service->phase() == NativeUpdatePhase::downloading ||
                        _service->phase() == NativeUpdatePhase::installing);
}

double UpdateSettingsPanelModel::progress() const
{
    // Unknown progress becomes -1, outside the valid range, so the view can tell it from 0.
    // Reported values are clamped: 1.2 gives 1, and -0.3 gives 0 instead of passing for unknown.
    const std::optional<double> value = _service ? _service->progress() : std::nullopt;
    return value ? qBound(0.0, *value, 1.0) : -1.0;
}

bool UpdateSettingsPanelModel::busy() const
{
    // A missing service counts as busy, which disables both the check and the installation. A
    // pending restart does the same after the operation itself has ended.
    return !_service || _service->operationRunning() || _service->restartPending();
}

QString UpdateSettingsPanelModel::checkLabel() const
{
    return busy() ? panelText(QV_TR_KEY("Vérification en cours…")) : panelText(QV_TR_KEY("Rechercher une mise à jour"));
}

bool UpdateSettingsPanelModel::checkEnabled() const
{
    return !busy();
}

bool UpdateSettingsPanelModel::installVisible() const
{
    return _service && _service->manifest().has_value();
}

bool UpdateSettingsPanelModel::installEnabled() const
{
    // The may-restart test has no signal of its own, so its answer reaches the view only when
    // changed() is emitted; refresh() exists for that.
    return installVisible() && !busy() && mayRestart();
}

bool UpdateSettingsPanelModel::restartHintVisible() const
{
    // busy() is left out on purpose of the condition: the hint concerns a refused restart, not a
    // running operation.
    return installVisible() && !mayRestart();
}

QString UpdateSettingsPanelModel::confirmText() const
{
    return panelText(
        QV_TR_KEY("Enregistrez vos modifications avant de continuer. {system} demandera votre autorisation "
                  "administrateur pour installer la mise à jour. En cas de refus, Quorvane reste ouvert. Après "
                  "installation, l’application redémarre normalement, sans droits administrateur."),
        systemParam(qv::kDesktopSystem));
}

QString UpdateSettingsPanelModel::installLabel() const
{
    return panelText(QV_TR_KEY("Installer et redémarrer"));
}

QString UpdateSettingsPanelModel::copyLabel() const
{
    return panelText(QV_TR_KEY("Copier le diagnostic"));
}

QString UpdateSettingsPanelModel::restartHint() const
{
    return panelText(QV_TR_KEY("Terminez l’appel ou l’envoi en cours avant de redémarrer."));
}

QString UpdateSettingsPanelModel::versionsLabel() const
{
    return panelText(QV_TR_KEY("Voir les versions disponibles"));
}

QString UpdateSettingsPanelModel::confirmTitle() const
{
    return panelText(QV_TR_KEY("Installer et redémarrer Quorvane ?"));
}

QString UpdateSettingsPanelModel::laterLabel() const
{
    return panelText(QV_TR_KEY("Plus tard"));
}

QUrl UpdateSettingsPanelModel::versionsUri() const
{
    // A site address without a host gives an empty URL, which openVersions() takes as nothing to
    // open. The leading slash below replaces the whole path: a site under /app/ still gives
    // /telechargements.html at the root of its host.
    const QUrl& site = _platform.siteAddress;
    if (!site.isValid() || site.host().isEmpty())
        return {};
    return site.resolved(QUrl(QStringLiteral("/telechargements.html")));
}

void UpdateSettingsPanelModel::checkForUpdates()
{
    // The task is not awaited; its outcome is read later through the getters.
    if (_service)
        (void)_service->checkForUpdates();
}

void UpdateSettingsPanelModel::install(QObject* context)
{
    (void)_install(context);
}

QCoro::Task<void> UpdateSettingsPanelModel::_install(QObject* context)
{
    // Refuses before any dialog appears; the test is repeated after the answer.
    if (!mayRestart())
        co_return;
    // Model and view may both be destroyed while the dialog is open, so both are guarded before
    // the wait. Afterwards the guard has to be tested ahead of `_service`, which is a member of
    // this model.
    const qv::StaleGuard alive(this);
    QPointer<QObject> view(context);
    // A copy in the coroutine's frame stays callable during the installation even if the model
    // goes. An empty test becomes one that says yes, because the installer needs something to
    // call.
    const std::function<bool()> canApply = _mayRestart ? _mayRestart : std::function<bool()>([] { return true; });
    QCoro::Task<bool> asking = _platform.confirmInstall(context);
    const bool confirmed = co_await std::move(asking);
    // The answer counts only while the panel is still shown, and a call or a send that started while the
    // dialog was open still prevents the restart.
    if (!confirmed || !alive.stillCurrent() || !view || !canApply() || !_service)
        co_return;
    co_await _service->installAvailableUpdate(canApply);
}

void UpdateSettingsPanelModel::copyDiagnostics(QObject* context)
{
    if (!_service)
        return;
    QPointer<QObject> view(context);
    // The view is guarded across this call, and the notice is skipped if the view is gone
    // afterwards.
    _platform.copyText(_service->diagnostics());
    if (view)
        _platform.showNotice(view, panelText(QV_TR_KEY("Diagnostic copié, sans données de compte.")));
}

void UpdateSettingsPanelModel::openVersions()
{
    const QUrl address = versionsUri();
    if (!address.isValid())
        return;
    try {
        (void)_platform.openUrl(address);
    } catch (...) {
        // The page of versions is a convenience; a browser that cannot be started changes nothing here.
    }
}
