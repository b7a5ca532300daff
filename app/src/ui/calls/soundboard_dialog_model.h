#pragma once
// The soundboard dialog: the member's own sounds on the server (at most 5), played for the call, added
// from a local file through the clip editor, cut again, renamed and deleted; and the volume at which the
// clips of other members are heard.
#include "core/clock.h"
#include "core/json.h"
#include "services/calls/call_manager.h"
#include "services/media/audio_player.h"
#include "services/sounds/soundboard_clip.h"
#include "ui/calls/soundboard_server.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class SoundboardClipEditorModel;

struct SoundboardDialogPlatform {
    // A local audio file picked by the member (none when nothing was picked).
    std::function<QCoro::Task<std::optional<QString>>(QStringList extensions)> pickFile;
    // A transient notice shown while the dialog is open.
    std::function<void(const QString& text)> showNotice;
};

class SoundboardDialogModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened with the server client and the call engine.")
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(QString addLabel READ addLabel NOTIFY changed)
    Q_PROPERTY(bool addEnabled READ addEnabled NOTIFY changed)
    Q_PROPERTY(double receivedVolume READ receivedVolume NOTIFY changed)
    Q_PROPERTY(QString receivedVolumeText READ receivedVolumeText NOTIFY changed)
    Q_PROPERTY(QObject* editor READ editor NOTIFY editorChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY changed)

public:
    static constexpr int maxSounds = 5;
    static constexpr qint64 maxFileBytes = 2'097'152;

    SoundboardDialogModel(SoundboardServer server, CallManager* calls, SoundboardDialogPlatform platform,
                          qv::Clock& clock, qv::media::AudioPlayerFactory players, QObject* parent = nullptr);
    ~SoundboardDialogModel() override;

    bool loading() const { return _loading; }
    bool busy() const { return _busy; }
    QVariantList rows() const;
    bool empty() const { return _sounds.empty(); }
    QString addLabel() const;
    bool addEnabled() const;
    double receivedVolume() const;
    QString receivedVolumeText() const;
    QObject* editor() const;
    QString notice() const { return _notice; }
    const std::vector<qv::Json>& sounds() const { return _sounds; }
    SoundboardClipEditorModel* openEditor() const { return _editor; }

    // Loads the list (the dialog opened).
    QCoro::Task<void> open();
    Q_INVOKABLE void play(int row);
    Q_INVOKABLE void add();
    Q_INVOKABLE void edit(int row);
    Q_INVOKABLE void remove(int row);
    Q_INVOKABLE void setReceivedVolume(double volume);
    Q_INVOKABLE void close();

    QCoro::Task<void> addSound();
    QCoro::Task<void> editSound(int row);
    QCoro::Task<void> removeSound(int row);
    QCoro::Task<void> playSound(int row);

    // The name proposed for a picked file: its name without the last extension, at most 40 UTF-16 units.
    static QString proposedName(const QString& path);

signals:
    void changed();
    void editorChanged();

private:
    QCoro::Task<std::optional<SoundboardEdit>> _runEditor(QString label, SoundboardClip clip,
                                                          qv::media::AudioSource preview, bool adding);
    QCoro::Task<std::optional<qint64>> _measure(QString file);
    // Replaces the list by the server's answer, or shows its refusal; `busy` while it runs when asked.
    QCoro::Task<void> _replaceList(QCoro::Task<SoundboardServer::Sounds> request, bool busy);
    void _show(const QString& text);

    SoundboardServer _server;
    QPointer<CallManager> _calls;
    SoundboardDialogPlatform _platform;
    qv::Clock& _clock;
    qv::media::AudioPlayerFactory _players;
    std::vector<qv::Json> _sounds;
    bool _loading = true;
    bool _busy = false;
    bool _closed = false;
    QString _notice;
    SoundboardClipEditorModel* _editor = nullptr;
};
