/*
 * Edits the name, range and volume of one sound and plays the chosen part on request. The range is
 * kept as fractional milliseconds, and clip() turns it into a checked SoundboardClip for the
 * summary, the preview and the result. Changing the range or volume stops a running preview.
 * Previews are coroutines that can outlast a stop, so a generation number tells a resumed one
 * whether it still counts. confirm() and cancel() settle the result, close the player and then
 * emit finished().
 */
#include "ui/calls/soundboard_clip_editor_model.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"

#include "core/detached_task.h"

#include <QPointer>

#include <cmath>

namespace {

// One decimal, with a point in every language: 2500 gives "2.5".
QString seconds(double ms)
{
    return QString::number(ms / 1000.0, 'f', 1);
}

} // namespace

SoundboardClipEditorModel::SoundboardClipEditorModel(QString label, SoundboardClip clip, qv::media::AudioSource preview,
                                                     bool adding, qv::Clock& clock,
                                                     qv::media::AudioPlayerFactory players, QObject* parent)
    : QObject(parent), _label(std::move(label)), _sourceLengthMs(clip.sourceLengthMs()), _start(double(clip.clipStartMs())),
      _end(double(clip.clipEndMs())), _volume(clip.clipVolume()), _source(std::move(preview)), _adding(adding),
      _clock(clock), _players(std::move(players))
{
    connect(&AppLanguage::current(), &AppLanguage::changed, this, &SoundboardClipEditorModel::changed);
}

SoundboardClipEditorModel::~SoundboardClipEditorModel()
{
    // Closing twice is harmless, so this also serves after confirm() or cancel().
    _close();
}

QString SoundboardClipEditorModel::title() const
{
    return AppLanguage::current().text(_adding ? QStringLiteral(QV_TR_KEY("Ajouter un son")) : QStringLiteral(QV_TR_KEY("Modifier le son")));
}

QString SoundboardClipEditorModel::confirmLabel() const
{
    return AppLanguage::current().text(_adding ? QStringLiteral(QV_TR_KEY("Ajouter")) : QStringLiteral(QV_TR_KEY("Enregistrer")));
}

void SoundboardClipEditorModel::setLabel(const QString& label)
{
    if (label == _label)
        return;
    _label = label;
    emit changed();
}

int SoundboardClipEditorModel::divisions() const
{
    // One step for each 100 ms: 20,000 ms gives 200. The minimum of 1 covers sources under 50 ms,
    // which would round to 0.
    return std::max(1, int(std::lround(double(_sourceLengthMs) / 100.0)));
}

QString SoundboardClipEditorModel::startText() const
{
    return seconds(_start) + QStringLiteral(" s");
}

QString SoundboardClipEditorModel::endText() const
{
    return seconds(_end) + QStringLiteral(" s");
}

SoundboardClip SoundboardClipEditorModel::clip() const
{
    const qint64 start = std::llround(_start);
    const qint64 end = std::llround(_end);
    if (const auto made = SoundboardClip::make(_sourceLengthMs, start, end, _volume))
        return *made;
    // Used when make() refuses the edited values: from 0 to the end of the source or the longest
    // clip, whichever comes first, at full volume.
    return *SoundboardClip::make(_sourceLengthMs, 0, std::min<qint64>(_sourceLengthMs, SoundboardClip::maxClipMs), 1.0);
}

QString SoundboardClipEditorModel::summaryText() const
{
    // Shows the rounded, checked clip that confirm() would store, not the raw handle positions.
    const SoundboardClip current = clip();
    return AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Début : {start} s · Fin : {end} s · Durée : {duration} s")),
                                       {{QStringLiteral("start"), seconds(double(current.clipStartMs()))},
                                        {QStringLiteral("end"), seconds(double(current.clipEndMs()))},
                                        {QStringLiteral("duration"), seconds(double(current.durationMs()))}});
}

QString SoundboardClipEditorModel::volumeText() const
{
    return AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Volume de ce son : {volume} %")),
                                       {{QStringLiteral("volume"), QString::number(std::lround(_volume * 100))}});
}

QString SoundboardClipEditorModel::previewLabel() const
{
    return AppLanguage::current().text(_playing ? QStringLiteral(QV_TR_KEY("Arrêter"))
                                                : QStringLiteral(QV_TR_KEY("Préécouter uniquement pour moi")));
}

