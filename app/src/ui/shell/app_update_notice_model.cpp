/*
 * Turns the update service's state into a banner, a pointer lock and a details dialog. Changes in
 * the service and in the interface language both feed the one changed signal, which makes views
 * read every property again. The update panel is built on first request and then reused, and the
 * open dialog's route is remembered because it both prevents a second dialog and lifts the pointer
 * lock.
 */
#include "ui/shell/app_update_notice_model.h"

#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "services/update/native_update_service.h"
#include "ui/foundation/qv_navigator.h"
#include "ui/settings/update_settings_panel_model.h"
#include "ui/shell/shell_components.h"

namespace qv::shell {

AppUpdateNoticeModel::AppUpdateNoticeModel(NativeUpdateService* update, std::function<bool()> mayInstall,
                                           QObject* parent)
    : QObject(parent), _update(update), _mayInstall(std::move(mayInstall))
{
    if (update) {
        connect(update, &NativeUpdateService::changed, this, &AppUpdateNoticeModel::changed);
    }
    connect(&AppLanguage::current(), &AppLanguage::changed, this, &AppUpdateNoticeModel::changed);
}

bool AppUpdateNoticeModel::bannerShown() const
{
    return _update && !_update->disposed() && (_update->manifest() || _update->lastError());
}

QString AppUpdateNoticeModel::bannerText() const
{
    if (!bannerShown()) {
        return {};
    }
    // An error wins over a known manifest. Past this branch the manifest must exist, because
    // bannerShown() requires one of the two, so the dereference below depends on that check.
    if (_update->lastError()) {
        return AppLanguage::current().text(QStringLiteral(QV_TR_KEY("La mise à jour nécessite votre attention.")));
    }
    return AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Quorvane {version} est disponible.")),
                                       {{QStringLiteral("version"), _update->manifest()->version}});
}

bool AppUpdateNoticeModel::absorbsPointer() const
{
    if (!_update || _details) {
        return false;
    }
    const NativeUpdatePhase phase = _update->phase();
    return phase == NativeUpdatePhase::downloading || phase == NativeUpdatePhase::installing;
}

QObject* AppUpdateNoticeModel::panel()
{
    // Without a service this returns null. The panel is a child of this model and is destroyed
    // with it.
    if (!_panel && _update) {
        _panel = new UpdateSettingsPanelModel(_update, _mayInstall, {}, this);
    }
    return _panel;
}

void AppUpdateNoticeModel::mayInstallChanged()
{
    if (_panel) {
        _panel->refresh();
    }
}

QvRoute* AppUpdateNoticeModel::openDetails()
{
    if (!_navigator) {
        return nullptr;
    }
    if (_details) {
        return _details;
    }
    const QVariantMap properties{{QStringLiteral("notice"), QVariant::fromValue<QObject*>(this)}};
    QvRoute* route = qvShowDialog(_navigator, shellComponent(_navigator, QStringLiteral("UpdateDetailsDialog.qml")),
                                  {}, properties);
    if (!route) {
        return nullptr;
    }
    _details = route;
    // The comparison keeps a late end of an earlier route from clearing a newer one.
    connect(route, &QvRoute::ended, this, [this, route] {
        if (_details == route) {
            _details.clear();
        }
        emit changed();
    });
    // detailsOpen and absorbsPointer both derive from _details, so views must read them again.
    emit changed();
    return route;
}

} // namespace qv::shell
