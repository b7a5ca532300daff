#pragma once
// The member's Spotify link (status, connection, sharing, disconnection: each reply carries the status under
// "spotify") and the platforms on which the server can detect the member's live stream.
#include "services/api/transport/api_channel.h"

class StreamingActivityApi
{
public:
    explicit StreamingActivityApi(ApiChannel& channel) : _channel(channel) {}

    QCoro::Task<qv::Json> spotifyStatus();
    // The reply also carries "authorization_url", checked by the caller before any use.
    QCoro::Task<qv::Json> spotifyConnect();
    QCoro::Task<qv::Json> spotifySetSharing(bool enabled);
    QCoro::Task<qv::Json> spotifyDisconnect();
    // "me": its "live_stream_platforms", any JSON value (null when absent).
    QCoro::Task<qv::Json> liveStreamPlatforms();

private:
    ApiChannel& _channel;
};
