#pragma once
// The sound settings panel: the global volume (saved at the end of a drag), each slot's switch, listening,
// import of the member's own file and return to the built-in sound, and the reset of every sound setting.
// The slots are rows of a list model updated by diff: a change reports only the roles of the rows it changed,
// and the volume has a signal of its own, so dragging the slider leaves the slots' rows (and their views) alone.
#include "core/clock.h"
#include "models/qv_sound.h"
#include "state/list_models/keyed_list_model.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class SoundService;

// One row per sound slot, in the slots' order (the row is the slot's index), keyed by the slot's name. Roles:
// label, soundOn, detail, hasCustom, importLabel.
class SoundSlotRowsModel : public qv::KeyedListModel
{
    Q_OBJECT
public:
    explicit SoundSlotRowsModel(QObject* parent = nullptr);
};

class CustomSoundSettingsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built with the sound service.")
    // Every text in the interface language; changed() and the rows follow the language.
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY changed)
    Q_PROPERTY(double shownVolume READ shownVolume NOTIFY volumeChanged)
    Q_PROPERTY(QString volumeText READ volumeText NOTIFY volumeChanged)
    Q_PROPERTY(QString sliderText READ sliderText NOTIFY volumeChanged)
    Q_PROPERTY(QObject* rows READ rows CONSTANT)
    Q_PROPERTY(bool importing READ importing NOTIFY changed)
    Q_PROPERTY(QString notice READ notice NOTIFY changed)

public:
    using PickFile = std::function<QCoro::Task<std::optional<QString>>(QStringList extensions)>;

    CustomSoundSettingsModel(SoundService* sounds, PickFile pickFile, qv::Clock& clock, QObject* parent = nullptr);
    ~CustomSoundSettingsModel() override;

    QString title() const;
    QString subtitle() const;
    bool expanded() const { return _expanded; }
    void setExpanded(bool expanded);
    // The dragged value while dragging, else the saved volume.
    double shownVolume() const;
    // The saved volume, shown beside the slider.
    QString volumeText() const;
    // The slider's own value label.
    QString sliderText() const;
    SoundSlotRowsModel* rows() { return &_rows; }
    bool importing() const { return _importing.has_value(); }
    QString notice() const { return _notice; }

    Q_INVOKABLE void dragVolume(double volume);
    Q_INVOKABLE void endVolumeDrag(double volume);
    Q_INVOKABLE void setSlotEnabled(int slot, bool enabled);
    Q_INVOKABLE void importSlot(int slot);
    Q_INVOKABLE void listen(int slot);
    Q_INVOKABLE void resetSlot(int slot);
    Q_INVOKABLE void resetAll();
    // The panel went away: results arriving later change nothing.
    Q_INVOKABLE void close();

    QCoro::Task<void> importSound(QvSound sound);
    QCoro::Task<void> run(QCoro::Task<void> operation);

signals:
    void changed();
    // The shown or the saved volume changed (every step of a drag).
    void volumeChanged();

private:
    // A switch turned and not saved yet: the value shown meanwhile, and the turn's number (a later turn of the
    // same switch replaces it).
    struct Switching {
        bool enabled = false;
        quint64 turn = 0;
    };

    void _show(const QString& text);
    SoundService& _service() const;
    // Applies the slots as they are now to the rows (as a diff) and tells the volume's change, if any.
    void _refresh();
    QCoro::Task<void> _saveSwitch(QvSound slot, quint64 turn, QCoro::Task<void> saving);

    QPointer<SoundService> _sounds;
    PickFile _pickFile;
    qv::Clock& _clock;
    bool _expanded = false;
    std::optional<double> _dragged;
    std::optional<QvSound> _importing;
    QString _notice;
    std::unique_ptr<qv::Timer> _noticeTimer;
    bool _closed = false;
    std::map<QvSound, Switching> _switching;
    quint64 _turns = 0;
    // The saved volume last told through volumeChanged().
    double _toldVolume = 0;
    SoundSlotRowsModel _rows{this};
};
