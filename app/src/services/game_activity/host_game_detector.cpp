/*
 * Answers each poll from memory and renews that memory in the background. detect() returns the
 * last known game without waiting and starts ask() if no request is out; ask() waits for the
 * host's reply and stores what gameOf() makes of it. The two share _latest and _asking, so a new
 * answer normally shows in a later poll.
 */
#include "services/game_activity/host_game_detector.h"

#include "core/json.h"
#include "core/stale_guard.h"
#include "core/time_limit.h"
#include "models/game_activity_artwork.h"
#include "services/native_channels/native_channel_error.h"

#include <memory>

namespace engine = quorvane::engine;

HostGameDetector::HostGameDetector(engine::BinaryMessenger* host, qv::Clock& clock, QObject* parent)
    : QObject(parent), _host(host), _clock(clock)
{
}

std::optional<GameActivityApplication> HostGameDetector::detect()
{
    if (_host && !_asking) {
        _asking = true;
        (void)ask();
    }
    return _latest;
}

QCoro::Task<void> HostGameDetector::ask()
{
    const qv::StaleGuard alive(this);
    auto reply = std::make_shared<std::optional<engine::EncodableValue>>();
    // The wait can end before the call does, so the reply goes into shared storage that a late
    // call can still write to. The host and the storage are parameters, not captures: the
    // coroutine frame keeps parameters, while captures would go with the lambda.
    auto call = [](engine::BinaryMessenger* host, std::shared_ptr<std::optional<engine::EncodableValue>> into)
        -> QCoro::Task<void> { *into = co_await invokeNativeMethod(host, channelName, "snapshot", {}); };
    const bool answered = co_await qv::waitAtMost(_clock, replyTimeoutMs, call(_host, reply));
    if (!alive.stillCurrent())
        co_return;
    _asking = false;
    _latest = answered && *reply ? gameOf(**reply) : std::nullopt;
}

std::optional<GameActivityApplication> HostGameDetector::gameOf(const engine::EncodableValue& reply)
{
    const engine::EncodableValue* applications = reply.find("applications");
    const auto* list = applications ? applications->getIf<engine::EncodableList>() : nullptr;
    if (!list)
        return std::nullopt;
    for (const engine::EncodableValue& application : *list) {
        const engine::EncodableValue* name = application.find("name");
        const engine::EncodableValue* steam = application.find("steamAppId");
        const auto* text = name ? name->getIf<std::string>() : nullptr;
        const std::optional<qint64> id = steam ? steam->integer() : std::nullopt;
        // An entry without both values is skipped alone: an editor without an id does not hide a
        // game listed after it.
        if (!text || !id)
            continue;
        const std::optional<QString> game = GameActivityArtwork::safeGameName(qv::Json(*text));
        const std::optional<qint64> appId = GameActivityArtwork::parseSteamAppId(qv::Json(*id));
        if (game && appId)
            return GameActivityApplication{*game, *appId, std::nullopt};
    }
    return std::nullopt;
}
