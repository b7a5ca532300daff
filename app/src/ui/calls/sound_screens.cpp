/*
 * Holds at most one soundboard model and one sound settings model, which QML shows while the
 * matching property is not null. Opening builds a model and closing shuts it down, and both emit
 * changed() so that the bindings follow. configure() must have supplied a source of server clients
 * before the soundboard can open.
 */
#include "ui/calls/sound_screens.h"

#include "core/clock.h"
#include "core/detached_task.h"
#include "services/api/server_client.h"
#include "services/calls/call_manager.h"
#include "services/media/audio_player.h"
#include "ui/calls/soundboard_dialog_model.h"
#include "ui/settings/custom_sound_settings_model.h"

#include <QFileDialog>
#include <QQmlEngine>
#include <qcoro/qcorosignal.h>

SoundScreens& SoundScreens::instance()
{
    // Allocated and never deleted, so no destructor runs during static teardown, after the
    // application object has gone.
    static SoundScreens* screens = new SoundScreens;
    return *screens;
}

SoundScreens* SoundScreens::create(QQmlEngine*, QJSEngine*)
{
    // Without this the QML engine would take ownership of the object and delete the shared
    // instance.
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

void SoundScreens::configure(std::function<ServerClient*()> api, CallManager* calls)
{
    _api = std::move(api);
    _calls = calls;
    emit changed();
}

QObject* SoundScreens::soundboard() const
{
    return _soundboard.get();
}

QObject* SoundScreens::soundSettings() const
{
    return _soundSettings.get();
}

void SoundScreens::openSoundboard()
{
    // The client is asked for at each opening and not stored, so a later session gets its own. A
    // second call while the dialog is open changes nothing.
    ServerClient* api = _api ? _api() : nullptr;
    if (!api || _soundboard)
        return;
    SoundboardDialogPlatform platform;
    platform.pickFile = &SoundScreens::pickLocalFile;
    _soundboard = std::make_unique<SoundboardDialogModel>(SoundboardServer::over(*api), _calls.data(), platform,
                                                          qv::Clock::system(), qv::media::systemAudioPlayers());
    // Not waited for: the dialog appears at once while its opening goes on.
    qv::startDetached(_soundboard->open());
    emit changed();
}

void SoundScreens::closeSoundboard()
{
    if (!_soundboard)
        return;
    _soundboard->close();
    // The call may come from a handler of this very model, so deletion waits for the event loop.
    // The pointer is already null when changed() is emitted.
    _soundboard.release()->deleteLater();
    emit changed();
}

void SoundScreens::openSoundSettings()
{
    if (_soundSettings)
        return;
    _soundSettings = std::make_unique<CustomSoundSettingsModel>(nullptr, &SoundScreens::pickLocalFile, qv::Clock::system());
    _soundSettings->setExpanded(true);
    emit changed();
}

void SoundScreens::closeSoundSettings()
{
    if (!_soundSettings)
        return;
    _soundSettings->close();
    _soundSettings.release()->deleteLater();
    emit changed();
}

QCoro::Task<std::optional<QString>> SoundScreens::pickLocalFile(QStringList extensions)
{
    // The dialog can be destroyed during the wait below, hence the guarded pointer and the tests
    // after it. Cancelling gives an empty result.
    QPointer<QFileDialog> dialog = new QFileDialog;
    dialog->setFileMode(QFileDialog::ExistingFile);
    QStringList patterns;
    for (const QString& extension : extensions)
        patterns << QStringLiteral("*.") + extension;
    // The extensions form one filter: "ogg" and "wav" become "*.ogg *.wav".
    dialog->setNameFilter(patterns.join(u' '));
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    std::optional<QString> picked;
    if (dialog && result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        picked = dialog->selectedFiles().front();
    if (dialog)
        dialog->deleteLater();
    co_return picked;
}
