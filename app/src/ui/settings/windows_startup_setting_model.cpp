/*
 * Mirrors a startup setting kept by the host, reading and writing it through two awaitable
 * functions. `_loading` keeps the two coroutines apart: it is true from construction, and
 * setEnabled() ignores requests until the running operation clears it. Both coroutines hold a
 * shared flag that the destructor sets to false, and they test it after waiting, before touching a
 * member. A failure is stored as a translation key and becomes text when read, so it follows the
 * interface language.
 */
#include "ui/settings/windows_startup_setting_model.h"

#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "services/desktop/windows_file_drop_service.h"

#include <stdexcept>

namespace {

// Read when a model is created without a host, so it has to be set before QML creates the panel.
// Existing models keep the pointer they captured.
quorvane::engine::BinaryMessenger* defaultMessenger = nullptr;

// A text of the panel in the interface language, the system it runs on in place of {system}.
QString startupText(const char* key)
{
    return AppLanguage::current().text(
        QString::fromUtf8(key), {{QStringLiteral("system"), QString::fromUtf8(qv::systemName(qv::kDesktopSystem))}});
}

} // namespace

QString WindowsStartupTexts::titleFor(qv::DesktopSystem system)
{
    return QString::fromUtf8(qv::namingSystem(system, QV_TR_KEY("Démarrage Windows"), QV_TR_KEY("Démarrage Linux")));
}

WindowsStartupSwitch WindowsStartupSwitch::over(quorvane::engine::BinaryMessenger* messenger)
{
    WindowsStartupSwitch host;
    host.isEnabled = [messenger]() -> QCoro::Task<bool> {
        // Thrown inside the coroutine, the exception reaches the awaiting load(), which turns it
        // into an error text.
        if (!messenger)
            throw std::runtime_error("no host program");
        co_return co_await WindowsStartupService::isEnabled(messenger);
    };
    host.setEnabled = [messenger](bool enabled) -> QCoro::Task<void> {
        if (!messenger)
            throw std::runtime_error("no host program");
        co_await WindowsStartupService::setEnabled(messenger, enabled);
    };
    return host;
}

WindowsStartupSettingModel::WindowsStartupSettingModel(QObject* parent)
    : WindowsStartupSettingModel(WindowsStartupSwitch::over(defaultMessenger), parent)
{
}

WindowsStartupSettingModel::WindowsStartupSettingModel(WindowsStartupSwitch host, QObject* parent)
    : QObject(parent), _host(std::move(host))
{
    connect(&AppLanguage::current(), &AppLanguage::changed, this, &WindowsStartupSettingModel::changed);
    load(_alive);
}

WindowsStartupSettingModel::~WindowsStartupSettingModel()
{
    *_alive = false;
}

void WindowsStartupSettingModel::setDefaultMessenger(quorvane::engine::BinaryMessenger* messenger)
{
    defaultMessenger = messenger;
}

QString WindowsStartupSettingModel::line() const
{
    return _loading ? startupText(QV_TR_KEY("Vérification du réglage {system}…"))
                    : startupText(QV_TR_KEY("Vous pourrez toujours quitter complètement depuis l’icône près de l’horloge."));
}

QString WindowsStartupSettingModel::error() const
{
    return _errorKey ? startupText(_errorKey) : QString();
}

QCoro::Task<void> WindowsStartupSettingModel::load(std::shared_ptr<bool> alive)
{
    // The answer stays in locals until the flag has been tested, because the model may be
    // destroyed during the wait.
    bool value = false;
    bool failed = false;
    try {
        value = co_await _host.isEnabled();
    } catch (...) {
        failed = true;
    }
    if (!*alive)
        co_return;
    // After a failed read the switch stays off, but loading still ends, so a change can be tried.
    if (failed)
        _errorKey = QV_TR_KEY("Impossible de lire le réglage de démarrage {system}.");
    else
        _enabled = value;
    _loading = false;
    emit changed();
}

void WindowsStartupSettingModel::setEnabled(bool enabled)
{
    if (_loading)
        return;
    change(enabled, _alive);
}

QCoro::Task<void> WindowsStartupSettingModel::change(bool enabled, std::shared_ptr<bool> alive)
{
    // Set before the wait, so a second click is dropped. `_enabled` changes only once the host
    // accepts: if turning on from off is refused, enabled() is still false and the view returns to
    // it.
    _loading = true;
    _errorKey = nullptr;
    emit changed();
    bool failed = false;
    try {
        co_await _host.setEnabled(enabled);
    } catch (...) {
        failed = true;
    }
    if (!*alive)
        co_return;
    if (failed)
        _errorKey = QV_TR_KEY("{system} a refusé la modification du démarrage automatique.");
    else
        _enabled = enabled;
    _loading = false;
    emit changed();
}
