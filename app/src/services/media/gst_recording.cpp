/*
 * Runs a microphone capture through a GStreamer pipeline into a WAV file, with coroutines that
 * wait on shared futures. start builds the chain and sets it playing; drainBus polls the bus every
 * 15 ms and settles the futures that start and stop wait for. An interruption either pauses the
 * whole pipeline or takes out just the source, while _head keeps the pad it fed for a new source
 * or for the closing end-of-stream. release tears the recording down and fails the futures still
 * open.
 */
#include "services/media/gst_recording.h"

#include "core/log.h"

#include <QFile>
#include <QPointer>

#include <string>

namespace qv::media::gst {

namespace {

constexpr int kStartMs = 3000;
constexpr int kStopMs = 3000;
// While the system keeps the input: how often a new source is tried when no notice says it is back.
constexpr int kReopenMs = 2000;

} // namespace

// The bin takes over the new element's floating reference, so the caller gets a borrowed pointer,
// valid while the element stays in the pipeline. A throw from a Build needs no cleanup here: start
// catches it and releases the pipeline with what was added.
GstElement* addRecordingElement(GstBin* pipeline, const char* factory)
{
    GstElement* element = gst_element_factory_make(factory, nullptr);
    if (!element)
        throw RecorderUnavailable((std::string("missing media element ") + factory).c_str());
    gst_bin_add(pipeline, element);
    return element;
}

GstElement* addRecordingSource(GstBin* pipeline, const char* factory)
{
    GstElement* source = nullptr;
    const QByteArray described = qgetenv("QUORVANE_AUDIO_SOURCE");
    if (described.isEmpty()) {
        source = gst_element_factory_make(factory, nullptr);
    } else {
        GError* error = nullptr;
        // TRUE gives the bin ghost pads for its unlinked pads, so a described source can be linked
        // from outside as a plain element is. The parser can set an error and still return a bin,
        // so the error is just freed and the null check below decides.
        source = gst_parse_bin_from_description(described.constData(), TRUE, &error);
        if (error)
            g_error_free(error);
    }
    if (!source)
        throw RecorderUnavailable("no audio source");
    gst_bin_add(pipeline, source);
    return source;
}

GstRecording::GstRecording(QObject* parent) : QObject(parent)
{
    _drain.setInterval(15);
    QObject::connect(&_drain, &QTimer::timeout, this, [this] { drainBus(); });
    _watch = watchCaptureInterruptions;
    _retry.setInterval(kReopenMs);
    QObject::connect(&_retry, &QTimer::timeout, this, [this] { reopenSource(); });
}

void GstRecording::setSource(GstElement* source, MakeSource remake, std::string deviceId)
{
    _source = source;
    _remakeSource = std::move(remake);
    _deviceId = std::move(deviceId);
}

GstRecording::~GstRecording()
{
    release();
}

QCoro::Task<void> GstRecording::start(const char* name, QString path, Build build, bool pauseOnInterruption)
{
    release();
    _source = nullptr;
    _remakeSource = nullptr;
    _deviceId.clear();
    _pipeline = gst_pipeline_new(name);
    gst_object_ref_sink(_pipeline);
    try {
        GstBin* bin = GST_BIN(_pipeline);
        GstElement* last = build(bin);
        GstElement* encoder = addRecordingElement(bin, "wavenc");
        GstElement* file = addRecordingElement(bin, "filesink");
        // The path is a property of the sink, never part of a pipeline description.
        g_object_set(file, "location", QFile::encodeName(path).constData(), nullptr);
        if (!gst_element_link_many(last, encoder, file, nullptr))
            throw RecorderUnavailable("the recording elements do not fit");
    } catch (...) {
        release();
        throw;
    }
    _bus = gst_element_get_bus(_pipeline);
    _path = path;
    _pauseOnInterruption = pauseOnInterruption;
    _interrupted = false;
    _running = SharedFuture<void>();
    _playing = SharedFuture<void>();
    _ended = SharedFuture<void>();
    _drain.start();
    // Only an immediate refusal shows here; otherwise drainBus settles _running when the pipeline
    // reports PLAYING.
    if (gst_element_set_state(_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        release();
        throw RecorderUnavailable("the microphone did not start");
    }
    // The timer holds its own copy. If a recording starts at 0 ms, is released at 1000 and another
    // starts at once, the timer firing at 3000 looks at the first future, already failed, and
    // leaves the second alone.
    SharedFuture<void> running = _running;
    QTimer::singleShot(kStartMs, this, [running]() mutable {
        if (!running.isReady())
            running.setException(std::make_exception_ptr(RecorderUnavailable("the microphone did not start")));
    });
    try {
        co_await running;
    } catch (...) {
        release();
        throw;
    }
    // Watching begins once the pipeline plays, so no notice can arrive during start-up. Where the
    // watcher's factory returns null, _interruptions stays empty and a source error counts as a
    // failure.
    if (_pipeline && _pauseOnInterruption && _source && _remakeSource && _watch) {
        // The watcher's sinks run on the system's threads: their notices come back through this object's queue,
        // and the watcher is gone (no notice after that) before this object is.
        _interruptions = _watch(
            _deviceId,
            [this](std::function<void()> task) { QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection); },
            [this](CaptureInterruption event) { captureInterruption(event); });
    }
}

void GstRecording::captureInterruption(CaptureInterruption event)
{
    if (event == CaptureInterruption::interrupted)
        interruptCapture();
    else
        reopenSource();
}

void GstRecording::interruptCapture()
{
    // Before the pipeline has played, an error must fail start instead, and after the end there is
    // nothing to resume. A repeated notice passes: detachSource finds no source and the retry
    // interval begins anew.
    if (!_pipeline || !_running.isReady() || _running.hasException() || _ended.isReady())
        return;
    // The rest of the chain plays on without a source: nothing is written, and a new source joins it without a
    // change of the pipeline's state (pausing a live pipeline would wait for data that never comes).
    _interrupted = true;
    detachSource();
    _retry.start();
}

void GstRecording::detachSource()
{
    if (!_source)
        return;
    // The pad has to be read before the removal below unlinks it. gst_pad_get_peer returns a
    // reference, kept until release, so later interruptions reuse the same pad.
    if (!_head) {
        GstPad* output = gst_element_get_static_pad(_source, "src");
        if (output) {
            _head = gst_pad_get_peer(output);
            gst_object_unref(output);
        }
    }
    gst_element_set_state(_source, GST_STATE_NULL);
    gst_bin_remove(GST_BIN(_pipeline), _source); // unlinks it and drops the pipeline's reference
    _source = nullptr;
}

void GstRecording::reopenSource()
{
    // _interrupted alone is not enough: a pause asked for by the sound server sets it too but
    // leaves _source in place, and then nothing must be reopened.
    if (!_interrupted || !_pipeline || _source || !_head || !_remakeSource || _ended.isReady())
        return;
    GstElement* fresh = nullptr;
    try {
        fresh = _remakeSource(GST_BIN(_pipeline));
    } catch (...) {
        fresh = nullptr;
    }
    if (!fresh)
        return; // tried again later
    GstPad* output = gst_element_get_static_pad(fresh, "src");
    const bool linked = output && gst_pad_link(output, _head) == GST_PAD_LINK_OK;
    if (output)
        gst_object_unref(output);
    // _remakeSource has already put the element into the pipeline, so a failure has to take it out
    // again, or the next attempt would add another. The retry timer keeps running: a failure at
    // 2000 ms is followed by a try at 4000.
    if (!linked) {
        gst_element_set_state(fresh, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(_pipeline), fresh);
        return;
    }
    // Linked first, started second: a source that pushes data from an unlinked pad stops with a
    // not-linked error.
    if (!gst_element_sync_state_with_parent(fresh)) {
        gst_element_set_state(fresh, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(_pipeline), fresh);
        return;
    }
    _source = fresh;
    _interrupted = false;
    _retry.stop();
}

bool GstRecording::fromSource(GstMessage* message) const
{
    // The source may be a bin, as one from a description is, and then the error comes from an
    // element inside it.
    GstObject* origin = GST_MESSAGE_SRC(message);
    return _source && origin
        && (origin == GST_OBJECT(_source) || gst_object_has_as_ancestor(origin, GST_OBJECT(_source)));
}

QCoro::Task<std::optional<QString>> GstRecording::stop()
{
    _retry.stop();
    // If start is still waiting, release fails _running, so start throws while this call answers
    // none.
    if (!_pipeline || !_running.isReady() || _running.hasException()) {
        release();
        co_return std::nullopt;
    }
    if (!_source && _head) {
        // The system still keeps the input: the rest of the chain ends the file with what was recorded.
        _interrupted = false;
        // Sent into the pad the source used to feed, since no source is left to carry the event.
        // With _interrupted cleared, reopenSource does nothing while the file is being closed.
        gst_pad_send_event(_head, gst_event_new_eos());
        SharedFuture<void> ended = _ended;
        QTimer::singleShot(kStopMs, this, [ended]() mutable {
            if (!ended.isReady())
                ended.setException(std::make_exception_ptr(RecorderUnavailable("the recording did not end")));
        });
        std::optional<QString> written;
        try {
            co_await ended;
            written = _path;
        } catch (...) {
        }
        release();
        co_return written;
    }
    // The end of the stream passes only through a playing pipeline (paused, the sink holds the stream and the
    // source's lock): after an interruption, or while a change of state is under way, it plays again first.
    GstState current = GST_STATE_VOID_PENDING;
    GstState pending = GST_STATE_VOID_PENDING;
    // A zero timeout reads the states without waiting. Current PAUSED with pending PLAYING goes
    // through the wait below, and so does a settled PAUSED.
    gst_element_get_state(_pipeline, &current, &pending, 0);
    if (_interrupted || current != GST_STATE_PLAYING || pending != GST_STATE_VOID_PENDING) {
        _interrupted = false;
        // _playing was settled by the first PLAYING, so a new future is needed to notice the next
        // one.
        _playing = SharedFuture<void>();
        SharedFuture<void> playing = _playing;
        gst_element_set_state(_pipeline, GST_STATE_PLAYING);
        QTimer::singleShot(kStartMs, this, [playing]() mutable {
            if (!playing.isReady())
                playing.setException(std::make_exception_ptr(RecorderUnavailable("the recording did not resume")));
        });
        try {
            co_await playing;
        } catch (...) {
        }
        if (!_pipeline || !playing.isReady() || playing.hasException()) {
            release();
            co_return std::nullopt;
        }
    }
    gst_element_send_event(_pipeline, gst_event_new_eos());
    SharedFuture<void> ended = _ended;
    QTimer::singleShot(kStopMs, this, [ended]() mutable {
        if (!ended.isReady())
            ended.setException(std::make_exception_ptr(RecorderUnavailable("the recording did not end")));
    });
    std::optional<QString> written;
    // A failure recorded earlier makes this wait throw at once: after a pipeline error during
    // recording, stop releases everything and answers none.
    try {
        co_await ended;
        written = _path;
    } catch (...) {
    }
    release();
    co_return written;
}

void GstRecording::drainBus()
{
    QPointer<GstRecording> self(this);
    // Handlers can release the recording or delete this object, so both are tested before each
    // message.
    while (self && _bus) {
        GstMessage* message = gst_bus_pop(_bus);
        if (!message)
            break;
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_STATE_CHANGED:
            if (GST_MESSAGE_SRC(message) == GST_OBJECT(_pipeline)) {
                GstState now = GST_STATE_NULL;
                gst_message_parse_state_changed(message, nullptr, &now, nullptr);
                if (now == GST_STATE_PLAYING && !_running.isReady())
                    _running.setValue();
                if (now == GST_STATE_PLAYING && !_playing.isReady())
                    _playing.setValue();
            }
            break;
        case GST_MESSAGE_REQUEST_STATE: {
            // The sound server lends the input to something else (a call elsewhere) and gives it back.
            GstState wanted = GST_STATE_VOID_PENDING;
            gst_message_parse_request_state(message, &wanted);
            if (_pauseOnInterruption && _running.isReady() && !_running.hasException() && !_ended.isReady()
                && (wanted == GST_STATE_PAUSED || wanted == GST_STATE_PLAYING)) {
                _interrupted = wanted == GST_STATE_PAUSED;
                gst_element_set_state(_pipeline, wanted);
            }
            break;
        }
        case GST_MESSAGE_ELEMENT: {
            const GstStructure* structure = gst_message_get_structure(message);
            if (structure && onElement)
                onElement(structure);
            break;
        }
        case GST_MESSAGE_EOS:
            if (!_ended.isReady())
                _ended.setValue();
            break;
        case GST_MESSAGE_ERROR: {
            if (_interruptions && _running.isReady() && !_running.hasException() && fromSource(message)) {
                // The source's error and the system's notice race: a watched capture that fails is taken as
                // ended by the system, and is reopened when it can be.
                qCInfo(lcCall) << GST_OBJECT_NAME(_pipeline) << "capture ended by the system; waiting for it";
                interruptCapture();
                break;
            }
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            qCWarning(lcCall) << GST_OBJECT_NAME(_pipeline) << "recording failed:" << (error ? error->message : "error");
            if (error)
                g_error_free(error);
            const auto failure = std::make_exception_ptr(RecorderUnavailable("the recording failed"));
            // An error before PLAYING fails start as well; a later one fails _ended, and the
            // pipeline stays until stop or release is called.
            if (!_running.isReady())
                _running.setException(failure);
            if (!_ended.isReady())
                _ended.setException(failure);
            break;
        }
        default:
            break;
        }
        gst_message_unref(message);
    }
}

// Can be called repeatedly: each pointer is cleared after its release, and settled futures are
// skipped.
void GstRecording::release()
{
    // First: no notice of the watcher follows.
    _interruptions.reset();
    _retry.stop();
    _drain.stop();
    _interrupted = false;
    _source = nullptr;
    if (_head) {
        gst_object_unref(_head);
        _head = nullptr;
    }
    if (_pipeline) {
        gst_element_set_state(_pipeline, GST_STATE_NULL);
        gst_object_unref(_pipeline);
        _pipeline = nullptr;
    }
    if (_bus) {
        gst_object_unref(_bus);
        _bus = nullptr;
    }
    // Failed last, so that a coroutine woken by this finds the pipeline and the bus already gone.
    const auto gone = std::make_exception_ptr(RecorderUnavailable("the recorder was released"));
    if (!_running.isReady())
        _running.setException(gone);
    if (!_playing.isReady())
        _playing.setException(gone);
    if (!_ended.isReady())
        _ended.setException(gone);
}

} // namespace qv::media::gst
