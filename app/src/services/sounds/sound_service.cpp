#include "services/sounds/sound_service.h"

#include "core/atomic_file.h"

#include <QDir>

using qv::Json;

SoundService::SoundService(QString folder, std::function<bool()> notificationsMuted, Player player, QObject* parent)
    : QObject(parent), _folder(std::move(folder)), _notificationsMuted(std::move(notificationsMuted)),
      _player(std::move(player))
{
}

QCoro::Task<void> SoundService::initialize()
{
    auto job = [this]() -> QCoro::Task<void> { co_await load(); };
    co_await _loads.run(job);
}

QCoro::Task<void> SoundService::load()
{
    if (_loaded)
        co_return;
    _loaded = true;
    const auto bytes = qv::readFileCapped(QDir(_folder).filePath(QStringLiteral("sound-preferences.json")), 64 * 1024);
    if (!bytes)
        co_return;
    const auto document = qv::tryParseJson(*bytes);
    if (!document || !document->is_object())
        co_return;
    const Json enabled = document->value("enabled", Json());
    if (enabled.is_boolean())
        _enabled = enabled.get<bool>();
    const Json volume = document->value("volume", Json());
    if (volume.is_number())
        _volume = std::clamp(volume.get<double>(), 0.0, 1.0);
    const Json slotMap = document->value("slots", Json());
    if (slotMap.is_object()) {
        for (const auto& [name, value] : slotMap.items()) {
            const auto slot = qvSoundFromName(QString::fromStdString(name));
            if (slot && value.is_boolean())
                _slots[*slot] = value.get<bool>();
        }
    }
}

QCoro::Task<void> SoundService::play(QvSound sound, bool force)
{
    try {
        co_await initialize();
        const bool messageSlot = sound == QvSound::message || sound == QvSound::privateMessage ||
                                 sound == QvSound::friend_ || sound == QvSound::mention;
        if (messageSlot && _notificationsMuted && _notificationsMuted())
            co_return;
        const auto slot = _slots.find(sound);
        const bool slotOn = slot == _slots.end() || slot->second;
        if (!force && !(_enabled && slotOn && _volume > 0))
            co_return;
        if (_player)
            co_await _player(sound, _volume);
    } catch (...) {
    }
}
