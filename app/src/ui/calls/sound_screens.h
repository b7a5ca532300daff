#pragma once
// Opens the soundboard dialog and the sound settings panel from wherever the window offers them (for now
// the home frame; later the call dock and the settings page). It builds their view-models on demand over
// the signed-in member's server client and the call engine, which start-up hands it once.
#include "services/calls/call_manager.h"
#include "ui/calls/soundboard_dialog_model.h"
#include "ui/settings/custom_sound_settings_model.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class ServerClient;
class QJSEngine;
class QQmlEngine;

class SoundScreens : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QObject* soundboard READ soundboard NOTIFY changed)
    Q_PROPERTY(QObject* soundSettings READ soundSettings NOTIFY changed)
    Q_PROPERTY(bool available READ available NOTIFY changed)

public:
    static SoundScreens& instance();
    static SoundScreens* create(QQmlEngine*, QJSEngine*);

    void configure(std::function<ServerClient*()> api, CallManager* calls);
    bool available() const { return bool(_api) && _calls; }
    QObject* soundboard() const;
    QObject* soundSettings() const;

    Q_INVOKABLE void openSoundboard();
    Q_INVOKABLE void closeSoundboard();
    Q_INVOKABLE void openSoundSettings();
    Q_INVOKABLE void closeSoundSettings();

    // The platform's file dialog, for one local file with one of `extensions`.
    static QCoro::Task<std::optional<QString>> pickLocalFile(QStringList extensions);

signals:
    void changed();

private:
    SoundScreens() = default;
    std::function<ServerClient*()> _api;
    QPointer<CallManager> _calls;
    std::unique_ptr<SoundboardDialogModel> _soundboard;
    std::unique_ptr<CustomSoundSettingsModel> _soundSettings;
};
