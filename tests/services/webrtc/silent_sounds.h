#pragma once

#include "services/sounds/sound_service.h"
#include "support/fake_audio_player.h"

// The sounds of a call engine under test: none is played.
class SilentSounds final : public SoundService
{
public:
    SilentSounds() : SoundService(QString(), [] { return false; }, qv::test::silentAudioPlayers()) {}
    QCoro::Task<void> play(QvSound, bool) override { co_return; }
};
