#pragma once
// What the controller's tests against the stand-in share: the stand-in's options for a data folder of the
// test's own, and the process services a controller is made with — a fake clock, preference services on a
// temporary folder, fake sound players and desktop notifications recorded instead of shown.
#include "core/fake_clock.h"
#include "services/notifications/notification_service.h"
#include "services/preferences/preference_file.h"
#include "services/preferences/resource_saving_service.h"
#include "services/preferences/streamer_mode_service.h"
#include "services/push/native_push_service.h"
#include "services/sounds/sound_service.h"
#include "standin_server/standin_server.h"
#include "state/app_controller.h"
#include "support/fake_audio_player.h"
#include "support/temp_app_folder.h"

#include <vector>

namespace qv::test {

// Cheap password hashing keeps the suite fast; the stored records carry their count.
inline qv::standin::StandinOptions standinOptions(const QString& dataDir)
{
    qv::standin::StandinOptions options;
    options.dataDir = dataDir;
    options.passwordIterations = 1000;
    return options;
}

struct StandinControllerServices
{
    qv::FakeClock clock;
    TempAppFolder temp;
    qv::prefs::FixedFolder folder{temp.path()};
    ResourceSavingService resourceSaving{folder, clock};
    StreamerModeService streamer{folder, clock};
    FakeAudioPlayers players;
    SoundService sound{temp.path(), [] { return false; }, players.factory()};
    std::vector<NotificationService::MessageToast> toasts;
    NotificationService notifications{[this](NotificationService::MessageToast toast) -> QCoro::Task<void> {
        toasts.push_back(std::move(toast));
        co_return;
    }};
    NativePushService push;

    AppControllerEnvironment environment()
    {
        return AppControllerEnvironment{clock, resourceSaving, streamer, sound, notifications, push, folder};
    }
};

} // namespace qv::test
