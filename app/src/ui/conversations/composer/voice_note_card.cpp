/*
 * Plays one voice note for a message card and fetches its transcription, in coroutines that the
 * two QML entry points start without waiting. Playback goes from the checks in toggleNow, through
 * a player made on first use, to a local copy or a plain address; a timer then reads the position
 * until a pause, the end or a failure. A coroutine can outlive the card, so those that use its
 * members hold a shared flag or a QPointer and look at it after a wait. dispose() clears the flag,
 * stops the timer and gives player and copy to a last coroutine.
 */
#include "ui/conversations/composer/voice_note_card.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "services/api/qv_api_exception.h"
#include "services/api/server_client.h"
#include "state/app_controller.h"
#include "ui/conversations/composer/composer_rules.h"
#include "ui/conversations/conversation_view_model.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qv::conversations {

namespace {

// Built on first use. The reference is writable, which is how setDefaultPlayers replaces the
// factory.
qv::media::AudioPlayerFactory& defaultVoiceNotePlayers()
{
    static qv::media::AudioPlayerFactory players = qv::media::systemAudioPlayers();
    return players;
}

const QString kVoiceNotePlaybackFailure = QStringLiteral(QV_TR_KEY("Lecture audio impossible sur cet appareil."));

} // namespace

// Cards already constructed keep the factory they were given, so this has to run before the cards
// that should use it are made.
void VoiceNoteCardModel::setDefaultPlayers(qv::media::AudioPlayerFactory players)
{
    defaultVoiceNotePlayers() = std::move(players);
}

VoiceNoteCardModel::VoiceNoteCardModel(QObject* parent) : VoiceNoteCardModel(nullptr, defaultVoiceNotePlayers(), parent)
{
}

// The controller may be null: the first ConversationViewModel set as conversation supplies it, and
// until then toggle and showTranscription do nothing.
VoiceNoteCardModel::VoiceNoteCardModel(AppController* controller, qv::media::AudioPlayerFactory players, QObject* parent)
    : QObject(parent), _controller(controller), _players(std::move(players))
{
    _poll.setInterval(250);
    connect(&_poll, &QTimer::timeout, this, &VoiceNoteCardModel::pollPosition);
}

VoiceNoteCardModel::~VoiceNoteCardModel()
{
    dispose();
}

void VoiceNoteCardModel::dispose()
{
    // A second call ends here, such as the destructor's after an explicit dispose().
    if (!*_alive)
        return;
    *_alive = false;
    _poll.stop();
    if (_player) {
        // The copy goes once the player has let go of it.
        auto release = [](qv::media::AudioPlayerPtr player, std::optional<QString> file) -> QCoro::Task<void> {
            // A player that fails to dispose must not keep the copy from being removed.
            try {
                co_await player->dispose();
            } catch (...) {
            }
            if (file) {
                QFile::remove(*file);
                // rmdir removes only an empty folder, so the file has to go first.
                QDir().rmdir(QFileInfo(*file).absolutePath());
            }
        };
        // Player and path travel as parameters, which the coroutine frame keeps even when the card
        // is destroyed meanwhile. The exchange empties the member, so the file has one owner left
        // to remove it.
        startDetached(release(std::move(_player), std::exchange(_playbackFile, std::nullopt)));
    } else {
        removePlaybackFile();
    }
}

void VoiceNoteCardModel::setConversationObject(QObject* conversation)
{
    _conversation = conversation;
    if (auto* view = qobject_cast<ConversationViewModel*>(conversation); view && !_controller)
        _controller = view->controller();
    emit changed();
}

void VoiceNoteCardModel::setInitialTranscription(const QString& text)
{
    const QString trimmed = text.trimmed();
    // A blank text is not stored: an empty but set _transcription would count as known, and the
    // server would not be asked.
    if (!trimmed.isEmpty())
        _transcription = trimmed;
    emit changed();
}

double VoiceNoteCardModel::progress() const
{
    return qv::composer::playbackProgress(_positionMs, _durationMs);
}

QString VoiceNoteCardModel::timeLabel() const
{
    // At 5 s of 65 s this reads "0:05 / 1:05". Until the player reports a duration the size stands
    // in its place: "0:00 / 1.5 Ko" for 1536 bytes.
    return qv::composer::playbackTimeLabel(_positionMs) + QStringLiteral(" / ")
        + (_durationMs != 0 ? qv::composer::playbackTimeLabel(_durationMs) : qv::composer::fileSizeLabel(_size));
}

QString VoiceNoteCardModel::transcriptionLabel() const
{
    return _transcription ? QStringLiteral(QV_TR_KEY("Voir la transcription"))
                          : QStringLiteral(QV_TR_KEY("Afficher la transcription"));
}

void VoiceNoteCardModel::notice(const QString& text)
{
    // Without a live ConversationViewModel the notice is dropped.
    if (auto* view = qobject_cast<ConversationViewModel*>(_conversation.data()))
        emit view->notice(AppLanguage::current().text(text)); // a key, or a server's message shown as written
}

