#pragma once
// An application controller over a scripted server, a fake clock, real preference services on a temporary
// folder, and sound and notification services that record what they were asked to play and show.
#include "scripted_controller_api.h"

#include "core/fake_clock.h"
#include "services/notifications/notification_service.h"
#include "services/push/native_push_service.h"
#include "services/sounds/sound_service.h"
#include "services/preferences/preference_file.h"
#include "services/preferences/resource_saving_service.h"
#include "services/preferences/streamer_mode_service.h"
#include "state/app_controller.h"
#include "support/fake_audio_player.h"
#include "support/temp_app_folder.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace qv::test {

inline Json userJson(qint64 id = 7, const char* username = "alice")
{
    return Json{{"id", id}, {"username", username}, {"presence_status", "online"}};
}

inline Json roomJson(qint64 id, const char* name, Json extra = Json::object())
{
    Json room = {{"id", id}, {"name", name}};
    for (const auto& [key, value] : extra.items())
        room[key] = value;
    return room;
}

inline Json messageJson(qint64 id, const char* author, const char* body, Json extra = Json::object())
{
    Json message = {{"id", id}, {"author", author}, {"body", body}, {"own", false}};
    for (const auto& [key, value] : extra.items())
        message[key] = value;
    return message;
}

inline Json messagesReply(std::vector<Json> messages)
{
    Json list = Json::array();
    for (auto& message : messages)
        list.push_back(std::move(message));
    return Json{{"messages", list}};
}

class ControllerFixture : public ::testing::Test
{
protected:
    using Reply = ScriptedControllerApi::Reply;

    ControllerFixture()
        : folder(temp.path()), resourceSaving(folder, clock), streamer(folder, clock),
          sound(temp.path(), [this] { return streamer.config().notificationsMuted(); }, recordingPlayers()),
          notifications([this](NotificationService::MessageToast toast) -> QCoro::Task<void> {
              toasts.push_back(toast);
              co_return;
          })
    {
        auto scripted = std::make_unique<ScriptedControllerApi>(clock);
        api = scripted.get();
        api->setDefault(QStringLiteral("me"), Reply::of(Json{{"user", userJson()}}));
        api->setDefault(QStringLiteral("rooms"),
                        Reply::of(Json{{"public", Json::array({roomJson(1, "Général")})}, {"private", Json::array()}}));
        AppControllerEnvironment environment;
        environment.clock = &clock;
        environment.resourceSaving = &resourceSaving;
        environment.streamerMode = &streamer;
        environment.sound = &sound;
        environment.notifications = &notifications;
        environment.push = &push;
        environment.folder = &folder;
        controller = std::make_unique<AppController>(std::move(scripted), environment);
    }

    ~ControllerFixture() override { controller.reset(); }

    // Runs queued work (posted hand-overs) without moving time.
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            clock.advance(0);
            QCoreApplication::processEvents();
        }
    }

    void start(QCoro::Task<void> task)
    {
        auto guarded = [](QCoro::Task<void> inner) -> QCoro::Task<void> {
            try {
                co_await inner;
            } catch (...) {
            }
        };
        (void)guarded(std::move(task));
        settle();
    }

    // Restores the default session: signed in, room 1 open.
    void signIn()
    {
        start(controller->bootstrap());
        ASSERT_EQ(controller->phase(), AppPhase::signedIn);
    }

    // Each play records the slot whose built-in sound it starts.
    media::AudioPlayerFactory recordingPlayers()
    {
        players.onPlay = [this](const media::AudioSource& source) {
            for (QvSound slot : qvSoundSlots)
                if (source.location == SoundService::assetOf(slot))
                    sounds.push_back(slot);
        };
        return players.factory();
    }

    FakeClock clock;
    TempAppFolder temp;
    prefs::FixedFolder folder;
    ResourceSavingService resourceSaving;
    StreamerModeService streamer;
    std::vector<QvSound> sounds;
    std::vector<NotificationService::MessageToast> toasts;
    FakeAudioPlayers players;
    SoundService sound;
    NotificationService notifications;
    NativePushService push;
    ScriptedControllerApi* api = nullptr;
    std::unique_ptr<AppController> controller;
};

} // namespace qv::test
