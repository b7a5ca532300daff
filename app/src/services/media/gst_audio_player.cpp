// The platform's audio player on GStreamer's playbin. GStreamer starts at the first player; each player's
// bus is drained on the UI thread by a short timer (no GLib main loop runs under Qt on every platform).
#include "services/media/gst_audio.h"

#include "core/log.h"
#include "core/shared_future.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <gst/gst.h>

#include <algorithm>
#include <stdexcept>

namespace qv::media {

bool gst::startAudioBackEnd()
{
    // The static's initialiser runs once, even with several threads calling, and a failure is
    // remembered: later calls answer false without trying again.
    static const bool started = [] {
        GError* error = nullptr;
        const bool ok = gst_init_check(nullptr, nullptr, &error);
        if (error) {
            qCWarning(lcCall) << "audio back end unavailable:" << error->message;
            g_error_free(error);
        }
        return ok;
    }();
    return started;
}

namespace {

class PlayFailed : public std::runtime_error {
public:
    explicit PlayFailed(const char* what) : std::runtime_error(what) {}
};

// Keeps one playbin and gives it a new address for each source. prepare() takes the pipeline to
// PAUSED, the timer's drainBus() hands its messages to handle(), and handle() settles
// `_prerolled`, on which a play() from a later position waits. When playbin knows no duration, a
// second pipeline measures a local source and drainMeasure() reports the result. release() ends
// all of this for good.
class GstAudioPlayer final : public AudioPlayer {
public:
    GstAudioPlayer()
    {
        _drain.setInterval(15);
        connect(&_drain, &QTimer::timeout, this, [this] { drainBus(); });
    }
    ~GstAudioPlayer() override { release(); }

    QCoro::Task<void> setReleaseMode(AudioReleaseMode mode) override
    {
        _mode = mode;
        co_return;
    }

    QCoro::Task<void> setVolume(double volume) override
    {
        // Kept even without a pipeline, since prepare() applies it to the next source; 1.7 is held
        // as 1.0.
        _volume = std::clamp(volume, 0.0, 1.0);
        if (_pipeline)
            g_object_set(_pipeline, "volume", _volume, nullptr);
        co_return;
    }

    QCoro::Task<void> setSource(AudioSource source) override
    {
        prepare(source);
        co_return;
    }

    QCoro::Task<void> play(AudioSource source, qint64 startMs) override
    {
        prepare(source);
        if (startMs > 0) {
            // The seek needs a prerolled pipeline, which is only known once the bus has been
            // drained. The wait is on a local copy because another prepare() assigns `_prerolled`
            // anew. A start of 1500 ms seeks to 1500000000 ns.
            SharedFuture<void> prerolled = _prerolled;
            co_await prerolled;
            if (!_pipeline)
                throw PlayFailed("player released");
            gst_element_seek_simple(_pipeline, GST_FORMAT_TIME,
                                    GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                    gint64(startMs) * GST_MSECOND);
        }
        co_await resume();
    }

