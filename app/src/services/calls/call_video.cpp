// Which renderer shows whose video: the own camera and share come from the own tracks, a member's from the
// video received on that member's connection.
#include "services/calls/call_manager.h"

using qv::webrtc::VideoRenderer;

namespace {

// The first video track decides; a missing stream, or one without video, gives null.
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

// A member's camera is looked for first in the stream noted for that member, then among the other
// received video streams; the share's stream is excluded in both steps.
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
    // When the noted stream is the share's, using it would show the screen as the camera, so the
    // search below decides instead.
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

// There is no fallback search here: without an entry in _remoteScreenStreams a member's share
// gives null, even while other video is received.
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

// Own video counts as arriving as soon as it has a renderer. A member's needs the result of the
// last _watchArrivingVideo pass, and only if that was for the same renderer, so a replacement does
// not inherit it.
bool CallManager::videoArriving(qint64 memberId, bool screen) const
{
    const auto renderer = screen ? screenRendererFor(memberId) : videoRendererFor(memberId);
    if (!renderer)
        return false;
    if (memberId == _me())
        return true;
    const auto watched = _videoWatch.find({memberId, screen});
    return watched != _videoWatch.end() && watched->second.arriving && watched->second.renderer.lock() == renderer;
}

// Compares frame counts between passes. A renderer first seen at 120 frames only sets the baseline
// and is not arriving; 125 at the next pass makes it arriving, until the count has stood still for
// videoIdleMs. A replaced renderer starts over.
void CallManager::_watchArrivingVideo()
{
    const qint64 now = _clock.monotonicMs();
    std::map<std::pair<qint64, bool>, VideoWatch> next;
    bool changed = false;
    for (const auto& [member, peer] : _peers) {
        for (const bool screen : {false, true}) {
            const auto renderer = screen ? screenRendererFor(member) : videoRendererFor(member);
            if (!renderer)
                continue;
            const auto old = _videoWatch.find({member, screen});
            const bool was = old != _videoWatch.end() && old->second.arriving;
            VideoWatch watch{renderer, renderer->frames(), now, false};
            if (old != _videoWatch.end() && old->second.renderer.lock() == renderer) {
                watch = old->second;
                if (renderer->frames() != watch.frames) {
                    watch.frames = renderer->frames();
                    watch.movedAtMs = now;
                    watch.arriving = true;
                } else if (now - watch.movedAtMs >= videoIdleMs) {
                    watch.arriving = false;
                }
            }
            changed = changed || watch.arriving != was;
            next[{member, screen}] = watch;
        }
    }
    // The loop above skips a stream whose renderer or peer is gone, so the loss of one that was
    // arriving is counted as a change here.
    for (const auto& [key, watch] : _videoWatch)
        changed = changed || (watch.arriving && !next.count(key));
    // Stored before notifying, so that a listener calling videoArriving reads the new state.
    _videoWatch = std::move(next);
    if (changed)
        notify();
}
