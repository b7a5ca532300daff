/*
 * Keeps the list of sounds the server last sent, shows it as rows of text and runs playing,
 * adding, editing and deleting as coroutines over it. Adding and editing wait in `_runEditor` for
 * the clip editor to finish, and each change then goes through `_replaceList`, which swaps the
 * whole list for the server's answer. `_busy` blocks further actions during an upload or update,
 * and `_closed` silences late results. The object can be destroyed while a coroutine waits, so a
 * QPointer to it is tested before members are touched again.
 */
#include "ui/calls/soundboard_dialog_model.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"

#include "core/detached_task.h"
#include "core/shared_future.h"
#include "core/text_cut.h"
#include "core/time_limit.h"
#include "core/whole_match.h"
#include "models/qv_readers.h"
#include "services/api/qv_api_exception.h"
#include "services/calls/call_manager.h"
#include "ui/calls/soundboard_clip_editor_model.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

using qv::Json;

namespace {

// Bounds the wait in `_measure`, so a file whose probe never answers can't hold up `addSound` for
// good.
constexpr qint64 probeTimeoutMs = 8'000;

QString percent(double value)
{
    // lround rounds halves away from zero: 0.125 gives 12.5, shown as 13 %.
    return QString::number(std::lround(value * 100)) + QStringLiteral(" %");
}

} // namespace

SoundboardDialogModel::SoundboardDialogModel(SoundboardServer server, CallManager* calls,
                                             SoundboardDialogPlatform platform, qv::Clock& clock,
                                             qv::media::AudioPlayerFactory players, QObject* parent)
    : QObject(parent), _server(std::move(server)), _calls(calls), _platform(std::move(platform)), _clock(clock),
      _players(std::move(players))
{
    if (_calls)
        connect(_calls, &CallManager::changed, this, &SoundboardDialogModel::changed);
    // Texts are composed in the current language each time they are read, so a language switch
    // only has to announce a change.
    connect(&AppLanguage::current(), &AppLanguage::changed, this, &SoundboardDialogModel::changed);
}

SoundboardDialogModel::~SoundboardDialogModel()
{
    _closed = true;
    // Deleted here because QObject's own child cleanup would run only after this class's members
    // are gone.
    delete _editor;
}

QVariantList SoundboardDialogModel::rows() const
{
    QVariantList rows;
    // Each sound must give exactly one row, in list order, since the row number given to `play`,
    // `edit` and `remove` indexes `_sounds`.
    for (const Json& sound : _sounds) {
        const Json label = sound.value("label", Json());
        const Json volume = sound.value("volume", Json());
        const double shownVolume = volume.is_number() ? volume.get<double>() : 1.0;
        const qint64 duration = qvInt(sound.value("duration_ms", Json()));
        QVariantMap row;
        row[QStringLiteral("title")] = label.is_string() ? qv::toQString(label) : QStringLiteral("Son");
        row[QStringLiteral("subtitle")] =
            AppLanguage::current().text(QStringLiteral(QV_TR_KEY("{seconds} s · {volume}")),
                                        {{QStringLiteral("seconds"), QString::number(double(duration) / 1000.0, 'f', 1)},
                                         {QStringLiteral("volume"), percent(shownVolume)}});
        rows << row;
    }
    return rows;
}

QString SoundboardDialogModel::addLabel() const
{
    // The label follows the limit alone; a running request only turns `addEnabled` off.
    return AppLanguage::current().text(int(_sounds.size()) < maxSounds ? QStringLiteral(QV_TR_KEY("Ajouter un son"))
                                                                       : QStringLiteral(QV_TR_KEY("Limite atteinte")));
}

bool SoundboardDialogModel::addEnabled() const
{
    return !_busy && int(_sounds.size()) < maxSounds;
}

double SoundboardDialogModel::receivedVolume() const
{
    // A QPointer also becomes null when the call manager is destroyed; full volume is reported
    // then.
    return _calls ? _calls->soundboardVolume() : 1.0;
}

