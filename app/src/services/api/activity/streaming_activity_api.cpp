/*
 * Each method sends one named action over the shared channel and awaits its reply; the Spotify
 * methods hand that reply back whole, while liveStreamPlatforms picks a single entry out of it.
 */
#include "services/api/activity/streaming_activity_api.h"

QCoro::Task<qv::Json> StreamingActivityApi::spotifyStatus()
{
    co_return co_await _channel.action(QStringLiteral("spotify_status"));
}

QCoro::Task<qv::Json> StreamingActivityApi::spotifyConnect()
{
    co_return co_await _channel.action(QStringLiteral("spotify_connect"));
}

QCoro::Task<qv::Json> StreamingActivityApi::spotifySetSharing(bool enabled)
{
    qv::Json fields = qv::Json::object();
    fields["enabled"] = enabled;
    co_return co_await _channel.action(QStringLiteral("spotify_set_sharing"), std::move(fields));
}

QCoro::Task<qv::Json> StreamingActivityApi::spotifyDisconnect()
{
    co_return co_await _channel.action(QStringLiteral("spotify_disconnect"));
}

QCoro::Task<qv::Json> StreamingActivityApi::liveStreamPlatforms()
{
    const qv::Json reply = co_await _channel.action(QStringLiteral("me"));
    // For a reply that is no object, platforms is only a placeholder: is_object() is tested first
    // below, and null comes back.
    const auto platforms = reply.is_object() ? reply.find("live_stream_platforms") : reply.end();
    co_return reply.is_object() && platforms != reply.end() ? *platforms : qv::Json();
}