void VoiceNoteCardModel::ensurePlayer()
{
    // An empty factory leaves _player null, and toggleNow then gives up.
    if (_player || !_players)
        return;
    _player = _players();
    connect(_player.get(), &qv::media::AudioPlayer::durationChanged, this, [this](qint64 us) {
        // The player counts in microseconds, the card in milliseconds: 2,500,000 becomes 2500.
        _durationMs = us / 1000;
        emit changed();
    });
    connect(_player.get(), &qv::media::AudioPlayer::completed, this, [this] {
        _poll.stop();
        _playing = false;
        // The end puts the progress back to 0, whereas a pause leaves it where it stood.
        _positionMs = 0;
        emit changed();
    });
    connect(_player.get(), &qv::media::AudioPlayer::failed, this, [this](const QString&) {
        _poll.stop();
        _playing = false;
        notice(kVoiceNotePlaybackFailure);
        emit changed();
    });
}

void VoiceNoteCardModel::pollPosition()
{
    if (!_player)
        return;
    auto read = [](QPointer<VoiceNoteCardModel> self, qv::media::AudioPlayerPtr player) -> QCoro::Task<void> {
        const std::optional<qint64> us = co_await player->positionUs();
        // _playing is read again after the wait: a late answer must not move the position once the
        // note has ended and gone back to 0.
        if (self && us && self->_playing) {
            self->_positionMs = *us / 1000;
            emit self->changed();
        }
    };
    startQuietly(read(QPointer<VoiceNoteCardModel>(this), _player), "voice note position", lcUi());
}

void VoiceNoteCardModel::toggle()
{
    startQuietly(toggleNow(), "voice note", lcUi());
}

QCoro::Task<void> VoiceNoteCardModel::toggleNow()
{
    // _copying drops clicks made while the protected note is still being fetched, which would
    // otherwise start a second copy.
    if (!_controller || _serverPath.isEmpty() || _copying)
        co_return;
    const std::shared_ptr<bool> alive = _alive;
    ensurePlayer();
    if (!_player)
        co_return;
    // An own reference: dispose() moves the member away while this coroutine may still be waiting
    // on the player.
    qv::media::AudioPlayerPtr player = _player;
    if (_playing) {
        co_await player->stop();
        if (*alive) {
            _poll.stop();
            _playing = false;
            emit changed();
        }
        co_return;
    }
    ApiTransport& transport = _controller->server().transport();
    const QString address = transport.mediaUri(_serverPath).toString(QUrl::FullyEncoded);
    try {
        // Stopped first: a play after a pause starts from the beginning.
        co_await player->stop();
        co_await player->setReleaseMode(qv::media::AudioReleaseMode::stop);
        if (!*alive)
            co_return;
        if (transport.isProtectedMedia(address)) {
            // Later plays reuse the first copy; it is removed with the card.
            if (!_playbackFile) {
                _copying = true;
                QString copy;
                try {
                    copy = co_await _controller->server().media.voiceNotePlaybackFile(_serverPath);
                } catch (...) {
                    // Reset before the rethrow, or the card would refuse every later click. The
                    // outer handler shows the notice.
                    if (*alive)
                        _copying = false;
                    throw;
                }
                // The card went during the fetch. dispose() could not know of this file, since
                // _playbackFile was not set yet, so it is removed here.
                if (!*alive) {
                    QFile::remove(copy);
                    QDir().rmdir(QFileInfo(copy).absolutePath());
                    co_return;
                }
                _copying = false;
                _playbackFile = copy;
            }
            co_await player->play(qv::media::AudioSource::file(*_playbackFile));
        } else {
            co_await player->play(qv::media::AudioSource::url(address));
        }
    } catch (...) {
        if (*alive)
            notice(kVoiceNotePlaybackFailure);
        co_return;
    }
    if (!*alive)
        co_return;
    // Set only once play() has returned without an exception, so after a failure the next click
    // tries again instead of pausing.
    _playing = true;
    _positionMs = 0;
    _poll.start();
    emit changed();
}

void VoiceNoteCardModel::showTranscription()
{
    startQuietly(showTranscriptionNow(), "transcription", lcUi());
}

QCoro::Task<void> VoiceNoteCardModel::showTranscriptionNow()
{
    if (_transcribing || _serverPath.isEmpty() || !_controller)
        co_return;
    const std::shared_ptr<bool> alive = _alive;
    // A known text goes straight to the signal below. An empty answer is remembered too: it causes
    // no second request and opens no dialog.
    if (!_transcription) {
        _transcribing = true;
        emit changed();
        try {
            const qv::Json reply =
                co_await _controller->server().messages.voiceNoteTranscription(_messageId, _serverPath);
            if (*alive) {
                // reply.end() stands both for a reply that is no object and for a missing key, so
                // one test below covers the two.
                const auto text = reply.is_object() ? reply.find("transcription") : reply.end();
                _transcription = text != reply.end() && text->is_string()
                    ? QString::fromStdString(text->get<std::string>()).trimmed()
                    : QString();
            }
        } catch (const QvApiException& error) {
            // _transcription stays unset after a server error, so the next click asks again.
            if (*alive)
                notice(error.message());
        } catch (...) {
            if (*alive) {
                // The flag must fall before the exception leaves, or the guard at the top would
                // block every later request.
                _transcribing = false;
                emit changed();
            }
            throw;
        }
        if (!*alive)
            co_return;
        _transcribing = false;
        emit changed();
    }
    if (_transcription && !_transcription->isEmpty())
        emit transcriptionReady(*_transcription);
}

void VoiceNoteCardModel::removePlaybackFile()
{
    // The member is emptied first, so a second call finds nothing to remove.
    const std::optional<QString> file = std::exchange(_playbackFile, std::nullopt);
    if (!file)
        return;
    QFile::remove(*file);
    QDir().rmdir(QFileInfo(*file).absolutePath());
}

} // namespace qv::conversations
