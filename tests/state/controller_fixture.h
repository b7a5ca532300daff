#pragma once
// An application controller over the real server client talking to a scripted server on loopback, a fake
// clock, real preference services on a temporary folder, and sound and notification services that record
// what they were asked to play and show.
#include "scripted_server.h"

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
    using Reply = ScriptedServer::Reply;

    ControllerFixture()
        : folder(temp.path()), resourceSaving(folder, clock), streamer(folder, clock),
          sound(temp.path(), [this] { return streamer.config().notificationsMuted(); }, recordingPlayers()),
          notifications([this](NotificationService::MessageToast toast) -> QCoro::Task<void> {
              toasts.push_back(toast);
              co_return;
          })
    {
        remake();
    }

    // A new controller over a new server that restores member 7 ("alice") with room 1 ("Général"); calls can
    // be prepared only with a `webrtc` facility. `shown`: desktop notifications of its own instead of the
    // recorded messages (it must outlive the controller).
    void remake(GameActivityChannel* games = nullptr, std::shared_ptr<webrtc::WebRtcFacility> webrtc = {},
                NotificationService* shown = nullptr)
    {
        controller.reset();
        server = std::make_unique<ScriptedServer>(clock);
        api = server.get();
        api->setDefault(QStringLiteral("me"), Reply::of(Json{{"user", userJson()}}));
        api->setDefault(QStringLiteral("rooms"),
                        Reply::of(Json{{"public", Json::array({roomJson(1, "Général")})}, {"private", Json::array()}}));
        AppControllerEnvironment services{clock, resourceSaving, streamer, sound, shown ? *shown : notifications, push, folder};
        services.gameChannel = games;
        services.webrtc = std::move(webrtc);
        controller = std::make_unique<AppController>(server->makeClient(), services);
    }

    ~ControllerFixture() override { controller.reset(); }

    AppControllerEnvironment environment()
    {
        return AppControllerEnvironment{clock, resourceSaving, streamer, sound, notifications, push, folder};
    }

    // Runs the replies and the work they start without moving time.
    void settle() { server->settle(); }

    // Moves the fake clock by `ms` a little at a time, the server answering what each step sent before
    // the next: the replies of a tick arrive before the next tick, as they would on a live server.
    void pass(qint64 ms)
    {
        for (qint64 done = 0; done < ms;) {
            const qint64 step = std::min<qint64>(50, ms - done);
            clock.advance(step);
            settle();
            done += step;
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
    std::unique_ptr<ScriptedServer> server;
    ScriptedServer* api = nullptr;
    std::unique_ptr<AppController> controller;
};

} // namespace qv::test