    QCoro::Task<void> resume() override
    {
        // Only an immediate refusal throws here; a pipeline that changes state in the background
        // and fails later reports it through the bus and failed().
        if (!_pipeline || gst_element_set_state(_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            throw PlayFailed("audio playback could not start");
        co_return;
    }

    QCoro::Task<void> stop() override
    {
        // READY drops the stream and its position but keeps the address, so a later resume() plays
        // from the beginning.
        if (_pipeline)
            gst_element_set_state(_pipeline, GST_STATE_READY);
        co_return;
    }

    QCoro::Task<std::optional<qint64>> durationUs() override
    {
        co_return knownDuration();
    }

    QCoro::Task<std::optional<qint64>> positionUs() override
    {
        gint64 ns = 0;
        if (_pipeline && gst_element_query_position(_pipeline, GST_FORMAT_TIME, &ns) && ns >= 0)
            co_return ns / 1000;
        co_return std::nullopt;
    }

    QCoro::Task<void> dispose() override
    {
        release();
        co_return;
    }

private:
    static QString uriOf(const AudioSource& source)
    {
        switch (source.kind) {
        case AudioSource::Kind::asset:
            return QUrl::fromLocalFile(QDir(assetFolder()).filePath(source.location)).toString(QUrl::FullyEncoded);
        case AudioSource::Kind::file:
            return QUrl::fromLocalFile(QFileInfo(source.location).absoluteFilePath()).toString(QUrl::FullyEncoded);
        case AudioSource::Kind::url:
            return source.location;
        }
        return {};
    }

    void prepare(const AudioSource& source)
    {
        if (_disposed || !gst::startAudioBackEnd())
            throw PlayFailed("audio back end unavailable");
        if (!_pipeline) {
            _pipeline = gst_element_factory_make("playbin", nullptr);
            if (!_pipeline)
                throw PlayFailed("playbin missing");
            // The factory returns a floating reference; sinking it makes this object the owner of
            // the one releasePipeline() drops.
            gst_object_ref_sink(_pipeline);
            // Audio only: no video window ever opens for a sound.
            gint flags = 0;
            // The flags are read first so that playbin keeps its other bits: 0x17, for example,
            // becomes 0x12.
            g_object_get(_pipeline, "flags", &flags, nullptr);
            g_object_set(_pipeline, "flags", (flags | 0x2) & ~(0x1 | 0x4), nullptr);
            // QUORVANE_AUDIO_SINK names another output than the system's (a sink description such as
            // "pulsesink device=…", or "fakesink sync=true" where no sound server runs).
            const QByteArray sink = qgetenv("QUORVANE_AUDIO_SINK");
            if (!sink.isEmpty()) {
                GError* error = nullptr;
                // TRUE gives the bin a pad playbin can link to. An error can come together with a
                // usable bin, so the two are checked apart; with no bin the default output stays.
                if (GstElement* output = gst_parse_bin_from_description(sink.constData(), TRUE, &error))
                    g_object_set(_pipeline, "audio-sink", output, nullptr);
                if (error)
                    g_error_free(error);
            }
            _bus = gst_element_get_bus(_pipeline);
        }
        // Playbin takes up a new address on its way from READY, so the old source is closed first.
        // Its measure goes too, or its end position could be taken for the new source's duration.
        gst_element_set_state(_pipeline, GST_STATE_READY);
        _prerolled = SharedFuture<void>();
        releaseMeasure();
        _measuredUs.reset();
        // A measure reads the whole source a second time, so a remote one is not measured.
        _measurable = source.kind != AudioSource::Kind::url;
        const QByteArray uri = uriOf(source).toUtf8();
        _uri = uri;
        g_object_set(_pipeline, "uri", uri.constData(), "volume", _volume, nullptr);
        if (gst_element_set_state(_pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
            settlePreroll(false);
            throw PlayFailed("audio source could not be opened");
        }
        _drain.start();
    }

    std::optional<qint64> knownDuration() const
    {
        gint64 ns = 0;
        // The pipeline's own answer wins over the measured one; 2500000000 ns gives 2500000
        // microseconds, and 0 counts as not known.
        if (_pipeline && gst_element_query_duration(_pipeline, GST_FORMAT_TIME, &ns) && ns > 0)
            return ns / 1000;
        return _measuredUs;
    }

    // Some streams (raw AAC) tell their duration only once they play: a local source is then decoded once,
    // as fast as it goes and heard by no one, and its end position is its duration.
    void startMeasure()
    {
        GError* error = nullptr;
        // With sync=false the sink takes data without waiting for the clock. The address is set as
        // a property below, so it needs no quoting in the description.
        _measure = gst_parse_launch("uridecodebin name=source ! fakesink sync=false", &error);
        if (error)
            g_error_free(error);
        if (!_measure)
            return;
        gst_object_ref_sink(_measure);
        if (GstElement* source = gst_bin_get_by_name(GST_BIN(_measure), "source")) {
            g_object_set(source, "uri", _uri.constData(), nullptr);
            gst_object_unref(source);
        }
        _measureBus = gst_element_get_bus(_measure);
        if (gst_element_set_state(_measure, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            releaseMeasure();
    }

    void drainMeasure()
    {
        // One message settles the measure: releaseMeasure() clears `_measureBus`, which ends the
        // loop. The position is read before that, while the pipeline still exists. An error ends
        // the measure without a signal and leaves the duration unknown.
        while (_measureBus) {
            GstMessage* message = gst_bus_pop_filtered(_measureBus, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
            if (!message)
                return;
            const bool ended = GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
            gst_message_unref(message);
            gint64 ns = 0;
            if (ended && gst_element_query_position(_measure, GST_FORMAT_TIME, &ns) && ns > 0)
                _measuredUs = ns / 1000;
            releaseMeasure();
            if (_measuredUs)
                emit durationChanged(*_measuredUs);
        }
    }

    // Stops a pipeline and lets go of it and of its bus; either may already be gone.
    static void releasePipeline(GstElement*& pipeline, GstBus*& bus)
    {
        if (pipeline) {
            // GStreamer wants an element in NULL before its last reference goes. The parameters
            // refer to the members themselves, so these become null and a second call does
            // nothing.
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
            pipeline = nullptr;
        }
        if (bus) {
            gst_object_unref(bus);
            bus = nullptr;
        }
    }

    void releaseMeasure() { releasePipeline(_measure, _measureBus); }

    void settlePreroll(bool ok)
    {
        // The first outcome stands: an error during playing, after a good preroll, reaches the
        // owner through failed() only.
        if (_prerolled.isReady())
            return;
        if (ok)
            _prerolled.setValue();
        else
            _prerolled.setException(std::make_exception_ptr(PlayFailed("audio source could not be decoded")));
    }

    void drainBus()
    {
        QPointer<GstAudioPlayer> self(this);
        // handle() emits signals, and a slot may dispose the player, which clears `_bus`, or
        // delete it, so both are checked before each message.
        while (self && _bus) {
            GstMessage* message = gst_bus_pop(_bus);
            if (!message)
                break;
            handle(message);
            gst_message_unref(message);
        }
        if (self)
            drainMeasure();
    }

    void handle(GstMessage* message)
    {
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_EOS:
            if (_mode == AudioReleaseMode::loop) {
                gst_element_seek_simple(_pipeline, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, 0);
            } else {
                // The state changes before the signal, so a slot that plays another source does
                // not have it stopped afterwards.
                gst_element_set_state(_pipeline, GST_STATE_READY);
                emit completed();
            }
            break;
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            const QString reason = QString::fromUtf8(error ? error->message : "error");
            if (error)
                g_error_free(error);
            settlePreroll(false);
            if (_pipeline)
                gst_element_set_state(_pipeline, GST_STATE_READY);
            emit failed(reason);
            break;
        }
        case GST_MESSAGE_ASYNC_DONE:
        case GST_MESSAGE_DURATION_CHANGED:
            settlePreroll(true);
            // ASYNC_DONE comes after the preroll and again after a flushing seek, so a duration
            // can be reported more than once. The test of `_measure` keeps a second measure from
            // starting beside a running one.
            if (const auto us = knownDuration())
                emit durationChanged(*us);
            else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ASYNC_DONE && _measurable && !_measure)
                startMeasure();
            break;
        default:
            break;
        }
    }

    void release()
    {
        // Set first and never cleared, so prepare() refuses from here on. Settling makes a play()
        // still waiting for the preroll fail rather than wait for ever. After dispose() the
        // destructor calls this again and finds nothing left to release.
        _disposed = true;
        _drain.stop();
        releaseMeasure();
        settlePreroll(false);
        releasePipeline(_pipeline, _bus);
    }

    GstElement* _pipeline = nullptr;
    GstBus* _bus = nullptr;
    GstElement* _measure = nullptr;
    GstBus* _measureBus = nullptr;
    QByteArray _uri;
    bool _measurable = false;
    std::optional<qint64> _measuredUs;
    QTimer _drain;
    SharedFuture<void> _prerolled;
    AudioReleaseMode _mode = AudioReleaseMode::stop;
    double _volume = 1.0;
    bool _disposed = false;
};

} // namespace

AudioPlayerFactory gst::audioPlayers()
{
    // Making a player does not start GStreamer; its first prepare() does.
    return [] { return makeAudioPlayer<GstAudioPlayer>(); };
}

QString assetFolder()
{
    const QString configured = qEnvironmentVariable("QUORVANE_ASSET_DIR");
    if (!configured.isEmpty())
        return configured;
    // applicationDirPath() needs the application object, so without one the build's folder is
    // answered.
    if (QCoreApplication::instance()) {
        const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("assets"));
        if (QFileInfo(beside).isDir())
            return beside;
    }
    return QStringLiteral(QUORVANE_BUILD_ASSET_DIR);
}

} // namespace qv::media
