// Which renderer shows whose video: the own camera and share come from the own tracks, a member's from the
// video received on that member's connection.
#include "services/calls/call_manager.h"

using qv::webrtc::VideoRenderer;

namespace {

std::shared_ptr<VideoRenderer> videoOfOwnTrack(const std::shared_ptr<qv::webrtc::MediaStream>& stream)
{
    if (!stream)
        return nullptr;
    for (const auto& track : stream->tracks()) {
        if (track->kind() == QLatin1String("video"))
            return track->renderer();
    }
    return nullptr;
}

} // namespace

std::shared_ptr<VideoRenderer> CallManager::videoRendererFor(qint64 memberId) const
{
    if (memberId == _me())
        return _cameraEnabled ? videoOfOwnTrack(_localStream) : nullptr;
    const PeerPtr peer = peerOf(memberId);
    if (!peer)
        return nullptr;
    const auto screen = _remoteScreenStreams.find(memberId);
    const QString screenStream = screen == _remoteScreenStreams.end() ? QString() : screen->second;
    const auto main = _remoteRenderers.find(memberId);
    if (main != _remoteRenderers.end() && main->second != screenStream) {
        if (auto renderer = peer->remoteVideo(main->second))
            return renderer;
    }
    // The microphone may arrive under a stream id of its own: any video that is not the share is the camera.
    for (const QString& stream : peer->remoteVideoStreams()) {
        if (stream != screenStream)
            return peer->remoteVideo(stream);
    }
    return nullptr;
}

std::shared_ptr<VideoRenderer> CallManager::screenRendererFor(qint64 memberId) const
{
    if (memberId == _me())
        return _screenTrack ? _screenTrack->renderer() : nullptr;
    const PeerPtr peer = peerOf(memberId);
    const auto screen = _remoteScreenStreams.find(memberId);
    if (!peer || screen == _remoteScreenStreams.end())
        return nullptr;
    return peer->remoteVideo(screen->second);
}
