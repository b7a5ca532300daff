#pragma once
// The state of a voice note in a message card (QML `VoiceNoteCardState`): play and pause through one audio
// player (a protected note is first copied once, with the session, to a private temporary folder that
// goes with the card), the elapsed time and the progress, and the transcription asked of the server only
// when none is known.
#include "services/media/audio_player.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AppController;

namespace qv::conversations {

class ConversationViewModel;

class VoiceNoteCardModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(VoiceNoteCardState)
    Q_PROPERTY(QObject* conversation READ conversationObject WRITE setConversationObject NOTIFY changed)
    Q_PROPERTY(qint64 messageId MEMBER _messageId NOTIFY changed)
    // The attachment's "url" as received, the display name, the size in bytes and a known transcription.
    Q_PROPERTY(QString serverPath MEMBER _serverPath NOTIFY changed)
    Q_PROPERTY(QString name MEMBER _name NOTIFY changed)
    Q_PROPERTY(qint64 size MEMBER _size NOTIFY changed)
    Q_PROPERTY(QString initialTranscription WRITE setInitialTranscription READ transcription NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(bool transcribing READ transcribing NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString timeLabel READ timeLabel NOTIFY changed)
    Q_PROPERTY(QString transcriptionLabel READ transcriptionLabel NOTIFY changed)

public:
    explicit VoiceNoteCardModel(QObject* parent = nullptr);
    VoiceNoteCardModel(AppController* controller, qv::media::AudioPlayerFactory players, QObject* parent = nullptr);
    ~VoiceNoteCardModel() override;
    // The players of the cards made by QML; start-up may hand others (tests).
    static void setDefaultPlayers(qv::media::AudioPlayerFactory players);

    QObject* conversationObject() const { return _conversation; }
    void setConversationObject(QObject* conversation);
    void setInitialTranscription(const QString& text);
    bool playing() const { return _playing; }
    bool transcribing() const { return _transcribing; }
    double progress() const;
    QString timeLabel() const;
    QString transcriptionLabel() const;
    QString transcription() const { return _transcription.value_or(QString()); }
    const std::optional<QString>& playbackFile() const { return _playbackFile; }
    qint64 positionMs() const { return _positionMs; }

    Q_INVOKABLE void toggle();
    Q_INVOKABLE void showTranscription();
    QCoro::Task<void> toggleNow();
    QCoro::Task<void> showTranscriptionNow();
    void dispose();

signals:
    void changed();
    // Open the transcription dialog with this text.
    void transcriptionReady(const QString& text);

private:
    void ensurePlayer();
    void notice(const QString& text);
    void pollPosition();
    void removePlaybackFile();

    QPointer<QObject> _conversation;
    QPointer<AppController> _controller;
    qv::media::AudioPlayerFactory _players;
    qv::media::AudioPlayerPtr _player;
    qint64 _messageId = 0;
    QString _serverPath;
    QString _name;
    qint64 _size = 0;
    qint64 _positionMs = 0;
    qint64 _durationMs = 0;
    bool _playing = false;
    bool _transcribing = false;
    bool _copying = false;
    std::optional<QString> _transcription;
    std::optional<QString> _playbackFile;
    QTimer _poll;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace qv::conversations