QString SoundboardDialogModel::receivedVolumeText() const
{
    return AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Volume des soundboards reçues : {volume}")),
                                       {{QStringLiteral("volume"), percent(receivedVolume())}});
}

QObject* SoundboardDialogModel::editor() const
{
    return _editor;
}

QString SoundboardDialogModel::proposedName(const QString& path)
{
    // Only the last dot and what follows it are cut: "clip.final.mp3" becomes "clip.final", while
    // "clip." stays whole.
    static const QRegularExpression extension(QStringLiteral("\\.[^.]+$"));
    QString name = QFileInfo(path).fileName();
    name.remove(extension);
    return qv::cutUtf16(name, 40);
}

void SoundboardDialogModel::_show(const QString& text)
{
    if (_closed)
        return;
    _notice = text;
    // The callback is optional, and calling an empty std::function would throw.
    if (_platform.showNotice)
        _platform.showNotice(text);
    emit changed();
}

// A server refusal is shown and other failures pass silently; either way loading ends and the list
// stays as it was.
QCoro::Task<void> SoundboardDialogModel::open()
{
    QPointer<SoundboardDialogModel> self(this);
    try {
        QCoro::Task<SoundboardServer::Sounds> loading = _server.sounds();
        SoundboardServer::Sounds sounds = co_await std::move(loading);
        // `self` is tested first, since `_closed` is itself a member and can't be read once the
        // object is gone.
        if (self && !_closed)
            _sounds = std::move(sounds);
    } catch (const QvApiException& error) {
        if (self)
            _show(error.message());
    } catch (...) {
    }
    if (!self || _closed)
        co_return;
    _loading = false;
    emit changed();
}

void SoundboardDialogModel::play(int row)
{
    qv::startDetached(playSound(row));
}

QCoro::Task<void> SoundboardDialogModel::playSound(int row)
{
    // The list may have been replaced since the row was drawn, so a row outside it is ignored.
    if (row < 0 || row >= int(_sounds.size()) || !_calls || _busy)
        co_return;
    QPointer<SoundboardDialogModel> self(this);
    try {
        co_await _calls->playSoundboardSound(_sounds[size_t(row)]);
    } catch (const CallException& error) {
        if (self)
            _show(error.message());
    } catch (const QvApiException& error) {
        if (self)
            _show(error.message());
    }
}

void SoundboardDialogModel::add()
{
    qv::startDetached(addSound());
}

// Loads the file into a temporary player to read its length. Errors and an unknown length both
// come back as no value.
QCoro::Task<std::optional<qint64>> SoundboardDialogModel::_measure(QString file)
{
    const qv::media::AudioPlayerPtr player = _players();
    std::optional<qint64> durationMs;
    try {
        // The lambda captures nothing: player and path are parameters, so they live in the
        // coroutine's frame and don't depend on the closure.
        auto probe = [](qv::media::AudioPlayerPtr player, QString file) -> QCoro::Task<std::optional<qint64>> {
            co_await player->setSource(qv::media::AudioSource::file(file));
            const std::optional<qint64> us = co_await player->durationUs();
            if (!us)
                co_return std::nullopt;
            // Integer division: 3,456,789 µs gives 3456 ms, and anything under 1000 µs gives 0,
            // which `addSound` refuses.
            co_return *us / 1000;
        };
        QCoro::Task<std::optional<qint64>> bounded =
            qv::withTimeout<std::optional<qint64>>(_clock, probeTimeoutMs, probe(player, file));
        durationMs = co_await std::move(bounded);
    } catch (...) {
        durationMs.reset();
    }
    // Reached after success and failure alike, because the catch above swallows everything.
    // Disposal is detached, so the result doesn't wait for it.
    qv::startDetached(player->dispose());
    co_return durationMs;
}

