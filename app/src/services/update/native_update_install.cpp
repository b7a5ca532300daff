// Download, verification and the installation transaction of the self-updater.
#include "services/update/native_update_service.h"

#include "services/native_channels/native_channel_error.h"

#include <quorvane_engine/encodable_value.h>

QCoro::Task<void> NativeUpdateService::_downloadAndVerify(UpdateManifest* manifest)
{
    (void)manifest;
    throw UpdateFormatError();
    co_return;
}

bool NativeUpdateService::_canApply(const std::function<bool()>& canApply)
{
    if (_disposed)
        return false;
    if (!canApply || canApply())
        return true;
    _set(NativeUpdatePhase::available, QStringLiteral("Redémarrage reporté"),
         QStringLiteral("Terminez l’appel ou l’envoi en cours, puis réessayez. La mise à jour reste disponible."));
    return false;
}

QCoro::Task<bool> NativeUpdateService::_apply(UpdateManifest manifest, std::function<bool()> canApply)
{
    (void)manifest;
    (void)canApply;
    throw UpdateFormatError();
    co_return false;
}

QCoro::Task<bool> NativeUpdateService::installAvailableUpdate(std::function<bool()> canApply)
{
    (void)canApply;
    co_return false;
}

QCoro::Task<void> NativeUpdateService::acknowledgeAppliedUpdate(QStringList arguments)
{
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--quorvane-update-recovery") ||
            argument.startsWith(QLatin1String("--quorvane-update-ack=")))
            _updateStart = true;
    }
    co_return;
}
