#pragma once
// The clip editor: the sound's name, the played part (at most 7 s) and its volume, with a preview heard
// only on this device. It closes with a `SoundboardEdit`, or with nothing when cancelled.
#include "core/clock.h"
#include "services/media/audio_player.h"
#include "services/sounds/soundboard_clip.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class SoundboardClipEditorModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the soundboard dialog.")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString confirmLabel READ confirmLabel CONSTANT)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY changed)
    Q_PROPERTY(double sourceLengthMs READ sourceLengthMs CONSTANT)
    Q_PROPERTY(int divisions READ divisions CONSTANT)
    Q_PROPERTY(double rangeStart READ rangeStart NOTIFY changed)
    Q_PROPERTY(double rangeEnd READ rangeEnd NOTIFY changed)
    Q_PROPERTY(QString startText READ startText NOTIFY changed)
    Q_PROPERTY(QString endText READ endText NOTIFY changed)
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY changed)
    Q_PROPERTY(double volume READ volume NOTIFY changed)
    Q_PROPERTY(QString volumeText READ volumeText NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(QString previewLabel READ previewLabel NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

public:
    SoundboardClipEditorModel(QString label, SoundboardClip clip, qv::media::AudioSource preview, bool adding,
                              qv::Clock& clock, qv::media::AudioPlayerFactory players, QObject* parent = nullptr);
    ~SoundboardClipEditorModel() override;

    QString title() const;
    QString confirmLabel() const;
    QString label() const { return _label; }
    void setLabel(const QString& label);
    double sourceLengthMs() const { return double(_sourceLengthMs); }
    int divisions() const;
    double rangeStart() const { return _start; }
    double rangeEnd() const { return _end; }
    QString startText() const;
    QString endText() const;
    QString summaryText() const;
    double volume() const { return _volume; }
    QString volumeText() const;
    bool playing() const { return _playing; }
    QString previewLabel() const;
    QString errorText() const { return _errorText; }

    // The current clip (the range rounded to whole milliseconds).
    SoundboardClip clip() const;

    // Both ends of the range slider; a range over 7 s keeps the moved end and drags the other along.
    Q_INVOKABLE void moveRange(double start, double end);
    Q_INVOKABLE void setVolume(double volume);
    Q_INVOKABLE void togglePreview();
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void cancel();

    bool closed() const { return _closed; }
    const std::optional<SoundboardEdit>& result() const { return _result; }

signals:
    void changed();
    // The editor closed (with `result()`, none when cancelled).
    void finished();

private:
    QCoro::Task<void> _preview();
    void _stop();
    void _close();

    QString _label;
    qint64 _sourceLengthMs;
    double _start;
    double _end;
    double _volume;
    qv::media::AudioSource _source;
    bool _adding;
    qv::Clock& _clock;
    qv::media::AudioPlayerFactory _players;
    qv::media::AudioPlayerPtr _player;
    std::unique_ptr<qv::Timer> _previewTimer;
    quint64 _previewGeneration = 0;
    bool _playing = false;
    QString _errorText;
    bool _closed = false;
    std::optional<SoundboardEdit> _result;
};
