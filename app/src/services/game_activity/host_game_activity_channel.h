#pragma once
// The game-activity service's channel on the desktop: the host program's "quorvane/game_activity" channel
// ("snapshot" and "readIcon"), its standard-codec replies read into JSON for the service's own rules.
#include "services/game_activity/game_activity_channel.h"

#include "quorvane_engine/binary_messenger.h"
#include "quorvane_engine/encodable_value.h"

class HostGameActivityChannel final : public GameActivityChannel
{
public:
    static constexpr const char* channelName = "quorvane/game_activity";

    // The messenger is the application's side of the engine's messenger; it must outlive this object.
    explicit HostGameActivityChannel(quorvane::engine::BinaryMessenger* host) : _host(host) {}

    QCoro::Task<qv::Json> snapshot() override;
    QCoro::Task<std::optional<QByteArray>> readIcon(QString executable) override;

    // A codec value as JSON: integers stay integers, byte lists become lists of numbers, maps keep text keys.
    static qv::Json toJson(const quorvane::engine::EncodableValue& value);

private:
    quorvane::engine::BinaryMessenger* _host;
};
