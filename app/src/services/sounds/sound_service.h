#pragma once
// The application's sounds as the controller uses them: a serialised preference load that every play waits
// for, the streamer-mode silence of the message slots, and the enabled/volume gate. Decoding and output are
// the sound engine's; it is handed in as a player.
#include "core/clock.h"
#include "core/json.h"
#include "core/serial_queue.h"
#include "models/qv_sound.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <optional>

class SoundService : public QObject
{
    Q_OBJECT
public:
    using Player = std::function<QCoro::Task<void>(QvSound sound, double volume)>;

    // `folder`: the application-support folder; `notificationsMuted`: streamer mode mutes notifications.
    SoundService(QString folder, std::function<bool()> notificationsMuted, Player player = {}, QObject* parent = nullptr);

    // Loads "sound-preferences.json" once ({"enabled", "volume" 0..1, "slots": {name: bool}}); later calls
    // wait for the same load. Never fails.
    virtual QCoro::Task<void> initialize();
    // Plays `sound` when forced, or when sounds and the slot are on and the volume is not 0; the message
    // slots are silent while streamer mode mutes notifications. Never fails.
    virtual QCoro::Task<void> play(QvSound sound, bool force = false);

    bool enabled() const { return _enabled; }
    double volume() const { return _volume; }

private:
    QCoro::Task<void> load();

    QString _folder;
    std::function<bool()> _notificationsMuted;
    Player _player;
    qv::SerialQueue _loads;
    bool _loaded = false;
    bool _enabled = true;
    double _volume = 1.0;
    std::map<QvSound, bool> _slots;
};
