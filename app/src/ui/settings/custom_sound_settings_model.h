#pragma once
// The sound settings panel: the global volume (saved at the end of a drag), each slot's switch, listening,
// import of the member's own file and return to the built-in sound, and the reset of every sound setting.
#include "core/clock.h"
#include "models/qv_sound.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class SoundService;

class CustomSoundSettingsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built with the sound service.")
    // Every text in the interface language; changed() follows the language.
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY changed)
    Q_PROPERTY(double shownVolume READ shownVolume NOTIFY changed)
    Q_PROPERTY(QString volumeText READ volumeText NOTIFY changed)
    Q_PROPERTY(QString sliderText READ sliderText NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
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
    QVariantList rows() const;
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

private:
    void _show(const QString& text);
    SoundService& _service() const;

    QPointer<SoundService> _sounds;
    PickFile _pickFile;
    qv::Clock& _clock;
    bool _expanded = false;
    std::optional<double> _dragged;
    std::optional<QvSound> _importing;
    QString _notice;
    std::unique_ptr<qv::Timer> _noticeTimer;
    bool _closed = false;
};