void SoundboardClipEditorModel::moveRange(double start, double end)
{
    _stop();
    const double limit = double(SoundboardClip::maxClipMs);
    // A range that is too long is shifted, not refused: the moved handle keeps its place and drags
    // the other. If the limit were 10,000, pulling the start of 5000..12000 to 1000 would give
    // 1000..11000, and pulling the end to 16000 would give 6000..16000. When both differ, the
    // start wins.
    if (end - start > limit) {
        if (start != _start)
            end = start + limit;
        else
            start = end - limit;
    }
    // Crossed handles or a range under 1 ms leave the old values in place. The signal is still
    // needed, to put the handles back and to show that the preview stopped.
    if (end - start < 1) {
        emit changed();
        return;
    }
    const double length = double(_sourceLengthMs);
    _start = std::clamp(start, 0.0, length);
    _end = std::clamp(end, 0.0, length);
    emit changed();
}

void SoundboardClipEditorModel::setVolume(double volume)
{
    // The player gets its volume only when a preview starts, so a running one would keep the old
    // level.
    _stop();
    _volume = std::clamp(volume, 0.0, 1.0);
    emit changed();
}

void SoundboardClipEditorModel::togglePreview()
{
    if (_playing) {
        _stop();
        emit changed();
        return;
    }
    qv::startDetached(_preview());
}

QCoro::Task<void> SoundboardClipEditorModel::_preview()
{
    // Takes a number of its own; _stop() and _close() raise the counter, which makes this run
    // outdated.
    const quint64 generation = ++_previewGeneration;
    _playing = true;
    _errorText.clear();
    emit changed();
    // The model can be destroyed while the coroutine waits, so self is tested before any member is
    // read.
    QPointer<SoundboardClipEditorModel> self(this);
    const SoundboardClip current = clip();
    bool failed = false;
    try {
        if (!_player)
            _player = _players();
        // This copy keeps the player alive if _close() drops the member during a wait.
        const qv::media::AudioPlayerPtr player = _player;
        co_await player->setVolume(current.clipVolume());
        co_await player->play(_source, current.startMs());
        // The preview was stopped or closed while playback was starting, so the sound that may
        // have begun since is stopped here.
        if (!self || _closed || generation != _previewGeneration) {
            qv::startDetached(player->stop());
            co_return;
        }
        // play() is told only where to start, so a timer has to end the sound after the length of
        // the clip.
        _previewTimer = _clock.createTimer();
        connect(_previewTimer.get(), &qv::Timer::timeout, this, [this] {
            _stop();
            emit changed();
        });
        _previewTimer->start(current.durationMs(), true);
    } catch (...) {
        failed = true;
    }
    // An outdated run reports nothing: its failure must not overwrite the state of a later preview
    // or of a closed editor.
    if (failed && self && !_closed && generation == _previewGeneration) {
        _playing = false;
        _errorText = AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Impossible de préécouter ce format sur cet appareil.")));
        emit changed();
    }
}

// Does not emit changed(); the callers do, once their own values are set.
void SoundboardClipEditorModel::_stop()
{
    ++_previewGeneration;
    if (_previewTimer) {
        _previewTimer->stop();
        // This can run inside the timer's own timeout signal, where deleting the sender at once
        // would be unsafe.
        _previewTimer.release()->deleteLater();
    }
    if (_player)
        qv::startDetached(_player->stop());
    _playing = false;
}

void SoundboardClipEditorModel::confirm()
{
    // A blank name keeps the editor open with a message and sets no result.
    const QString label = _label.trimmed();
    if (label.isEmpty()) {
        _errorText = AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Donnez un nom à ce son.")));
        emit changed();
        return;
    }
    _stop();
    // Stored before finished() is emitted, so that a listener can read it.
    _result = SoundboardEdit{label, clip()};
    _close();
    emit changed();
    emit finished();
}

void SoundboardClipEditorModel::cancel()
{
    // An empty result is what tells a cancelled edit from a confirmed one.
    _result.reset();
    _close();
    emit finished();
}

void SoundboardClipEditorModel::_close()
{
    if (_closed)
        return;
    // Set first, so a preview resumed later gives up. The player is disposed of here and not
    // merely stopped, as no preview follows.
    _closed = true;
    ++_previewGeneration;
    if (_previewTimer) {
        _previewTimer->stop();
        _previewTimer.release()->deleteLater();
    }
    if (_player) {
        qv::startDetached(_player->dispose());
        _player.reset();
    }
    _playing = false;
}
