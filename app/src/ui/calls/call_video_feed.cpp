/*
 * Joins one video sink to the renderer of one member's camera or share, holding at most one such
 * pair at a time. A new user id or share flag, and the engine's changed signal, lead to rebind,
 * which looks the renderer up again and moves the sink across. The engine pointer is shared by the
 * feeds and turns null once the engine is destroyed.
 */
#include "ui/calls/call_video_feed.h"

#include "services/calls/call_manager.h"
#include "services/media/media_engine.h"

namespace {

QPointer<CallManager>& callVideoEngine()
{
    static QPointer<CallManager> engine;
    return engine;
}

} // namespace

CallVideoFeed::CallVideoFeed(QObject* parent) : QObject(parent)
{
    rebind();
}

CallVideoFeed::~CallVideoFeed()
{
    if (_renderer && _sink)
        _renderer->removeSink(_sink);
}

void CallVideoFeed::setEngine(CallManager* calls)
{
    callVideoEngine() = calls;
}

void CallVideoFeed::setUserId(double userId)
{
    if (qint64(userId) == _userId)
        return;
    _userId = qint64(userId);
    rebind();
}

void CallVideoFeed::setScreen(bool screen)
{
    if (screen == _screen)
        return;
    _screen = screen;
    rebind();
}

void CallVideoFeed::setVideoSink(QObject* sink)
{
    if (sink == _sink)
        return;
    if (_renderer && _sink)
        _renderer->removeSink(_sink);
    _sink = sink;
    if (_renderer && _sink)
        _renderer->addSink(_sink);
    emit changed();
}

void CallVideoFeed::rebind()
{
    CallManager* calls = callVideoEngine();
    if (calls && !_engine)
        _engine = connect(calls, &CallManager::changed, this, &CallVideoFeed::rebind);
    std::shared_ptr<qv::webrtc::VideoRenderer> next;
    if (calls && _userId > 0)
        next = _screen ? calls->screenRendererFor(_userId) : calls->videoRendererFor(_userId);
    // An engine change that leaves this renderer the same ends here, so the picture on screen is
    // not cleared and no signal goes out.
    if (next == _renderer)
        return;
    if (_renderer && _sink)
        _renderer->removeSink(_sink);
    // The view shows nothing until the next renderer's first frame, never the last one's picture.
    qv::media::clearVideoSink(_sink.data());
    _renderer = std::move(next);
    if (_renderer && _sink)
        _renderer->addSink(_sink);
    emit changed();
}
