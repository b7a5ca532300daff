/*
 * Forwards snapshot and icon requests to the native host as awaited method calls, then turns the
 * loosely typed replies into the caller's types: a recursive conversion to JSON for a snapshot, a
 * direct byte read for an icon.
 */
#include "services/game_activity/host_game_activity_channel.h"

#include "services/native_channels/native_channel_error.h"

#include <stdexcept>

namespace engine = quorvane::engine;

QCoro::Task<qv::Json> HostGameActivityChannel::snapshot()
{
    // Thrown inside a coroutine, so the caller receives it when awaiting the task, not from the
    // call itself.
    if (!_host)
        throw std::runtime_error("no host");
    const engine::EncodableValue reply = co_await invokeNativeMethod(_host, channelName, "snapshot", {});
    co_return toJson(reply);
}

QCoro::Task<std::optional<QByteArray>> HostGameActivityChannel::readIcon(QString executable)
{
    if (!_host)
        throw std::runtime_error("no host");
    engine::EncodableValue arguments(engine::EncodableMap{{"executable", executable.toStdString()}});
    const engine::EncodableValue reply =
        co_await invokeNativeMethod(_host, channelName, "readIcon", std::move(arguments));
    const auto* bytes = reply.getIf<std::vector<std::uint8_t>>();
    // A reply of another type and an empty byte list both count as having no icon.
    if (!bytes || bytes->empty())
        co_return std::nullopt;
    // Copies the bytes, because the reply that owns them is destroyed when this coroutine ends.
    co_return QByteArray(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size()));
}

qv::Json HostGameActivityChannel::toJson(const engine::EncodableValue& value)
{
    if (const auto* b = value.getIf<bool>())
        return *b;
    if (const auto i = value.integer())
        return *i;
    if (const auto* d = value.getIf<double>())
        return *d;
    if (const auto* s = value.getIf<std::string>())
        return *s;
    if (const auto* list = value.getIf<engine::EncodableList>()) {
        qv::Json out = qv::Json::array();
        for (const engine::EncodableValue& item : *list)
            out.push_back(toJson(item));
        return out;
    }
    if (const auto* map = value.getIf<engine::EncodableMap>()) {
        qv::Json out = qv::Json::object();
        // JSON keys must be text, so entries with other keys are dropped: {1: "a", "b": 2} becomes
        // {"b": 2}.
        for (const auto& [key, item] : *map)
            if (const auto* text = key.getIf<std::string>())
                out[*text] = toJson(item);
        return out;
    }
    // Null and unhandled types, byte lists among them, end up as JSON null.
    return nullptr;
}