// Size and duration are checked before the editor opens, and nothing is uploaded until the member
// confirms. `_busy` is set only for that last step.
QCoro::Task<void> SoundboardDialogModel::addSound()
{
    if (_busy || int(_sounds.size()) >= maxSounds || !_platform.pickFile)
        co_return;
    QPointer<SoundboardDialogModel> self(this);
    const QStringList extensions{QStringLiteral("aac"), QStringLiteral("m4a"), QStringLiteral("mp3"),
                                 QStringLiteral("ogg"), QStringLiteral("opus"), QStringLiteral("wav"),
                                 QStringLiteral("webm")};
    QCoro::Task<std::optional<QString>> picking = _platform.pickFile(extensions);
    const std::optional<QString> picked = co_await std::move(picking);
    if (!self || _closed || !picked || picked->isEmpty())
        co_return;
    // The limit is 2 × 1024 × 1024 bytes; a file of exactly that size passes.
    if (QFileInfo(*picked).size() > maxFileBytes) {
        _show(AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Un son de soundboard ne peut pas dépasser 2 Mo."))));
        co_return;
    }
    const std::optional<qint64> duration = co_await _measure(*picked);
    if (!self || _closed)
        co_return;
    if (!duration || *duration < 1) {
        _show(AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Impossible de lire la durée de ce fichier audio."))));
        co_return;
    }
    if (*duration > SoundboardClip::maxSourceMs) {
        _show(AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Choisissez un fichier source de 60 secondes maximum."))));
        co_return;
    }
    // The first range is the whole file or its longest allowed start: with a 7 s cap, 3 s gives 0
    // to 3000 and 12 s gives 0 to 7000. The result of `make` is dereferenced directly, relying on
    // the duration checks above.
    const SoundboardClip clip = *SoundboardClip::make(*duration, 0, std::min(*duration, SoundboardClip::maxClipMs), 1.0);
    QCoro::Task<std::optional<SoundboardEdit>> editing =
        _runEditor(proposedName(*picked), clip, qv::media::AudioSource::file(*picked), true);
    const std::optional<SoundboardEdit> edit = co_await std::move(editing);
    if (!self || _closed || !edit)
        co_return;
    // The server functions are passed by value, so upload and creation can finish on their own
    // copy even if the dialog is destroyed meanwhile.
    auto send = [](SoundboardServer server, QString file, SoundboardEdit edit, qint64 sourceMs)
        -> QCoro::Task<SoundboardServer::Sounds> {
        QCoro::Task<Json> uploading = server.upload(file);
        const Json uploaded = co_await std::move(uploading);
        const Json path = uploaded.value("file_path", Json());
        const Json mime = uploaded.value("mime_type", Json());
        QCoro::Task<SoundboardServer::Sounds> creating = server.create(
            edit.label, path.is_string() ? qv::toQString(path) : QString(),
            mime.is_string() ? qv::toQString(mime) : QStringLiteral("audio/mpeg"), sourceMs, edit.clip.clipStartMs(),
            edit.clip.clipEndMs(), edit.clip.clipVolume());
        co_return co_await std::move(creating);
    };
    co_await _replaceList(send(_server, *picked, *edit, *duration), true);
}

QCoro::Task<void> SoundboardDialogModel::_replaceList(QCoro::Task<SoundboardServer::Sounds> request, bool busy)
{
    QPointer<SoundboardDialogModel> self(this);
    if (busy) {
        _busy = true;
        emit changed();
    }
    try {
        SoundboardServer::Sounds sounds = co_await std::move(request);
        if (self && !_closed)
            _sounds = std::move(sounds);
    } catch (const QvApiException& error) {
        // A refusal keeps the old list, and the code below still runs, so `_busy` is cleared and
        // the member can try again.
        if (self)
            _show(error.message());
    }
    if (!self || _closed)
        co_return;
    if (busy)
        _busy = false;
    emit changed();
}

void SoundboardDialogModel::edit(int row)
{
    qv::startDetached(editSound(row));
}

QCoro::Task<void> SoundboardDialogModel::editSound(int row)
{
    if (row < 0 || row >= int(_sounds.size()) || _busy)
        co_return;
    // A copy, because the list can be replaced while the editor is open and the id is read from it
    // afterwards.
    const Json sound = _sounds[size_t(row)];
    const std::optional<SoundboardClip> clip = SoundboardClip::parse(sound);
    if (!clip)
        co_return;
    QPointer<SoundboardDialogModel> self(this);
    const Json label = sound.value("label", Json());
    const Json path = sound.value("file_path", Json());
    // The preview plays only a file of the server's own uploads; anything else gives the editor's notice.
    const std::optional<QUrl> address =
        soundboardMediaAddress(path.is_string() ? qv::toQString(path) : QString(), _server.base ? _server.base() : QUrl());
    QCoro::Task<std::optional<SoundboardEdit>> editing =
        _runEditor(label.is_string() ? qv::toQString(label) : QStringLiteral("Son"), *clip,
                   qv::media::AudioSource::url(address ? address->toString(QUrl::FullyEncoded) : QString()), false);
    const std::optional<SoundboardEdit> edit = co_await std::move(editing);
    if (!self || _closed || !edit)
        co_return;
    // Sends only the name, range and volume; the audio file is not uploaded again.
    QCoro::Task<SoundboardServer::Sounds> updating = _server.update(
        qvInt(sound.value("id", Json())), edit->label, edit->clip.clipStartMs(), edit->clip.clipEndMs(),
        edit->clip.clipVolume());
    co_await _replaceList(std::move(updating), true);
}

void SoundboardDialogModel::remove(int row)
{
    qv::startDetached(removeSound(row));
}

QCoro::Task<void> SoundboardDialogModel::removeSound(int row)
{
    if (row < 0 || row >= int(_sounds.size()) || _busy)
        co_return;
    QCoro::Task<SoundboardServer::Sounds> removing = _server.remove(qvInt(_sounds[size_t(row)].value("id", Json())));
    // Unlike adding and editing, a deletion leaves `_busy` unset, so other actions stay available
    // while it runs.
    co_await _replaceList(std::move(removing), false);
}

void SoundboardDialogModel::setReceivedVolume(double volume)
{
    if (_calls)
        qv::startDetached(_calls->setSoundboardVolume(volume));
}

void SoundboardDialogModel::close()
{
    // Set before cancelling, so the coroutine woken by the editor's end already finds the dialog
    // closed and sends nothing.
    _closed = true;
    if (_editor)
        _editor->cancel();
}

QCoro::Task<std::optional<SoundboardEdit>> SoundboardDialogModel::_runEditor(QString label, SoundboardClip clip,
                                                                              qv::media::AudioSource preview,
                                                                              bool adding)
{
    QPointer<SoundboardDialogModel> self(this);
    auto* editor = new SoundboardClipEditorModel(std::move(label), clip, std::move(preview), adding, _clock, _players, this);
    qv::SharedFuture<std::optional<SoundboardEdit>> done;
    // Connected before the editor is published, so its end can't be missed. The lambda's copy of
    // `done` shares its state with the one awaited below, and the value is set only once.
    connect(editor, &SoundboardClipEditorModel::finished, this, [editor, done]() mutable {
        if (!done.isReady())
            done.setValue(editor->result());
    });
    // One editor at a time: an earlier one is destroyed before the new one takes its place.
    delete _editor;
    _editor = editor;
    emit editorChanged();
    const std::optional<SoundboardEdit> result = co_await done;
    // A later run may have installed its own editor, which this one must not clear.
    if (self && _editor == editor) {
        _editor = nullptr;
        emit editorChanged();
        // Deferred, because this may still be running inside the editor's own `finished` signal.
        editor->deleteLater();
    }
    co_return result;
}
