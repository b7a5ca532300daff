#pragma once
// A sound service that plays nothing, for engines under test that need one but whose sounds no test hears.
#include "services/sounds/sound_service.h"
#include "support/fake_audio_player.h"

namespace qv::test {

class SilentSounds final : public SoundService
{
public:
    SilentSounds() : SoundService(QString(), [] { return false; }, silentAudioPlayers()) {}
    QCoro::Task<void> play(QvSound, bool) override { co_return; }
};

} // namespace qv::test
